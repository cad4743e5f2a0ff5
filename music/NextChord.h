#pragma once

#include "music/Borrowing.h"
#include "music/Voicings.h"

#include <array>

// What could come next: a small table of common-practice and pop tendencies between the degrees
// of a key, ranked by the rule's weight and by how far the voices move from the current voicing.
// Seven-note scales only, read from their root as the palette numbers them. No heap.
namespace music
{
// One tendency. "from" and "to" name a chord of the key: "1".."7" the scale's own triad on that
// degree; "iv", "bIII", "bVI", "bVII" the chord borrowed from the parallel minor; "V/x" (from
// only) a secondary dominant or leading-tone chord, whose "x" is the chord it leads to; "*" (from
// only) any chord no other row names.
struct NextRule
{
    const char* from;
    const char* to;
    int weight; // 1 (a possibility) to 5 (the strongest pull)
    const char* why;
};

const NextRule* nextRules(int& count);

// One weight point counts as many semitones of movement as this.
inline constexpr int semitonesPerWeight = 4;
inline constexpr int maxSuggestions = 8;

struct Suggestion
{
    Chord chord;
    Voicing voicing; // smooth from the current voicing
    int weight = 0;
    int cost = 0;         // semitones moved
    Text from;            // the current chord's numeral (its label without one): "V7"
    const char* why = ""; // the rule's reason: "deceptive"
};

struct SuggestionList
{
    int count = 0;
    std::array<Suggestion, maxSuggestions> items{};

    const Suggestion* begin() const { return items.data(); }
    const Suggestion* end() const { return items.data() + count; }
    const Suggestion& operator[](int i) const { return items[static_cast<std::size_t>(i)]; }
};

// The chords the rules offer after the current one, each once (its best row), best first:
// weight times semitonesPerWeight less the semitones moved, ties in table order. An empty voicing
// is taken as the chord's close voicing.
void suggestNext(const Scale& scale, const Chord& current, const Voicing& voicing, SuggestionList& out);
} // namespace music
