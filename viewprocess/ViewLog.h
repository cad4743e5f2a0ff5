#pragma once

#include "viewprocess/ViewConnection.h"

// Where the view process's bridge log lines go: to the plug-in over this connection, or to
// standard error while there is none.
void setViewLogConnection(ViewConnection* connection);

// One step of the view's opening, with the time on the machine's monotonic clock (the plug-in's
// log lines can be set beside it): "View opening: <step> at <ms> ms". Each step once per view.
void logOpeningStep(const char* step);

// A moment of the view's share of a click, for measuring tools: "View probe: <what> at <ms> ms"
// on the same clock (at `atUs` of g_get_monotonic_time when given, else now), logged only when
// HELMDECK_VIEW_PROBE is "1".
void logProbeMoment(const char* what, long long atUs = -1);
// Whether HELMDECK_VIEW_PROBE asks for those moments.
bool probing();
