// Live playing inside block processing: the play head and the scale it needs, and the chords it
// strikes made current like any other chord.
#include "processor/HarmoviaProcessor.h"

#include "shared/SharedScaleState.h"

void HarmoviaProcessor::playLive(juce::MidiBuffer& midiMessages, int numSamples, const HostPosition& position)
{
    helmdeck::LivePlaying::Block block;
    block.numSamples = numSamples;
    block.sampleRate = getSampleRate();
    block.scaleRoot = params.scaleRoot->getIndex();
    block.scaleClass = params.scaleClass->getIndex();
    auto& transport = block.transport;
    if (position)
    {
        transport.isPlaying = position->getIsPlaying();
        transport.bpm = position->getBpm().orFallback(hostBpm.load());
        if (const auto ppq = position->getPpqPosition())
        {
            transport.hasPosition = true;
            transport.ppqPosition = *ppq;
        }
        else if (const auto samples = position->getTimeInSamples(); samples && block.sampleRate > 0.0)
        {
            // Ardour tells LV2 plug-ins its position as bar, beat in the bar and sample, and
            // JUCE's LV2 wrapper passes on only the sample: at the host's tempo, that is the
            // position in quarter notes of a song in one tempo.
            transport.hasPosition = true;
            transport.ppqPosition = static_cast<double>(*samples) / block.sampleRate * transport.bpm / 60.0;
        }
        if (const auto barStart = position->getPpqPositionOfLastBarStart())
        {
            transport.hasBarStart = true;
            transport.ppqOfLastBarStart = *barStart;
        }
        if (const auto signature = position->getTimeSignature())
        {
            transport.timeSigNumerator = signature->numerator;
            transport.timeSigDenominator = signature->denominator;
        }
    }
    live.process(midiMessages, block, pageState, liveOutput);
}

HarmoviaProcessor::LiveOutput::LiveOutput(HarmoviaProcessor& owner) : processor(owner)
{
    voicing.ensureStorageAllocated(helmdeck::AvailableChord::maxVoicingNotes);
}

void HarmoviaProcessor::LiveOutput::strikeChord(const helmdeck::LiveChord& chord, int sample)
{
    // What the rhythm before played up to here goes out first.
    rhythm.playUntil(processor.engine, processor.blockIndex, sample);
    voicing.clearQuick();
    for (int i = 0; i < chord.numNotes; ++i)
        voicing.add(chord.notes[(size_t)i]);
    const bool patterned = !chord.rhythm.isPlain();
    processor.engine.strikeChord(chord.name, chord.root, chord.pitchClasses, voicing, chord.velocity,
                                 processor.positionInThisBlock(sample), patterned);
    if (patterned)
        rhythm.start({chord.rhythm, chord.velocity, chord.beats, chord.bpm, chord.sampleRate, sample,
                      chord.originOffset});
    else
        rhythm.stop();
    SharedScaleState::getInstance().updateChord(chord.root, chord.pitchClasses, chord.name);
    processor.events.notifyChordTriggered(chord.name);
    processor.ownLists.chordPlayed(chord.root, chord.pitchClasses);
}

void HarmoviaProcessor::LiveOutput::strikeStep(const juce::String& name, int root, juce::uint16 pitchClasses,
                                               const juce::Array<int>& stepVoicing,
                                               const music::StepRhythm& stepRhythm, double beats, int sample)
{
    rhythm.playUntil(processor.engine, processor.blockIndex, sample);
    processor.engine.strikeChord(name, root, pitchClasses, stepVoicing, music::patternVelocity,
                                 processor.positionInThisBlock(sample), true);
    rhythm.start({stepRhythm, music::patternVelocity, beats, processor.hostBpm.load(),
                  processor.getSampleRate(), sample, 0.0});
    SharedScaleState::getInstance().updateChord(root, pitchClasses, name);
}

void HarmoviaProcessor::LiveOutput::releaseChord(int sample)
{
    rhythm.playUntil(processor.engine, processor.blockIndex, sample);
    processor.engine.releaseChord(processor.positionInThisBlock(sample));
    rhythm.stop();
}

void HarmoviaProcessor::LiveOutput::finishBlock(int numSamples, bool ownsEngine)
{
    // A block that found the engine claimed leaves it alone: the rhythm goes on from the next.
    if (ownsEngine)
        rhythm.playUntil(processor.engine, processor.blockIndex, numSamples);
    rhythm.endBlock(numSamples);
}

void HarmoviaProcessor::LiveOutput::retire(juce::String&& name)
{
    processor.outbox.retire(std::move(name));
}

void HarmoviaProcessor::LiveOutput::logLine(const helmdeck::diagnostics::FixedLogLine& line)
{
    processor.logFromBlock(line);
}

void HarmoviaProcessor::LiveOutput::lastVoicing(music::Voicing& out)
{
    out = {};
    std::array<int, music::maxChordTones> notes{};
    const int count = processor.engine.copyVoicing(notes.data(), music::maxChordTones);
    for (int i = 0; i < count; ++i)
        out.push(notes[(size_t)i]);
}
