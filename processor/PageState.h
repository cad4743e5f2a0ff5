#pragma once

#include <juce_core/juce_core.h>

#include <array>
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

// What the page hands the plug-in to keep: the lists block processing picks from (chords for
// Next Chord, scales for Rnd Adjacent and Rnd Pivot), the sketchpad nodes that Sketchpad Node
// selects, and two texts the plug-in only stores and saves (next-chord settings, tablature).
//
// The lists are read on the audio thread. Writers build a whole new list first; the swap under
// pageListsLock exchanges two pointers, so a reader never waits longer than that and never sees
// a list half built. The old list is destroyed after the lock is released.
class PageState
{
public:
    static constexpr int maxSketchpadNodes = 10;

    enum class ScaleList
    {
        adjacent,
        pivotModulations
    };

    void setAvailableChords(juce::Array<AvailableChord> chords);
    void setAvailableScales(juce::StringArray scales);
    void setAvailablePivotModulations(juce::StringArray modulations);
    void setSketchpadNodeList(juce::Array<SketchpadNode> nodes);
    // Exchanges the node list with the given one, which then holds the old list.
    void swapSketchpadNodes(juce::Array<SketchpadNode>& nodes);

    // Copies of single entries, safe on the audio thread. Step k takes chord k modulo the count.
    bool copyAvailableChord(int step, AvailableChord& chord) const;
    // The length in beats of each offered chord, into beats (at most capacity of them); how
    // many there are. All zero when the page offers the scale's chords rather than a progression.
    int copyChordBeats(double* beats, int capacity) const;
    bool pickRandomScale(ScaleList list, juce::Random& random, juce::String& name) const;
    // The same, with the picked scale's announcement notes, worked out when the list came in, so
    // that the audio thread parses no name (root and Ableton Live index, -1 when there is none).
    struct Announcement
    {
        int root = -1;
        int abletonScaleIndex = -1;
    };
    bool pickRandomScale(ScaleList list, juce::Random& random, juce::String& name, Announcement& notes) const;
    bool copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const;
    int getNumSketchpadNodes() const;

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

    // Guarded by pageListsLock. Public so that the processor can keep the names its callers
    // know; new code uses the calls above.
    juce::Array<AvailableChord> availableChords;
    juce::StringArray availableScales;
    juce::StringArray availablePivotModulations;
    std::vector<Announcement> availableScaleAnnouncements, pivotModulationAnnouncements; // one per name
    juce::Array<SketchpadNode> sketchpadNodes;
    mutable juce::SpinLock pageListsLock;

private:
    // Guarded by pageTextsLock.
    juce::String nextChordSettings;
    juce::String tablature;
    mutable juce::CriticalSection pageTextsLock;
};
} // namespace helmdeck
