#pragma once

#include <juce_core/juce_core.h>

#include <vector>

// Where and how a progression exported from the page becomes a file of the musician's: their
// music folder (as `xdg-user-dir MUSIC` names it, else ~/Music), below it Helmdeck/, a name made
// here from the key and the time (never a name or a path from the page), never over a file that
// is there already. Message thread only; no audio thread ever comes here.
namespace midifileexport
{
// What the folder choice reads from the process's environment, so tests can give their own.
struct Environment
{
    juce::String home;          // $HOME, else the password database's
    juce::String xdgConfigHome; // $XDG_CONFIG_HOME as it is (may be empty or relative)
};
Environment environmentOfProcess();

// XDG_MUSIC_DIR of $XDG_CONFIG_HOME/user-dirs.dirs (~/.config when that is unset or not
// absolute), read as the file's format allows: "$HOME/..." or an absolute path, in double
// quotes. Else, and when it names the home folder itself (the way to switch it off), ~/Music.
// Empty when there is no home folder.
// The file is read only when it is a regular file of this user's (not a link, a FIFO or a
// device) of at most 64 KiB, checked on the open file; otherwise ~/Music, and `refused` (when
// given) says why, for the log.
juce::String musicFolder(const Environment& environment, juce::String* refused = nullptr);

// The file's name: the key's letters, digits, '#' and '+' (flat and sharp signs spelled b and #,
// everything else a '-'), at most 40 of them ("progression" when none is left), then the date and
// time, then the number of the attempt after the first: "C-Diatonic_2026-12-24_11-28-05.mid",
// "..._11-28-05_2.mid".
juce::String fileName(const juce::String& key, const juce::Time& when, int attempt = 1);

struct Written
{
    bool saved = false;
    juce::String path;  // the file written, when saved
    juce::String error; // why not, for the page and the log, when not
};

// Creates the music folder and its Helmdeck/ when missing, then a new file in Helmdeck/ (created
// exclusively, not through a link; Helmdeck/ itself must not be a link) holding the bytes. A name
// taken already moves on to the next attempt, up to 99.
Written write(const juce::String& musicFolderPath, const juce::String& key, const juce::Time& when,
              const std::vector<unsigned char>& bytes);
} // namespace midifileexport
