#include "processor/LivePlaying.h"

#include "harmony/ChordNames.h"
#include "harmony/ScaleModel.h"
#include "processor/StepRhythmJson.h"

namespace helmdeck
{
music::VoicingMode voicingModeOfSettings(const juce::String& nextChordSettingsJson)
{
    if (nextChordSettingsJson.isNotEmpty())
    {
        const auto parsed = juce::JSON::parse(nextChordSettingsJson);
        if (const auto mode =
                music::parseVoicingMode(parsed.getProperty("voicing", {}).toString().toStdString()))
            return *mode;
    }
    return music::VoicingMode::smooth;
}

LivePlaying::LivePlaying()
{
    // The names exist before the first block copies one.
    (void)harmony::chordNameText(music::makeChord(0, 0));
    keptInput.ensureSize(inputRoomBytes);
}

void LivePlaying::setSettingsText(const juce::String& nextChordSettingsJson)
{
    packedSettings.store(midi::performanceSettingsFromText(nextChordSettingsJson).pack());
    voicingModeIndex.store(static_cast<int>(voicingModeOfSettings(nextChordSettingsJson)));
    const auto parsed =
        nextChordSettingsJson.isNotEmpty() ? juce::JSON::parse(nextChordSettingsJson) : juce::var();
    packedKeyRhythm.store(stepRhythmFromJson(parsed.getProperty("keyRhythm", {})).pack());
}

midi::PerformanceSettings LivePlaying::settings() const
{
    return midi::PerformanceSettings::unpack(packedSettings.load());
}

void LivePlaying::process(juce::MidiBuffer& midi, const Block& block, const PageState& page,
                          LiveChordSink& sink)
{
    numActions = 0;
    // The settings are unpacked, and compared, only when the page changed them.
    if (const auto packed = packedSettings.load(); !settingsUnpacked || packed != lastPackedSettings)
    {
        const auto changed = midi::PerformanceSettings::unpack(packed);
        // Switched off while sounding: what it struck stops at once.
        if (lastSettings.keyboardTriggers && !changed.keyboardTriggers)
        {
            triggers.releaseAll();
            queueAction({false, {}, Source::keyboard, -1}, 0);
        }
        if (lastSettings.hostSync && !changed.hostSync)
        {
            clock.reset();
            queueAction({false, {}, Source::progression, -1}, 0);
        }
        lastSettings = changed;
        lastPackedSettings = packed;
        settingsUnpacked = true;
    }
    const auto& current = lastSettings;
    // A chord the page played since (Next Chord) is where the next smooth key leads from.
    music::Voicing sounded;
    sink.lastVoicing(sounded);
    if (!sounded.empty())
        lastVoiced = sounded;

    if (current.hostSync)
    {
        // The scale's own chords carry no beats: the clock then has nothing to step through.
        const int count = page.copyChordBeats(stepBeats.data(), maxSteps);
        clock.advance(block.transport, block.sampleRate, block.numSamples,
                      {stepBeats.data(), count, current.loop}, clockEvents);
        for (int i = 0; i < clockEvents.count; ++i)
            stepChange(clockEvents.events[(size_t)i], page, block);
        logRefusedPlayHead(block.transport, sink);
    }

    filterInput(midi, current, block);
    runActions(sink);
}

void LivePlaying::filterInput(juce::MidiBuffer& midi, const midi::PerformanceSettings& current,
                              const Block& block)
{
    if (midi.isEmpty())
        return;
    const auto scaleMask = harmony::scalePitchClassMask(block.scaleRoot, block.scaleClass);
    // The kept events go into a buffer of room made once, then back into the host's, which
    // held more and so has the room (a swap would hand the host our room and leave us the
    // host's, smaller one, to grow next time). A block's input beyond that room (thousands of
    // events) passes through as it came, trigger keys too. Each event is counted with a header
    // no larger than any MidiBuffer keeps beside its bytes.
    constexpr int headerBound = 16;
    bool fits = true, swallowed = false;
    int keptBytes = 0;
    keptInput.clear();
    for (const auto event : midi)
    {
        const auto result =
            triggers.handle(event.data, event.numBytes, current.keyboardTriggers, current.zone, scaleMask);
        keyChange(result, event.samplePosition, current, block);
        if (!fits)
            continue;
        if (!result.passThrough)
        {
            swallowed = true;
            continue;
        }
        keptBytes += event.numBytes + headerBound;
        fits = keptBytes <= inputRoomBytes;
        if (fits)
            keptInput.addEvent(event.data, event.numBytes, event.samplePosition);
    }
    if (swallowed && fits)
    {
        midi.clear();
        midi.addEvents(keptInput, 0, -1, 0);
    }
}

void LivePlaying::keyChange(const midi::KeyboardTriggers::Result& result, int sample,
                            const midi::PerformanceSettings& current, const Block& block)
{
    using Change = midi::KeyboardTriggers::Change;
    if (result.change == Change::release)
    {
        queueAction({false, {}, Source::keyboard, -1}, sample);
        return;
    }
    if (result.change != Change::play)
        return;

    const int scale = music::scaleIndexOf(block.scaleRoot, block.scaleClass);
    if (scale < 0)
        return;
    const auto degree = music::degreeChord(music::scaleAt(scale), result.key % 12, current.triggerNotes);
    if (!degree.chord.isValid())
        return;
    Action action{true, {}, Source::keyboard, -1};
    auto& chord = action.chord;
    chord.name = harmony::chordNameText(degree.chord);
    chord.root = degree.chord.root;
    chord.pitchClasses = degree.chord.pitchClasses;
    const auto notes = music::voice(degree.chord, voicingMode(), lastVoiced.empty() ? nullptr : &lastVoiced);
    for (const int note : notes)
        if (chord.numNotes < AvailableChord::maxVoicingNotes)
            chord.notes[(size_t)chord.numNotes++] = note;
    remember(chord);
    chord.velocity = result.velocity;
    chord.rhythm = keyRhythm();
    chord.bpm = block.transport.bpm;
    chord.sampleRate = block.sampleRate;
    queueAction(action, sample);
}

void LivePlaying::stepChange(const midi::ProgressionClock::Event& event, const PageState& page,
                             const Block& block)
{
    const int step = event.step, sample = event.sample;
    if (step == midi::ProgressionClock::releaseStep)
    {
        queueAction({false, {}, Source::progression, -1}, sample);
        return;
    }
    AvailableChord entry;
    if (!page.copyAvailableChord(step, entry))
        return;
    Action action{true, {}, Source::progression, step};
    auto& chord = action.chord;
    chord.name = entry.name;
    chord.root = entry.root;
    chord.pitchClasses = entry.pitchClasses;
    chord.numNotes = entry.voicingSize;
    for (int i = 0; i < entry.voicingSize; ++i)
        chord.notes[(size_t)i] = entry.voicing[(size_t)i];
    remember(chord);
    chord.rhythm = entry.rhythm;
    if (!entry.rhythm.isPlain())
        chord.velocity = music::patternVelocity;
    chord.beats = entry.beats;
    chord.originOffset = std::min(event.exactSample - sample, 0.0);
    chord.bpm = block.transport.bpm;
    chord.sampleRate = block.sampleRate;
    queueAction(action, sample);
}

void LivePlaying::remember(const LiveChord& chord)
{
    if (chord.numNotes == 0)
        return;
    lastVoiced = {};
    for (int i = 0; i < chord.numNotes; ++i)
        lastVoiced.push(chord.notes[(size_t)i]);
}

void LivePlaying::logRefusedPlayHead(const midi::HostTransport& transport, LiveChordSink& sink)
{
    using Refusal = midi::ProgressionClock::Refusal;
    const auto refusal = clock.lastRefusal();
    if (refusal == Refusal::none || playHeadRefusalLogged)
        return;
    playHeadRefusalLogged = true;
    diagnostics::FixedLogLine line;
    line << "[E] processBlock HOST PLAY HEAD REFUSED: ";
    if (refusal == Refusal::position)
        line << "position " << transport.ppqPosition << " quarter notes";
    else
        line << "tempo " << transport.bpm << " bpm";
    line << " is not finite or not plausible; the progression is silent while the play head is"
            " like this (logged once)";
    sink.logLine(line);
}

void LivePlaying::queueAction(const Action& action, int sample)
{
    // More changes in one block than this cannot be heard apart: the last one takes the last
    // slot, so the block still ends on the right chord.
    const int slot = numActions < maxActionsPerBlock ? numActions++ : maxActionsPerBlock - 1;
    actions[(size_t)slot].action = action;
    actions[(size_t)slot].sample = sample;
}

void LivePlaying::runActions(LiveChordSink& sink)
{
    if (numActions == 0)
        return;
    // Steps and keys come in sample order each; merged here, steps first at the same sample, so
    // a key pressed on a beat wins.
    for (int i = 1; i < numActions; ++i)
        for (int j = i; j > 0 && actions[(size_t)j - 1].sample > actions[(size_t)j].sample; --j)
            std::swap(actions[(size_t)j - 1], actions[(size_t)j]);

    for (int i = 0; i < numActions; ++i)
    {
        const auto& [action, sample] = actions[(size_t)i];
        if (action.isStrike)
        {
            sink.strikeChord(action.chord, sample);
            sounding = action.source;
            playingStepIndex.store(action.step);
            continue;
        }
        // A key let go does not stop a step that replaced its chord, nor the reverse.
        if (sounding != action.source)
            continue;
        sink.releaseChord(sample);
        sounding = Source::none;
        playingStepIndex.store(-1);
    }
    for (int i = 0; i < numActions; ++i)
        sink.retire(std::move(actions[(size_t)i].action.chord.name));
    numActions = 0;
}
} // namespace helmdeck
