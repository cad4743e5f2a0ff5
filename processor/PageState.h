#pragma once

#include "midi/FixedCapacityQueue.h"
#include "music/StepRhythm.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <memory>
#include <optional>
#include <vector>

namespace helmdeck
{
// A chord the page offers for stepping with Next Chord.
struct AvailableChord
{
    juce::String name;
    int root = 0;
    juce::uint16 pitchClasses = 0;
    // A step of the page's progression says how long it lasts, in quarter notes, and how the page
    // voices it; the scale's own chords (offered when there is no progression) say neither.
    static constexpr int maxVoicingNotes = 8;
    double beats = 0.0;
    std::array<int, maxVoicingNotes> voicing{};
    int voicingSize = 0;
    // How the step sounds over its length (plain: held whole, as a chord always was).
    music::StepRhythm rhythm{};
};

// One page-defined sketchpad node.
struct SketchpadNode
{
    juce::String id;
    juce::String scaleId;
    juce::String scaleLabel;
    juce::String chordName;
    juce::String chordLabel;
    int root = 0;
};

// What the page hands the plug-in to keep, with the plug-in's own lists beside it: the lists block
// processing picks from (chords for Next Chord, scales for Rnd Adjacent and Rnd Pivot), the
// sketchpad nodes that Sketchpad Node selects, and two texts the plug-in only stores and saves
// (next-chord settings, tablature).
//
// The lists live twice. The writers' copy (the page's, a restored state's) is read by the
// message thread and the host's threads under sessionLock, which the audio thread never takes.
// Each change builds a whole new set of lists and hands it to the audio thread through one
// atomic slot; the block takes the newest at its start (takeHandedLists) and reads its own set
// without waiting. The set it lets go of comes back through a queue and is freed by the next
// writer, never on the audio thread. A set handed over while no block ran is replaced by the
// next one: only the newest matters.
class PageState
{
public:
    static constexpr int maxSketchpadNodes = 10;

    enum class ScaleList
    {
        adjacent,
        pivotModulations
    };

    PageState();
    ~PageState();

    void setAvailableChords(juce::Array<AvailableChord> chords);
    void setAvailableScales(juce::StringArray scales);
    void setAvailablePivotModulations(juce::StringArray modulations);
    void setSketchpadNodeList(juce::Array<SketchpadNode> nodes);

    // The lists the plug-in works out itself for its scale. Once there are some, they are what
    // the block plays, the window open or closed: the page's lists (kept for older pages, and
    // compared with these) play only before the plug-in has worked out its own, and a progression
    // the page sent (a chord with a length) plays whatever the scale.
    struct OwnLists
    {
        int scale = -1;
        juce::Array<AvailableChord> chords;
        juce::StringArray neighbours;
        juce::StringArray pivots;
    };
    void setOwnLists(OwnLists lists);

    // The writers' lists, copied; any thread but the audio thread.
    juce::Array<AvailableChord> availableChords() const;
    juce::StringArray availableScales() const;
    juce::StringArray availablePivotModulations() const;
    bool copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const;
    int getNumSketchpadNodes() const;

    // The audio thread, at the start of a block: the newest lists handed over become the ones
    // the block reads. Neither waits nor frees.
    void takeHandedLists() noexcept;
    // What the block reads, copies of single entries (the audio thread). Step k takes chord k
    // modulo the count.
    bool copyAvailableChord(int step, AvailableChord& chord) const noexcept;
    // The length in beats of each offered chord, into beats (at most capacity of them); how
    // many there are. All zero when the page offers the scale's chords rather than a progression.
    int copyChordBeats(double* beats, int capacity) const noexcept;
    // The picked scale's announcement notes come with it, worked out when the list came in, so
    // that the audio thread parses no name (root and Ableton Live index, -1 when there is none).
    struct Announcement
    {
        int root = -1;
        int abletonScaleIndex = -1;
    };
    bool pickRandomScale(ScaleList list, juce::Random& random, juce::String& name, Announcement& notes) const;
    bool copySketchpadNodeInBlock(int zeroBasedIndex, SketchpadNode& node) const noexcept;

    // The sketchpad nodes JSON, as the page sends it and as a saved state holds it. Parsing is
    // lenient (see the .cpp); anything but an array gives nothing, so the list stays.
    static std::optional<juce::Array<SketchpadNode>> parseSketchpadNodes(const juce::String& json);
    static juce::String encodeSketchpadNodes(const juce::Array<SketchpadNode>& nodes);
    // The current list encoded, empty text when there are no nodes.
    juce::String encodedSketchpadNodes() const;

    // Copies of the page's opaque texts, safe on any thread.
    juce::String getNextChordSettings() const;
    juce::String getTablature() const;
    void setNextChordSettings(const juce::String& text);
    void setTablature(const juce::String& text);

private:
    struct Lists
    {
        juce::Array<AvailableChord> availableChords;
        juce::StringArray availableScales;
        juce::StringArray availablePivotModulations;
        std::vector<Announcement> availableScaleAnnouncements, pivotModulationAnnouncements; // one per name
        juce::Array<SketchpadNode> sketchpadNodes;
    };
    // Under sessionLock: a copy of the writers' lists goes to the audio thread.
    void handOverLocked();

    // Guarded by sessionLock.
    Lists written;
    OwnLists own;
    std::vector<Announcement> ownNeighbourAnnouncements, ownPivotAnnouncements;
    juce::String nextChordSettings;
    juce::String tablature;
    mutable juce::CriticalSection sessionLock;

    // The audio thread's.
    std::unique_ptr<Lists> playing = std::make_unique<Lists>();
    std::atomic<Lists*> handed{nullptr};
    // What the audio thread let go of: at most one per hand-over, freed by the next writer.
    FixedCapacityQueue<Lists*> letGo{8};

    JUCE_DECLARE_NON_COPYABLE(PageState)
};
} // namespace helmdeck
