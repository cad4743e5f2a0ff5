/*
 * Answers the plug-in's questions about the transport from one counter of samples played. The host
 * calls advance() after each block, so during a block getPosition() gives that block's start.
 */
#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A transport that is always playing at one tempo in 4/4, moved on by each block.
namespace host
{
class HostPlayHead : public juce::AudioPlayHead
{
public:
    HostPlayHead(double bpm, double sampleRateHz) : tempo(bpm), sampleRate(sampleRateHz) {}

    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        const double seconds = static_cast<double>(samplePosition) / sampleRate;
        const double quarterNotes = seconds * tempo / 60.0;
        info.setBpm(tempo);
        info.setTimeSignature(TimeSignature{4, 4});
        info.setTimeInSamples(samplePosition);
        info.setTimeInSeconds(seconds);
        info.setPpqPosition(quarterNotes);
        // At 120 BPM and 48000 Hz, sample 132000 is 2.75 s or 5.5 quarter notes, so its bar began
        // at 4.
        info.setPpqPositionOfLastBarStart(std::floor(quarterNotes / 4.0) * 4.0);
        info.setIsPlaying(true);
        return info;
    }

    void advance(int numSamples) { samplePosition += numSamples; }

private:
    double tempo;
    double sampleRate;
    juce::int64 samplePosition = 0;
};
} // namespace host
