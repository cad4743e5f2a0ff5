/*
 * Stores the page's lists and texts and supplies block processing with its own set of lists.
 * Setters change the written copy under sessionLock, then handOverLocked merges in the plug-in's
 * own lists and publishes a new set through the handed slot. takeHandedLists adopts that set at
 * the start of a block and returns the previous one through letGo for a writer to delete. The
 * block's readers use playing without a lock, so they must run on the thread that calls
 * takeHandedLists. Sketchpad nodes are also converted to and from JSON here.
 */
#include "processor/PageState.h"

#include "harmony/ScaleModel.h"
#include "json/JsonBounds.h"

#include <algorithm>

namespace helmdeck
{
namespace
{
// Gives one entry per name in the same order, so an index into the names also fits the notes. The
// setters call it before locking, which keeps the parsing outside sessionLock.
std::vector<PageState::Announcement> announcementsOf(const juce::StringArray& names)
{
    std::vector<PageState::Announcement> notes;
    notes.reserve(static_cast<size_t>(names.size()));
    for (const auto& name : names)
        notes.push_back({harmony::parseRootFromScaleName(name),
                         harmony::abletonScaleIndex(harmony::parseScaleClassFromScaleName(name))});
    return notes;
}
} // namespace

PageState::PageState() = default;

PageState::~PageState()
{
    // A set still in the slot or the queue is held by a raw pointer alone and must be deleted by
    // hand. playing frees itself. No block may be running by now.
    delete handed.exchange(nullptr);
    Lists* gone = nullptr;
    while (letGo.pop(gone))
        delete gone;
}

// The caller must hold sessionLock: it guards the lists read here and keeps two writers from
// emptying the queue at once.
void PageState::handOverLocked()
{
    // What the audio thread let go of since the last change is freed here, on the writer's thread.
    Lists* gone = nullptr;
    while (letGo.pop(gone))
        delete gone;
    // A separate copy lets later setters change written while a block still reads this set. The
    // merge below alters only the copy, so availableChords and its siblings keep returning what
    // the page sent.
    auto next = std::make_unique<Lists>(written);
    // The plug-in's own lists play for its scale: the page's are worked out by the same theory and
    // carry no scale of their own, so one sent just before the scale moved would otherwise play in
    // the new scale. A progression is the musician's own and plays whatever the scale.
    if (own.scale >= 0)
    {
        // Only the chords are spared for a progression; neighbours and pivots are replaced either
        // way. The sketchpad nodes always come from written.
        const bool progression = std::any_of(written.availableChords.begin(), written.availableChords.end(),
                                             [](const AvailableChord& chord) { return chord.beats > 0.0; });
        if (!progression)
            next->availableChords = own.chords;
        next->availableScales = own.neighbours;
        next->availableScaleAnnouncements = ownNeighbourAnnouncements;
        next->availablePivotModulations = own.pivots;
        next->pivotModulationAnnouncements = ownPivotAnnouncements;
    }
    // A set the audio thread has not taken yet is replaced: it never saw it.
    delete handed.exchange(next.release(), std::memory_order_acq_rel);
}

void PageState::takeHandedLists() noexcept
{
    // Most blocks find nothing handed: a plain read, not an exchange that takes the line.
    if (handed.load(std::memory_order_relaxed) == nullptr)
        return;
    // The exchange gives the set to one side only: either the block takes it here, or a writer
    // gets it back and deletes it. Its acquire order pairs with the writer's exchange, so the
    // lists are seen complete. The earlier relaxed read is just a hint.
    auto* next = handed.exchange(nullptr, std::memory_order_acq_rel);
    if (next == nullptr)
        return;
    // At most one set comes back per hand-over and the writer empties the queue before each,
    // so there is always room.
    const bool queued = letGo.push(playing.get());
    jassert(queued);
    // playing gives up the old set only once the queue holds it. Without the release, the reset
    // below would delete a set that a writer will delete again.
    if (queued)
        playing.release();
    playing.reset(next);
}

void PageState::setAvailableChords(juce::Array<AvailableChord> chords)
{
    const juce::ScopedLock lock(sessionLock);
    // After the swap the parameter holds the old list, which is destroyed once the lock has been
    // released.
    written.availableChords.swapWith(chords);
    handOverLocked();
}

void PageState::setAvailableScales(juce::StringArray scales)
{
    auto notes = announcementsOf(scales);
    const juce::ScopedLock lock(sessionLock);
    written.availableScales.swapWith(scales);
    // Names and notes change under the same lock, before the hand-over, so no set pairs new names
    // with old notes.
    written.availableScaleAnnouncements.swap(notes);
    handOverLocked();
}

void PageState::setAvailablePivotModulations(juce::StringArray modulations)
{
    auto notes = announcementsOf(modulations);
    const juce::ScopedLock lock(sessionLock);
    written.availablePivotModulations.swapWith(modulations);
    written.pivotModulationAnnouncements.swap(notes);
    handOverLocked();
}

void PageState::setOwnLists(OwnLists lists)
{
    auto neighbourNotes = announcementsOf(lists.neighbours);
    auto pivotNotes = announcementsOf(lists.pivots);
    const juce::ScopedLock lock(sessionLock);
    // The scale travels with its lists. A scale below 0 would make handOverLocked use the page's
    // lists again.
    std::swap(own, lists);
    ownNeighbourAnnouncements.swap(neighbourNotes);
    ownPivotAnnouncements.swap(pivotNotes);
    handOverLocked();
}

void PageState::setSketchpadNodeList(juce::Array<SketchpadNode> nodes)
{
    const juce::ScopedLock lock(sessionLock);
    written.sketchpadNodes.swapWith(nodes);
    handOverLocked();
}

juce::Array<AvailableChord> PageState::availableChords() const
{
    const juce::ScopedLock lock(sessionLock);
    return written.availableChords;
}

juce::StringArray PageState::availableScales() const
{
    const juce::ScopedLock lock(sessionLock);
    return written.availableScales;
}

juce::StringArray PageState::availablePivotModulations() const
{
    const juce::ScopedLock lock(sessionLock);
    return written.availablePivotModulations;
}

bool PageState::copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const
{
    const juce::ScopedLock lock(sessionLock);
    // An index out of range returns false and leaves the caller's node unchanged.
    if (!juce::isPositiveAndBelow(zeroBasedIndex, written.sketchpadNodes.size()))
        return false;
    node = written.sketchpadNodes.getReference(zeroBasedIndex);
    return true;
}

int PageState::getNumSketchpadNodes() const
{
    const juce::ScopedLock lock(sessionLock);
    return written.sketchpadNodes.size();
}

bool PageState::copyAvailableChord(int step, AvailableChord& chord) const noexcept
{
    const auto& chords = playing->availableChords;
    if (chords.isEmpty())
        return false;
    // The empty check above also prevents a division by zero. With four chords, step 5 takes chord
    // 1; step must not be negative.
    chord = chords.getReference(step % chords.size());
    return true;
}

int PageState::copyChordBeats(double* beats, int capacity) const noexcept
{
    const auto& chords = playing->availableChords;
    // The result is the number of entries written, so with more chords than capacity it is the
    // capacity, not the chord count.
    const int count = juce::jmin(capacity, chords.size());
    for (int i = 0; i < count; ++i)
        beats[i] = chords.getReference(i).beats;
    return count;
}

bool PageState::pickRandomScale(ScaleList list, juce::Random& random, juce::String& name,
                                Announcement& notes) const
{
    const bool adjacent = list == ScaleList::adjacent;
    const auto& names = adjacent ? playing->availableScales : playing->availablePivotModulations;
    const auto& announcements =
        adjacent ? playing->availableScaleAnnouncements : playing->pivotModulationAnnouncements;
    if (names.isEmpty())
        return false;
    // nextInt needs a range above zero, hence the empty check first. It returns 0 to size minus 1.
    const int index = random.nextInt(names.size());
    name = names[index];
    // Should the notes be shorter than the names, the default entry with -1 in both fields stands
    // in for an out-of-range read.
    notes = static_cast<size_t>(index) < announcements.size() ? announcements[static_cast<size_t>(index)]
                                                              : Announcement{};
    return true;
}

// Reads the block's own set, unlike copySketchpadNode, so a new node list shows up here only after
// takeHandedLists has run.
bool PageState::copySketchpadNodeInBlock(int zeroBasedIndex, SketchpadNode& node) const noexcept
{
    const auto& nodes = playing->sketchpadNodes;
    if (!juce::isPositiveAndBelow(zeroBasedIndex, nodes.size()))
        return false;
    node = nodes.getReference(zeroBasedIndex);
    return true;
}

std::optional<juce::Array<SketchpadNode>> PageState::parseSketchpadNodes(const juce::String& json)
{
    // Elements that are not objects are skipped; missing keys give empty text and root 0, other
    // types are converted by juce::var; a node without an id is dropped; ten nodes at most.
    const auto parsed = helmdeck::json::parseWithinBounds(json);
    // No value and an empty array differ: text that is not an array gives nullopt, while an empty
    // array gives an empty list.
    if (!parsed.isArray())
        return std::nullopt;

    juce::Array<SketchpadNode> nodes;
    for (const auto& element : *parsed.getArray())
    {
        const auto* object = element.getDynamicObject();
        if (object == nullptr)
            continue;
        SketchpadNode node;
        node.id = object->getProperty("id").toString();
        node.scaleId = object->getProperty("scaleId").toString();
        node.scaleLabel = object->getProperty("scaleLabel").toString();
        node.chordName = object->getProperty("chordName").toString();
        node.chordLabel = object->getProperty("chordLabel").toString();
        node.root = static_cast<int>(object->getProperty("root"));
        if (node.id.isEmpty())
            continue;
        nodes.add(std::move(node));
        // The limit counts kept nodes, not elements read: of twelve objects, two of them without
        // an id, the other ten are all kept.
        if (nodes.size() == maxSketchpadNodes)
            break;
    }
    return nodes;
}

// Writes the same six keys that parseSketchpadNodes reads, in list order. A key renamed in one
// place must be renamed in the other, or its value is lost on loading.
juce::String PageState::encodeSketchpadNodes(const juce::Array<SketchpadNode>& nodes)
{
    juce::Array<juce::var> array;
    for (const auto& node : nodes)
    {
        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty("id", node.id);
        object->setProperty("scaleId", node.scaleId);
        object->setProperty("scaleLabel", node.scaleLabel);
        object->setProperty("chordName", node.chordName);
        object->setProperty("chordLabel", node.chordLabel);
        object->setProperty("root", node.root);
        // The var takes over the reference-counted object, so the unique_ptr must let go of it
        // here.
        array.add(juce::var(object.release()));
    }
    return juce::JSON::toString(array);
}

juce::String PageState::encodedSketchpadNodes() const
{
    juce::Array<SketchpadNode> nodes;
    {
        // Only the copy is made under the lock, so building the JSON text does not hold up
        // writers.
        const juce::ScopedLock lock(sessionLock);
        nodes = written.sketchpadNodes;
    }
    return nodes.isEmpty() ? juce::String() : encodeSketchpadNodes(nodes);
}

juce::String PageState::getNextChordSettings() const
{
    const juce::ScopedLock lock(sessionLock);
    return nextChordSettings;
}

juce::String PageState::getTablature() const
{
    const juce::ScopedLock lock(sessionLock);
    return tablature;
}

// The texts are not part of Lists, so nothing is handed to the block. OwnScaleLists reads this one
// on each refresh and notices a change there.
void PageState::setNextChordSettings(const juce::String& text)
{
    const juce::ScopedLock lock(sessionLock);
    nextChordSettings = text;
}

void PageState::setTablature(const juce::String& text)
{
    const juce::ScopedLock lock(sessionLock);
    tablature = text;
}
} // namespace helmdeck
