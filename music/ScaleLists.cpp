#include "music/ScaleLists.h"

namespace music
{
void computeScaleLists(int scaleIndex, VoicingMode mode, const Chord* current, ScaleLists& out)
{
    const Scale& scale = scaleAt(scaleIndex);
    out.scale = scale.index;
    out.mode = mode;
    chordsOfScale(scale, out.chords);
    loopVoicings(out.chords.chords.data(), out.chords.count, mode, out.voicings.data());
    out.neighbours = linksOf(scale.index);
    out.pivots.count = 0;
    if (current != nullptr && current->isValid())
        pivotsFor(scale.index, current->pitchClasses, out.pivots);
}
} // namespace music
