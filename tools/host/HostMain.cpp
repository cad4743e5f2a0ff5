#include "HostOptions.h"
#include "HostSession.h"
#include "OutputText.h"

#include <juce_events/juce_events.h>

#include <iostream>

// helmdeck-host <bundle.vst3> [options]: a small VST3 host for demos and integration tests.
int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const auto parsed = host::parseHostOptions(arguments);
    if (parsed.options.showHelp)
    {
        std::cout << host::hostUsage();
        return host::exitOk;
    }
    if (!parsed.error.empty())
    {
        host::printError(parsed.error);
        std::cerr << host::hostUsage();
        return host::exitUsage;
    }

    // The message manager and JUCE's singletons, as in a real host; no display is needed.
    juce::ScopedJuceInitialiser_GUI juce;
    host::HostSession session(parsed.options);
    return session.run();
}
