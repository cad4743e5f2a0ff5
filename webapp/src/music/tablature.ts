// Places a voicing on a six-string guitar in standard tuning. The exact notes are
// kept when a hand can reach them; otherwise the chord's pitch classes are fretted
// as a playable shape with the root lowest, and the column says it was adapted.

/** Open strings from low E to high E. */
export const TUNING = [40, 45, 50, 55, 59, 64] as const;
export const STRING_NAMES = ['E', 'A', 'D', 'G', 'B', 'e'] as const;
const MAX_FRET = 15;
// Frets between the lowest and highest fretted note: a stretch is accepted to keep
// the exact voicing, a found shape stays within four frets.
const MAX_SPAN_EXACT = 4;
const MAX_SPAN = 3;

export interface Fretting {
  /** One entry per string, low E first: the fret, or null when the string is not played. */
  frets: (number | null)[];
  /** True when the notes differ from the voicing (moved by octaves to fit the hand). */
  adapted: boolean;
}

function span(frets: (number | null)[]): number {
  const f = frets.filter((x): x is number => x !== null && x > 0);
  return f.length ? Math.max(...f) - Math.min(...f) : 0;
}

/** Lower is easier: compact, low on the neck, and using more strings. */
function score(frets: (number | null)[]): number {
  const used = frets.filter((x): x is number => x !== null);
  const top = used.length ? Math.max(...used) : 0;
  return span(frets) * 10 + top * 3 + used.reduce((a, b) => a + b, 0) - used.length * 2;
}

/** The exact voicing, one note per string, lower notes on lower strings. */
function exact(notes: readonly number[]): (number | null)[] | undefined {
  const sorted = [...notes].sort((a, b) => a - b);
  if (sorted.length > TUNING.length) return undefined;
  let best: (number | null)[] | undefined;
  const frets: (number | null)[] = TUNING.map(() => null);
  const walk = (noteIdx: number, fromString: number) => {
    if (noteIdx === sorted.length) {
      if (span(frets) <= MAX_SPAN_EXACT && (!best || score(frets) < score(best))) best = [...frets];
      return;
    }
    for (let s = fromString; s < TUNING.length; s++) {
      const f = sorted[noteIdx] - TUNING[s];
      if (f < 0 || f > MAX_FRET) continue;
      frets[s] = f;
      walk(noteIdx + 1, s + 1);
      frets[s] = null;
    }
  };
  walk(0, 0);
  return best;
}

/** A playable shape holding every pitch class, the root on the lowest played string. */
function shape(pitchClasses: readonly number[], root: number): (number | null)[] | undefined {
  let best: (number | null)[] | undefined;
  for (let pos = 0; pos <= MAX_FRET - MAX_SPAN; pos++) {
    const frets: (number | null)[] = TUNING.map(() => null);
    const walk = (s: number, covered: number, started: boolean) => {
      if (s === TUNING.length) {
        const all = pitchClasses.every((p) => covered & (1 << p));
        // An open string above a high fret can sound lower than it: check the real bass.
        const bass = Math.min(...frettedNotes(frets));
        if (all && bass % 12 === root && span(frets) <= MAX_SPAN && (!best || score(frets) < score(best))) best = [...frets];
        return;
      }
      // Strings below the root stay silent; above it, gaps are allowed.
      walk(s + 1, covered, started);
      const choices = [0, ...Array.from({ length: MAX_SPAN + 1 }, (_, k) => pos + k)].filter(
        (f, i, a) => a.indexOf(f) === i && f <= MAX_FRET,
      );
      for (const f of choices) {
        const pc = (TUNING[s] + f) % 12;
        if (!pitchClasses.includes(pc)) continue;
        if (!started && pc !== root) continue;
        frets[s] = f;
        walk(s + 1, covered | (1 << pc), true);
        frets[s] = null;
      }
    };
    walk(0, 0, false);
  }
  return best;
}

export function fretVoicing(voicing: readonly number[], pitchClasses: readonly number[], root: number): Fretting {
  const direct = exact(voicing);
  if (direct) return { frets: direct, adapted: false };
  const fallback = shape(pitchClasses, root);
  return { frets: fallback ?? TUNING.map(() => null), adapted: true };
}

export function frettedNotes(frets: readonly (number | null)[]): number[] {
  return frets.flatMap((f, s) => (f === null ? [] : [TUNING[s] + f]));
}
