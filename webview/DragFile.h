#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// The MIDI file a drag out of the editor offers: written where only this user can read it, for
// as long as the drop needs it. Every file lives in a folder of the process's own below a folder
// of the user's own, both mode 0700, the file 0600:
//   $XDG_RUNTIME_DIR/helmdeck-drag/<pid>/Helmdeck <label>.mid
// (/tmp/helmdeck-drag-<uid>/... without an absolute XDG_RUNTIME_DIR). One file at a time: the
// next drag's file replaces it, and the process's folder goes when the process is done with it.
// A folder that is a link, is someone else's or is open to others is refused, never used.
// No audio thread ever comes here.
namespace dragfile
{
// Where the drag files go, from $XDG_RUNTIME_DIR as it is (may be empty or relative).
juce::String baseFolder(const juce::String& runtimeDirectory, unsigned userId);
juce::String baseFolderOfProcess();

// "Helmdeck " and the label's letters, digits, spaces and '#', '+', '(', ')', '.', '-' (flat and
// sharp signs spelled b and #, everything else a '-'), at most 60 of them, then ".mid": a DAW
// names the region after the file.
juce::String fileName(const juce::String& label);

class DragFiles
{
public:
    // `processId` names the process's folder; a folder of a process that has ended is removed
    // with its files the first time this one writes.
    explicit DragFiles(juce::String baseFolderPath, int processId);
    ~DragFiles();

    DragFiles(const DragFiles&) = delete;
    DragFiles& operator=(const DragFiles&) = delete;

    struct Written
    {
        bool saved = false;
        juce::String path;  // the file written, when saved
        juce::String error; // why not, for the log
    };

    // The bytes as this drag's file, the previous drag's file removed. At most
    // pagepayloads::maxMidiFileBytes.
    Written write(const juce::String& label, const std::vector<unsigned char>& bytes);

    // The file and the process's folder, as the process ends.
    void removeAll();

    const juce::String& processFolder() const { return ownFolder; }

private:
    void removeEndedProcessesFolders(int baseFd);

    juce::String base;
    juce::String ownFolder;
    int pid;
    juce::String current; // the file's name in the process's folder, empty when none
    bool sweptOnce = false;
};
} // namespace dragfile
