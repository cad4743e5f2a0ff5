// A stand-in for a host that is built on GTK 2, as Debian's Ardour is: GTK 2 is loaded and
// initialised before the plug-in's code runs, and its main loop runs beside JUCE's. A process
// like this cannot load GTK 3, so the editor's web view can only live in a process of its own.
#include "../EditorTestSupport.h"
#include "Gtk2Host.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdio>

#include <dlfcn.h>

namespace
{
using InitCheck = int (*)(int*, char***);
using EventsPending = int (*)();
using MainIterationDo = int (*)(int);
} // namespace

namespace gtk2host
{
void* library = nullptr;
bool initialised = false;
} // namespace gtk2host

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const editortest::PrivateHome home;

    gtk2host::library = ::dlopen("libgtk-x11-2.0.so.0", RTLD_NOW | RTLD_GLOBAL);
    if (gtk2host::library == nullptr)
    {
        std::fprintf(stderr, "GTK 2 is not installed (libgtk-x11-2.0.so.0): %s\n", ::dlerror());
        return 1;
    }
    auto initCheck = reinterpret_cast<InitCheck>(::dlsym(gtk2host::library, "gtk_init_check"));
    auto pending = reinterpret_cast<EventsPending>(::dlsym(gtk2host::library, "gtk_events_pending"));
    auto iterate = reinterpret_cast<MainIterationDo>(::dlsym(gtk2host::library, "gtk_main_iteration_do"));
    gtk2host::initialised = initCheck != nullptr && initCheck(nullptr, nullptr) != 0;
    // The host's loop: GTK 2's main loop runs beside JUCE's, as in a GTK 2 host.
    if (gtk2host::initialised && pending != nullptr && iterate != nullptr)
        editortest::toolkitPump() = [pending, iterate]
        {
            for (int i = 0; i < 50 && pending(); ++i)
                iterate(0);
        };

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    return status;
}
