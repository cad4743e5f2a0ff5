#pragma once

#include "music/Keys.h"
#include "music/Pivots.h"
#include "music/Voicings.h"

// Everything that follows the scale, worked out in one call: the scale's chords (what Next Chord
// steps through without a progression), their voicings in the page's mode (smooth chains them in
// order and round the loop, as Next Chord plays them), the neighbours on the map and the pivots of
// the current chord. Fixed capacity: computed into storage made beforehand, it touches no heap, so
// it can be filled off the audio thread and handed over whole.
namespace music
{
struct ScaleLists
{
    int scale = -1;
    int tonicDegree = 0; // the key the chords are read in: the scale from this degree
    VoicingMode mode = VoicingMode::smooth;
    ChordList chords;
    std::array<Voicing, maxListedChords> voicings{};
    LinkList neighbours;
    PivotList pivots; // empty without a current chord
};

// current: the chord on screen or last played, nullptr for none.
void computeScaleLists(int scaleIndex, VoicingMode mode, const Chord* current, ScaleLists& out);
// The same in a key: the chords from its tonic on, numbered and spelled in it (D minor: Dm first).
void computeScaleLists(const Key& key, VoicingMode mode, const Chord* current, ScaleLists& out);
} // namespace music
