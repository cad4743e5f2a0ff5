/*
 * Keeps a table of chord qualities and builds, names, numbers and reads chords from it. A row's
 * position is the type index stored in a chord, and interval bit masks link scales to rows: scale
 * notes are stacked in thirds, folded to a mask, looked up, and passed to makeChord with a spelled
 * root and a numeral. Slash chords are derived from such a chord, and the reading calls match a
 * chord against the palette and the wider list of a scale. Nothing is remembered between calls;
 * results go into values or lists the caller owns.
 */
#include "music/Chords.h"
#include "music/PitchClass.h"

namespace music
{
namespace
{
// The palette's qualities first, in its order; the wider vocabulary after them. The letter steps
// spell each tone by its interval's number (a fifth four letters up, a ninth one), so a diminished
// seventh on Cb is Cb Ebb Gbb Bbbb.
constexpr std::array<ChordType, numChordTypes> types{{
    {"", 3, {0, 4, 7}, {0, 2, 4}, "", false, false},
    {"m", 3, {0, 3, 7}, {0, 2, 4}, "", true, false},
    {"dim", 3, {0, 3, 6}, {0, 2, 4}, "\u00b0", true, false},
    {"aug", 3, {0, 4, 8}, {0, 2, 4}, "+", false, false},
    {"maj7", 4, {0, 4, 7, 11}, {0, 2, 4, 6}, "maj7", false, false},
    {"7", 4, {0, 4, 7, 10}, {0, 2, 4, 6}, "7", false, false},
    {"m7", 4, {0, 3, 7, 10}, {0, 2, 4, 6}, "7", true, false},
    {"mMaj7", 4, {0, 3, 7, 11}, {0, 2, 4, 6}, "maj7", true, false},
    {"m7b5", 4, {0, 3, 6, 10}, {0, 2, 4, 6}, "\u00f87", true, false},
    {"dim7", 4, {0, 3, 6, 9}, {0, 2, 4, 6}, "\u00b07", true, false},
    {"maj7#5", 4, {0, 4, 8, 11}, {0, 2, 4, 6}, "+maj7", false, false},
    {"7b5", 4, {0, 4, 6, 10}, {0, 2, 4, 6}, "7\u266d5", false, false},
    {"7#5", 4, {0, 4, 8, 10}, {0, 2, 4, 6}, "+7", false, false},
    {"sus2", 3, {0, 2, 7}, {0, 1, 4}, "sus2", false, true},
    {"sus4", 3, {0, 5, 7}, {0, 3, 4}, "sus4", false, true},
    {"6", 4, {0, 4, 7, 9}, {0, 2, 4, 5}, "6", false, true},
    {"m6", 4, {0, 3, 7, 9}, {0, 2, 4, 5}, "6", true, true},
    {"add9", 4, {0, 4, 7, 14}, {0, 2, 4, 1}, "add9", false, true},
    {"9", 5, {0, 4, 7, 10, 14}, {0, 2, 4, 6, 1}, "9", false, true},
    {"maj9", 5, {0, 4, 7, 11, 14}, {0, 2, 4, 6, 1}, "maj9", false, true},
    {"m9", 5, {0, 3, 7, 10, 14}, {0, 2, 4, 6, 1}, "9", true, true},
    // Its third left out, as the usual eleventh chord symbol spells it.
    {"11", 5, {0, 7, 10, 14, 17}, {0, 4, 6, 1, 3}, "11", false, true},
    {"13", 6, {0, 4, 7, 10, 14, 21}, {0, 2, 4, 6, 1, 5}, "13", false, true},
    {"7b9", 5, {0, 4, 7, 10, 13}, {0, 2, 4, 6, 1}, "7\u266d9", false, true},
    {"7#9", 5, {0, 4, 7, 10, 15}, {0, 2, 4, 6, 1}, "7\u266f9", false, true},
}};

constexpr std::array<const char*, 7> numerals{"I", "II", "III", "IV", "V", "VI", "VII"};
constexpr std::array<const char*, 7> lowerNumerals{"i", "ii", "iii", "iv", "v", "vi", "vii"};
constexpr std::array<int, 7> majorScale{0, 2, 4, 5, 7, 9, 11};

std::uint16_t intervalMaskOf(const ChordType& type)
{
    // Compound intervals fold into one octave, so the ninth of add9, 14, sets bit 2 and the mask
    // is bits 0, 2, 4 and 7. Order and octave are lost, which is why a mask can be compared with
    // notes taken from a scale in any octave.
    std::uint16_t mask = 0;
    for (int i = 0; i < type.toneCount; ++i)
        mask = static_cast<std::uint16_t>(mask | (1u << (type.intervals[static_cast<std::size_t>(i)] % 12)));
    return mask;
}

// The pitch classes of a quality on a root.
std::uint16_t pitchClassesOf(int root, const ChordType& type)
{
    // The same fold, shifted to the root: a minor triad on 9 gives 9, 0 and 4. These are absolute
    // pitch classes, the form Scale::holdsAll is given, whereas intervalMaskOf counts from the
    // root.
    std::uint16_t mask = 0;
    for (int i = 0; i < type.toneCount; ++i)
        mask = static_cast<std::uint16_t>(mask |
                                          (1u << mod12(root + type.intervals[static_cast<std::size_t>(i)])));
    return mask;
}

// Names a note without looking at a scale, so that chordName gives one name to a root however the
// chord itself is spelled.
Spelled sharpName(int pitchClass)
{
    return spellOutside(pitchClass, false);
}

constexpr std::array<int, 7> naturalMinor{0, 2, 3, 5, 7, 8, 10};
constexpr int aeolianDegree = 5;

// The numeral of a degree, flattened or sharpened against the major scale on the scale's root;
// a minor key against its own natural minor, as minor keys are taught (D minor: i ii° III iv v VI
// VII).
Text numeralFor(int degree, int semitonesAboveRoot, const ChordType& type, bool minorKey = false)
{
    const auto& reference = minorKey ? naturalMinor : majorScale;
    // The difference lies between -11 and 11 and is wrapped to the nearer side. Degree 2 at 3
    // semitones gives 3 - 4 = -1, "bIII", but 0 in a minor key, "III". Degree 6 at 0 semitones
    // gives -11, which becomes 1, "#VII", and not eleven flats.
    int alter = mod12(semitonesAboveRoot) - reference[static_cast<std::size_t>(degree)];
    alter = alter > 6 ? alter - 12 : alter < -6 ? alter + 12 : alter;
    Text text;
    // At most one of these two loops runs, since alter has one sign; at 0 neither does.
    for (int i = 0; i < alter; ++i)
        text.append('#');
    for (int i = 0; i < -alter; ++i)
        text.append('b');
    text.append(type.minorNumeral ? lowerNumerals[static_cast<std::size_t>(degree)]
                                  : numerals[static_cast<std::size_t>(degree)]);
    return text.append(type.numeralSuffix);
}

// A diatonic scale read from its sixth degree is a minor key, numbered against its natural minor.
bool minorKeyAt(const Scale& scale, int tonicDegree)
{
    // The sum counts rotations, so mode 0 read from degree 5 and mode 5 read from degree 0 are
    // both minor keys. Scales of other families fail the test and are numbered against the major
    // scale, which is how a minor third there comes out as "bIII".
    return scale.family == Family::diatonic && (scale.mode + tonicDegree) % 7 == aeolianDegree;
}

bool sameRootAndType(const Chord& a, int root, int type)
{
    // A slash chord never matches, even with the same root and type, so a search for a plain chord
    // can't pick up one with a foreign bass.
    return !a.hasBass() && a.root == root && a.type == type;
}

// A note name as an exchanged chord name writes it: a letter, then at most one "#" or "b".
bool parseNoteName(std::string_view text, int& pitchClass, std::size_t& used)
{
    // On failure the two outputs are left as they were; callers must test the result before using
    // them.
    if (text.empty() || text[0] < 'A' || text[0] > 'G')
        return false;
    constexpr std::array<int, 7> fromA{9, 11, 0, 2, 4, 5, 7};
    pitchClass = fromA[static_cast<std::size_t>(text[0] - 'A')];
    used = 1;
    // The accidental is taken greedily. This is unambiguous because no suffix in the table starts
    // with "#" or "b". "Cb" gives mod12(0 - 1) = 11 with two characters used.
    if (text.size() > 1 && (text[1] == '#' || text[1] == 'b'))
    {
        pitchClass = mod12(pitchClass + (text[1] == '#' ? 1 : -1));
        used = 2;
    }
    return true;
}

// Returns a narrower view of the same characters, so the text behind it must outlive the result.
// Text made of blanks alone becomes empty, which parseNoteName then refuses.
std::string_view trimmed(std::string_view text)
{
    const auto isBlank = [](char c)
    { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}
} // namespace

const ChordType& chordType(int index)
{
    // A default Chord has type -1, so quality() on an invalid chord arrives here and reads the
    // first row instead of indexing before the table.
    return types[static_cast<std::size_t>(index >= 0 && index < numChordTypes ? index : 0)];
}

int chordTypeOfIntervals(std::uint16_t intervalMask)
{
    // The match is exact: bits 0, 4, 7 and 10 find "7", not the major triad inside it. The rows
    // have distinct masks, so running on after a match changes nothing; if two rows ever shared a
    // mask, the later one would win here.
    int found = -1;
    for (int i = 0; i < numChordTypes; ++i)
        if (intervalMaskOf(types[static_cast<std::size_t>(i)]) == (intervalMask & 0xfff))
            found = i;
    return found;
}

int chordTypeBySuffix(std::string_view suffix)
{
    // The whole suffix must match, case included. An empty suffix finds the major triad, which is
    // how a bare "C" is read.
    for (int i = 0; i < numChordTypes; ++i)
        if (suffix == types[static_cast<std::size_t>(i)].suffix)
            return i;
    return -1;
}

int Chord::toneIndexOf(int pitchClass) const
{
    // toneCount includes a bass added by slashChord, so on such a chord the foreign bass is found
    // at the last index. To tell an inversion from an added bass, ask the upper chord, as
    // slashChord does.
    return indexOfPitchClass(tones, toneCount, pitchClass);
}

Text chordName(const Chord& chord)
{
    Text text;
    // The sharp name replaces rootName on purpose: parseChordName has to read this text back
    // without knowing the scale. Root, suffix, slash and bass must stay in the order it expects.
    appendSpelled(text, sharpName(chord.root));
    text.append(chord.quality().suffix);
    if (chord.hasBass())
    {
        text.append('/');
        appendSpelled(text, sharpName(chord.bass));
    }
    return text;
}

Text chordLabel(const Chord& chord)
{
    Text text;
    // Takes the spellings stored in the chord, so the label follows the scale it was last named
    // in: root 10 may show as Bb while chordName writes A#.
    appendSpelled(text, chord.rootName);
    text.append(chord.quality().suffix);
    if (chord.hasBass())
    {
        text.append('/');
        appendSpelled(text, chord.bassName);
    }
    return text;
}

Chord makeChord(int root, int type, Spelled rootName, std::string_view numeral)
{
    Chord chord;
    // An unknown type gives the default chord, whose isValid() is false. The root and name passed
    // in are dropped with it, so the result can't be used to recover them.
    if (type < 0 || type >= numChordTypes)
        return chord;
    const ChordType& t = types[static_cast<std::size_t>(type)];
    chord.root = mod12(root);
    chord.type = type;
    chord.rootName = rootName;
    chord.toneCount = t.toneCount;
    for (int i = 0; i < t.toneCount; ++i)
    {
        const int pc = mod12(chord.root + t.intervals[static_cast<std::size_t>(i)]);
        // The letter is fixed by the interval's number and the accidental makes up the rest,
        // without a limit of one sign. The seventh of Cdim7 is pitch class 9 on the letter B: 9 -
        // 11 = -2, mod12 gives 10, then -2, so B double flat. rootName has to spell root, because
        // the other letters are counted from it.
        const int letter = (rootName.letter + t.letterSteps[static_cast<std::size_t>(i)]) % 7;
        chord.tones[static_cast<std::size_t>(i)] = pc;
        int alter = mod12(pc - pitchClassOf({letter, 0}));
        chord.noteNames[static_cast<std::size_t>(i)] = {letter, alter > 6 ? alter - 12 : alter};
        chord.pitchClasses = static_cast<std::uint16_t>(chord.pitchClasses | (1u << pc));
    }
    chord.numeral = Text(numeral);
    return chord;
}

Chord makeChord(int root, int type)
{
    return makeChord(root, type, sharpName(root));
}

Chord slashChord(const Chord& chord, int bass, Spelled bassName, std::string_view bassDegree)
{
    const int b = mod12(bass);
    // A chord that already has a bass is rebuilt from its root and type. Otherwise an earlier
    // foreign bass would remain among the tones and basses would pile up, beyond the one spare
    // place that maxChordTones allows.
    const Chord base = chord.hasBass() ? makeChord(chord.root, chord.type, chord.noteNames[0]) : chord;
    // A bass on the root is no slash chord, so the plain chord comes back, and an invalid chord
    // comes back still invalid. Past this point an inversion index of 0 can't occur.
    if (b == base.root || !base.isValid())
        return base;
    Chord out = base;
    out.bass = b;
    out.bassName = bassName;
    const int inversion = base.toneIndexOf(b);
    // A foreign bass joins the tones and the mask after the chord tones, so their indices keep
    // their meaning. A bass the chord already has changes neither.
    if (inversion < 0 && out.toneCount < maxChordTones)
    {
        out.tones[static_cast<std::size_t>(out.toneCount)] = b;
        out.noteNames[static_cast<std::size_t>(out.toneCount)] = bassName;
        ++out.toneCount;
        out.pitchClasses = static_cast<std::uint16_t>(out.pitchClasses | (1u << b));
    }
    // The upper chord's numeral would be wrong over another bass, so it is cleared first and stays
    // empty when either part of the new one is missing. The old text is still read from base
    // below.
    out.numeral = Text();
    if (base.numeral.empty() || bassDegree.empty())
        return out;
    // An inversion of a triad or a seventh takes figured bass, as harmony is taught (G7/D in C is
    // V43); any other bass is named by its degree after "over" ("IV over V", "V7 over bIII"), so
    // it never reads as an applied chord, which a slash means ("V7/II" is A7).
    const auto numeral = base.numeral.view();
    // A foreign bass has index -1 and is not figured. Among sevenths, the figures replace a
    // closing "7", so "V7" over its fifth becomes "V43" and "Imaj7" over its third "Imaj65". A
    // numeral that ends otherwise, as that of 7b5 does, falls through to the "over" form.
    const bool figured = inversion > 0 && !base.quality().extended;
    if (figured && base.toneCount == 3)
        out.numeral.append(numeral).append(inversion == 1 ? "6" : "64");
    else if (figured && base.toneCount == 4 && numeral.back() == '7')
        out.numeral.append(numeral.substr(0, numeral.size() - 1))
            .append(inversion == 1   ? "65"
                    : inversion == 2 ? "43"
                                     : "42");
    else
        out.numeral.append(numeral).append(" over ").append(bassDegree);
    return out;
}

Chord slashChord(const Chord& chord, int bass)
{
    // Without a bass degree the result has no numeral, even when the chord given had one.
    return slashChord(chord, bass, sharpName(bass), {});
}

Text degreeName(const Scale& scale, int pitchClass)
{
    const int degree = scale.degreeOf(pitchClass);
    if (degree < 0 || isSymmetric(scale.family))
        return Text();
    // The major triad's row adds no suffix and keeps capitals, so a bare degree is named and no
    // quality is implied. In C harmonic minor, Eb is 3 semitones up at degree 2: "bIII".
    return numeralFor(degree, scale.degrees[static_cast<std::size_t>(degree)] - scale.degrees[0], types[0],
                      minorKeyAt(scale, 0));
}

Text keyNumeral(int degree, int semitonesAboveTonic, int type)
{
    // The double remainder brings a negative degree into 0..6, since % alone keeps the sign in
    // C++: -1 becomes 6.
    return numeralFor(((degree % 7) + 7) % 7, semitonesAboveTonic, chordType(type));
}

Text keyNumeral(const Scale& key, int degree, int semitonesAboveTonic, int type)
{
    return numeralFor(((degree % 7) + 7) % 7, semitonesAboveTonic, chordType(type), minorKeyAt(key, 0));
}

bool parseChordName(std::string_view name, Chord& out)
{
    // Splits at the last slash and reads what is before it by calling itself. "C/E/G" is read as
    // C/E and then put over G, which drops the E bass and gives C/G. A slash in first place is not
    // split off; the note parser then refuses the text.
    const auto cut = name.rfind('/');
    if (cut != std::string_view::npos && cut > 0)
    {
        Chord upper;
        if (!parseChordName(name.substr(0, cut), upper))
            return false;
        const auto bassText = trimmed(name.substr(cut + 1));
        int bass = 0;
        std::size_t used = 0;
        // The bass must be a note name and nothing more: "C/" fails on the empty text and "C/Em"
        // on the letter left over. out is written after the checks have passed, so a failure
        // leaves it unchanged.
        if (!parseNoteName(bassText, bass, used) || used != bassText.size())
            return false;
        out = slashChord(upper, bass);
        return true;
    }
    const auto text = trimmed(name);
    int root = 0;
    std::size_t used = 0;
    if (!parseNoteName(text, root, used))
        return false;
    // What follows the note name is the suffix: "F#m7b5" gives root 6, two characters used, and
    // "m7b5" to look up.
    const int type = chordTypeBySuffix(text.substr(used));
    if (type < 0)
        return false;
    out = makeChord(root, type);
    return true;
}

void chordsInKey(const Scale& scale, int tonicDegree, ChordList& out)
{
    // chordsOfScale sends the other scales back here. The two calls test the same condition in
    // opposite senses, so they can't call each other in circles.
    if (isSymmetric(scale.family))
    {
        chordsOfScale(scale, out);
        return;
    }
    out.clear();
    const int n = scale.noteCount;
    // Any degree, negative ones included, is brought into 0..n - 1. The scale must have at least
    // one note, or this divides by zero.
    const int t = ((tonicDegree % n) + n) % n;
    const int tonic = scale.degrees[static_cast<std::size_t>(t)];
    const bool minorKey = minorKeyAt(scale, t);
    for (int i = 0; i < n; ++i)
    {
        // i counts degrees from the tonic and numbers the chord; d is the same note's place in the
        // scale and picks its pitch and spelling. For D minor in F, t is 5, so i = 0 is D and i =
        // 2 is F, numbered III.
        const int d = (t + i) % n;
        const int root = scale.degrees[static_cast<std::size_t>(d)];
        // The triad is pushed before the seventh of the same degree, and the list keeps that
        // order.
        for (const int size : {3, 4})
        {
            std::uint16_t intervals = 0;
            // Every second note from d, wrapping round the scale. In C major on B the notes 11, 2
            // and 5 give intervals 0, 3 and 6, a dim; A adds 10 and makes m7b5. mod12 is needed
            // because the notes past the wrap lie below the root.
            for (int k = 0; k < size; ++k)
                intervals = static_cast<std::uint16_t>(
                    intervals |
                    (1u << mod12(scale.degrees[static_cast<std::size_t>((d + 2 * k) % n)] - root)));
            const int type = chordTypeOfIntervals(intervals);
            // A stack that matches no quality is left out, so the list can be shorter than two
            // chords a degree and must not be indexed as 2 * degree.
            if (type >= 0)
                out.push(makeChord(
                    root, type, scale.notes[static_cast<std::size_t>(d)],
                    numeralFor(i, root - tonic, types[static_cast<std::size_t>(type)], minorKey).view()));
        }
    }
}

void chordsOfScale(const Scale& scale, ChordList& out)
{
    if (!isSymmetric(scale.family))
    {
        chordsInKey(scale, 0, out);
        return;
    }
    out.clear();
    // Symmetric scales are searched instead of stacked: every basic quality is tried on every note
    // held, so one root can give several chords. They get no numeral, as there is no tonic to
    // count from.
    for (int root = 0; root < 12; ++root)
    {
        if (!scale.holds(root))
            continue;
        for (int type = 0; type < numBasicChordTypes; ++type)
            if (scale.holdsAll(pitchClassesOf(root, types[static_cast<std::size_t>(type)])))
                out.push(makeChord(root, type, spellingIn(scale, root)));
    }
}

DegreeChord degreeChord(const Scale& scale, int pitchClass, int noteCount)
{
    DegreeChord out;
    const int degree = scale.degreeOf(pitchClass);
    if (degree < 0)
        return out;
    const int root = scale.degrees[static_cast<std::size_t>(degree)];
    // Any count but 4 is treated as 3.
    const int count = noteCount == 4 ? 4 : 3;
    std::uint16_t intervals = 0;
    // Starting at -1 lets the root's interval 0 through unchanged.
    int previous = -1;
    for (int k = 0; k < count; ++k)
    {
        int interval =
            mod12(scale.degrees[static_cast<std::size_t>((degree + 2 * k) % scale.noteCount)] - root);
        // Keeps the stack rising. In a whole-tone scale the fourth note is the root again: 0 is
        // not above 8, so it becomes 12. The mask folds it back to bit 0 and still reads as an
        // augmented triad.
        while (interval <= previous)
            interval += 12;
        out.stack[static_cast<std::size_t>(k)] = interval;
        intervals = static_cast<std::uint16_t>(intervals | (1u << (interval % 12)));
        previous = interval;
    }
    // Stacked thirds always give a triad or a seventh of the palette's row.
    int type = -1;
    // Stops at the first match and stays within the basic rows, so the wider vocabulary is never
    // named here.
    for (int t = 0; t < numBasicChordTypes && type < 0; ++t)
        if (intervalMaskOf(types[static_cast<std::size_t>(t)]) == intervals)
            type = t;
    // A fresh value is returned because out already carries a filled stack, which must not go out
    // beside an invalid chord.
    if (type < 0)
        return DegreeChord{};
    out.noteCount = count;
    out.chord = isSymmetric(scale.family)
                    ? makeChord(root, type, spellingIn(scale, root))
                    : makeChord(root, type, scale.notes[static_cast<std::size_t>(degree)],
                                numeralFor(degree, root - scale.degrees[0],
                                           types[static_cast<std::size_t>(type)], minorKeyAt(scale, 0))
                                    .view());
    return out;
}

void extendedChordsOf(const Scale& scale, ChordList& out)
{
    out.clear();
    const bool symmetric = isSymmetric(scale.family);
    // A symmetric scale is walked by pitch class and the others by degree, so r means two
    // different things; root settles it for the rest of the loop.
    for (int r = 0; r < (symmetric ? 12 : scale.noteCount); ++r)
    {
        const int root = symmetric ? r : scale.degrees[static_cast<std::size_t>(r)];
        if (!scale.holds(root))
            continue;
        const int degree = scale.degreeOf(root);
        // Starts where the palette's basic rows end, so plain triads and sevenths are not listed
        // again.
        for (int type = numBasicChordTypes; type < numChordTypes; ++type)
        {
            if (!scale.holdsAll(pitchClassesOf(root, types[static_cast<std::size_t>(type)])))
                continue;
            const Text numeral =
                symmetric ? Text()
                          : numeralFor(degree, root - scale.degrees[0], types[static_cast<std::size_t>(type)],
                                       minorKeyAt(scale, 0));
            out.push(makeChord(root, type, spellingIn(scale, root), numeral.view()));
        }
    }
}

Chord chordInScale(const Scale& scale, int root, int type, int bass, const ChordList& palette,
                   const ChordList& extended)
{
    Chord upper;
    bool found = false;
    // The palette is searched before the wider list, and the first match is kept. Taking the
    // listed chord brings its numeral and spelling along; a chord built below for want of a match
    // is spelled from the scale but has no numeral.
    for (const Chord& c : palette)
        if (!found && sameRootAndType(c, mod12(root), type))
        {
            upper = c;
            found = true;
        }
    for (const Chord& c : extended)
        if (!found && sameRootAndType(c, mod12(root), type))
        {
            upper = c;
            found = true;
        }
    if (!found)
        upper = makeChord(root, type, spellingIn(scale, root));
    if (bass < 0)
        return upper;
    // degreeName is empty for a symmetric scale or a bass outside the scale, and slashChord then
    // leaves the numeral empty too.
    return slashChord(upper, bass, spellingIn(scale, bass), degreeName(scale, bass).view());
}

Chord readInScale(const Scale& scale, const Chord& chord, const ChordList& palette, const ChordList& extended)
{
    if (!chord.isValid())
        return chord;
    // Slash chords are matched by root and type, since an added bass is part of pitchClasses and
    // would spoil the comparisons by notes below.
    if (chord.hasBass())
        return chordInScale(scale, chord.root, chord.type, chord.bass, palette, extended);
    // The same root is asked for first. Without this pass the search by notes alone could rename a
    // chord that already stands on its own degree.
    for (const Chord& c : palette)
        if (c.root == chord.root && c.pitchClasses == chord.pitchClasses)
            return c;
    // A wider chord keeps its identity: C6 stays C6 though Am7 of the palette holds its notes.
    if (chord.quality().extended)
    {
        for (const Chord& c : extended)
            if (c.root == chord.root && c.pitchClasses == chord.pitchClasses)
                return c;
    }
    else
    {
        // A dim7 or an augmented triad is renamed after the degree it stands on.
        for (const Chord& c : palette)
            if (c.pitchClasses == chord.pitchClasses)
                return c;
    }
    // Nothing in the scale has these notes, so the chord keeps its root and quality, is spelled
    // from the scale and has no numeral.
    return makeChord(chord.root, chord.type, spellingIn(scale, chord.root));
}

Chord respelledIn(const Scale& scale, const Chord& chord)
{
    Chord out = chord;
    out.rootName = spellingIn(scale, chord.root);
    if (chord.hasBass())
        out.bassName = spellingIn(scale, chord.bass);
    // Names each tone on its own, unlike makeChord, which counts letters from the root; the
    // letters need not be stacked in thirds afterwards. Pitches, type and numeral stay as they
    // were.
    for (int i = 0; i < chord.toneCount; ++i)
        out.noteNames[static_cast<std::size_t>(i)] =
            spellingIn(scale, chord.tones[static_cast<std::size_t>(i)]);
    return out;
}

Chord readInScale(const Scale& scale, const Chord& chord)
{
    // Builds both lists on each call. To read many chords in one scale, build them once and use
    // the overload that takes them.
    ChordList palette, extended;
    chordsOfScale(scale, palette);
    extendedChordsOf(scale, extended);
    return readInScale(scale, chord, palette, extended);
}

namespace
{
// A slash chord's upper chord as the scale names and numbers it.
Chord upperOf(const Scale& scale, const Chord& chord)
{
    // A plain chord passes through untouched, with whatever numeral it has. A slash chord is
    // looked up again because slashChord would strip its bass and its numeral together, leaving
    // nothing to figure the new bass from.
    if (!chord.hasBass())
        return chord;
    ChordList palette, extended;
    chordsOfScale(scale, palette);
    extendedChordsOf(scale, extended);
    return chordInScale(scale, chord.root, chord.type, -1, palette, extended);
}
} // namespace

Chord overScaleNote(const Scale& scale, const Chord& chord, int bass)
{
    return slashChord(upperOf(scale, chord), bass, spellingIn(scale, bass), degreeName(scale, bass).view());
}

void slashChordsOf(const Scale& scale, const Chord& chord, ChordList& out)
{
    out.clear();
    const Chord upper = upperOf(scale, chord);
    // Negative when the root is outside the scale; every scale note then serves as a bass.
    const int start = scale.degreeOf(upper.root);
    const int n = scale.noteCount;
    for (int k = 0; k < n; ++k)
    {
        // From the note above the root round to the one below it; in scale order when the root
        // is outside the scale.
        const int i = start < 0 ? k : (start + 1 + k) % n;
        // With the root at degree 0 of seven notes, k from 0 to 5 visits degrees 1 to 6, and k = 6
        // returns to the root, skipped here.
        if (start >= 0 && i == start)
            continue;
        const int pc = scale.degrees[static_cast<std::size_t>(i)];
        // upper has no bass, so overScaleNote uses it as it is and does not rebuild the scale's
        // lists for each note.
        if (pc != upper.root)
            out.push(overScaleNote(scale, upper, pc));
    }
}
} // namespace music
