#pragma once

#include "shared/SharedScaleRecord.h"

#include <juce_core/juce_core.h>

#include <string>

// Owner of this process's mapping of the shared scale record. Writers store straight into the
// mapping: no lock, no allocation, no system call, so the audio thread may update it.
class SharedScaleState
{
public:
    // The process-wide instance on "/HarmoviaSharedState", mapped on first use and unmapped
    // (but left in place) at process exit.
    static SharedScaleState& getInstance();

    // Maps the named object; public so that tests can use a private name.
    explicit SharedScaleState(const std::string& objectName);
    ~SharedScaleState();

    SharedScaleState(const SharedScaleState&) = delete;
    SharedScaleState& operator=(const SharedScaleState&) = delete;

    void updateScale(int scaleRoot, int scaleClass);
    void updateChord(int chordRoot, juce::uint16 pitchClasses, const juce::String& chordName);
    void updateTempo(int bpmTimes100);

    // Unmaps and closes; the object itself outlives the process with its last values.
    void release();

    SharedScaleRecord* block = nullptr;
    int fd = -1;
    bool created = false;

    // The bytes stored for a chord name, written to out (room for 31) and counted: valid UTF-8
    // only (U+FFFD for whatever is not), at most 31 bytes, never ending inside a character.
    static size_t storedName(const char* utf8, size_t length, char* out);
};
