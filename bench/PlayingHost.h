#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A host rolling at 120 bpm in 4/4 from the position the benchmark moves on.
class PlayingHost final : public juce::AudioPlayHead
{
public:
    juce::Optional<PositionInfo> getPosition() const override
    {
        PositionInfo info;
        info.setBpm(120.0);
        info.setIsPlaying(true);
        info.setPpqPosition(ppq);
        info.setTimeSignature(juce::AudioPlayHead::TimeSignature{4, 4});
        return info;
    }
    double ppq = 0.0;
};
