import { describe, expect, it } from 'vitest';
import { BrowserPlayer, panicMessages } from '../../src/midi/browserPlayer';
import { contentTypeOf } from '../../src/midi/contentTypes';
import { delta, desiredNotes } from '../../src/midi/notePlanner';
import { normaliseOutputs, outputsForHost, type OutputConfig } from '../../src/midi/outputConfig';
import { scaleByName } from '../../src/music/scales';

const out = (type: OutputConfig['type'], octave = 0, channel = 0, outputPortId = 'p'): OutputConfig => ({ type, outputPortId, channel, octave });
const chord = (root: number, pitchClasses: number[], voicing: number[] = []) => ({ root, pitchClasses, voicing });

describe('notes an output plays', () => {
  it.each([
    ['scale notes, A diatonic from 60', out(0, 60), 'a_diatonic', undefined, [69, 71, 61, 62, 64, 66, 68]],
    ['scale root', out(1, 48), 'e_harmonic_minor', undefined, [52]],
    ['scale family number', out(2, 36), 'octatonic_2', undefined, [40]],
    ['Ableton pair, D diatonic', out(5, 0), 'd_diatonic', undefined, [2, 12]],
    ['Ableton pair, acoustic', out(5, 0), 'c_acoustic', undefined, [0, 31]],
    ['Ableton pair, hexatonic has none', out(5, 0), 'hexatonic_1', undefined, []],
    ['chord root', out(3, 60), 'c_diatonic', chord(7, [2, 7, 11]), [67]],
    ['voicing', out(4, 0), 'c_diatonic', chord(0, [0, 4, 7], [60, 64, 67]), [60, 64, 67]],
    ['voicing falls back to pitch classes', out(4, 48), 'c_diatonic', chord(0, [7, 0, 4]), [48, 52, 55]],
    ['chord pitch classes', out('chord_pitch_classes', 48), 'c_diatonic', chord(2, [2, 5, 9, 0], [50, 53, 57, 60]), [48, 50, 53, 57]],
    ['notes below 0 are dropped', out(3, -12), 'c_diatonic', chord(5, [5, 9, 0]), []],
    ['notes above 127 are dropped', out(4, 60), 'c_diatonic', chord(0, [0, 4, 7], [60, 64, 67, 72]), [120, 124, 127]],
  ] as const)('%s', (_, cfg, scale, ch, expected) => {
    expect(desiredNotes(cfg, scaleByName(scale), ch)).toEqual(expected);
  });

  it('moves from one set of notes to the next with note-offs first and no retrigger', () => {
    expect(delta(new Set([60, 64, 67]), [60, 65, 69])).toEqual({ off: [64, 67], on: [65, 69] });
    expect(delta(new Set(), [60, 60])).toEqual({ off: [], on: [60] });
  });
});

describe('browser playback', () => {
  it('plays chord outputs on chord changes and scale outputs only on scale changes', () => {
    const sent: [string, number[]][] = [];
    const player = new BrowserPlayer((p, b) => sent.push([p, b]));
    const outputs = [out(4, 0, 2, 'syn'), out(1, 48, 0, 'bass')];
    const c = scaleByName('c_diatonic');
    player.update(outputs, c, chord(0, [0, 4, 7], [48, 52, 55]), true);
    expect(sent).toEqual([['syn', [0x92, 48, 100]], ['syn', [0x92, 52, 100]], ['syn', [0x92, 55, 100]], ['bass', [0x90, 48, 100]]]);
    sent.length = 0;
    player.update(outputs, scaleByName('g_diatonic'), chord(9, [9, 0, 4], [48, 52, 57]), false);
    expect(sent).toEqual([['syn', [0x82, 55, 0]], ['syn', [0x92, 57, 100]]]);
    sent.length = 0;
    player.update(outputs, scaleByName('g_diatonic'), chord(9, [9, 0, 4], [48, 52, 57]), true);
    expect(sent).toEqual([['bass', [0x80, 48, 0]], ['bass', [0x90, 55, 100]]]);
  });

  it('panic releases known notes and sends All Notes Off and All Sound Off on all channels of the port', () => {
    const msgs = panicMessages(new Map([['p:3', new Set([64, 60])], ['q:0', new Set([1])]]), 'p');
    expect(msgs.slice(0, 2)).toEqual([[0x83, 60, 0], [0x83, 64, 0]]);
    expect(msgs.filter((m) => m[0] >= 0xb0 && m[1] === 123).map((m) => m[0] & 15)).toEqual([...Array(16).keys()]);
    expect(msgs.filter((m) => m[0] >= 0xb0 && m[1] === 120)).toHaveLength(16);
    expect(msgs.some((m) => m[1] === 1 && m[0] < 0xb0)).toBe(false);
  });
});

describe('output settings from the host', () => {
  it('reads codes and texts, clamps channels, drops unusable rows', () => {
    const rows = normaliseOutputs([
      { type: 4, outputPortId: 'a', channel: 3, octave: 12 },
      { type: 'current_chord_root', outputPortId: 'b', channel: 20, octave: '48' },
      { type: 'chord_pitch_classes', outputPortId: 'c' },
      { type: 9, outputPortId: 'd' },
      'not an object',
      { type: '2', outputPortId: 'e', channel: -4, octave: 0 },
    ]);
    expect(rows).toEqual([
      { type: 4, outputPortId: 'a', channel: 3, octave: 12 },
      { type: 3, outputPortId: 'b', channel: 15, octave: 48 },
      { type: 'chord_pitch_classes', outputPortId: 'c', channel: 0, octave: 0 },
      { type: 2, outputPortId: 'e', channel: 0, octave: 0 },
    ]);
    expect(normaliseOutputs({ type: 1 })).toEqual([]);
  });

  it('sends the host only rows with a port', () => {
    expect(outputsForHost([out(1, 0, 0, ''), out(0, 48, 1, 'x')])).toEqual([{ type: 0, outputPortId: 'x', channel: 1, octave: 48 }]);
  });

  it('knows the seven content types by code and by name', () => {
    expect([0, 1, 2, 3, 4, 5].map((c) => contentTypeOf(c)?.key)).toEqual([
      'current_scale_pitch_classes', 'current_scale_root', 'current_scale_class', 'current_chord_root',
      'current_chord_original_voicing', 'ableton_scale_awareness',
    ]);
    expect(contentTypeOf('chord_pitch_classes')?.code).toBe('chord_pitch_classes');
    expect(contentTypeOf(6)).toBeUndefined();
  });
});
