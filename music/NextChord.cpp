/*
 * Ranks likely continuations of the current chord in a seven-note scale. slotOf sorts the chord
 * under one of the table's "from" tokens; suggestNext takes the rows with that token, has chordOf
 * turn each "to" token into a chord, voices it from the current voicing and inserts it by score.
 * The target of a secondary chord travels from slotOf to chordOf through suggestNext. A last pass
 * copies out the best entries without repeating a set of pitch classes.
 */
#include "music/NextChord.h"
#include "music/PitchClass.h"

#include <cstring>
#include <string_view>

namespace music
{
namespace
{
// clang-format off
constexpr NextRule rules[] = {
    {"1", "4", 4, "to the predominant"},
    {"1", "5", 3, "to the dominant"},
    {"1", "2", 3, "to the predominant"},
    {"1", "6", 3, "to the relative"},
    {"1", "bVII", 2, "borrowed colour"},
    {"1", "bVI", 2, "borrowed colour"},
    {"2", "5", 5, "predominant to dominant"},
    {"2", "7", 3, "predominant to dominant"},
    {"2", "4", 2, "within the predominant"},
    {"3", "6", 4, "down a fifth"},
    {"3", "4", 3, "to the predominant"},
    {"4", "5", 5, "predominant to dominant"},
    {"4", "1", 3, "plagal"},
    {"4", "iv", 3, "borrowed colour"},
    {"4", "2", 2, "within the predominant"},
    {"5", "1", 5, "authentic cadence"},
    {"5", "6", 4, "deceptive"},
    {"5", "4", 2, "pop retrogression"},
    {"6", "2", 4, "down a fifth"},
    {"6", "4", 4, "to the predominant"},
    {"6", "5", 2, "to the dominant"},
    {"7", "1", 5, "leading tone resolves"},
    {"7", "6", 2, "deceptive"},
    {"iv", "1", 4, "minor plagal"},
    {"iv", "5", 3, "predominant to dominant"},
    {"bVI", "bVII", 4, "Aeolian cadence"},
    {"bVI", "5", 3, "predominant to dominant"},
    {"bVII", "1", 4, "backdoor cadence"},
    {"bVII", "4", 2, "borrowed colour"},
    {"bIII", "bVI", 3, "borrowed colour"},
    {"bIII", "4", 3, "to the predominant"},
    {"V/x", "x", 5, "resolves"},
    {"*", "1", 2, "home"},
    {"*", "5", 1, "to the dominant"},
};
// clang-format on
constexpr int numRules = static_cast<int>(sizeof(rules) / sizeof(rules[0]));

// The borrowed chords the table names: semitones above the tonic, letters above it, major.
struct BorrowedSlot
{
    const char* token;
    int above;
    int letters;
    bool major;
};
// The semitones choose the pitch and the letters choose its name: in C, "bVI" lies 8 semitones and
// 5 letters up, so it is Ab and not G#.
constexpr BorrowedSlot borrowedSlots[] = {
    {"iv", 5, 3, false}, {"bIII", 3, 2, true}, {"bVI", 8, 5, true}, {"bVII", 10, 6, true}};

// Skips sevenths and other larger chords on the same root and returns the first triad. The pointer
// leads into the palette, so it must not outlive it.
const Chord* triadOn(const ChordList& palette, int root)
{
    for (const Chord& c : palette)
        if (c.root == root && c.toneCount == 3)
            return &c;
    return nullptr;
}

// The chord a token names in the key; invalid when it names none ("V/x", "*", a missing triad).
Chord chordOf(const Scale& scale, const ChordList& palette, std::string_view token, const Chord& target)
{
    // The one row that leads to "x" starts from "V/x", and slotOf fills the target before it
    // returns that token.
    if (token == "x")
        return target;
    if (token.size() == 1 && token[0] >= '1' && token[0] <= '7')
    {
        const Chord* c = triadOn(palette, scale.degrees[static_cast<std::size_t>(token[0] - '1')]);
        return c != nullptr ? *c : Chord{};
    }
    for (const auto& slot : borrowedSlots)
        if (token == slot.token)
        {
            const int root = mod12(scale.degrees[0] + slot.above);
            const int type = chordTypeBySuffix(slot.major ? "" : "m");
            const Chord plain = makeChord(root, type);
            // In a minor scale these chords can be the scale's own, so the palette's triad is
            // preferred, with the spelling and numeral it has there. The type is compared because
            // the palette's first triad on that root may be of another kind.
            if (scale.holdsAll(plain.pitchClasses))
                if (const Chord* c = triadOn(palette, root); c != nullptr && c->type == type)
                    return *c;
            return makeChord(root, type, spellLettersAbove(scale, scale.notes[0], slot.letters, root),
                             keyNumeral(scale, slot.letters, slot.above, type).view());
        }
    return {};
}

// Checks a third of the given size under a perfect fifth, ignoring tones above them, so C and C7
// both pass with 4. It relies on the tones standing in the order root, third, fifth.
bool triadIs(const Chord& c, int third)
{
    return c.toneCount >= 3 && mod12(c.tones[1] - c.root) == third && mod12(c.tones[2] - c.root) == 7;
}

// Which rows the current chord starts: a degree of the key, a secondary dominant (with its
// target), a borrowed chord the table names, or none of those ("*").
std::string_view slotOf(const Scale& scale, const Chord& chord, Chord& target)
{
    static constexpr std::array<const char*, 7> degrees{"1", "2", "3", "4", "5", "6", "7"};
    const int degree = scale.degreeOf(chord.root);
    // Tested first, so a chord made wholly of scale notes counts as its degree even if it is
    // shaped like a dominant: G7 in C is "5", not "V/x".
    if (degree >= 0 && scale.holdsAll(chord.pitchClasses))
        return degrees[static_cast<std::size_t>(degree)];
    SecondaryList secondaries;
    secondaryDominants(scale, secondaries);
    for (const auto& s : secondaries)
    {
        // D7 in C gets this far because F# is not in the scale; its 4 and 7 semitones above D make
        // it the dominant of G. Kind 2 instead needs 3 and 6, a diminished triad at the bottom.
        const bool dominant = s.kind < 2 && chord.root == s.chord.root && triadIs(chord, 4);
        const bool leading = s.kind == 2 && chord.root == s.chord.root &&
                             mod12(chord.tones[1] - chord.root) == 3 &&
                             mod12(chord.tones[2] - chord.root) == 6;
        if (!chord.hasBass() && (dominant || leading))
        {
            target = s.target;
            return "V/x";
        }
    }
    // Root, third and fifth decide here, so Fm7 in C counts as "iv" just as Fm does.
    for (const auto& slot : borrowedSlots)
        if (chord.root == mod12(scale.degrees[0] + slot.above) && triadIs(chord, slot.major ? 4 : 3))
            return slot.token;
    return "*";
}
} // namespace

const NextRule* nextRules(int& count)
{
    count = numRules;
    return rules;
}

void suggestNext(const Scale& scale, const Chord& current, const Voicing& voicing, SuggestionList& out)
{
    // Cleared before the checks, so a scale or chord that cannot be used gives an empty list.
    out.count = 0;
    if (isSymmetric(scale.family) || scale.noteCount != 7 || !current.isValid())
        return;
    ChordList palette;
    chordsOfScale(scale, palette);
    Chord target;
    const std::string_view slot = slotOf(scale, current, target);
    const Voicing from = voicing.empty() ? closeVoicing(current) : voicing;
    const Text fromName = current.numeral.empty() ? chordLabel(current) : current.numeral;

    // Each row adds at most one entry, so numRules places are enough.
    std::array<Suggestion, numRules> found{};
    std::array<int, numRules> score{};
    int n = 0;
    for (const NextRule& rule : rules)
    {
        // Compares the characters, not the pointers. The "*" rows apply when slotOf found no other
        // token; they are not added to the rows of a named chord.
        if (slot != rule.from)
            continue;
        const Chord next = chordOf(scale, palette, rule.to, target);
        // Drops tokens that chordOf could not turn into a chord, and moves that would repeat the
        // current pitch classes.
        if (!next.isValid() || next.pitchClasses == current.pitchClasses)
            continue;
        Suggestion s;
        s.chord = next;
        s.voicing = smoothVoicing(next, &from);
        s.weight = rule.weight;
        s.cost = voiceLeadingCost(from, s.voicing);
        s.from = fromName;
        s.why = rule.why;
        // Insert after every entry at least as good: equal scores keep table order.
        const int value = rule.weight * semitonesPerWeight - s.cost;
        // With 4 semitones to a weight point, weight 5 at cost 3 scores 17 and stays ahead of
        // weight 4 at cost 2 (14); at cost 7 it scores 13 and falls behind.
        int at = n;
        while (at > 0 && score[static_cast<std::size_t>(at - 1)] < value)
            --at;
        // Shifts from the end down, so no entry is overwritten before it has been moved.
        for (int k = n; k > at; --k)
        {
            found[static_cast<std::size_t>(k)] = found[static_cast<std::size_t>(k - 1)];
            score[static_cast<std::size_t>(k)] = score[static_cast<std::size_t>(k - 1)];
        }
        found[static_cast<std::size_t>(at)] = s;
        score[static_cast<std::size_t>(at)] = value;
        ++n;
    }
    // Two rows can reach the same chord: from "1" in a minor scale, "6" and "bVI" do. The entries
    // are sorted, so the first one met is the better row, and a repeat takes up none of the
    // maxSuggestions places.
    for (int i = 0; i < n && out.count < maxSuggestions; ++i)
    {
        bool seen = false;
        for (const auto& s : out)
            seen = seen || s.chord.pitchClasses == found[static_cast<std::size_t>(i)].chord.pitchClasses;
        if (!seen)
            out.items[static_cast<std::size_t>(out.count++)] = found[static_cast<std::size_t>(i)];
    }
}
} // namespace music
