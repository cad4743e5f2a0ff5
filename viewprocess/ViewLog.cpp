// The view process writes no log file of its own: the bridge log belongs to the plug-in, which
// empties it at its first line. Every line goes over the socket and is written there, in order
// with the plug-in's own lines.
#include "diagnostics/BridgeLog.h"
#include "viewprocess/ViewLog.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>

#include <glib.h>

namespace
{
ViewConnection* logConnection = nullptr;
}

void setViewLogConnection(ViewConnection* connection)
{
    logConnection = connection;
}

void diagLog(const char* format, ...)
{
    char line[4096];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (logConnection != nullptr && logConnection->isOpen())
        logConnection->send(viewprotocol::Kind::log, {line});
    else
        std::fprintf(stderr, "helmdeck-view: %s\n", line);
}

void logOpeningStep(const char* step)
{
    static std::set<std::string> logged;
    if (!logged.insert(step).second)
        return;
    diagLog("View opening: %s at %.1f ms", step, static_cast<double>(g_get_monotonic_time()) / 1000.0);
}

bool probing()
{
    static const bool on = []
    {
        const char* value = std::getenv("HELMDECK_VIEW_PROBE");
        return value != nullptr && std::strcmp(value, "1") == 0;
    }();
    return on;
}

void logProbeMoment(const char* what, long long atUs)
{
    if (probing())
        diagLog("View probe: %s at %.3f ms", what,
                static_cast<double>(atUs >= 0 ? atUs : g_get_monotonic_time()) / 1000.0);
}
