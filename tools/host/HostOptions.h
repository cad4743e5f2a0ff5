#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace host
{
// A parameter change by name, made before the given 1-based block.
struct ParameterAssignment
{
    int beforeBlock = 1;
    std::string name;
    std::string value; // the parameter's own text ("D", "On") or "norm:<0..1>"
};

// Raw MIDI handed to the plug-in in one block.
struct MidiInputEvent
{
    int block = 1;
    int sample = 0;
    std::vector<std::uint8_t> bytes;
};

// Everything the command line asks for. New options add a field here and a row to the table
// in HostOptions.cpp.
struct HostOptions
{
    std::string bundlePath;
    bool showHelp = false;
    bool listAllParams = false;
    int blocks = 0;
    int blockSize = 512;
    double sampleRate = 48000.0;
    double tempo = 120.0;
    bool playHead = true;
    int pumpMilliseconds = 0;
    std::vector<ParameterAssignment> assignments;
    std::vector<MidiInputEvent> midiInputs;
    // The same MIDI bytes this many times in every block, spread over it (dense host input).
    int midiEveryBlockCount = 0;
    std::vector<std::uint8_t> midiEveryBlockBytes;
    std::string loadStatePath;
    std::string saveStatePath;
    bool openEditor = false;
    int editorSeconds = 0;
    std::string screenshotPath;
};

struct ParsedOptions
{
    HostOptions options;
    std::string error; // empty when the command line is usable
};

ParsedOptions parseHostOptions(const std::vector<std::string>& arguments);
std::string hostUsage();
} // namespace host
