#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

#include "EditorTestSupport.h"

#include <gtk/gtk.h>

#include <X11/Xlib.h>

namespace
{
// A host has an X error handler of its own (its toolkit's); JUCE installs one only in a program
// of its own. This stands in for the host's and, like most, carries on.
int carryOnAfterXError(Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    const editortest::PrivateHome home;

    XSetErrorHandler(carryOnAfterXError);
    // The web view layer's own tests run GTK 3 in this process; the editor's view never does.
    editortest::toolkitPump() = []
    {
        for (int i = 0; i < 50 && gtk_events_pending(); ++i)
            gtk_main_iteration_do(FALSE);
    };

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    return status;
}
