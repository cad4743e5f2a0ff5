/*
 * Turns the command-line words into a HostOptions or an error text, in one pass from left to
 * right. An option word is looked up in a static table, whose row says how many following words
 * belong to it and holds the function that checks and stores them. The first error ends the pass.
 * Conditions between options are checked after it, so --blocks may come later than the --at-block
 * that depends on it. The usage text is built from the same table.
 */
#include "HostOptions.h"

#include "MidiHex.h"

#include <charconv>
#include <cmath>
#include <functional>
#include <optional>
#include <sstream>

namespace host
{
namespace
{
using Arguments = std::vector<std::string>;
// Applies one option's arguments; returns an error text, empty when they were fine.
using Apply = std::function<std::string(HostOptions&, const Arguments&)>;

// One row of the option table. The parser hands apply exactly argumentCount values, so a row's
// function may index up to that count without checking the size; raise or lower both together.
struct OptionSpec
{
    const char* name;
    const char* arguments; // for the usage text; empty for a flag
    int argumentCount;
    const char* help;
    // The error text it returns leaves out the option's name, because parseHostOptions() puts that
    // in front: "--blocks" and "needs a whole number ..." become one sentence.
    Apply apply;
};

// Accepts a decimal integer that fills the whole text. from_chars takes no leading space or plus
// sign and reports overflow as an error, so " 5", "+5" and a number too big for long long all give
// nullopt.
std::optional<long long> parseInteger(const std::string& text)
{
    long long value = 0;
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // The end pointer test rejects trailing characters: "12x" parses as 12 but stops at the x.
    if (text.empty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return value;
}

// The floating-point counterpart of parseInteger(), for values such as 44100 or 97.5.
std::optional<double> parseNumber(const std::string& text)
{
    if (text.empty())
        return std::nullopt;
    std::istringstream stream(text);
    // The classic locale keeps the decimal point a dot, whatever global locale is set.
    stream.imbue(std::locale::classic());
    double value = 0.0;
    stream >> value;
    // A number that uses up the text leaves the stream at its end; "1.5x" stops before the x, so
    // eof() is false and the text is refused.
    if (stream.fail() || !stream.eof() || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// Builds the function for a table row that stores one integer. Both bounds are inclusive and must
// fit an int, since the value is narrowed after the range check. The lambda captures by copy
// because it lives on in the table after this call has returned.
Apply integerOption(int HostOptions::*field, long long lowest, long long highest)
{
    return [=](HostOptions& options, const Arguments& args) -> std::string
    {
        const auto value = parseInteger(args[0]);
        if (!value || *value < lowest || *value > highest)
            return "needs a whole number from " + std::to_string(lowest) + " to " + std::to_string(highest) +
                   ", not \"" + args[0] + "\"";
        options.*field = static_cast<int>(*value);
        return {};
    };
}

Apply numberOption(double HostOptions::*field, double lowest, double highest)
{
    return [=](HostOptions& options, const Arguments& args) -> std::string
    {
        const auto value = parseNumber(args[0]);
        if (!value || *value < lowest || *value > highest)
        {
            // A stream prints the bounds briefly, 1000 instead of the 1000.000000 that
            // std::to_string would give.
            std::ostringstream message;
            message << "needs a number from " << lowest << " to " << highest << ", not \"" << args[0] << "\"";
            return message.str();
        }
        options.*field = *value;
        return {};
    };
}

// Shared by --set and --at-block, which differ just in the block number. The name is not compared
// with the plug-in's parameters here, because no plug-in is loaded yet; HostSession does that
// later.
std::string addAssignment(HostOptions& options, int beforeBlock, const std::string& text)
{
    // Splits at the first equals sign, so "Mode=a=b" gives the name "Mode" and the value "a=b". An
    // empty value passes, an empty name does not.
    const auto equals = text.find('=');
    if (equals == std::string::npos || equals == 0)
        return "needs NAME=VALUE, not \"" + text + "\"";
    options.assignments.push_back({beforeBlock, text.substr(0, equals), text.substr(equals + 1)});
    return {};
}

// "K:HEX" or "K@SAMPLE:HEX".
std::string addMidiInput(HostOptions& options, const std::string& text)
{
    const auto colon = text.find(':');
    if (colon == std::string::npos)
        return "needs BLOCK[@SAMPLE]:HEX, not \"" + text + "\"";
    const std::string where = text.substr(0, colon);
    const auto at = where.find('@');
    // For "3@128:90 3c 64" this reads block 3, and the next statement sample 128. Without an @,
    // find() gives npos and substr() takes all of the text before the colon.
    const auto block = parseInteger(where.substr(0, at));
    // A missing @SAMPLE means 0, but an @ with nothing after it reaches parseInteger() as empty
    // text and is an error.
    const auto sample =
        at == std::string::npos ? std::optional<long long>(0) : parseInteger(where.substr(at + 1));
    // The upper limits keep the later casts to int in range. Whether block and sample lie inside
    // the run is left to crossCheck(), as --blocks and --block-size may still follow.
    if (!block || *block < 1 || *block > 1'000'000'000 || !sample || *sample < 0 || *sample > 1'000'000'000)
        return "needs a block from 1 and a sample from 0 in \"" + text + "\"";
    const auto bytes = parseHexBytes(text.substr(colon + 1));
    // The top bit marks a MIDI status byte. Data bytes lack it, so "3c 64" alone is refused.
    if (!bytes || ((*bytes)[0] & 0x80) == 0)
        return "needs MIDI bytes in hex starting with a status byte, such as 90 3c 64, in \"" + text + "\"";
    options.midiInputs.push_back({static_cast<int>(*block), static_cast<int>(*sample), *bytes});
    return {};
}

// Row order is the order of the usage text. The table is built on the first call and stays in
// place, so the parser may hold a pointer to a row.
const std::vector<OptionSpec>& optionTable()
{
    static const std::vector<OptionSpec> table{
        {"--help", "", 0, "print this text",
         [](HostOptions& o, const Arguments&)
         {
             o.showHelp = true;
             return std::string();
         }},
        {"--list-all-params", "", 0, "list every hosted parameter, also Bypass and the hidden MIDI CC ones",
         [](HostOptions& o, const Arguments&)
         {
             o.listAllParams = true;
             return std::string();
         }},
        {"--blocks", "N", 1, "process N blocks (default 0: describe only)",
         integerOption(&HostOptions::blocks, 0, 10'000'000)},
        {"--block-size", "S", 1, "samples per block, 0 allowed (default 512)",
         integerOption(&HostOptions::blockSize, 0, 1 << 20)},
        {"--sample-rate", "SR", 1, "sample rate in Hz (default 48000)",
         numberOption(&HostOptions::sampleRate, 1000.0, 1'000'000.0)},
        {"--tempo", "BPM", 1, "tempo the play head reports (default 120)",
         numberOption(&HostOptions::tempo, 1.0, 999.0)},
        {"--no-playhead", "", 0, "run without a play head",
         [](HostOptions& o, const Arguments&)
         {
             o.playHead = false;
             return std::string();
         }},
        {"--set", "NAME=VALUE", 1,
         "set a parameter before the first block; VALUE is one of its texts (\"D\", \"On\") or norm:X",
         [](HostOptions& o, const Arguments& a) { return addAssignment(o, 1, a[0]); }},
        {"--at-block", "K NAME=VALUE", 2, "set a parameter between blocks, before block K (1-based)",
         [](HostOptions& o, const Arguments& a)
         {
             // Block 1 is accepted and then means the same as --set, since both store beforeBlock
             // 1.
             const auto block = parseInteger(a[0]);
             if (!block || *block < 1 || *block > 10'000'000)
                 return "needs a block number from 1, not \"" + a[0] + "\"";
             return addAssignment(o, static_cast<int>(*block), a[1]);
         }},
        {"--midi-in", "K[@S]:HEX", 1, "send MIDI bytes into block K at sample S (default 0)",
         [](HostOptions& o, const Arguments& a) { return addMidiInput(o, a[0]); }},
        {"--midi-in-every-block", "N:HEX", 1, "send MIDI bytes N times into every block, spread over it",
         [](HostOptions& o, const Arguments& a)
         {
             // "4:90 3c 64" gives the count 4 and three bytes. With no colon the bytes stay
             // nullopt, which the test below turns into the error. A count of 0 is valid and sends
             // nothing.
             const auto colon = a[0].find(':');
             const auto count = parseInteger(a[0].substr(0, colon));
             const auto bytes =
                 colon == std::string::npos ? std::nullopt : parseHexBytes(a[0].substr(colon + 1));
             if (!count || *count < 0 || *count > 100'000 || !bytes || ((*bytes)[0] & 0x80) == 0)
                 return "needs N:HEX, a count and MIDI bytes starting with a status byte, not \"" + a[0] +
                        "\"";
             o.midiEveryBlockCount = static_cast<int>(*count);
             o.midiEveryBlockBytes = *bytes;
             return std::string();
         }},
        {"--pump-ms", "MS", 1, "run the message loop MS milliseconds after each block (default 0)",
         integerOption(&HostOptions::pumpMilliseconds, 0, 60'000)},
        {"--load-state", "FILE", 1, "restore the plug-in's state from FILE before the first block",
         [](HostOptions& o, const Arguments& a)
         {
             o.loadStatePath = a[0];
             return std::string();
         }},
        {"--save-state", "FILE", 1, "save the plug-in's state to FILE after the last block",
         [](HostOptions& o, const Arguments& a)
         {
             o.saveStatePath = a[0];
             return std::string();
         }},
        {"--editor", "SECONDS", 1,
         "open the plug-in's editor in a window and run the message loop (needs a display)",
         [](HostOptions& o, const Arguments& a)
         {
             o.openEditor = true;
             // Makes the range-checking function and calls it at once, so the editor time gets the
             // same check and error wording as the other integers.
             return integerOption(&HostOptions::editorSeconds, 0, 3600)(o, a);
         }},
        {"--screenshot", "FILE", 1, "save the editor's window as a PNG file before it closes (with --editor)",
         [](HostOptions& o, const Arguments& a)
         {
             o.screenshotPath = a[0];
             return std::string();
         }},
    };
    return table;
}

// Checks that need the whole command line.
std::string crossCheck(const HostOptions& options)
{
    if (options.bundlePath.empty())
        return "no bundle given";
    if (!options.screenshotPath.empty() && !options.openEditor)
        return "--screenshot needs --editor";
    // Assignments before block 1 are exempt: they are applied even when no block runs, so --set
    // works with --blocks 0. With --blocks 4, --at-block 5 is refused.
    for (const auto& assignment : options.assignments)
        if (assignment.beforeBlock > 1 && assignment.beforeBlock > options.blocks)
            return "--at-block " + std::to_string(assignment.beforeBlock) + " is past the last block (" +
                   std::to_string(options.blocks) + ")";
    for (const auto& event : options.midiInputs)
    {
        // Blocks count from 1, so with the default of 0 blocks any --midi-in is an error.
        if (event.block > options.blocks)
            return "--midi-in block " + std::to_string(event.block) + " is past the last block (" +
                   std::to_string(options.blocks) + ")";
        // Samples count from 0: in a block of 512 the last valid one is 511. A block size of 0
        // leaves no valid sample, not even 0.
        if (event.sample >= options.blockSize)
            return "--midi-in sample " + std::to_string(event.sample) + " is outside a block of " +
                   std::to_string(options.blockSize) + " samples";
    }
    return {};
}
} // namespace

// On an error the options are filled up to the word that failed. A --help read before that word is
// therefore still set, and main() tests it first.
ParsedOptions parseHostOptions(const std::vector<std::string>& arguments)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    for (size_t i = 0; i < arguments.size(); ++i)
    {
        const std::string& argument = arguments[i];
        // rfind() with position 0 tests just the start of the word. A word without two leading
        // dashes is the bundle path, and a second one is an error.
        if (argument.size() < 2 || argument.rfind("--", 0) != 0)
        {
            if (!options.bundlePath.empty())
            {
                parsed.error =
                    "unexpected argument \"" + argument + "\" (the bundle is \"" + options.bundlePath + "\")";
                return parsed;
            }
            options.bundlePath = argument;
            continue;
        }

        const OptionSpec* spec = nullptr;
        for (const auto& candidate : optionTable())
            if (argument == candidate.name)
                spec = &candidate;
        if (spec == nullptr)
        {
            parsed.error = "unknown option \"" + argument + "\"";
            return parsed;
        }
        // Must come before the slice below, which would otherwise run past the end. With three
        // words and i = 2, an option taking one value gives 4 > 3.
        if (i + 1 + static_cast<size_t>(spec->argumentCount) > arguments.size())
        {
            parsed.error = argument + " needs " + spec->arguments;
            return parsed;
        }
        // Values are taken as they stand, so one that begins with dashes is not looked up as an
        // option.
        const Arguments values(arguments.begin() + static_cast<long>(i) + 1,
                               arguments.begin() + static_cast<long>(i) + 1 + spec->argumentCount);
        // Steps over the values; the loop's own increment then moves on to the next word.
        i += static_cast<size_t>(spec->argumentCount);
        if (const auto error = spec->apply(options, values); !error.empty())
        {
            parsed.error = argument + " " + error;
            return parsed;
        }
    }

    // Asking for help needs no bundle, so the cross checks would only produce a pointless error.
    if (!options.showHelp)
        parsed.error = crossCheck(options);
    return parsed;
}

std::string hostUsage()
{
    std::ostringstream out;
    out << "usage: helmdeck-host <bundle.vst3> [options]\n"
           "Loads a VST3 bundle through its entry points, prints its description and parameters,\n"
           "runs blocks with a play head and prints every MIDI event the plug-in sends.\n\n";
    for (const auto& spec : optionTable())
    {
        std::string left =
            std::string(spec.name) + (spec.argumentCount > 0 ? " " + std::string(spec.arguments) : "");
        out << "  " << left;
        // Pads the left column to 28 characters: "--help" has 6 and gets 22 spaces. A longer entry
        // gets none and is kept apart from its help by the single space below.
        for (size_t n = left.size(); n < 28; ++n)
            out << ' ';
        out << ' ' << spec.help << '\n';
    }
    return out.str();
}
} // namespace host
