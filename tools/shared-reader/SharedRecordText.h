#pragma once

#include "shared/SharedScaleRecord.h"

#include <string>
#include <utility>
#include <vector>

// The shared record as readable key=value fields, e.g. "scaleRoot=2 (D)": the key and the
// number first so that scripts can split on '=' and a space, the musician's name after it.
namespace shared_reader
{
using Field = std::pair<std::string, std::string>; // key, rendered value

std::vector<Field> describeRecord(const SharedScaleRecord& record);

// The fields whose rendering differs between the two records, in record order.
std::vector<Field> changedFields(const SharedScaleRecord& before, const SharedScaleRecord& after);
} // namespace shared_reader
