#pragma once

#include <string>

// The web view bridge's log: "$XDG_RUNTIME_DIR/helmdeck_plugin_log.txt" (or "/tmp/..." when
// that variable is unset or empty), emptied at the first line of each process.
void diagLog(const char* format, ...) __attribute__((format(printf, 1, 2)));

namespace helmdeck::diagnostics
{
std::string bridgeLogPath();
}
