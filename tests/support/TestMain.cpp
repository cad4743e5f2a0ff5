#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

// JUCE's message manager and singletons live for the whole test run, as in a host.
int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);

    // These tests need no display, but with DISPLAY unset JUCE (here and in the hosts the tests
    // start) connects to ":0.0", which may be an editor test's X server: when that goes, the
    // process dies. Name a display no server listens on instead (as support/headless does).
    if (std::getenv("DISPLAY") == nullptr)
    {
        int number = 32123;
        while (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(number)) ||
               std::filesystem::exists("/tmp/.X" + std::to_string(number) + "-lock"))
            ++number;
        ::setenv("DISPLAY", (":" + std::to_string(number)).c_str(), 1);
    }

    // ctest runs every test in a process of its own, many at once, and each process empties the
    // bridge log at its first line: give each process a log folder of its own so tests can read
    // their lines back from helmdeck::diagnostics::bridgeLogPath().
    // A test that runs itself again in a fresh process sets that child's environment itself.
    char logFolder[] = "/tmp/helmdeck-test-XXXXXX";
    const bool ownLogFolder =
        std::getenv("HELMDECK_FRESH_PROCESS") == nullptr && ::mkdtemp(logFolder) != nullptr;
    if (ownLogFolder)
        ::setenv("XDG_RUNTIME_DIR", logFolder, 1);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }

    if (ownLogFolder)
    {
        std::error_code ignored;
        std::filesystem::remove_all(logFolder, ignored);
    }
    return result;
}
