#pragma once

#include "shared/SharedScaleRecord.h"

#include <optional>
#include <string>

namespace shared_reader
{
// A read-only mapping of an existing shared scale block. Never creates the object and
// never writes to it.
class SharedBlockView
{
public:
    ~SharedBlockView();

    // Empty error on success; otherwise why the object cannot be read.
    std::string open(const std::string& objectName);

    // A copy of the record. Writers do not lock, so the copy is retried until changeCount is
    // the same before and after it (a few times at most): a copy torn by one update is rare.
    // Nothing when the object has shrunk below the record's size since it was opened.
    std::optional<SharedScaleRecord> snapshot() const;

private:
    bool stillLargeEnough() const;

    int fd = -1;
    const SharedScaleRecord* record = nullptr;
};
} // namespace shared_reader
