import { describe, expect, it } from 'vitest';
import { applyEdit, outputsAfterRedo, outputsAfterUndo, record, redo, startHistory, transposeEntry, undo, UNDO_DEPTH, type Edit, type Written } from '../../src/app/editing';
import type { OutputConfig } from '../../src/midi/outputConfig';
import type { ProgressionEntry } from '../../src/app/pageState';
import { chordNamed } from '../../src/music/chords';
import { scaleByName } from '../../src/music/scales';

const step = (name: string, scale = 'c_diatonic'): ProgressionEntry => ({ chord: chordNamed(name, scaleByName(scale))!, scale });
/** "C F G" with the step at `selected` chosen. */
const written = (names: string, selected = -1): Written => ({
  progression: names ? names.split(' ').map((n) => step(n)) : [],
  selected,
  nodes: [],
});
const show = (w: Written) => [w.progression.map((e) => e.chord.name).join(' '), w.selected];

describe('editing the progression', () => {
  it.each<[string, number, Edit, string, number]>([
    // before, selected, edit -> after, selected
    ['C F G', -1, { kind: 'select', index: 1 }, 'C F G', 1],
    ['C F G', 1, { kind: 'select', index: 7 }, 'C F G', -1],
    ['C F', -1, { kind: 'append', entry: step('G') }, 'C F G', 2],
    ['', -1, { kind: 'append', entry: step('G') }, 'G', 0],
    ['C F G', 1, { kind: 'insertBefore', index: 1, entry: step('Am') }, 'C Am F G', 1],
    ['C F G', 0, { kind: 'insertBefore', index: 0, entry: step('Am') }, 'Am C F G', 0],
    ['C F G', 2, { kind: 'insertBefore', index: 3, entry: step('Am') }, 'C F G', 2],
    ['C F G', 1, { kind: 'replace', index: 1, entry: step('Dm') }, 'C Dm G', 1],
    ['C F G', 1, { kind: 'replace', index: -1, entry: step('Dm') }, 'C F G', 1],
    ['C F G', 1, { kind: 'delete', index: 1 }, 'C G', 1],
    ['C F G', 2, { kind: 'delete', index: 2 }, 'C F', 1],
    ['C', 0, { kind: 'delete', index: 0 }, '', -1],
    ['C F G', 1, { kind: 'delete', index: 5 }, 'C F G', 1],
    ['C F G Am', 0, { kind: 'move', from: 0, to: 1 }, 'F C G Am', 1],
    ['C F G Am', 3, { kind: 'move', from: 3, to: 2 }, 'C F Am G', 2],
    ['C F G Am', 1, { kind: 'move', from: 1, to: 3 }, 'C G Am F', 3],
    ['C F G Am', 0, { kind: 'move', from: 0, to: -1 }, 'C F G Am', 0],
    ['C F G Am', 3, { kind: 'move', from: 3, to: 9 }, 'C F G Am', 3],
    ['C F G', 1, { kind: 'duplicate', index: 1 }, 'C F F G', 2],
    ['C F G', 2, { kind: 'duplicate', index: 2 }, 'C F G G', 3],
    ['C F G', 1, { kind: 'clear' }, '', -1],
    ['C F G', 1, { kind: 'transpose', semitones: 2 }, 'D G A', 1],
    ['C F G', 1, { kind: 'transpose', semitones: -1 }, 'B E F#', 1],
    ['C F G', 1, { kind: 'transpose', semitones: 12 }, 'C F G', 1],
  ])('%s (at %i) %j -> %s (at %i)', (before, selected, edit, after, selAfter) => {
    expect(show(applyEdit(written(before, selected), edit))).toEqual([after, selAfter]);
  });

  it.each<[Edit[], (number | undefined)[]]>([
    // edits -> each step's own length
    [[{ kind: 'setBeats', index: 1, beats: 2 }], [undefined, 2, undefined]],
    [[{ kind: 'setBeats', index: 1, beats: 2 }, { kind: 'setBeats', index: 1, beats: undefined }], [undefined, undefined, undefined]],
    [[{ kind: 'setBeats', index: 0, beats: 0 }, { kind: 'setBeats', index: 2, beats: 17 }, { kind: 'setBeats', index: 2, beats: 1.5 }], [undefined, undefined, undefined]],
    [[{ kind: 'setBeats', index: 0, beats: 8 }, { kind: 'duplicate', index: 0 }, { kind: 'transpose', semitones: 2 }], [8, 8, undefined, undefined]],
    [[{ kind: 'setBeats', index: 2, beats: 3 }, { kind: 'move', from: 2, to: 0 }], [3, undefined, undefined]],
  ])('step lengths after %j: %j', (edits, beats) => {
    expect(edits.reduce(applyEdit, written('C F G')).progression.map((e) => e.beats)).toEqual(beats);
  });

  it.each([
    // step, semitones -> chord label, scale, numeral
    [step('F'), 5, 'Bb', 'f_diatonic', 'IV'],
    [step('Bdim'), 3, 'Ddim', 'ds_diatonic', 'vii°'],
    [step('E7', 'a_harmonic_minor'), 1, 'F7', 'as_harmonic_minor', 'V7'],
    [step('Cdim7', 'octatonic_1'), 1, 'C#dim7', 'octatonic_2', undefined],
    [step('Caug', 'whole_tone_1'), 1, 'Dbaug', 'whole_tone_2', undefined],
    // A slash chord keeps its bass, spelled and numbered in the new key.
    [step('C/E'), 2, 'D/F#', 'd_diatonic', 'I6'],
    [step('F/G'), -2, 'Eb/F', 'as_diatonic', 'IV over V'],
    [step('G7/D', 'c_harmonic_minor'), 3, 'Bb7/F', 'ds_harmonic_minor', 'V43'],
  ] as const)('%j moved by %i is %s in %s', (entry, k, label, scale, numeral) => {
    const t = transposeEntry(entry, k);
    expect([t.chord.label, t.scale, t.chord.numeral]).toEqual([label, scale, numeral]);
  });
});

describe('undo and redo', () => {
  const run = (edits: Edit[], start = written('C F G')) => edits.reduce(record, startHistory(start));

  it('an output removal is one step: undo puts the output back in its place, redo takes it again, other steps leave the outputs alone', () => {
    const out = (channel: number) => ({ type: 0, outputPortId: 'p', channel, octave: 0 }) as unknown as OutputConfig;
    const [a, b, c] = [out(0), out(1), out(2)];
    // b removed, then a step appended.
    let h = run([{ kind: 'removeOutput', index: 1, output: b }, { kind: 'append', entry: step('Am') }]);
    let outputs: readonly OutputConfig[] = [a, c];
    expect(h.past).toHaveLength(2);
    expect(h.present.removedOutput).toBeUndefined();
    const back = (): void => {
      const undone = h.present;
      h = undo(h);
      outputs = outputsAfterUndo(outputs, undone);
    };
    const forth = (): void => {
      h = redo(h);
      outputs = outputsAfterRedo(outputs, h.present);
    };
    back(); // the appended step
    expect([outputs, h.present.progression.length]).toEqual([[a, c], 3]);
    back(); // the removal
    expect(outputs).toEqual([a, b, c]);
    forth();
    expect(outputs).toEqual([a, c]);
    forth();
    expect([outputs, h.present.progression.length]).toEqual([[a, c], 4]);
    // An output added since the removal stays when the removal is undone.
    back();
    outputs = [...outputs, out(5)];
    back();
    expect(outputs.map((o) => o.channel)).toEqual([0, 1, 2, 5]);
  });

  it('takes back every change of the progression and the sketchpad, in order, and redoes them', () => {
    const node = { id: 'n1', scaleId: 'c_diatonic', scaleLabel: 'C Diatonic', chordName: 'C', chordLabel: 'C · I', root: 0 };
    let h = run([{ kind: 'delete', index: 0 }, { kind: 'setNodes', nodes: [node] }, { kind: 'append', entry: step('Am') }, { kind: 'clear' }]);
    expect(show(h.present)).toEqual(['', -1]);
    h = undo(h);
    expect(show(h.present)).toEqual(['F G Am', 2]);
    h = undo(h);
    expect([show(h.present), h.present.nodes.length]).toEqual([['F G', 0], 1]);
    h = undo(h);
    expect([show(h.present), h.present.nodes.length]).toEqual([['F G', 0], 0]);
    h = undo(h);
    expect(show(h.present)).toEqual(['C F G', -1]);
    expect(undo(h)).toBe(h);
    h = redo(redo(h));
    expect([show(h.present), h.present.nodes.length]).toEqual([['F G', 0], 1]);
  });

  it.each<[string, Edit[], string[]]>([
    // a selection alone is not a step of the history
    ['selection', [{ kind: 'select', index: 1 }, { kind: 'select', index: 2 }], ['C F G']],
    // an edit that changes nothing is not one either
    ['no-op', [{ kind: 'delete', index: 9 }, { kind: 'transpose', semitones: 0 }, { kind: 'move', from: 1, to: 1 }], ['C F G']],
    ['two edits', [{ kind: 'duplicate', index: 0 }, { kind: 'delete', index: 3 }], ['C C F', 'C C F G', 'C F G']],
  ])('%s: undoing all the way shows %j', (_, edits, versions) => {
    let h = run(edits);
    const seen = [show(h.present)[0]];
    while (h.past.length) {
      h = undo(h);
      seen.push(show(h.present)[0]);
    }
    expect(seen).toEqual(versions);
  });

  it('a new edit after undo drops what could be redone', () => {
    let h = undo(run([{ kind: 'delete', index: 0 }]));
    h = record(h, { kind: 'append', entry: step('Dm') });
    expect(h.future).toEqual([]);
    expect(show(redo(h).present)).toEqual(['C F G Dm', 3]);
  });

  it(`keeps the last ${UNDO_DEPTH} versions`, () => {
    const h = run(Array.from({ length: UNDO_DEPTH + 20 }, () => ({ kind: 'transpose', semitones: 1 }) as Edit));
    expect(h.past).toHaveLength(UNDO_DEPTH);
    let back = h;
    while (back.past.length) back = undo(back);
    // 20 transpositions of a semitone are lost from the bottom: C is 8 semitones up, G#.
    expect(show(back.present)[0]).toBe('G# C# D#');
  });
});
