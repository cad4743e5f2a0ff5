// The fields of a rhythm: its kind, then what that kind takes (the strum's spread; the note value
// and swing of an arpeggio or hits) and the two humanize amounts. Used for a progression step (a
// dialog from the edit bar) and for the keys' chords (the Play live dialog).
import { DIVISIONS, MAX_STRUM_MS, MAX_SWING, MAX_TIMING_HUMANIZE_MS, MAX_VELOCITY_HUMANIZE, MAX_SEED, readRhythm, RHYTHM_KINDS, rhythmKindLabel, type RhythmKind, type StepRhythm } from '../music/stepRhythm';
import { h } from './dom';

/** A fresh seed for a rhythm that starts humanizing, so each step humanizes its own way. */
export const freshSeed = (): number => Math.floor(Math.random() * (MAX_SEED + 1));

export function rhythmFields(prefix: string, value: StepRhythm | undefined, onchange: (r: StepRhythm) => void): HTMLElement[] {
  const r = readRhythm(value ?? { kind: 'block' })!;
  const change = (patch: Partial<StepRhythm>) => {
    const next = { ...r, ...patch };
    // A strum chosen afresh spreads over 30 ms, a strum one can hear.
    if ((next.kind === 'strumUp' || next.kind === 'strumDown') && !next.strumMs && patch.kind) next.strumMs = 30;
    // The seed is kept once chosen, so the same step humanizes the same way after an edit.
    if ((next.velocityHumanize || next.timingHumanizeMs) && !value?.seed) next.seed = r.seed || freshSeed();
    onchange(next);
  };
  const number = (id: string, label: string, title: string, v: number, max: number, key: keyof StepRhythm) =>
    h(
      'label',
      { class: 'rhythm-field', title },
      label,
      h('input', {
        type: 'number',
        id: `${prefix}-${id}`,
        min: 0,
        max,
        step: 1,
        value: v,
        onchange: (e: Event) => change({ [key]: Number((e.target as HTMLInputElement).value) } as Partial<StepRhythm>),
      }),
    );
  const strum = r.kind === 'strumUp' || r.kind === 'strumDown';
  const grid = r.kind.startsWith('arp') || r.kind === 'hits';
  const fields: (HTMLElement | null)[] = [
    h(
      'select',
      { id: `${prefix}-kind`, title: 'How the chord sounds over its length', onchange: (e: Event) => change({ kind: (e.target as HTMLSelectElement).value as RhythmKind }) },
      ...RHYTHM_KINDS.map((k) => h('option', { value: k, selected: r.kind === k }, rhythmKindLabel(k))),
    ),
    strum ? number('strum', 'spread ms', 'From the first note to the last, in milliseconds', r.strumMs!, MAX_STRUM_MS, 'strumMs') : null,
    grid
      ? h(
          'select',
          { id: `${prefix}-division`, title: 'The note value of each note or hit', onchange: (e: Event) => change({ division: Number((e.target as HTMLSelectElement).value) }) },
          ...DIVISIONS.map((d) => h('option', { value: d, selected: r.division === d }, `1/${d}`)),
        )
      : null,
    grid ? number('swing', 'swing %', 'Every second note or hit later by this share of a note value (33: a triplet feel)', r.swing!, MAX_SWING, 'swing') : null,
    number('velocity', 'vel ±', 'Velocity humanize: each note up to this much softer or louder', r.velocityHumanize!, MAX_VELOCITY_HUMANIZE, 'velocityHumanize'),
    number('timing', 'late ms', 'Timing humanize: each note up to this many milliseconds late', r.timingHumanizeMs!, MAX_TIMING_HUMANIZE_MS, 'timingHumanizeMs'),
  ];
  return fields.filter((x): x is HTMLElement => x !== null);
}
