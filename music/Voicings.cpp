#include "music/Voicings.h"
#include "music/PitchClass.h"

#include <algorithm>
#include <cstdlib>

namespace music
{
namespace
{
// Every voicing in the band starts from this octave: C3.
constexpr int baseNote = 48;

// The middle of the band, where a voicing's average note may wander freely; beyond it each
// semitone counts like a semitone of movement, so a long chain drifts back instead of sinking.
constexpr double comfortLow = 50.0;
constexpr double comfortHigh = 67.0;
// Beyond an octave a voicing stops sounding like one chord in one hand.
constexpr int comfortSpan = 12;
// Rounds of voicing the first chord from the last before the loop is taken as found.
constexpr int loopRounds = 8;

Voicing sorted(Voicing v)
{
    // At most seven notes: insertion sort.
    for (int i = 1; i < v.count; ++i)
    {
        const int n = v.notes[static_cast<std::size_t>(i)];
        int j = i;
        for (; j > 0 && v.notes[static_cast<std::size_t>(j - 1)] > n; --j)
            v.notes[static_cast<std::size_t>(j)] = v.notes[static_cast<std::size_t>(j - 1)];
        v.notes[static_cast<std::size_t>(j)] = n;
    }
    return v;
}

bool sortedInBand(const Voicing& s)
{
    if (s.empty())
        return true;
    if (s[0] < Band::bassLow || s[0] > Band::bassHigh)
        return false;
    for (int i = 1; i < s.count; ++i)
        if (s[i] < Band::upperLow || s[i] > Band::upperHigh)
            return false;
    return true;
}

// The cost of voiceLeadingCost for two voicings already sorted.
int sortedLeadingCost(const Voicing& a, const Voicing& b)
{
    if (a.empty() || b.empty())
        return 0;
    const Voicing& big = a.count >= b.count ? a : b;
    const Voicing& small = a.count >= b.count ? b : a;
    // On a line the best matching never crosses: each voice of the larger chord goes to the same
    // note of the smaller as the voice before it or to the next one, every note reached.
    constexpr int none = 1 << 29;
    const int m = small.count;
    std::array<int, maxChordTones> row{}, next{};
    row.fill(none);
    row[0] = std::abs(big[0] - small[0]);
    for (int i = 1; i < big.count; ++i)
    {
        next.fill(none);
        for (int j = 0; j < m; ++j)
        {
            const int prev = std::min(row[static_cast<std::size_t>(j)],
                                      j > 0 ? row[static_cast<std::size_t>(j - 1)] : none);
            if (prev < none)
                next[static_cast<std::size_t>(j)] = prev + std::abs(big[i] - small[j]);
        }
        row = next;
    }
    return row[static_cast<std::size_t>(m - 1)];
}

int sum(const Voicing& v)
{
    int s = 0;
    for (const int n : v)
        s += n;
    return s;
}

double mean(const Voicing& v)
{
    return static_cast<double>(sum(v)) / static_cast<double>(v.count);
}

int span(const Voicing& v)
{
    if (v.empty())
        return 0;
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    return *hi - *lo;
}

// Keys compared entry by entry, as the page compares them.
template <std::size_t N> bool lessThan(const std::array<double, N>& a, const std::array<double, N>& b)
{
    for (std::size_t i = 0; i < N; ++i)
        if (a[i] != b[i])
            return a[i] < b[i];
    return false;
}

Voicing withBass(const Chord& chord, Voicing upper)
{
    if (!chord.hasBass() || upper.empty())
        return upper;
    const int lowest = *std::min_element(upper.begin(), upper.end());
    int b = lowest - 1 - mod12(lowest - 1 - chord.bass);
    const int lift = b < Band::bassLow ? 12 : 0;
    b += lift;
    Voicing out;
    out.push(b);
    for (const int n : upper)
        out.push(n + lift);
    return out;
}

Chord withoutBass(Chord chord)
{
    chord.bass = -1;
    return chord;
}

// What drifting out of the comfortable middle costs, in semitones of movement.
double registerPull(const Voicing& sortedNotes)
{
    const double m = mean(sortedNotes);
    const int s = sortedNotes[sortedNotes.count - 1] - sortedNotes[0];
    return 2 * std::max({0.0, comfortLow - m, m - comfortHigh}) + std::max(0, s - comfortSpan);
}

// Every voicing of the chord in the band, one note per chord tone, sorted, in the order the
// choices of note for each tone in turn give them (lowest first). Ties go to the first found.
template <typename Visit> void walkBand(const Chord& chord, int tone, Voicing& acc, int below, Visit& visit)
{
    if (tone == chord.toneCount)
    {
        const Voicing cand = sorted(acc);
        if (sortedInBand(cand) && (!chord.hasBass() || cand[0] % 12 == chord.bass))
            visit(cand);
        return;
    }
    for (int n = Band::bassLow + mod12(chord.tones[static_cast<std::size_t>(tone)] - Band::bassLow);
         n <= Band::upperHigh; n += 12)
    {
        // Only the bass may lie below C3: a second such note rules out every voicing below.
        const int belowNow = below + (n < Band::upperLow ? 1 : 0);
        if (belowNow > 1)
            continue;
        acc.notes[static_cast<std::size_t>(tone)] = n;
        acc.count = tone + 1;
        walkBand(chord, tone + 1, acc, belowNow, visit);
    }
}

template <typename Visit> void forEachBandVoicing(const Chord& chord, Visit visit)
{
    if (chord.toneCount == 0)
        return;
    Voicing acc;
    walkBand(chord, 0, acc, 0, visit);
}
} // namespace

const char* voicingModeToken(VoicingMode mode)
{
    switch (mode)
    {
    case VoicingMode::close:
        return "close";
    case VoicingMode::open:
        return "open";
    case VoicingMode::spread:
        return "spread";
    case VoicingMode::smooth:
        return "smooth";
    }
    return "close";
}

std::optional<VoicingMode> parseVoicingMode(std::string_view token)
{
    for (const VoicingMode m : voicingModes)
        if (token == voicingModeToken(m))
            return m;
    return std::nullopt;
}

bool inBand(const Voicing& notes)
{
    return sortedInBand(sorted(notes));
}

Voicing closeVoicing(const Chord& chord)
{
    Voicing upper;
    if (!chord.isValid())
        return upper;
    const ChordType& type = chord.quality();
    for (int i = 0; i < type.toneCount; ++i)
        upper.push(baseNote + chord.root + type.intervals[static_cast<std::size_t>(i)]);
    return withBass(chord, upper);
}

Voicing openVoicing(const Chord& chord)
{
    if (chord.hasBass())
        return withBass(chord, openVoicing(withoutBass(chord)));
    const Voicing close = closeVoicing(chord);
    if (close.count < 3)
        return close;
    Voicing out;
    out.push(close[0]);
    for (int i = 2; i < close.count; ++i)
        out.push(close[i]);
    out.push(close[1] + 12);
    return sorted(out);
}

Voicing spreadVoicing(const Chord& chord)
{
    // The slash chord's bass takes the low place the root has here.
    if (chord.hasBass())
        return openVoicing(chord);
    const Voicing close = closeVoicing(chord);
    if (close.count < 3)
        return close;
    const int r = close[0];
    Voicing out;
    out.push(r - 12);
    out.push(close[2]);
    out.push(close[1] + 12);
    // A seventh or sixth goes up with the third; a ninth is high enough already.
    for (int i = 3; i < close.count; ++i)
        out.push(close[i] - r < 12 ? close[i] + 12 : close[i]);
    return sorted(out);
}

int voiceLeadingCost(const Voicing& from, const Voicing& to)
{
    // The larger of the two (the first when both are as large) doubles voices of the other.
    return from.count >= to.count ? sortedLeadingCost(sorted(from), sorted(to))
                                  : sortedLeadingCost(sorted(to), sorted(from));
}

Voicing smoothVoicing(const Chord& chord, const Voicing* previous)
{
    if (previous == nullptr || previous->empty())
        return closeVoicing(chord);
    const double meanPrevious = mean(*previous);
    const Voicing previousSorted = sorted(*previous);
    Voicing best;
    std::array<double, 3> bestKey{};
    forEachBandVoicing(chord,
                       [&](const Voicing& cand)
                       {
                           const std::array<double, 3> key{
                               sortedLeadingCost(previousSorted, cand) + registerPull(cand),
                               static_cast<double>(cand[cand.count - 1] - cand[0]),
                               std::abs(mean(cand) - meanPrevious)};
                           if (best.empty() || lessThan(key, bestKey))
                           {
                               best = cand;
                               bestKey = key;
                           }
                       });
    return best;
}

Voicing voice(const Chord& chord, VoicingMode mode, const Voicing* previous)
{
    switch (mode)
    {
    case VoicingMode::close:
        return closeVoicing(chord);
    case VoicingMode::open:
        return openVoicing(chord);
    case VoicingMode::spread:
        return spreadVoicing(chord);
    case VoicingMode::smooth:
        return smoothVoicing(chord, previous);
    }
    return closeVoicing(chord);
}

void loopVoicings(const Chord* chords, int count, VoicingMode mode, Voicing* out)
{
    const auto chain = [&](const Voicing* first)
    {
        for (int i = 0; i < count; ++i)
            out[i] =
                i == 0 && first != nullptr ? *first : voice(chords[i], mode, i > 0 ? &out[i - 1] : nullptr);
    };
    chain(nullptr);
    if (mode != VoicingMode::smooth || count < 2)
        return;
    for (int round = 0; round < loopRounds; ++round)
    {
        const Voicing first = smoothVoicing(chords[0], &out[count - 1]);
        if (first == out[0])
            break;
        chain(&first);
    }
}

int inversionCount(const Chord& chord)
{
    if (chord.hasBass())
        return 1;
    return std::min(4, chord.quality().toneCount);
}

StepVoicing readStepVoicing(const Chord& chord, int inversion, int octave, std::optional<VoicingMode> mode)
{
    StepVoicing s;
    if (inversion >= 0 && inversion < inversionCount(chord) && inversionCount(chord) > 1)
        s.inversion = inversion;
    if (octave != 0 && std::find(octaveShifts.begin(), octaveShifts.end(), octave) != octaveShifts.end())
        s.octave = octave;
    s.mode = mode;
    return s;
}

StepVoicing carryStepVoicing(const Chord& chord, const StepVoicing& from)
{
    const int top = inversionCount(chord) - 1;
    return readStepVoicing(chord,
                           from.inversion != autoInversion ? std::min(from.inversion, top) : autoInversion,
                           from.octave, from.mode);
}

Voicing invert(const Chord& chord, const Voicing& notes, int inversion)
{
    if (chord.hasBass() || inversion < 0 || inversion >= inversionCount(chord) || notes.empty())
        return notes;
    const int bass = chord.tones[static_cast<std::size_t>(inversion)];
    const int notesSpan = span(notes);
    const double notesMean = mean(notes);
    const Voicing notesSorted = sorted(notes);
    Voicing best;
    std::array<double, 2> bestKey{};
    forEachBandVoicing(chord,
                       [&](const Voicing& cand)
                       {
                           if (cand[0] % 12 != bass)
                               return;
                           // A span unlike the mode's costs twice what a semitone of movement does.
                           const std::array<double, 2> key{
                               static_cast<double>(sortedLeadingCost(notesSorted, cand) +
                                                   2 * std::abs(cand[cand.count - 1] - cand[0] - notesSpan)),
                               std::abs(mean(cand) - notesMean)};
                           if (best.empty() || lessThan(key, bestKey))
                           {
                               best = cand;
                               bestKey = key;
                           }
                       });
    return best.empty() ? notes : best;
}

bool inRegister(const Voicing& notes)
{
    for (const int n : notes)
        if (n < Register::low || n > Register::high)
            return false;
    return true;
}

Voicing shiftOctaves(const Voicing& notes, int octaves)
{
    for (int k = octaves; k != 0; k -= k > 0 ? 1 : -1)
    {
        Voicing shifted = notes;
        for (int i = 0; i < shifted.count; ++i)
            shifted.notes[static_cast<std::size_t>(i)] += 12 * k;
        if (inRegister(shifted))
            return shifted;
    }
    return notes;
}

unsigned reachableOctaves(const Voicing& notes)
{
    unsigned bits = 0;
    for (const int k : octaveShifts)
    {
        bool reachable = k == 0;
        if (!reachable && !notes.empty())
        {
            Voicing shifted = notes;
            for (int i = 0; i < shifted.count; ++i)
                shifted.notes[static_cast<std::size_t>(i)] += 12 * k;
            reachable = inRegister(shifted);
        }
        if (reachable)
            bits |= 1u << (k + 2);
    }
    return bits;
}

Voicing stepNotes(const Chord& chord, const StepVoicing& step, VoicingMode globalMode,
                  const Voicing* previous)
{
    Voicing from;
    if (previous != nullptr && step.octave != 0)
    {
        from = *previous;
        for (int i = 0; i < from.count; ++i)
            from.notes[static_cast<std::size_t>(i)] -= 12 * step.octave;
    }
    const Voicing base = voice(chord, step.mode.value_or(globalMode),
                               previous != nullptr && step.octave != 0 ? &from : previous);
    return shiftOctaves(invert(chord, base, step.inversion), step.octave);
}

void stepVoicings(const Step* steps, int count, VoicingMode globalMode, Voicing* out)
{
    // Without settings of their own, each step is voice(chord, globalMode, previous): the same
    // chain as loopVoicings.
    const auto chain = [&](const Voicing* first)
    {
        for (int i = 0; i < count; ++i)
            out[i] = i == 0 && first != nullptr ? *first
                                                : stepNotes(steps[i].chord, steps[i].voicing, globalMode,
                                                            i > 0 ? &out[i - 1] : nullptr);
    };
    chain(nullptr);
    if (count < 2 || steps[0].voicing.mode.value_or(globalMode) != VoicingMode::smooth)
        return;
    for (int round = 0; round < loopRounds; ++round)
    {
        const Voicing first = stepNotes(steps[0].chord, steps[0].voicing, globalMode, &out[count - 1]);
        if (first == out[0])
            break;
        chain(&first);
    }
}
} // namespace music
