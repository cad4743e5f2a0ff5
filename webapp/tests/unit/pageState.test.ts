import { describe, expect, it } from 'vitest';
import * as T from '../../src/app/pageState';
import type { PageState } from '../../src/app/pageState';
import { parseChordName } from '../../src/music/chords';
import { scaleByName } from '../../src/music/scales';

const chord = (name: string) => parseChordName(name)!;

/** A state in C diatonic whose progression holds these chords. */
function withSteps(names: string[], patch: Partial<PageState> = {}): PageState {
  const s = T.initialState();
  return { ...s, progression: names.map((n) => ({ chord: chord(n), scale: 'c_diatonic' })), ...patch };
}

describe('stepping through the progression', () => {
  it.each([
    // steps, current index, loop, direction, expected next
    [['C', 'F', 'G'], -1, true, 1, 0],
    [['C', 'F', 'G'], -1, true, -1, 2],
    [['C', 'F', 'G'], 0, true, 1, 1],
    [['C', 'F', 'G'], 2, true, 1, 0],
    [['C', 'F', 'G'], 2, false, 1, undefined],
    [['C', 'F', 'G'], 0, false, -1, undefined],
    [['C', 'F', 'G'], 0, true, -1, 2],
    [[], -1, true, 1, undefined],
  ] as const)('%j at %i (loop %s) moving %i goes to %s', (names, index, loop, dir, expected) => {
    const s = withSteps([...names], { progressionIndex: index, settings: { ...T.initialState().settings, loop } });
    expect(T.nextStepIndex(s, dir)).toBe(expected);
  });

  it.each([
    // a repeated chord advances to its next occurrence, wrapping round
    [['C', 'G', 'C', 'F'], -1, 'C', 0],
    [['C', 'G', 'C', 'F'], 0, 'C', 2],
    [['C', 'G', 'C', 'F'], 2, 'C', 0],
    [['C', 'G', 'C', 'F'], 1, 'F', 3],
    [['C', 'G', 'C', 'F'], 1, 'Am', -1],
  ] as const)('host chord in %j from %i: %s is step %i', (names, index, name, expected) => {
    expect(T.stepForHostChord(withSteps([...names], { progressionIndex: index }), name)).toBe(expected);
  });

  it.each([
    // steps, current, removed -> steps left, current after, the step Next goes to
    [['C', 'F', 'G', 'Am'], 1, 1, ['C', 'G', 'Am'], 0, 'G'],
    [['C', 'F', 'G', 'Am'], 2, 0, ['F', 'G', 'Am'], 1, 'Am'],
    [['C', 'F', 'G', 'Am'], 1, 3, ['C', 'F', 'G'], 1, 'G'],
    [['C', 'F', 'G', 'Am'], 0, 0, ['F', 'G', 'Am'], -1, 'F'],
    [['C', 'F', 'G', 'Am'], 3, 3, ['C', 'F', 'G'], 2, 'C'],
    [['C', 'F'], -1, 1, ['C'], -1, 'C'],
    [['C', 'F'], 1, 5, ['C', 'F'], 1, 'C'],
  ] as const)('%j at %i, step %i removed: %j at %i, Next plays %s', (names, index, removed, left, after, next) => {
    const s = T.removeStep(withSteps([...names], { progressionIndex: index }), removed);
    expect(s.progression.map((e) => e.chord.name)).toEqual(left);
    expect(s.progressionIndex).toBe(after);
    expect(s.progression[T.nextStepIndex(s, 1)!].chord.name).toBe(next);
  });
});

describe('scale changes and the chosen chord', () => {
  it.each([
    // chord, new scale, chord kept?
    ['Dm7', 'f_diatonic', true],
    ['Dm7', 'd_diatonic', false],
    ['Caug', 'whole_tone_1', true],
    // A sixth chord stays itself, though a palette seventh holds its notes (Am7, Dm7).
    ['C6', 'f_diatonic', true],
    ['F6', 'f_diatonic', true],
  ] as const)('%s into %s is kept: %s', (name, target, kept) => {
    const s = T.withScale(T.withChord(T.initialState(), chord(name)), scaleByName(target));
    expect(s.chord?.name).toBe(kept ? name : undefined);
    expect(s.pivots.length > 0).toBe(kept);
    expect(s.chords.every((c) => c.pitchClasses.every((p) => s.scale.mask & (1 << p)))).toBe(true);
  });
});

describe('output rows', () => {
  it.each([
    // from type, offset, to type -> offset
    [4, 0, 3, 48],
    [4, 0, 0, 48],
    [4, 0, 'chord_pitch_classes', 48],
    [3, 48, 4, 0],
    [3, 48, 2, 0],
    [4, 12, 3, 12],
    [3, 60, 0, 60],
  ] as const)('type %s at offset %i becoming %s plays at offset %i', (from, offset, to, expected) => {
    const s = { ...T.initialState(), outputs: [{ type: from, outputPortId: 'p', channel: 0, octave: offset }] };
    expect(T.updateOutput(s, 0, { type: to }).outputs[0].octave).toBe(expected);
  });

  it('an offset set with the type is kept, and a new row is a voicing at pitch', () => {
    const s = T.addOutput(T.initialState(), 'p');
    expect(s.outputs).toEqual([{ type: 4, outputPortId: 'p', channel: 0, octave: 0 }]);
    expect(T.updateOutput(s, 0, { type: 3, octave: 0 }).outputs[0].octave).toBe(0);
  });
});

describe('what the host keeps', () => {
  it('with no progression the Next Chord list is the scale chords; with one it is the steps, voiced', () => {
    const s = T.initialState();
    expect(T.availableChords(s).map((c) => c.name)).toEqual(s.chords.map((c) => c.name));
    const p = withSteps(['C', 'G7']);
    const list = T.availableChords(p);
    expect(list.map((c) => [c.name, c.scale])).toEqual([['C', 'c_diatonic'], ['G7', 'c_diatonic']]);
    expect(list.map((c) => c.voicing)).toEqual(T.progressionVoicings(p));
  });

  it('each step tells the host its length, its own or the progression’s, and keeps it through the tablature', () => {
    const s = withSteps(['C', 'G7']);
    const p: PageState = { ...s, progression: [s.progression[0], { ...s.progression[1], beats: 2 }] };
    expect(T.availableChords(p).map((c) => c.beats)).toEqual([4, 2]);
    const back = T.withTablature(T.initialState(), JSON.parse(JSON.stringify(T.tablature(p))));
    expect(back.progression.map((e) => e.beats)).toEqual([undefined, 2]);
    expect(T.withTablature(T.initialState(), [{ ...T.tablature(p)[1], beats: 99 }]).progression[0].beats).toBeUndefined();
  });

  it('the tablature given back rebuilds the progression, skipping what it cannot read', () => {
    const cols = T.tablature(withSteps(['Am', 'Dm7', 'E7']));
    const back = T.withTablature(T.initialState(), [...cols, { chord: 'X', root: 40 }, null]);
    expect(back.progression.map((e) => e.chord.name)).toEqual(['Am', 'Dm7', 'E7']);
  });

  it('the sketchpad holds ten nodes at most, and removing the selected one unselects it', () => {
    const start = T.initialState();
    let s = T.withChord(start, start.chords.find((c) => c.name === 'G7')!);
    for (let i = 0; i < 12; i++) s = T.addNode(s, `n${i}`);
    expect(s.nodes.map((n) => n.id)).toEqual(Array.from({ length: 10 }, (_, i) => `n${i}`));
    expect(s.nodes[0]).toMatchObject({ scaleId: 'c_diatonic', chordName: 'G7', chordLabel: 'G7 · V7', root: 7 });
    s = T.removeNode({ ...s, selectedNodeId: 'n3' }, 'n3');
    expect([s.nodes.length, s.selectedNodeId]).toEqual([9, '']);
    expect(T.nodeForHost(s, 'missing', 1)?.id).toBe('n0');
  });
});

describe('a step’s rhythm', () => {
  const arp = { kind: 'arpUp', division: 16, swing: 20 } as const;

  it('goes to the plug-in with the step and into the tablature, and comes back from it', () => {
    const s = withSteps(['C', 'G']);
    const edited = { ...s, progression: [{ ...s.progression[0], rhythm: { ...arp } }, s.progression[1]] };
    expect(T.availableChords(edited).map((c) => c.rhythm)).toEqual([arp, undefined]);
    const tab = T.tablature(edited);
    expect(tab.filter((c) => c.source === 'progression').map((c) => c.rhythm)).toEqual([arp, undefined]);
    const back = T.withTablature(T.initialState(), JSON.parse(JSON.stringify(tab)));
    expect(back.progression.map((e) => e.rhythm)).toEqual([arp, undefined]);
  });

  it('a tablature from before rhythms, or with an odd one, loads as blocks', () => {
    const old = [{ source: 'progression', chord: 'C', root: 0, pitchClasses: [0, 4, 7], scale: 'c_diatonic', voicing: [60, 64, 67] }];
    expect(T.withTablature(T.initialState(), old).progression[0]).not.toHaveProperty('rhythm');
    const odd = [{ ...old[0], rhythm: 'arp' }, { ...old[0], rhythm: { kind: 'block' } }, { ...old[0], rhythm: { kind: 'hits', division: 5 } }];
    expect(T.withTablature(T.initialState(), odd).progression.map((e) => e.rhythm)).toEqual([undefined, undefined, { kind: 'hits', division: 8 }]);
  });

  it('is set, carried by the step’s other edits, and taken back by undo', async () => {
    const { applyEdit } = await import('../../src/app/editing');
    const s = withSteps(['C', 'F']);
    const w = { progression: s.progression, selected: 0, nodes: [] };
    const set = applyEdit(w, { kind: 'setRhythm', index: 0, rhythm: { kind: 'strumDown', strumMs: 40 } });
    expect(set.progression[0].rhythm).toEqual({ kind: 'strumDown', strumMs: 40 });
    const longer = applyEdit(set, { kind: 'setBeats', index: 0, beats: 2 });
    expect(longer.progression[0]).toMatchObject({ beats: 2, rhythm: { kind: 'strumDown', strumMs: 40 } });
    const voiced = applyEdit(longer, { kind: 'setStepVoicing', index: 0, patch: { octave: 1 } });
    expect(voiced.progression[0].rhythm).toEqual({ kind: 'strumDown', strumMs: 40 });
    expect(applyEdit(set, { kind: 'setRhythm', index: 0, rhythm: { kind: 'strumDown', strumMs: 40 } })).toBe(set);
    const plain = applyEdit(set, { kind: 'setRhythm', index: 0, rhythm: { kind: 'block' } });
    expect(plain.progression[0]).not.toHaveProperty('rhythm');
  });
});
