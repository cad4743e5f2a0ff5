/*
 * Keeps chord, neighbour and pivot lists in step with the scale parameters, the saved voicing
 * mode, the chosen key and the last chord played. The timer, the parameter callback, setKey and
 * chordMadeCurrent lead to refresh, which recomputes only when one of those inputs changed and
 * passes the result to PageState. chordPlayed and scalePicked merely leave a value in an atomic
 * for a later refresh to collect. The computed lists are shared by refresh and comparePageLists,
 * so both hold listsLock while using them.
 */
#include "processor/OwnScaleLists.h"

#include "diagnostics/DiagLog.h"
#include "music/ScaleLists.h"
#include "processor/HarmoviaProcessor.h"

#include <algorithm>

namespace helmdeck
{
namespace
{
constexpr int refreshIntervalMs = 40;

// Packs both values into one word so that a single atomic store never pairs one chord's root with
// another's notes. D minor, root 2 with pitch classes 0x224, becomes 0x20224.
std::uint32_t packChord(int root, juce::uint16 pitchClasses)
{
    return (static_cast<std::uint32_t>(root & 0xff) << 16) | pitchClasses;
}

// The view points into the string's own storage, so the string must outlive it.
std::string_view utf8View(const juce::String& text)
{
    return {text.toRawUTF8(), text.getNumBytesAsUTF8()};
}

// Takes a copy, so the caller's order stays as it was. Comparing two sorted copies ignores order
// but still notices a missing or repeated name.
juce::StringArray sorted(juce::StringArray names)
{
    names.sort(false);
    return names;
}
} // namespace

OwnScaleLists::OwnScaleLists(HarmoviaProcessor& owner)
    : processor(owner), lists(std::make_unique<music::ScaleLists>())
{
    // Reserves the largest voicing now, so that voicingOf can add its notes later without
    // allocating.
    blockVoicing.ensureStorageAllocated(AvailableChord::maxVoicingNotes);
    // A fresh instance plays its scale's chords at once, before the message loop runs.
    refresh();
    const auto& params = processor.getTypedParameters();
    params.scaleRoot->addListener(this);
    params.scaleClass->addListener(this);
    startTimer(refreshIntervalMs);
}

OwnScaleLists::~OwnScaleLists()
{
    // The callbacks use members of this object, so the timer and both listeners must be gone
    // before those members are destroyed.
    stopTimer();
    const auto& params = processor.getTypedParameters();
    params.scaleRoot->removeListener(this);
    params.scaleClass->removeListener(this);
}

void OwnScaleLists::parameterValueChanged(int, float)
{
    // The arguments are not needed: refresh reads the parameters itself, so a change skipped here
    // is found at the next timer tick.
    if (juce::MessageManager::existsAndIsCurrentThread())
        refresh();
}

void OwnScaleLists::timerCallback()
{
    refresh();
}

void OwnScaleLists::refresh()
{
    // The flag is read under the lock, so another thread waits for the running pass to end. Only a
    // nested call on the same thread can find it set.
    const juce::ScopedLock lock(listsLock);
    // Moving the two parameters below calls back here: the lists follow once both have moved.
    if (refreshing)
        return;
    const auto& params = processor.getTypedParameters();
    // Reading and emptying the slot in one step applies a pick once. A pick stored after this
    // waits for the next pass.
    const int picked = pickedScale.exchange(-1);
    if (picked >= 0)
    {
        // As the open page does: the picked scale becomes the plug-in's own.
        const auto& scale = music::scaleAt(picked);
        // After the first assignment the root is new and the family still old. Without the flag,
        // the nested refresh would compute lists for that mixed scale.
        const juce::ScopedValueSetter<bool> inside(refreshing, true);
        *params.scaleRoot = scale.root;
        *params.scaleClass = static_cast<int>(scale.family);
    }

    const int scale = music::scaleIndexOf(params.scaleRoot->getIndex(), params.scaleClass->getIndex());
    const auto settings = processor.getNextChordSettings();
    if (settings != lastSettings)
    {
        lastSettings = settings;
        modeFromSettings = static_cast<int>(voicingModeOfSettings(settings));
    }
    // The chosen key counts only while its scale is the current one. keySetting is not cleared
    // otherwise, so the key applies again when the scale returns.
    music::Key key = music::rootKey(scale);
    if (music::Key wanted; keySetting.isNotEmpty() && music::parseKeyToken(utf8View(keySetting), wanted) &&
                           wanted.scale == scale)
        key = wanted;
    const auto keyText = music::keyToken(key);
    const auto chord = playedChord.load();
    if (scale == lastScale && modeFromSettings == lastMode && chord == lastChord && keyText == lastKey)
        return;
    lastKey = keyText;
    if (scale != lastScale)
        disagreementLoggedFor = -1;
    lastScale = scale;
    lastMode = modeFromSettings;
    lastChord = chord;

    if (chord != 0)
    {
        const int root = static_cast<int>(chord >> 16) % 12;
        const auto pitchClasses = static_cast<std::uint16_t>(chord & 0xfff);
        // Rotates the twelve bits so that the root lands on bit 0. A minor has root 9 and pitch
        // classes 0x211: the right shift gives 0x001, the left shift by 3 gives 0x088 after
        // masking, and together they make 0x089, intervals 0, 3 and 7.
        const auto intervals =
            static_cast<std::uint16_t>(((pitchClasses >> root) | (pitchClasses << (12 - root))) & 0xfff);
        // A chord without a known type leaves both pivot fields alone, so the pivots of the last
        // recognised chord stay.
        if (const int type = music::chordTypeOfIntervals(intervals); type >= 0)
        {
            pivotRoot = root;
            pivotType = type;
        }
    }
    music::Chord current;
    if (pivotType >= 0)
        current = music::makeChord(pivotRoot, pivotType);
    music::computeScaleLists(key, static_cast<music::VoicingMode>(modeFromSettings),
                             current.isValid() ? &current : nullptr, *lists);

    PageState::OwnLists own;
    own.scale = lists->scale;
    own.chords.ensureStorageAllocated(lists->chords.count);
    for (int i = 0; i < lists->chords.count; ++i)
    {
        const auto& listed = lists->chords[i];
        // beats stays 0 here, which is how PageState and comparePageLists tell a scale's chords
        // from a progression.
        AvailableChord entry;
        entry.name = juce::String::fromUTF8(music::chordName(listed).c_str());
        entry.root = listed.root;
        entry.pitchClasses = listed.pitchClasses;
        // Notes beyond maxVoicingNotes are dropped, and voicingSize counts only those stored.
        for (const int note : lists->voicings[static_cast<size_t>(i)])
            if (entry.voicingSize < AvailableChord::maxVoicingNotes)
                entry.voicing[static_cast<size_t>(entry.voicingSize++)] = note;
        own.chords.add(std::move(entry));
    }
    for (const auto& link : lists->neighbours)
        own.neighbours.add(music::scaleAt(link.scale).name);
    for (const auto& pivot : lists->pivots)
        own.pivots.add(music::scaleAt(pivot.scale).name);
    // PageState takes its sessionLock inside listsLock here, as comparePageLists also does. Keep
    // that order everywhere, or two threads could block each other.
    processor.pageState.setOwnLists(std::move(own));
    // Stored after the hand-over, so currentScale, which takes no lock, names a scale whose lists
    // PageState already has.
    computedScale.store(lists->scale);
}

void OwnScaleLists::comparePageLists(PageList sent)
{
    const juce::ScopedLock lock(listsLock);
    if (lists->scale < 0 || disagreementLoggedFor == lists->scale)
        return;
    const auto& page = processor.pageState;
    juce::StringArray differing;

    const auto chords = page.availableChords();
    // One chord with a length marks the whole list as a progression, which need not match the
    // scale's chords.
    const bool progression = std::any_of(chords.begin(), chords.end(),
                                         [](const AvailableChord& chord) { return chord.beats > 0.0; });
    if (sent == PageList::chords && !chords.isEmpty() && !progression)
    {
        juce::StringArray pageNames, ownNames;
        for (const auto& chord : chords)
            pageNames.add(chord.name);
        for (int i = 0; i < lists->chords.count; ++i)
            ownNames.add(juce::String::fromUTF8(music::chordName(lists->chords[i]).c_str()));
        if (sorted(pageNames) != sorted(ownNames))
            differing.add("chords");
    }
    const auto neighbours = page.availableScales();
    if (sent == PageList::neighbours && !neighbours.isEmpty())
    {
        juce::StringArray ownNames;
        for (const auto& link : lists->neighbours)
            ownNames.add(music::scaleAt(link.scale).name);
        if (sorted(neighbours) != sorted(ownNames))
            differing.add("neighbours");
    }
    if (differing.isEmpty())
        return;
    // Set only when a difference was found, so a matching list does not stop the other kind from
    // being checked for this scale.
    disagreementLoggedFor = lists->scale;
    DiagLog::log("[C] the page's lists differ from the plug-in's for " +
                 juce::String(music::scaleAt(lists->scale).name) + ": " + differing.joinIntoString(", "));
}

bool OwnScaleLists::setKey(const juce::String& token)
{
    bool taken = true;
    {
        const juce::ScopedLock lock(listsLock);
        // A refused token leaves the earlier key in place. An accepted one is stored in the form
        // keyToken writes, not as it was typed.
        music::Key key;
        if (token.isEmpty())
            keySetting = {};
        else if (music::parseKeyToken(utf8View(token), key))
            keySetting =
                key.isScaleRoot() ? juce::String() : juce::String::fromUTF8(music::keyToken(key).c_str());
        else
        {
            DiagLog::log("[C] a key that names none of the scales' keys was ignored: " +
                         token.substring(0, 40));
            taken = false;
        }
    }
    refresh();
    return taken;
}

juce::String OwnScaleLists::savedKey() const
{
    const juce::ScopedLock lock(listsLock);
    return keySetting;
}

void OwnScaleLists::chordPlayed(int root, juce::uint16 pitchClasses) noexcept
{
    playedChord.store(packChord(root, pitchClasses));
}

void OwnScaleLists::chordMadeCurrent(int root, juce::uint16 pitchClasses)
{
    chordPlayed(root, pitchClasses);
    if (juce::MessageManager::existsAndIsCurrentThread())
        refresh();
}

void OwnScaleLists::scalePicked(const juce::String& name) noexcept
{
    // The name is turned into an index here, so refresh only handles a number. An unknown name
    // leaves an earlier pick waiting.
    const int index = music::parseScaleName(std::string_view(name.toRawUTF8(), name.getNumBytesAsUTF8()));
    if (index >= 0)
        pickedScale.store(index);
}

// Each call refills the same array, so the returned reference holds this chord only until the next
// call.
const juce::Array<int>& OwnScaleLists::voicingOf(const AvailableChord& chord) noexcept
{
    blockVoicing.clearQuick();
    for (int i = 0; i < chord.voicingSize && i < AvailableChord::maxVoicingNotes; ++i)
        blockVoicing.add(chord.voicing[static_cast<size_t>(i)]);
    return blockVoicing;
}
} // namespace helmdeck
