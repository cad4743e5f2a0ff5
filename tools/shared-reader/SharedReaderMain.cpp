/*
 * Command-line reader that prints the shared block once and can then poll it for differences.
 * Options are checked in full before the block is opened. In watch mode the last reported snapshot
 * is kept and compared with a new one after every pause, so several updates within one pause
 * appear as a single change. Lines are flushed as they are completed, and errors go to stderr with
 * an exit code that separates bad usage from an unreadable block.
 */
#include "SharedBlockView.h"
#include "SharedRecordText.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <time.h>

// helmdeck-shared-reader: prints the shared scale block that Helmdeck instances publish,
// and with --watch every change to it.
namespace
{
constexpr int exitOk = 0;
constexpr int exitFailure = 1;
constexpr int exitUsage = 2;

struct ReaderOptions
{
    std::string objectName = sharedScaleObjectName;
    bool watch = false;
    long intervalMilliseconds = 20;
    long maxChanges = 0; // 0: watch until interrupted
};

const char* usage =
    "usage: helmdeck-shared-reader [--name /OBJECT] [--watch [--interval-ms MS] [--max-changes N]]\n"
    "Prints every field of the shared scale block (default \"/HarmoviaSharedState\");\n"
    "with --watch, prints a line for each change until interrupted or N changes.\n";

// Accepts a whole decimal number within the given limits and leaves the target untouched
// otherwise. Text such as "20ms" fails because parsing stops before the end, and an empty text
// because it does not start.
bool parseCount(const char* text, long lowest, long highest, long& value)
{
    char* end = nullptr;
    errno = 0;
    const long parsed = std::strtol(text, &end, 10);
    if (errno != 0 || end == text || *end != '\0' || parsed < lowest || parsed > highest)
        return false;
    value = parsed;
    return true;
}

// An empty string when the options are usable, otherwise why not.
std::string parseOptions(const std::vector<std::string>& args, ReaderOptions& options, bool& help)
{
    for (size_t i = 0; i < args.size(); ++i)
    {
        const std::string& arg = args[i];
        // An option that needs a value but comes last falls through to the error at the end of the
        // chain.
        const bool hasValue = i + 1 < args.size();
        if (arg == "--help")
            help = true;
        else if (arg == "--watch")
            options.watch = true;
        else if (arg == "--name" && hasValue)
            options.objectName = args[++i];
        else if (arg == "--interval-ms" && hasValue)
        {
            if (!parseCount(args[++i].c_str(), 1, 60'000, options.intervalMilliseconds))
                return "--interval-ms needs a whole number from 1 to 60000";
        }
        else if (arg == "--max-changes" && hasValue)
        {
            // The lower limit is 1 because 0 already stands for no limit in the options.
            if (!parseCount(args[++i].c_str(), 1, 1'000'000'000, options.maxChanges))
                return "--max-changes needs a whole number from 1";
        }
        else
            return "unknown or incomplete option \"" + arg + "\"";
    }
    // A POSIX shared-memory name: one leading slash, no other.
    const auto& name = options.objectName;
    // The default name goes through the same test. Two characters are the least that a slash and a
    // name can take.
    if (name.size() < 2 || name[0] != '/' || name.find('/', 1) != std::string::npos || name.size() > 255)
        return "--name needs an object name like /HarmoviaSharedState";
    return {};
}

void printFields(const std::vector<shared_reader::Field>& fields, const char* separator)
{
    std::string line;
    // The separator goes in front of every field but the first, giving "a=1, b=2" with a comma or
    // one field per line with a newline.
    for (const auto& [key, value] : fields)
        line += (line.empty() ? "" : separator) + key + "=" + value;
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
}

void sleepMilliseconds(long milliseconds)
{
    // The nanosecond part must stay below one second, so 1500 ms is split into 1 s and 500,000,000
    // ns.
    timespec delay{milliseconds / 1000, (milliseconds % 1000) * 1'000'000};
    // A signal ends the sleep early and leaves the remaining time in delay, so the next round
    // sleeps just the rest.
    while (::nanosleep(&delay, &delay) != 0)
    {
    }
}

int fail(const std::string& message, int code)
{
    std::fprintf(stderr, "helmdeck-shared-reader: %s\n", message.c_str());
    return code;
}
} // namespace

int main(int argc, char** argv)
{
    ReaderOptions options;
    bool help = false;
    // Parsing finishes before help is looked at, so --help together with a bad option is still a
    // usage error.
    if (const auto error = parseOptions(std::vector<std::string>(argv + 1, argv + argc), options, help);
        !error.empty())
    {
        std::fputs(usage, stderr);
        return fail(error, exitUsage);
    }
    if (help)
    {
        std::fputs(usage, stdout);
        return exitOk;
    }

    shared_reader::SharedBlockView view;
    if (const auto error = view.open(options.objectName); !error.empty())
        return fail(error, exitFailure);

    // The object can shrink between opening and this first copy, so the result is tested here as
    // well as in the loop.
    auto current = view.snapshot();
    if (!current)
        return fail("shared block \"" + options.objectName + "\" shrank below the record's size",
                    exitFailure);
    std::printf("shared: name=\"%s\" bytes=%zu\n", options.objectName.c_str(), sizeof(SharedScaleRecord));
    printFields(shared_reader::describeRecord(*current), "\n");
    if (!options.watch)
        return exitOk;

    std::printf("watching: interval-ms=%ld\n", options.intervalMilliseconds);
    std::fflush(stdout);
    // The counter advances at the end of the body, after a printed change; polls that find nothing
    // do not use up the limit.
    for (long changes = 0; options.maxChanges == 0 || changes < options.maxChanges;)
    {
        sleepMilliseconds(options.intervalMilliseconds);
        const auto next = view.snapshot();
        if (!next)
            return fail("shared block \"" + options.objectName + "\" shrank below the record's size",
                        exitFailure);
        const auto changed = shared_reader::changedFields(*current, *next);
        if (changed.empty())
            continue;
        std::printf("change: ");
        printFields(changed, ", ");
        // Moves the baseline to what was just printed, so the next line shows differences from
        // this one.
        current = next;
        ++changes;
    }
    return exitOk;
}
