#pragma once

#include "viewprocess/ViewConnection.h"

// Where the view process's bridge log lines go: to the plug-in over this connection, or to
// standard error while there is none.
void setViewLogConnection(ViewConnection* connection);

// One step of the view's opening, with the time on the machine's monotonic clock (the plug-in's
// log lines can be set beside it): "View opening: <step> at <ms> ms". Each step once per view.
void logOpeningStep(const char* step);
