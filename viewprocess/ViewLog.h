#pragma once

#include "viewprocess/ViewConnection.h"

// Where the view process's bridge log lines go: to the plug-in over this connection, or to
// standard error while there is none.
void setViewLogConnection(ViewConnection* connection);
