/*
 * Holds the source tree to its include rules and checks the checker itself. The real tree must
 * give no violations and no circles between folders, while a fixture tree with known faults must
 * give exactly the expected messages, so a checker that finds nothing cannot pass. Both trees go
 * through the same rules. The last test covers the question the rules rest on, which JUCE modules
 * need the GUI.
 */
#include "support/IncludeRules.h"

#include <gtest/gtest.h>

namespace
{
namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

const fs::path fixtures = HELMDECK_TEST_FIXTURES;
// Two levels up from the fixtures, so /x/tests/fixtures gives /x. A trailing slash in the macro
// would use up one of the levels. It must stay below fixtures, as constants in one file are
// initialised in order.
const fs::path sourceRoot = fixtures.parent_path().parent_path();
const fs::path juceModules = HELMDECK_TEST_JUCE_MODULES;

std::string joined(const Lines& lines)
{
    std::string text;
    for (const auto& line : lines)
        text += "\n  " + line;
    return text;
}

TEST(IncludeRules, TheSourcesKeepToTheirRooms)
{
    // Stops at once if the derived root is not the source tree, before an empty result from the
    // wrong folder could pass for a good one.
    ASSERT_TRUE(fs::is_directory(sourceRoot / "processor")) << sourceRoot;
    const auto violations =
        includerules::findViolations(sourceRoot, juceModules, includerules::helmdeckRules());
    EXPECT_TRUE(violations.empty()) << "includes that break the rooms:" << joined(violations);
}

TEST(IncludeRules, TheFoldersIncludeEachOtherWithoutCircles)
{
    const auto circles = includerules::folderCircles(sourceRoot, includerules::helmdeckFolders());
    EXPECT_TRUE(circles.empty()) << "include circles:" << joined(circles);
}

// A small tree with planted bad includes: direct ones, ones reached through another folder's
// header or a header beside the file, the view program's WebKit layer from the page bridge, and
// JUCE modules that need the GUI only through their own dependencies. Includes inside comments do
// not count.
TEST(IncludeRules, PlantedBadIncludesAreNamedWithTheirChains)
{
    const auto violations =
        includerules::findViolations(fixtures / "include-rules", juceModules, includerules::helmdeckRules());
    // The lists are compared whole, so wording, chain and order all count. One file can appear
    // twice: webview/Local.h breaks the GUI rule and the processor/ rule through the same chain.
    EXPECT_EQ(
        violations,
        (Lines{
            "harmony/Chords.cpp -> <juce_audio_utils/juce_audio_utils.h>: harmony/ must not need the JUCE "
            "GUI modules",
            "harmony/Scales.h -> shared/Relay.h -> processor/Core.h -> "
            "<juce_audio_processors/juce_audio_processors.h>: harmony/ must not need the JUCE GUI modules",
            "processor/Core.cpp -> editor/Window.h: processor/ must not include editor/",
            "shared/Relay.h -> processor/Core.h -> <juce_audio_processors/juce_audio_processors.h>: shared/ "
            "must not need the JUCE GUI modules",
            "webview/Embedded.cpp -> viewprocess/Gtk.h: webview/ must not include viewprocess/",
            "webview/Local.h -> shared/Relay.h -> processor/Core.h -> "
            "<juce_audio_processors/juce_audio_processors.h>: webview/ must not need the JUCE GUI modules",
            "webview/Local.h -> shared/Relay.h -> processor/Core.h: webview/ must not include processor/",
            "webview/Sneaky.h -> webview/Local.h -> shared/Relay.h -> processor/Core.h -> "
            "<juce_audio_processors/juce_audio_processors.h>: webview/ must not need the JUCE GUI modules",
            "webview/Sneaky.h -> webview/Local.h -> shared/Relay.h -> processor/Core.h: webview/ must not "
            "include processor/",
        }))
        << joined(violations);
}

TEST(IncludeRules, APlantedCircleIsFound)
{
    // A pair that includes each other is reported once, not once from either side.
    EXPECT_EQ(includerules::folderCircles(fixtures / "include-rules", includerules::helmdeckFolders()),
              (Lines{"editor/ <-> processor/"}));
}

TEST(IncludeRules, OnlyModulesThatNeedTheGuiCount)
{
    includerules::JuceModules modules(juceModules);
    // Makes sure the path leads to the modules first, as the "needs no GUI" answers below would
    // mean little for modules that were not found.
    ASSERT_TRUE(modules.exists("juce_core"));
    for (const char* module :
         {"juce_gui_basics", "juce_gui_extra", "juce_audio_utils", "juce_audio_processors", "juce_opengl"})
        EXPECT_TRUE(modules.needsGui(module)) << module;
    for (const char* module : {"juce_core", "juce_events", "juce_audio_basics", "juce_audio_devices",
                               "juce_data_structures", "juce_cryptography"})
        EXPECT_FALSE(modules.needsGui(module)) << module;
}
} // namespace
