/*
 * Fills every field of the caller's ScaleLists from one key; the chords must come first, because
 * the voicings are worked out from the list just written.
 */
#include "music/ScaleLists.h"

namespace music
{
void computeScaleLists(int scaleIndex, VoicingMode mode, const Chord* current, ScaleLists& out)
{
    computeScaleLists(rootKey(scaleIndex), mode, current, out);
}

void computeScaleLists(const Key& key, VoicingMode mode, const Chord* current, ScaleLists& out)
{
    const Scale& scale = scaleAt(key.scale);
    out.scale = scale.index;
    out.tonicDegree = key.tonicDegree;
    out.mode = mode;
    chordsOfScale(key.view, out.chords);
    loopVoicings(out.chords.chords.data(), out.chords.count, mode, out.voicings.data());
    out.neighbours = linksOf(scale.index);
    // Cleared here because pivotsFor is skipped without a valid chord, and out may hold earlier
    // pivots.
    out.pivots.count = 0;
    if (current != nullptr && current->isValid())
        pivotsFor(scale.index, current->pitchClasses, out.pivots);
}
} // namespace music
