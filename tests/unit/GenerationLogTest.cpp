/*
 * Checks how log text is built in batches, put in order by tickets and finally written to disk.
 * The first tests stay in memory, reading batches back through a sink or forEachLine. The last one
 * runs a real processor in a child process, and the parent reads the file it left; the two share
 * only environment variables and a temporary folder.
 */
#include "processor/GenerationLog.h"
#include "support/ProcessorWithRecordingPorts.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>
#include <unistd.h>

namespace
{
// Each string becomes one entry because only endLine() closes a line; a newline inside the text
// does not split it.
GenerationLogBatch batchOf(std::initializer_list<const char*> lines)
{
    GenerationLogBatch batch;
    for (const char* line : lines)
    {
        batch << line;
        batch.endLine();
    }
    return batch;
}

TEST(OrderedLogWriter, WritesBatchesInTicketOrderWhateverOrderTheyArriveIn)
{
    OrderedLogWriter writer;
    juce::StringArray written;
    writer.setSink([&written](const char* line) { written.add(juce::String::fromUTF8(line)); });

    const auto first = writer.takeTicket();
    const auto second = writer.takeTicket();
    writer.write(second, batchOf({"second a", "second b"}));
    EXPECT_TRUE(written.isEmpty()); // waits for the earlier call's lines

    // Handing in the first ticket releases both batches: its own two lines, then the two held back
    // under the second ticket.
    writer.write(first, batchOf({"first", "with\nnewline"}));
    EXPECT_EQ(written, juce::StringArray({"first", "with\nnewline", "second a", "second b"}));
}

TEST(GenerationLogBatch, FormatsNumbersHexAndLists)
{
    GenerationLogBatch batch;
    batch << "n=" << -42 << " mask=";
    batch.hex(0x224) << " list=";
    batch.list(std::vector<int>{1, 22, 127}) << " empty=";
    batch.list(std::vector<int>{}).endLine();

    juce::StringArray written;
    batch.forEachLine([&written](const char* line) { written.add(juce::String::fromUTF8(line)); });
    EXPECT_EQ(written, juce::StringArray({"n=-42 mask=0x224 list=[1,22,127] empty=[]"}));
}

TEST(GenerationLogBatch, WritesEveryNumberAsTheLibraryDoes)
{
    // Small numbers take a quicker path than the rest; both must read the same.
    GenerationLogBatch batch;
    std::string expected;
    // The values straddle changes in digit count (9 and 10, 99 and 100, 999 and 1000); 105 has an
    // inner zero that must not be dropped, and the int minimum has no positive counterpart, so it
    // cannot simply be negated.
    for (const int number : {0, 7, 9, 10, 99, 100, 105, 999, 1000, 65535, -1, -1000,
                             std::numeric_limits<int>::max(), std::numeric_limits<int>::min()})
    {
        batch << number << ",";
        expected += std::to_string(number) + ",";
    }
    batch.endLine();
    std::string line;
    batch.forEachLine([&line](const char* text) { line = text; });
    EXPECT_EQ(line, expected);
}

// The lines reach the processor's diagnostic log file. The log is process-wide and opened on
// its first line, so this runs the test binary again with HOME pointing at a temporary folder.
TEST(GenerationLogFile, LinesReachTheDiagnosticLogInOrder)
{
    // Only the child has this variable set. It must return here, or it would go on to start a
    // child of its own.
    if (std::getenv("HELMDECK_GENERATION_LOG_CHILD") != nullptr)
    {
        HarmoviaProcessor processor(
            std::make_shared<RecordingMidiPorts>(std::initializer_list<const char*>{"A"}));
        processor.openMidiOutput("A");
        // Type 3 plays the chord root above the given octave: 60 + 7 gives the note 67 expected
        // below.
        processor.setOutputSettings(R"([{"type":3,"outputPortId":"A","octave":60}])");
        processor.setCurrentChord("G", 7, 0x0884, {});
        return;
    }

    const juce::TemporaryFile home;
    const auto desktop = home.getFile().getChildFile("Desktop");
    ASSERT_TRUE(desktop.createDirectory().wasOk());
    char self[4096] = {};
    // readlink adds no terminator; the zeroed buffer and the byte held back supply it.
    ASSERT_GT(readlink("/proc/self/exe", self, sizeof(self) - 1), 0);

    const auto command =
        "HOME='" + home.getFile().getFullPathName() + "' HELMDECK_GENERATION_LOG_CHILD=1 '" +
        juce::String(self) +
        "' --gtest_filter=GenerationLogFile.LinesReachTheDiagnosticLogInOrder > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.toRawUTF8()), 0);

    juce::StringArray lines;
    lines.addLines(desktop.getChildFile("helmdeck-diag.log").loadFileAsString());
    lines.removeEmptyStrings();
    juce::StringArray texts;
    for (const auto& line : lines)
    {
        EXPECT_TRUE(line.startsWith("T=")) << line;
        // Cuts off the time stamp, which differs from run to run.
        texts.add(line.fromFirstOccurrenceOf("ms  ", false, false));
    }
    // Entries 0, 2, 7 and 9 are covered by this count alone; their text is not compared.
    ASSERT_EQ(texts.size(), 11) << lines.joinIntoString("\n");
    EXPECT_EQ(texts[1], "PLUGIN INSTANCE CREATED - NEW SESSION");
    EXPECT_EQ(texts[3], "[A] setCurrentChord: name=G root=7 mask=0x884 voicingSize=0");
    EXPECT_EQ(texts[4], "[A] setCurrentChord: name changed, calling generateMidiForAllOutputs(false)");
    EXPECT_EQ(texts[5],
              "[B] generateMidiForAllOutputs() ENTER call #1 scale=major scaleRoot=0 chord=G chordRoot=7 "
              "voicingSize=0 mask=0x884");
    EXPECT_EQ(texts[6], "[B] config type=current_chord_root desired=[67]");
    EXPECT_EQ(texts[8], "[SEND source=headless] ON note=67");
    EXPECT_EQ(texts[10], "[B] generateMidiForAllOutputs() EXIT");
    // The folder now has contents, so it needs a recursive delete.
    home.getFile().deleteRecursively();
}
} // namespace
