/*
 * Collects the name=value arguments, feeds them to the page script builders and writes the
 * resulting texts to stdout as one JSON line. Port ids and names are gathered in two lists and
 * paired by position, while other inputs go into a map that is looked up by name when the output
 * is written. Nothing is printed to stdout until the arguments have been accepted.
 */
#include "webview/PageScripts.h"

#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

// Prints, as one JSON object, every script the plug-in would push into the page for the inputs
// given as name=value arguments, so the browser tests can run the real texts. A saved-text push
// that would not be sent is null. Ports come as repeated portId= and portName= pairs.
namespace
{
// Works on the UTF-8 bytes, escaping what JSON forbids inside a string and copying multi-byte
// characters through unchanged.
std::string jsonString(const juce::String& value)
{
    static constexpr char hex[] = "0123456789abcdef";
    std::string out = "\"";
    for (const char ch : value.toStdString())
    {
        // Where char is signed, the bytes of a non-ASCII character would be negative and be taken
        // for control characters below.
        const auto c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += ch;
        }
        else if (c < 0x20)
        {
            out += "\\u00";
            out += hex[c >> 4];
            out += hex[c & 0x0f];
        }
        else
        {
            out += ch;
        }
    }
    return out + "\"";
}

std::string jsonOrNull(const std::optional<juce::String>& value)
{
    // The null is written without quotes, so a reader can tell it from a script whose text is
    // "null".
    return value ? jsonString(*value) : "null";
}
} // namespace

int main(int argc, char** argv)
{
    juce::StringPairArray in;
    std::vector<juce::String> portIds, portNames;
    for (int i = 1; i < argc; ++i)
    {
        const auto arg = juce::String::fromUTF8(argv[i]);
        // Splitting at the first equals sign lets a value contain more of them. An argument
        // without one becomes a name with an empty value.
        const auto name = arg.upToFirstOccurrenceOf("=", false, false);
        const auto value = arg.fromFirstOccurrenceOf("=", false, false);
        if (name == "portId")
            portIds.push_back(value);
        else if (name == "portName")
            portNames.push_back(value);
        else
            in.set(name, value);
    }
    // Checked before the pairing loop, which indexes both lists by the size of the first.
    if (portIds.size() != portNames.size())
    {
        std::fprintf(stderr, "page-script-texts: every portId needs a portName\n");
        return 2;
    }
    juce::Array<juce::MidiDeviceInfo> ports;
    for (size_t i = 0; i < portIds.size(); ++i)
        ports.add(juce::MidiDeviceInfo(portNames[i], portIds[i]));

    // An input that was not given reads as an empty text, and as 0 where a number is wanted. If a
    // name was given twice, the last value counts.
    std::cout << "{\"portList\":" << jsonString(pagescripts::portListScript(ports))
              << ",\"savedMidiOutputs\":"
              << jsonOrNull(pagescripts::savedMidiOutputsScript(in["midiOutputsSettings"]))
              << ",\"savedNextChordSettings\":"
              << jsonOrNull(pagescripts::savedNextChordSettingsScript(in["nextChordSettings"]))
              << ",\"savedTablature\":" << jsonOrNull(pagescripts::savedTablatureScript(in["tablature"]))
              << ",\"chord\":" << jsonString(pagescripts::chordScript(in["chordName"]))
              << ",\"hostScale\":" << jsonString(pagescripts::hostScaleScript(in["scaleName"]))
              << ",\"processorScale\":" << jsonString(pagescripts::processorScaleScript(in["scaleName"]))
              << ",\"tempo\":" << jsonString(pagescripts::tempoScript(in["bpm"].getDoubleValue()))
              << ",\"sketchpadNode\":"
              << jsonString(pagescripts::sketchpadNodeScript(in["nodeId"], in["index"].getIntValue()))
              << ",\"version\":" << jsonString(pagescripts::versionScript(in["version"], in["buildStamp"]))
              << ",\"buildBadge\":" << jsonString(pagescripts::buildBadgeScript(in["badgeText"]))
              << ",\"drain\":" << jsonString(pagescripts::drainScript())
              << ",\"pluginModeInit\":" << jsonString(pagescripts::pluginModeInitScript())
              << ",\"messageShim\":" << jsonString(pagescripts::messageShimScript()) << "}\n";
    return 0;
}
