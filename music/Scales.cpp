/*
 * Builds one constant table of scales from seven interval patterns and answers lookups on it by
 * index, by root and family, or by name. For each family and root, the table's constructor fills
 * in the pitch classes and the mask, then the spelling, from which the flat or sharp leaning is
 * counted. Seven-note scales are spelled by comparing candidate root names, symmetric ones are
 * copied from a fixed list. Positions run family by family, so an index is the family's first
 * position plus the root.
 */
#include "music/Scales.h"
#include "music/PitchClass.h"

#include <cstdlib>

namespace music
{
namespace
{
constexpr std::array<char, 7> letters{'C', 'D', 'E', 'F', 'G', 'A', 'B'};
// Indexed by Spelled::letter just as letters is, so both arrays must keep the same order.
constexpr std::array<int, 7> letterPitchClass{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> major{0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 7> naturalMinor{0, 2, 3, 5, 7, 8, 10};
constexpr std::array<const char*, 12> rootTokens{"c",  "cs", "d",  "ds", "e",  "f",
                                                 "fs", "g",  "gs", "a",  "as", "b"};

// A row is found by casting a Family to an index, so the rows must follow the enum, and their
// transpositions must add up to numScales: 4 * 12 + 3 + 4 + 2 = 57.
struct FamilyInfo
{
    const char* token;
    const char* label;
    int noteCount;
    // Semitones above the root, ascending. Entries past noteCount are zero and must not be read as
    // degrees.
    std::array<int, maxScaleNotes> pattern;
    // How many roots give different notes: octatonic moved up 3 semitones lands on its own notes
    // again, so it has 3.
    int transpositions;
};

// In the order of the Scale Class choices.
constexpr std::array<FamilyInfo, numFamilies> families{{
    {"acoustic", "Acoustic", 7, {0, 2, 4, 6, 7, 9, 10}, 12},
    {"diatonic", "Diatonic", 7, {0, 2, 4, 5, 7, 9, 11}, 12},
    {"harmonic_major", "Harmonic Major", 7, {0, 2, 4, 5, 7, 8, 11}, 12},
    {"harmonic_minor", "Harmonic Minor", 7, {0, 2, 3, 5, 7, 8, 11}, 12},
    {"octatonic", "Octatonic", 8, {0, 1, 3, 4, 6, 7, 9, 10}, 3},
    {"hexatonic", "Hexatonic", 6, {0, 1, 4, 5, 8, 9}, 4},
    {"whole_tone", "Whole Tone", 6, {0, 2, 4, 6, 8, 10}, 2},
}};

// The symmetric scales cannot take one letter per degree: their usual spellings from the lowest
// root, with at most one letter repeated and no E#, B#, Fb or Cb.
struct SymmetricSpelling
{
    const char* name;
    // Entry i must spell degree i of the named transposition, because the spelling of a pitch
    // class is looked up by its degree.
    std::array<Spelled, maxScaleNotes> notes;
};
constexpr Spelled C{0, 0}, Cs{0, 1}, Db{1, -1}, D{1, 0}, Ds{1, 1}, Eb{2, -1}, E{2, 0}, F{3, 0}, Fs{3, 1},
    Gb{4, -1}, G{4, 0}, Gs{4, 1}, Ab{5, -1}, A{5, 0}, As{5, 1}, Bb{6, -1}, B{6, 0};
constexpr std::array<SymmetricSpelling, 9> symmetricSpellings{{
    {"octatonic_1", {C, Db, Eb, E, Fs, G, A, Bb}},
    {"octatonic_2", {Cs, D, E, F, G, Gs, As, B}},
    {"octatonic_3", {D, Eb, F, Gb, Ab, A, B, C}},
    {"hexatonic_1", {C, Db, E, F, Gs, A}},
    {"hexatonic_2", {Cs, D, F, Gb, A, Bb}},
    {"hexatonic_3", {D, Eb, Fs, G, As, B}},
    {"hexatonic_4", {Ds, E, G, Ab, B, C}},
    {"whole_tone_1", {C, D, E, Fs, Gs, As}},
    {"whole_tone_2", {Db, Eb, F, G, A, B}},
}};

// The alteration that makes this letter sound this pitch class, in -5..6.
int alterFor(int letter, int pitchClass)
{
    // The distance up from the natural letter, folded so that the nearer side wins: B for pitch
    // class 0 gives 1 (B#), while C for pitch class 11 gives 11, folded to -1 (Cb).
    const int d = mod12(pitchClass - letterPitchClass[static_cast<std::size_t>(letter)]);
    return d > 6 ? d - 12 : d;
}

// Walks up the letters from the root, one per degree, and bends each to the pitch the pattern asks
// for. From Eb with the major pattern, degree 3 is letter A at pitch class 3 + 5 = 8, so it
// becomes Ab. With a count of 7 each letter is used once.
template <std::size_t N>
void spellFrom(Spelled root, const std::array<int, N>& pattern, int count,
               std::array<Spelled, maxScaleNotes>& out)
{
    const int rootPc = pitchClassOf(root);
    for (int i = 0; i < count; ++i)
    {
        const int letter = (root.letter + i) % 7;
        out[static_cast<std::size_t>(i)] = {letter,
                                            alterFor(letter, rootPc + pattern[static_cast<std::size_t>(i)])};
    }
}

// Accidentals counted, a double one four times over besides.
int cost(const std::array<Spelled, maxScaleNotes>& notes, int count)
{
    int sum = 0;
    for (int i = 0; i < count; ++i)
    {
        const int a = std::abs(notes[static_cast<std::size_t>(i)].alter);
        // A single accidental costs 1 and a double one 2 + 4 = 6, so one double outweighs five
        // singles.
        sum += a + (a > 1 ? 4 : 0);
    }
    return sum;
}

// One letter per degree, the root named as its key is: the fewest accidentals in the key
// signature the family is read against (harmonic minor against natural minor, harmonic major
// against major), then in the scale itself, then the sharp name.
void spellHeptatonic(const FamilyInfo& info, Family family, int rootPc,
                     std::array<Spelled, maxScaleNotes>& out)
{
    std::array<Spelled, 2> candidates{};
    const int n = rootCandidates(rootPc, candidates);
    std::array<int, 3> bestKey{};
    for (int c = 0; c < n; ++c)
    {
        const Spelled root = candidates[static_cast<std::size_t>(c)];
        std::array<Spelled, maxScaleNotes> signature{}, spelled{};
        if (family == Family::harmonicMinor)
            spellFrom(root, naturalMinor, 7, signature);
        else if (family == Family::harmonicMajor || family == Family::diatonic)
            spellFrom(root, major, 7, signature);
        else
            spellFrom(root, info.pattern, 7, signature);
        spellFrom(root, info.pattern, 7, spelled);
        // Compared from left to right. For harmonic minor on pitch class 8, G# gives {5, 10, 0}
        // and Ab gives {7, 6, 1}: G# wins on its signature although its own scale, with F##, costs
        // more. For diatonic on 6, F# and Gb tie at 6 and 6, and the last entry picks F#.
        const std::array<int, 3> key{cost(signature, 7), cost(spelled, 7), root.alter < 0 ? 1 : 0};
        // The first candidate is taken as it is, since bestKey starts at zeros that no key could
        // beat.
        if (c == 0 || key < bestKey)
        {
            out = spelled;
            bestKey = key;
        }
    }
}

struct Tables
{
    std::array<Scale, numScales> scales{};
    // Where each family starts: 0, 12, 24, 36, 48, 51 and 55.
    std::array<int, numFamilies> firstIndex{};

    Tables()
    {
        int index = 0;
        for (int f = 0; f < numFamilies; ++f)
        {
            const auto& info = families[static_cast<std::size_t>(f)];
            const auto family = static_cast<Family>(f);
            firstIndex[static_cast<std::size_t>(f)] = index;
            // The index runs on across families while the root restarts at 0 for each, which is
            // the layout scaleIndexOf relies on.
            for (int root = 0; root < info.transpositions; ++root, ++index)
            {
                Scale& s = scales[static_cast<std::size_t>(index)];
                s.index = index;
                s.family = family;
                s.root = root;
                s.noteCount = info.noteCount;
                for (int i = 0; i < info.noteCount; ++i)
                {
                    s.degrees[static_cast<std::size_t>(i)] =
                        (info.pattern[static_cast<std::size_t>(i)] + root) % 12;
                    // One bit per pitch class: C Diatonic sets bits 0, 2, 4, 5, 7, 9 and 11,
                    // giving 0xAB5.
                    s.mask =
                        static_cast<std::uint16_t>(s.mask | (1u << s.degrees[static_cast<std::size_t>(i)]));
                }
                if (isSymmetric(family))
                {
                    for (const auto& sym : symmetricSpellings)
                    {
                        const std::string_view symName = sym.name;
                        const std::string_view token = info.token;
                        // One digit is enough, since a symmetric family has at most 4
                        // transpositions.
                        const char number = static_cast<char>('1' + root);
                        // The two extra characters are the underscore and the digit, so the
                        // lengths must agree before the prefix and the last character are
                        // compared.
                        if (symName.size() == token.size() + 2 && symName.substr(0, token.size()) == token &&
                            symName.back() == number)
                        {
                            s.name = sym.name;
                            s.notes = sym.notes;
                        }
                    }
                    s.label.append(info.label).append(' ').append(static_cast<char>('1' + root));
                }
                else
                {
                    // Must run before the label is made, which takes its root name from notes[0].
                    // The name uses the sharp token whatever the spelling, so "as_diatonic" is
                    // labelled "Bb Diatonic".
                    spellHeptatonic(info, family, root, s.notes);
                    names[static_cast<std::size_t>(index)]
                        .append(rootTokens[static_cast<std::size_t>(root)])
                        .append('_')
                        .append(info.token);
                    s.label = spelledName(s.notes[0]);
                    s.label.append(' ').append(info.label);
                }
                int flats = 0, sharps = 0;
                for (int i = 0; i < s.noteCount; ++i)
                {
                    const int a = s.notes[static_cast<std::size_t>(i)].alter;
                    flats += a < 0 ? 1 : 0;
                    sharps += a > 0 ? 1 : 0;
                }
                // A tie leans to sharps: hexatonic_1 has one flat (Db) and one sharp (G#), and C
                // Diatonic has neither.
                s.prefersFlats = flats > sharps;
            }
        }
        // Names point into the table, which stays where it is from here on.
        for (int i = 0; i < numScales; ++i)
            if (!isSymmetric(scales[static_cast<std::size_t>(i)].family))
                scales[static_cast<std::size_t>(i)].name = names[static_cast<std::size_t>(i)].c_str();
    }

    // Holds the text behind Scale::name for the seven-note scales; symmetric names point at
    // literals and leave their entries empty. A copied Tables would keep pointing into the object
    // it was copied from, so the table is only handed out by reference.
    std::array<Text, numScales> names{};
};

const Tables& tables()
{
    // Built on the first call, so a lookup made while other statics are still being set up also
    // finds a finished table.
    static const Tables t;
    return t;
}

// Built when the library loads, so the audio thread never pays for the first use.
[[maybe_unused]] const Tables& builtAtLoad = tables();
} // namespace

int pitchClassOf(Spelled note)
{
    // The letter is wrapped both ways, so -1 reads as B, and the alteration may cross the octave:
    // Cb is 0 - 1, which becomes 11.
    return mod12(letterPitchClass[static_cast<std::size_t>(((note.letter % 7) + 7) % 7)] + note.alter);
}

void appendSpelled(Text& text, Spelled note)
{
    text.append(letters[static_cast<std::size_t>(((note.letter % 7) + 7) % 7)]);
    // At most one of the two loops runs, as the alteration has one sign; {6, -2} comes out as
    // "Bbb".
    for (int i = 0; i < note.alter; ++i)
        text.append('#');
    for (int i = 0; i < -note.alter; ++i)
        text.append('b');
}

Text spelledName(Spelled note)
{
    Text text;
    appendSpelled(text, note);
    return text;
}

int rootCandidates(int pitchClass, std::array<Spelled, 2>& out)
{
    const int pc = mod12(pitchClass);
    // A white key is named by its letter (no key is named E#, Fb, B# or Cb).
    for (int letter = 0; letter < 7; ++letter)
        if (letterPitchClass[static_cast<std::size_t>(letter)] == pc)
        {
            // Only out[0] is written for a white key, so callers must go by the returned count.
            out[0] = {letter, 0};
            return 1;
        }
    int n = 0;
    // A black key lies between two letters, so exactly two qualify: pitch class 6 is F raised or G
    // lowered.
    for (int letter = 0; letter < 7 && n < 2; ++letter)
        if (std::abs(alterFor(letter, pc)) == 1)
            out[static_cast<std::size_t>(n++)] = {letter, alterFor(letter, pc)};
    // spellOutside picks by position, so the sharp must end up at 0 and the flat at 1.
    if (n == 2 && out[0].alter < out[1].alter)
        std::swap(out[0], out[1]);
    return n;
}

Spelled spellOutside(int pitchClass, bool preferFlats)
{
    std::array<Spelled, 2> c{};
    const int n = rootCandidates(pitchClass, c);
    if (n == 1)
        return c[0];
    return preferFlats ? c[1] : c[0];
}

int Scale::degreeOf(int pitchClass) const
{
    // The count goes along because unused entries of degrees are 0, which would read as C.
    return indexOfPitchClass(degrees, noteCount, pitchClass);
}

bool isSymmetric(Family family)
{
    return family == Family::octatonic || family == Family::hexatonic || family == Family::wholeTone;
}

int transpositionsOf(Family family)
{
    // The family is used as an index without a range check, here and in the two functions below,
    // so it must be one of the enum's values.
    return families[static_cast<std::size_t>(family)].transpositions;
}

const char* familyToken(Family family)
{
    return families[static_cast<std::size_t>(family)].token;
}

const char* familyLabel(Family family)
{
    return families[static_cast<std::size_t>(family)].label;
}

const char* rootToken(int pitchClass)
{
    return pitchClass >= 0 && pitchClass < 12 ? rootTokens[static_cast<std::size_t>(pitchClass)] : "";
}

const Scale& scaleAt(int index)
{
    const auto& t = tables();
    // Diatonic's first entry has root 0, so every bad index, including the -1 that failed lookups
    // return, lands on C Diatonic.
    if (index < 0 || index >= numScales)
        return t.scales[static_cast<std::size_t>(t.firstIndex[static_cast<std::size_t>(Family::diatonic)])];
    return t.scales[static_cast<std::size_t>(index)];
}

int scaleIndexOf(int root, int familyIndex)
{
    if (root < 0 || root > 11 || familyIndex < 0 || familyIndex >= numFamilies)
        return -1;
    const auto& info = families[static_cast<std::size_t>(familyIndex)];
    // Root 7 with octatonic gives 48 + 7 % 3 = 49, octatonic_2, which holds the same notes as an
    // octatonic scale built on G.
    return tables().firstIndex[static_cast<std::size_t>(familyIndex)] + root % info.transpositions;
}

int parseScaleName(std::string_view text)
{
    // Exact names are tried first; the looser reading below runs only when none matches.
    for (int i = 0; i < numScales; ++i)
        if (text == scaleAt(i).name)
            return i;
    // Trimmed, as the page reads a name.
    const auto isBlank = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    for (const Family f : {Family::octatonic, Family::hexatonic, Family::wholeTone})
    {
        const std::string_view token = familyToken(f);
        if (text.substr(0, token.size()) != token)
            continue;
        // The transposition number after the last "_", read as parseInt does: leading digits.
        const auto cut = text.rfind('_');
        // Without an underscore the whole text is searched for digits. It starts with a letter, so
        // plain "octatonic" has no number and gives the first transposition.
        std::string_view digits = cut == std::string_view::npos ? text : text.substr(cut + 1);
        while (!digits.empty() && isBlank(digits.front()))
            digits.remove_prefix(1);
        bool negative = false;
        if (!digits.empty() && (digits.front() == '+' || digits.front() == '-'))
        {
            negative = digits.front() == '-';
            digits.remove_prefix(1);
        }
        // Only the number modulo the transpositions matters, so any length of digits is read.
        const int t = transpositionsOf(f);
        int remainder = 0;
        bool positive = false;
        for (const char c : digits)
        {
            if (c < '0' || c > '9')
                break;
            positive = positive || c != '0';
            // Reducing at every digit keeps the value below t, so a long number cannot overflow.
            remainder = (remainder * 10 + (c - '0')) % t;
        }
        // Numbers count from 1 and wrap: "octatonic_5" leaves remainder 2, so the root is (2 + 3 -
        // 1) % 3 = 1, octatonic_2. Adding t keeps remainder 0 from going negative. Zero, negative
        // or absent numbers give root 0.
        const int root = positive && !negative ? (remainder + t - 1) % t : 0;
        return scaleIndexOf(root, static_cast<int>(f));
    }
    // The first underscore is the divider, since a family token may hold one itself:
    // "d_harmonic_minor" splits into "d" and "harmonic_minor".
    const auto cut = text.find('_');
    if (cut == std::string_view::npos || cut == 0)
        return -1;
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    // Only the first text is lowered, so the second must already be in lower case, as the tokens
    // are.
    const auto equalsLower = [&](std::string_view a, std::string_view b)
    {
        if (a.size() != b.size())
            return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (lower(a[i]) != b[i])
                return false;
        return true;
    };
    const std::string_view token = text.substr(0, cut);
    int root = -1;
    for (int r = 0; r < 12; ++r)
        if (equalsLower(token, rootTokens[static_cast<std::size_t>(r)]))
            root = r;
    // Flat names are accepted on input only: "Bb_diatonic" gives root 10 and so the scale named
    // "as_diatonic".
    const std::array<std::pair<const char*, int>, 5> flatTokens{
        {{"db", 1}, {"eb", 3}, {"gb", 6}, {"ab", 8}, {"bb", 10}}};
    for (const auto& [flat, r] : flatTokens)
        if (equalsLower(token, flat))
            root = r;
    if (root < 0)
        return -1;
    const std::string_view familyText = text.substr(cut + 1);
    // Symmetric families are skipped because their names carry a number instead of a root, so
    // "c_octatonic" gives -1.
    for (int f = 0; f < numFamilies; ++f)
        if (!isSymmetric(static_cast<Family>(f)) &&
            equalsLower(familyText, families[static_cast<std::size_t>(f)].token))
            return scaleIndexOf(root, f);
    return -1;
}

Spelled spellingIn(const Scale& scale, int pitchClass)
{
    // Pitch class 10 is a degree of F Diatonic and reads Bb there; in C Diatonic it is outside,
    // and the leaning to sharps makes it A#.
    const int degree = scale.degreeOf(pitchClass);
    return degree >= 0 ? scale.notes[static_cast<std::size_t>(degree)]
                       : spellOutside(pitchClass, scale.prefersFlats);
}
} // namespace music
