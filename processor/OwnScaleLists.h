#pragma once

#include "music/Text.h"
#include "processor/PageState.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace music
{
struct ScaleLists;
}

class HarmoviaProcessor;

namespace helmdeck
{
// The plug-in's own lists for its scale (its chords voiced in the page's mode, the neighbours,
// the pivots of the last chord played), which Next Chord, Rnd Adjacent and Rnd Pivot play from,
// the window open or closed. Worked out on the message thread: a timer watches the Scale Root
// and Scale Class (the host's, the page's, a restore's), the voicing mode the page saved and the
// chord last played, and hands each new set to the block through PageState. A scale picked by Rnd
// Adjacent or Rnd Pivot in the block comes back here and moves the two parameters. A change made on
// the message thread is followed at once.
class OwnScaleLists : private juce::Timer, private juce::AudioProcessorParameter::Listener
{
public:
    explicit OwnScaleLists(HarmoviaProcessor& processor);
    ~OwnScaleLists() override;

    // Works out and hands over the lists when anything they follow changed. The timer calls it on
    // the message thread; a restore calls it on whatever thread the host restores on, so that the
    // first block after it plays the restored scale's chords. Never the audio thread.
    void refresh();
    // Message thread (or a restoring host's thread): compares the list the page just sent with the plug-in's
    // own and logs a disagreement once per scale. (The pivots are not compared: the page sends them
    // for its chord when it changes, and a chord the core names no quality for keeps the last ones.)
    enum class PageList
    {
        chords,
        neighbours
    };
    void comparePageLists(PageList sent);

    // The audio thread: the chord Next Chord, a trigger key or a progression step just played, and
    // a scale picked there ("d_diatonic"). The pivots follow the chord that sounds.
    void chordPlayed(int root, juce::uint16 pitchClasses) noexcept;
    // The message thread: the chord the page made current; its pivots are worked out at once, as
    // the open page shows them.
    void chordMadeCurrent(int root, juce::uint16 pitchClasses);
    void scalePicked(const juce::String& name) noexcept;
    // A restore: a pick not yet taken belongs to the project the restore replaces.
    void dropPickedScale() noexcept { pickedScale.store(-1); }
    // The audio thread: the chord's voicing as an array made beforehand (never allocates).
    const juce::Array<int>& voicingOf(const AvailableChord& chord) noexcept;

    int currentScale() const noexcept { return computedScale.load(); }

    // The key the musician chose ("f_diatonic:D": F Diatonic from D, D minor), saved with the
    // project: the chords are listed from its tonic while the scale is the key's, from the scale's
    // own root otherwise. Text that names no key is ignored (false); the scale's own root and ""
    // clear it. Works the lists out again. Message thread, or a restoring host's thread.
    bool setKey(const juce::String& token);
    // The key's token, empty when none is set.
    juce::String savedKey() const;

private:
    void timerCallback() override;
    // A change on the message thread (the host's controller, the page) is followed at once; one
    // on the audio thread (automation in a block) by the timer.
    void parameterValueChanged(int, float) override;
    void parameterGestureChanged(int, bool) override {}

    HarmoviaProcessor& processor;
    std::unique_ptr<music::ScaleLists> lists;
    int lastScale = -1;
    int lastMode = -1;
    std::uint32_t lastChord = 0;
    // The last chord played that the theory core names (a slash chord is not one): the pivots'.
    int pivotRoot = -1, pivotType = -1;
    juce::String lastSettings;
    juce::String keySetting;
    music::Text lastKey;
    int modeFromSettings = 3; // smooth, as the page starts
    int disagreementLoggedFor = -1;
    bool refreshing = false;
    // Held by refresh and comparePageLists: the message thread and a restoring host's thread may
    // both reach the lists (recursive: moving the parameters calls back into refresh).
    juce::CriticalSection listsLock;
    std::atomic<int> computedScale{-1};
    // Root in bits 16.., pitch classes below; 0: no chord played.
    std::atomic<std::uint32_t> playedChord{0};
    std::atomic<int> pickedScale{-1};
    juce::Array<int> blockVoicing;
};
} // namespace helmdeck
