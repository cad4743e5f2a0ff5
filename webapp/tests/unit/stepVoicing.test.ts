import { describe, expect, it } from 'vitest';
import { applyEdit, record, redo, startHistory, stepOnScreen, undo, type Edit, type History, type Written } from '../../src/app/editing';
import { availableChords, initialState, progressionVoicings, tablature, withSettings, withTablature, type PageState, type ProgressionEntry } from '../../src/app/pageState';
import { chordNamed, parseChordName } from '../../src/music/chords';
import { scaleByName } from '../../src/music/scales';
import { inversionCount, stepNotes, stepVoicings, type StepVoicing } from '../../src/music/stepVoicing';
import { voice, type VoicingMode } from '../../src/music/voicings';

// Pitch classes written out by hand, not taken from the chord code.
const PC: Record<string, number> = { C: 0, 'C#': 1, Db: 1, D: 2, 'D#': 3, Eb: 3, E: 4, F: 5, 'F#': 6, Gb: 6, G: 7, 'G#': 8, Ab: 8, A: 9, 'A#': 10, Bb: 10, B: 11 };
const pcs = (names: string) => names.split(' ').map((n) => PC[n]).sort((a, b) => a - b);
const pcsOf = (notes: readonly number[]) => [...new Set(notes.map((n) => n % 12))].sort((a, b) => a - b);
/** The band written out: bass C2 (36) to C4 (60), every other voice C3 (48) to C6 (84). */
const inTheBand = (notes: readonly number[]) => {
  const s = [...notes].sort((a, b) => a - b);
  return s[0] >= 36 && s[0] <= 60 && s.slice(1).every((n) => n >= 48 && n <= 84);
};
const chord = (name: string) => parseChordName(name)!;
const step = (name: string, settings: StepVoicing = {}): ProgressionEntry => ({ chord: chordNamed(name, scaleByName('c_diatonic'))!, scale: 'c_diatonic', ...settings });

describe('a step’s notes from its settings', () => {
  it.each<[string, StepVoicing, VoicingMode, string, string]>([
    // chord, settings, progression's mode -> its notes (by name), the bass
    ['C', {}, 'close', 'C E G', 'C'],
    ['C', { inversion: 1 }, 'close', 'C E G', 'E'],
    ['C', { inversion: 2 }, 'close', 'C E G', 'G'],
    ['Am', { inversion: 1 }, 'open', 'A C E', 'C'],
    ['G7', { inversion: 1 }, 'close', 'G B D F', 'B'],
    ['G7', { inversion: 2 }, 'spread', 'G B D F', 'D'],
    ['G7', { inversion: 3 }, 'close', 'G B D F', 'F'],
    ['Bm7b5', { inversion: 3 }, 'open', 'B D F A', 'A'],
    ['Dm7', { inversion: 3, octave: 1 }, 'spread', 'D F A C', 'C'],
    ['Fmaj7', { inversion: 2, voicingMode: 'open' }, 'close', 'F A C E', 'C'],
    ['Cmaj9', { inversion: 3 }, 'close', 'C E G B D', 'B'],
    // A triad has no third inversion: it stays in root position.
    ['C', { inversion: 3 }, 'close', 'C E G', 'C'],
    // A slash chord keeps its own bass whatever the inversion.
    ['F/G', { inversion: 1 }, 'close', 'F A C G', 'G'],
  ])('%s %j in %s plays %s over %s', (name, settings, mode, notes, bass) => {
    const v = stepNotes(chord(name), settings, mode);
    expect(pcsOf(v)).toEqual(pcs(notes));
    expect(Math.min(...v) % 12).toBe(PC[bass]);
    expect(v).toHaveLength(chord(name).tones.length);
    expect(inTheBand(v)).toBe(true);
  });

  it('an inversion keeps the mode’s shape: close stays within an octave, root position unchanged', () => {
    expect(stepNotes(chord('C'), { inversion: 1 }, 'close')).toEqual([52, 55, 60]); // E3 G3 C4
    expect(stepNotes(chord('C'), { inversion: 2 }, 'close')).toEqual([43, 48, 52]); // G2 C3 E3
    expect(stepNotes(chord('C'), {}, 'open')).toEqual(voice(chord('C'), 'open'));
  });

  it.each<[string, VoicingMode, number, number]>([
    // chord, mode, octaves asked -> octaves the notes really move (clamped to the piano's 88
    // keys, A0 21 to C8 108, not to the band the modes place the chord in)
    ['C', 'close', 1, 1],
    ['C', 'close', 2, 2],
    ['C', 'close', -1, -1],
    ['C', 'close', -2, -2],
    ['C', 'spread', 1, 1],
    ['C', 'spread', -1, -1],
    ['C', 'spread', -2, -1], // C0 in the bass is below A0: one octave only
    ['G7', 'close', 1, 1],
    ['G7', 'spread', 1, 1],
    ['G7', 'spread', 2, 2],
    ['C7', 'close', 1, 1],
    // Dm, Dm7, Em, Em7, F, Fmaj7, G and G7 each move in close voicing.
    ['Dm', 'close', -1, -1],
    ['Em7', 'close', 1, 1],
    ['Fmaj7', 'close', -1, -1],
  ])('%s %s shifted %i octave(s) moves %i', (name, mode, asked, moved) => {
    const base = voice(chord(name), mode);
    const v = stepNotes(chord(name), { octave: asked }, mode);
    expect(v).toEqual(base.map((n) => n + 12 * moved));
    expect(v.every((n) => n >= 21 && n <= 108)).toBe(true);
  });

  it('an inverted chord shifts as a whole, only as far as the register allows', () => {
    // Second-inversion C close sits at G2; two octaves down would put G0 below A0: one octave only.
    expect(stepNotes(chord('C'), { inversion: 2, octave: -2 }, 'close')).toEqual([31, 36, 40]);
    expect(stepNotes(chord('C'), { inversion: 2, octave: 1 }, 'close')).toEqual([55, 60, 64]);
  });

  it('in smooth mode an inversion set, root position too, is kept; auto voice-leads freely', () => {
    const c = { chord: chord('C'), step: {} };
    const bassOf = (v: number[]) => Math.min(...v) % 12;
    // G7 after C: auto takes the nearest voicing (B in the bass), root keeps G lowest.
    const auto = stepVoicings([c, { chord: chord('G7'), step: {} }], 'smooth')[1];
    expect(bassOf(auto)).toBe(PC.B);
    for (const [inversion, bass] of [[0, 'G'], [1, 'B'], [2, 'D'], [3, 'F']] as const) {
      const v = stepVoicings([c, { chord: chord('G7'), step: { inversion } }], 'smooth')[1];
      expect([bassOf(v), pcsOf(v)]).toEqual([PC[bass], pcs('G B D F')]);
    }
    // A fixed mode's root position is the same asked for or not.
    expect(stepNotes(chord('G7'), { inversion: 0 }, 'close')).toEqual(voice(chord('G7'), 'close'));
  });

  it('a shifted smooth step does not climb round the loop', () => {
    const steps = [
      { chord: chord('C'), step: { octave: 1 } },
      { chord: chord('G'), step: {} },
    ];
    const once = stepVoicings(steps, 'smooth');
    const plain = stepVoicings(steps.map((s) => ({ ...s, step: {} })), 'smooth');
    expect(once[0]).toEqual(plain[0].map((n) => n + 12));
  });

  it('the step’s own mode overrides the progression’s, the others follow the progression', () => {
    const steps = [
      { chord: chord('C'), step: {} },
      { chord: chord('F'), step: { voicingMode: 'spread' as VoicingMode } },
      { chord: chord('G'), step: {} },
    ];
    const v = stepVoicings(steps, 'close');
    expect(v[0]).toEqual([48, 52, 55]); // C3 E3 G3
    expect(v[1]).toEqual([41, 60, 69]); // F2 C4 A4: spread
    expect(v[2]).toEqual([55, 59, 62]); // G3 B3 D4: close
    // Without settings the steps play what the progression's mode gives.
    expect(stepVoicings(steps.map((s) => ({ ...s, step: {} })), 'spread')[1]).toEqual([41, 60, 69]);
  });

  it('a smooth step follows the notes the step before it really plays', () => {
    const plain = stepVoicings([{ chord: chord('C'), step: {} }, { chord: chord('G'), step: {} }], 'smooth');
    const raised = stepVoicings([{ chord: chord('C'), step: { octave: 1 } }, { chord: chord('G'), step: {} }], 'smooth');
    expect(raised[0]).toEqual(plain[0].map((n) => n + 12));
    // G is voiced near the raised C: its mean sits higher than next to the plain C.
    const mean = (v: number[]) => v.reduce((a, b) => a + b, 0) / v.length;
    expect(mean(raised[1])).toBeGreaterThan(mean(plain[1]));
    expect(pcsOf(raised[1])).toEqual(pcs('G B D'));
    expect(inTheBand(raised[1])).toBe(true);
  });

  it.each<[string, number]>([
    ['C', 3],
    ['G7', 4],
    ['Cmaj9', 4],
    ['Csus4', 3],
    ['C/E', 1],
  ])('%s offers %i inversions', (name, n) => expect(inversionCount(chord(name))).toBe(n));
});

describe('editing a step’s settings', () => {
  const w = (...steps: ProgressionEntry[]): Written => ({ progression: steps, selected: 0, nodes: [] });
  const settingsOf = (x: Written) => x.progression.map((e) => [e.inversion ?? 0, e.octave ?? 0, e.voicingMode ?? '-']);

  it.each<[string, ProgressionEntry[], Edit, (number | string)[][]]>([
    ['sets an inversion', [step('C'), step('G7')], { kind: 'setStepVoicing', index: 1, patch: { inversion: 3 } }, [[0, 0, '-'], [3, 0, '-']]],
    ['a third inversion a triad does not have is refused', [step('C')], { kind: 'setStepVoicing', index: 0, patch: { inversion: 3 } }, [[0, 0, '-']]],
    ['sets an octave and keeps the inversion', [step('C', { inversion: 1 })], { kind: 'setStepVoicing', index: 0, patch: { octave: -1 } }, [[1, -1, '-']]],
    ['an octave beyond two is refused', [step('C')], { kind: 'setStepVoicing', index: 0, patch: { octave: 3 } }, [[0, 0, '-']]],
    ['sets a mode', [step('C')], { kind: 'setStepVoicing', index: 0, patch: { voicingMode: 'open' } }, [[0, 0, 'open']]],
    ['an unknown mode is refused', [step('C')], { kind: 'setStepVoicing', index: 0, patch: { voicingMode: 'wide' as VoicingMode } }, [[0, 0, '-']]],
    ['undefined goes back to the progression’s', [step('C', { inversion: 2, voicingMode: 'spread' })], { kind: 'setStepVoicing', index: 0, patch: { voicingMode: undefined } }, [[2, 0, '-']]],
    ['zero is root position', [step('C', { inversion: 2 })], { kind: 'setStepVoicing', index: 0, patch: { inversion: 0 } }, [[0, 0, '-']]],
    ['a step that is not there changes nothing', [step('C')], { kind: 'setStepVoicing', index: 4, patch: { inversion: 1 } }, [[0, 0, '-']]],
    ['a length leaves the settings alone', [step('C', { inversion: 1, octave: 1 })], { kind: 'setBeats', index: 0, beats: 2 }, [[1, 1, '-']]],
    ['a duplicate carries them', [step('C', { voicingMode: 'open' })], { kind: 'duplicate', index: 0 }, [[0, 0, 'open'], [0, 0, 'open']]],
    ['a transposed step keeps them', [step('G7', { inversion: 3 })], { kind: 'transpose', semitones: 5 }, [[3, 0, '-']]],
  ])('%s', (_, steps, edit, after) => {
    expect(settingsOf(applyEdit(w(...steps), edit))).toEqual(after);
  });

  it('an edit that changes nothing returns the same version, so it is no step of the history', () => {
    const before = w(step('C', { inversion: 1 }));
    expect(applyEdit(before, { kind: 'setStepVoicing', index: 0, patch: { inversion: 1 } })).toBe(before);
    const h = record(startHistory(before), { kind: 'setStepVoicing', index: 0, patch: { octave: 9 } });
    expect(h.past).toHaveLength(0);
  });

  it('undo and redo take each setting back and forth, the length kept', () => {
    let h = startHistory(w({ ...step('G7'), beats: 2 }));
    h = record(h, { kind: 'setStepVoicing', index: 0, patch: { inversion: 1 } });
    h = record(h, { kind: 'setStepVoicing', index: 0, patch: { octave: 1, voicingMode: 'spread' } });
    expect(settingsOf(h.present)).toEqual([[1, 1, 'spread']]);
    h = undo(h);
    expect(settingsOf(h.present)).toEqual([[1, 0, '-']]);
    h = undo(h);
    expect(settingsOf(h.present)).toEqual([[0, 0, '-']]);
    h = redo(redo(h));
    expect(settingsOf(h.present)).toEqual([[1, 1, 'spread']]);
    expect(h.present.progression[0].beats).toBe(2);
  });
});

describe('replacing a step', () => {
  const w = (...steps: ProgressionEntry[]): Written => ({ progression: steps, selected: 0, nodes: [] });
  const kept = (e: ProgressionEntry) => [e.chord.name, e.beats ?? '-', e.inversion ?? 0, e.octave ?? 0, e.voicingMode ?? '-'];
  const slash = (name: string): ProgressionEntry => ({ chord: parseChordName(name)!, scale: 'c_diatonic' });

  it.each<[string, ProgressionEntry, ProgressionEntry, (number | string)[]]>([
    // old step, new entry -> chord, beats, inversion, octave, mode
    ['all settings onto a chord that takes them', { ...step('C', { inversion: 1, octave: 1, voicingMode: 'open' }), beats: 3 }, step('Am'), ['Am', 3, 1, 1, 'open']],
    ['a 3rd inversion onto a triad is its 2nd', { ...step('G7', { inversion: 3 }), beats: 2 }, step('C'), ['C', 2, 2, 0, '-']],
    ['a 3rd inversion onto a seventh chord stays', step('G7', { inversion: 3 }), step('Dm7'), ['Dm7', '-', 3, 0, '-']],
    ['a 2nd inversion onto a triad stays', step('G7', { inversion: 2, octave: -1 }), step('F'), ['F', '-', 2, -1, '-']],
    ['a slash chord keeps its bass, the rest carries', { ...step('G7', { inversion: 1, octave: 1, voicingMode: 'spread' }), beats: 8 }, slash('C/E'), ['C/E', 8, 0, 1, 'spread']],
    ['from a slash chord, nothing to invert', { ...slash('C/E'), octave: -1 }, step('F'), ['F', '-', 0, -1, '-']],
    ['a step without settings stays without', step('C'), step('G7'), ['G7', '-', 0, 0, '-']],
    ['what the new entry brings wins', { ...step('C', { inversion: 2 }), beats: 4 }, { ...step('F', { inversion: 1 }), beats: 1 }, ['F', 1, 1, 0, '-']],
  ])('%s', (_, old, entry, after) => {
    const next = applyEdit(w(step('Dm'), old), { kind: 'replace', index: 1, entry });
    expect([kept(next.progression[1]), next.selected, kept(next.progression[0])]).toEqual([after, 1, ['Dm', '-', 0, 0, '-']]);
  });

  it('is one change: undo brings the old step back whole, redo the new one', () => {
    const old = { ...step('G7', { inversion: 3, voicingMode: 'open' }), beats: 2 };
    let h = record(startHistory(w(step('C'), old)), { kind: 'replace', index: 1, entry: step('F') });
    expect(h.past).toHaveLength(1);
    expect(kept(h.present.progression[1])).toEqual(['F', 2, 2, 0, 'open']);
    h = undo(h);
    expect(h.present.progression[1]).toBe(old);
    expect(kept(redo(h).present.progression[1])).toEqual(['F', 2, 2, 0, 'open']);
  });

  it('by the same chord, with the same settings, is no change to undo', () => {
    const h = startHistory(w({ ...step('C', { octave: 1 }), beats: 2 }));
    expect(record(h, { kind: 'replace', index: 0, entry: step('C') })).toBe(h);
  });
});

describe('the chord on screen after undo and redo', () => {
  // C G7 F, close; the screen shows a step (or a chord of the musician's own) before the action.
  const start: Written = { progression: [step('C'), step('G7'), step('F')], selected: -1, nodes: [] };
  const screenAfter = (edits: Edit[], onScreen: string | undefined, shown: number, actions: ('undo' | 'redo')[]) => {
    let h: History = edits.reduce(record, startHistory(start));
    for (const a of actions) h = a === 'undo' ? undo(h) : redo(h);
    const i = stepOnScreen(h.present, onScreen ? { chord: onScreen, scale: 'c_diatonic' } : undefined, shown, h.present.selected);
    const voicings = stepVoicings(h.present.progression.map((e) => ({ chord: e.chord, step: e })), 'close');
    return [i, i >= 0 ? voicings[i] : []];
  };
  const G7 = [55, 59, 62, 65]; // G3 B3 D4 F4
  const G7overB = [59, 62, 65, 67]; // B3 D4 F4 G4

  it.each<[string, Edit[], string | undefined, number, ('undo' | 'redo')[], [number, number[]]]>([
    // edits, chord on screen, step it shows, actions -> step on screen and the notes it now plays
    ['an inversion undone', [{ kind: 'select', index: 1 }, { kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }], 'G7', 1, ['undo'], [1, G7]],
    ['and redone', [{ kind: 'select', index: 1 }, { kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }], 'G7', 1, ['undo', 'redo'], [1, G7overB]],
    ['an octave undone', [{ kind: 'select', index: 0 }, { kind: 'setStepVoicing', index: 0, patch: { octave: 1 } }], 'C', 0, ['undo'], [0, [48, 52, 55]]],
    ['an own voicing redone', [{ kind: 'select', index: 2 }, { kind: 'setStepVoicing', index: 2, patch: { voicingMode: 'spread' } }], 'F', 2, ['undo', 'redo'], [2, [41, 60, 69]]],
    ['a length undone: the same notes', [{ kind: 'select', index: 2 }, { kind: 'setBeats', index: 2, beats: 8 }], 'F', 2, ['undo'], [2, [53, 57, 60]]],
    // The screen moved on to another step after the edit: it follows the step it shows.
    ['another step shown', [{ kind: 'select', index: 1 }, { kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }, { kind: 'select', index: 2 }], 'F', 2, ['undo'], [2, [53, 57, 60]]],
    // Undo of a replace: the step holds the old chord again, the one on screen is a pick of its own.
    ['a replace undone', [{ kind: 'select', index: 1 }, { kind: 'replace', index: 1, entry: step('Am') }], 'Am', 1, ['undo'], [-1, []]],
    // Redo of it: the selected step holds the chord on screen again, though the screen had let it go;
    // Dm took the 1st inversion over: F3 A3 D4.
    ['a replace redone', [{ kind: 'select', index: 1 }, { kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }, { kind: 'replace', index: 1, entry: step('Dm') }], 'Dm', -1, ['undo', 'redo'], [1, [53, 57, 62]]],
    ['a chord of its own stays its own', [{ kind: 'select', index: 1 }, { kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }], 'Em', -1, ['undo'], [-1, []]],
    ['no chord on screen', [{ kind: 'setStepVoicing', index: 1, patch: { inversion: 1 } }], undefined, -1, ['undo'], [-1, []]],
    // Undo of a delete: neither the index shown nor the selected step holds G7 now; it plays on as it was.
    ['a delete undone', [{ kind: 'select', index: 0 }, { kind: 'delete', index: 0 }], 'G7', 0, ['undo'], [-1, []]],
  ])('%s', (_, edits, onScreen, shown, actions, after) => {
    expect(screenAfter(edits, onScreen, shown, actions)).toEqual(after);
  });
});

describe('what the progression posts and keeps', () => {
  const withSteps = (mode: VoicingMode, ...steps: ProgressionEntry[]): PageState => ({ ...withSettings(initialState(), { voicing: mode }), progression: steps });

  it('the posted voicings are each step’s own', () => {
    const s = withSteps('close', step('C'), step('G7', { inversion: 1 }), step('Am', { voicingMode: 'spread' }));
    const posted = availableChords(s).map((c) => c.voicing as number[]);
    expect(posted[0]).toEqual([48, 52, 55]);
    expect(Math.min(...posted[1]) % 12).toBe(PC.B);
    expect(posted[2]).toEqual(voice(chord('Am'), 'spread'));
    expect(posted).toEqual(progressionVoicings(s));
  });

  it('the tablature carries the settings, and a reload rebuilds the same steps', () => {
    const s = withSteps('close', step('C', { octave: 1 }), step('G7', { inversion: 3, voicingMode: 'open' }));
    const cols = JSON.parse(JSON.stringify(tablature(s)));
    const back = withTablature(initialState(), cols);
    expect(back.progression.map((e) => [e.chord.name, e.inversion, e.octave, e.voicingMode])).toEqual([
      ['C', undefined, 1, undefined],
      ['G7', 3, undefined, 'open'],
    ]);
  });

  it('settings from the host that the chord cannot take are dropped, the step kept', () => {
    const cols = [{ source: 'progression', chord: 'C', root: 0, pitchClasses: [0, 4, 7], scale: 'c_diatonic', voicing: [48, 52, 55], inversion: 3, octave: 7, voicingMode: 'wide' }];
    const back = withTablature(initialState(), cols);
    expect(back.progression).toHaveLength(1);
    expect([back.progression[0].inversion, back.progression[0].octave, back.progression[0].voicingMode]).toEqual([undefined, undefined, undefined]);
  });
});
