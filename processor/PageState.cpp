/*
 * Keeps the lists and texts the page supplies and hands out copies of single entries, so that no
 * caller holds a reference into a list another thread may swap. Setters do the slow work, such as
 * parsing scale names, before taking the spin lock, and readers hold it just long enough to pick
 * and copy. The two texts have a lock of their own, so saving or loading them does not hold up
 * list readers.
 */
#include "processor/PageState.h"

#include "harmony/ScaleModel.h"
#include "json/JsonBounds.h"

namespace helmdeck
{
// The parameter outlives the local lock, so the old list swapped into it is freed once the lock is
// released.
void PageState::setAvailableChords(juce::Array<AvailableChord> chords)
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    availableChords.swapWith(chords);
}

namespace
{
// Gives one entry per name in the same order, so an index into the names also finds its
// announcement.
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

void PageState::setAvailableScales(juce::StringArray scales)
{
    // Declared before the lock so that it is destroyed after it: following the swap it holds the
    // old announcements, whose memory should not be freed while the audio thread may be spinning.
    auto notes = announcementsOf(scales);
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    availableScales.swapWith(scales);
    // Both swaps belong under one lock, or a reader could pair a new name with an old
    // announcement.
    availableScaleAnnouncements.swap(notes);
}

void PageState::setAvailablePivotModulations(juce::StringArray modulations)
{
    auto notes = announcementsOf(modulations);
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    availablePivotModulations.swapWith(modulations);
    pivotModulationAnnouncements.swap(notes);
}

// Takes no lock itself, because swapSketchpadNodes does and a juce::SpinLock cannot be entered
// twice by one thread.
void PageState::setSketchpadNodeList(juce::Array<SketchpadNode> nodes)
{
    swapSketchpadNodes(nodes);
}

void PageState::swapSketchpadNodes(juce::Array<SketchpadNode>& nodes)
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    sketchpadNodes.swapWith(nodes);
}

bool PageState::copyAvailableChord(int step, AvailableChord& chord) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    if (availableChords.isEmpty())
        return false;
    // With 4 chords, step 6 gives chord 2. The step must not be negative, since % keeps the sign.
    // Copying the name shares its text by reference count, so nothing is allocated under the lock.
    chord = availableChords.getReference(step % availableChords.size());
    return true;
}

int PageState::copyChordBeats(double* beats, int capacity) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    // The result is capped too: 300 chords with a capacity of 256 return 256, and entries of beats
    // from count on stay as they were.
    const int count = juce::jmin(capacity, availableChords.size());
    for (int i = 0; i < count; ++i)
        beats[i] = availableChords.getReference(i).beats;
    return count;
}

bool PageState::pickRandomScale(ScaleList list, juce::Random& random, juce::String& name) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    const auto& names = list == ScaleList::adjacent ? availableScales : availablePivotModulations;
    // An empty list leaves name as it was and draws nothing from random.
    if (names.isEmpty())
        return false;
    name = names[random.nextInt(names.size())];
    return true;
}

bool PageState::pickRandomScale(ScaleList list, juce::Random& random, juce::String& name,
                                Announcement& notes) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    const bool adjacent = list == ScaleList::adjacent;
    const auto& names = adjacent ? availableScales : availablePivotModulations;
    const auto& announcements = adjacent ? availableScaleAnnouncements : pivotModulationAnnouncements;
    if (names.isEmpty())
        return false;
    const int index = random.nextInt(names.size());
    name = names[index];
    // The lists are public, so the names may have been set without their announcements; an index
    // past the end then gives -1 for both values.
    notes = static_cast<size_t>(index) < announcements.size() ? announcements[static_cast<size_t>(index)]
                                                              : Announcement{};
    return true;
}

bool PageState::copySketchpadNode(int zeroBasedIndex, SketchpadNode& node) const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    // A failed look-up leaves node unchanged. With 3 nodes the valid indexes are 0 to 2.
    if (zeroBasedIndex < 0 || zeroBasedIndex >= sketchpadNodes.size())
        return false;
    node = sketchpadNodes.getReference(zeroBasedIndex);
    return true;
}

int PageState::getNumSketchpadNodes() const
{
    const juce::SpinLock::ScopedLockType lock(pageListsLock);
    return sketchpadNodes.size();
}

std::optional<juce::Array<SketchpadNode>> PageState::parseSketchpadNodes(const juce::String& json)
{
    // Elements that are not objects are skipped; missing keys give empty text and root 0, other
    // types are converted by juce::var; a node without an id is dropped; ten nodes at most.
    const auto parsed = helmdeck::json::parseWithinBounds(json);
    // An array without a usable element still gives an empty list, so a caller can tell "no nodes"
    // from text that holds no list.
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
        // Counts the nodes kept, not the elements read: of 12 elements, two of them without an id,
        // all ten others get in.
        if (nodes.size() == maxSketchpadNodes)
            break;
    }
    return nodes;
}

// The keys must match those parseSketchpadNodes reads, or a saved list would come back with empty
// fields.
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
        // The var takes over the object by reference count, so release hands on ownership and
        // leaves nothing to delete.
        array.add(juce::var(object.release()));
    }
    return juce::JSON::toString(array);
}

juce::String PageState::encodedSketchpadNodes() const
{
    juce::Array<SketchpadNode> nodes;
    {
        // Only the copy is made under the lock; building the JSON takes far longer and would keep
        // the audio thread spinning.
        const juce::SpinLock::ScopedLockType lock(pageListsLock);
        nodes = sketchpadNodes;
    }
    return nodes.isEmpty() ? juce::String() : encodeSketchpadNodes(nodes);
}

// The returned copy is made before the lock is released, so a setter on another thread cannot
// change the text halfway through.
juce::String PageState::getNextChordSettings() const
{
    const juce::ScopedLock lock(pageTextsLock);
    return nextChordSettings;
}

juce::String PageState::getTablature() const
{
    const juce::ScopedLock lock(pageTextsLock);
    return tablature;
}

// The text is stored as it comes, without parsing or checking.
void PageState::setNextChordSettings(const juce::String& text)
{
    const juce::ScopedLock lock(pageTextsLock);
    nextChordSettings = text;
}

void PageState::setTablature(const juce::String& text)
{
    const juce::ScopedLock lock(pageTextsLock);
    tablature = text;
}
} // namespace helmdeck
