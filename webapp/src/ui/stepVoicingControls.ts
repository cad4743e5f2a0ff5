// The chosen step's own inversion, octave and voicing, in the progression's edit bar.
import type { Controller } from '../app/controller';
import type { ProgressionEntry } from '../app/pageState';
import { inversionCount, reachableOctaves, stepNotes } from '../music/stepVoicing';
import { VOICING_MODES, type VoicingMode } from '../music/voicings';
import { h } from './dom';

const INVERSION_NAMES = ['root', '1st inv', '2nd inv', '3rd inv'];
// Short enough for the edit bar; the select's title says what they are.
const INVERSION_CHOICES = ['root', '1st', '2nd', '3rd'];

const octaveName = (k: number) => (k === 0 ? '±0 oct' : `${k > 0 ? '+' : '−'}${Math.abs(k)} oct`);

/** What a step sets of its own, for its label in the strip: "1st inv · +1 oct · open". */
export function stepVoicingSummary(e: ProgressionEntry): string {
  return [e.inversion !== undefined ? INVERSION_NAMES[e.inversion] : '', e.octave ? octaveName(e.octave) : '', e.voicingMode ?? ''].filter(Boolean).join(' · ');
}

export function stepVoicingControls(app: Controller): HTMLElement[] {
  const sel = app.selectedStep;
  const entry = sel >= 0 ? app.progression[sel] : undefined;
  const inversions = entry ? inversionCount(entry.chord) : 1;
  // Shifts the band leaves room for, from what the step plays before its own shift.
  let reachable = [0];
  if (entry) {
    const voicings = app.progressionVoicings();
    const previous = voicings[(sel - 1 + voicings.length) % voicings.length];
    reachable = reachableOctaves(stepNotes(entry.chord, { ...entry, octave: 0 }, app.settings.voicing, voicings.length > 1 ? previous : undefined));
  }
  const choose = (id: string, title: string, disabled: boolean, onchange: (v: string) => void, ...options: HTMLElement[]) =>
    h('select', { id, title, disabled, onchange: (e: Event) => onchange((e.target as HTMLSelectElement).value) }, ...options);
  return [
    choose(
      'edit-inversion',
      entry?.chord.bass !== undefined
        ? 'A slash chord keeps its own bass'
        : 'Inversion: which chord tone this step has in the bass (auto: as the voicing gives it; smooth voice-leads freely)',
      !entry || inversions < 2,
      (v) => app.setSelectedStepVoicing({ inversion: v === '' ? undefined : Number(v) }),
      h('option', { value: '', selected: entry?.inversion === undefined }, 'auto'),
      ...INVERSION_CHOICES.slice(0, inversions < 2 ? 0 : inversions).map((name, i) => h('option', { value: i, selected: entry?.inversion === i }, name)),
    ),
    choose(
      'edit-octave',
      'Move this step by whole octaves (as far as the piano’s 88 keys reach)',
      !entry,
      (v) => app.setSelectedStepVoicing({ octave: Number(v) || undefined }),
      ...[-2, -1, 0, 1, 2].map((k) =>
        h('option', { value: k, selected: (entry?.octave ?? 0) === k, disabled: !reachable.includes(k) && (entry?.octave ?? 0) !== k }, octaveName(k)),
      ),
    ),
    choose(
      'edit-voicing',
      'This step’s own voicing, in place of the progression’s',
      !entry,
      (v) => app.setSelectedStepVoicing({ voicingMode: v === '' ? undefined : (v as VoicingMode) }),
      h('option', { value: '', selected: !entry?.voicingMode }, `as all: ${app.settings.voicing}`),
      ...VOICING_MODES.map((m) => h('option', { value: m, selected: entry?.voicingMode === m }, m)),
    ),
  ];
}
