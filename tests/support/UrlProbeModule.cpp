#include "webview/LocalWebAppServing.h"

#include <string>

// A stand-in plug-in module: a shared object holding our code, loaded by a test from a
// planted bundle, so the copy is looked for beside this module and not beside the test binary.
extern "C" __attribute__((visibility("default"))) const char* helmdeckProbeLocalWebAppUrl()
{
    static std::string url;
    url = webview::getLocalWebAppUrl().toStdString();
    return url.c_str();
}
