#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>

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

// Every run gets its own home and XDG folders, so that the page's storage, the logs and WebKit's
// caches never touch the user's own, and the tests see only what they wrote.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // A test that starts this binary again hands its home over.
    const auto given = juce::SystemStats::getEnvironmentVariable("HELMDECK_TEST_HOME", {});
    const auto home =
        given.isNotEmpty() ? juce::File(given) : juce::File::createTempFile("helmdeck-editor-tests");
    home.createDirectory();
    for (const auto* sub : {"runtime", "data", "cache", "config"})
        home.getChildFile(sub).createDirectory();
    setenv("HOME", home.getFullPathName().toRawUTF8(), 1);
    setenv("XDG_RUNTIME_DIR", home.getChildFile("runtime").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_DATA_HOME", home.getChildFile("data").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CACHE_HOME", home.getChildFile("cache").getFullPathName().toRawUTF8(), 1);
    setenv("XDG_CONFIG_HOME", home.getChildFile("config").getFullPathName().toRawUTF8(), 1);

    XSetErrorHandler(carryOnAfterXError);

    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        status = RUN_ALL_TESTS();
    }
    if (given.isEmpty())
        home.deleteRecursively();
    return status;
}
