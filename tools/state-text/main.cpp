#include "harmony/ScaleModel.h"
#include "processor/StateCodec.h"

#include <iostream>
#include <string>

// Prints a saved state of the plug-in as JUCE writes one into an LV2 state property (its own
// base64, "<size>.<text>"), built from name=value arguments: nextChordSettings, tablature,
// outputs (the output settings JSON), scaleRoot and scaleClass (the host's parameters and the
// plug-in's scale), engineScaleRoot after scaleRoot (a plug-in scale that differs, so that the
// first block follows the parameters and plays). Tests put it into a host's saved
// session to open the plug-in with settings only the page could otherwise give it.
int main(int argc, char** argv)
{
    helmdeck::SavedState state;
    state.scaleName = "Diatonic"; // as the host's parameters say: the first block announces nothing
    for (int i = 1; i < argc; ++i)
    {
        const juce::String argument = juce::String::fromUTF8(argv[i]);
        const auto name = argument.upToFirstOccurrenceOf("=", false, false);
        const auto value = argument.fromFirstOccurrenceOf("=", false, false);
        if (name == "nextChordSettings")
            state.nextChordSettings = value;
        else if (name == "tablature")
            state.tablature = value;
        else if (name == "outputs")
            state.outputSettings = value;
        else if (name == "scaleRoot")
            state.scaleRoot = state.paramScaleRoot = value.getIntValue();
        else if (name == "engineScaleRoot") // the scale the plug-in was left at, when it differs
            state.scaleRoot = value.getIntValue();
        else if (name == "scaleClass")
        {
            state.paramScaleClass = value.getIntValue();
            state.scaleName = harmony::scaleClassDisplayNames()[state.paramScaleClass];
        }
        else
        {
            std::cerr << "unknown argument " << argv[i] << "\n";
            return 2;
        }
    }
    juce::MemoryBlock bytes;
    helmdeck::encodeState(state, bytes);
    std::cout << bytes.toBase64Encoding() << "\n";
    return 0;
}
