// Rhythms turned into note times and velocities: the same table as the plug-in's theory core
// (tests/unit/StepRhythmTest.cpp), so the page and the plug-in play the same notes.
import { describe, expect, it } from 'vitest';
import { compactRhythm, expandRhythm, humanizeUnit, isPlainRhythm, readRhythm, rhythmSummary, secondsAt, type StepRhythm } from '../../src/music/stepRhythm';

const q97 = 60 / 97.3;
type Row = [seconds: number, note: number, on: 0 | 1, velocity: number];
interface Case {
  what: string;
  rhythm: StepRhythm;
  notes: number;
  velocity: number;
  beats: number;
  bpm: number;
  events: Row[];
}

const CASES: Case[] = [
  { what: 'block at 120', rhythm: { kind: 'block' }, notes: 3, velocity: 100, beats: 4, bpm: 120, events: [[0, 0, 1, 100], [0, 1, 1, 100], [0, 2, 1, 100], [2, 0, 0, 0], [2, 1, 0, 0], [2, 2, 0, 0]] },
  { what: 'strum up 30 ms at 120', rhythm: { kind: 'strumUp', strumMs: 30 }, notes: 3, velocity: 100, beats: 4, bpm: 120, events: [[0, 0, 1, 100], [0.015, 1, 1, 100], [0.03, 2, 1, 100], [2, 0, 0, 0], [2, 1, 0, 0], [2, 2, 0, 0]] },
  {
    what: 'strum down 60 ms at 97.3',
    rhythm: { kind: 'strumDown', strumMs: 60 },
    notes: 4,
    velocity: 90,
    beats: 2,
    bpm: 97.3,
    events: [[0, 3, 1, 90], [0.02, 2, 1, 90], [0.04, 1, 1, 90], [0.06, 0, 1, 90], [2 * q97, 0, 0, 0], [2 * q97, 1, 0, 0], [2 * q97, 2, 0, 0], [2 * q97, 3, 0, 0]],
  },
  { what: 'a strum longer than its step drops the notes after the end', rhythm: { kind: 'strumUp', strumMs: 1000 }, notes: 4, velocity: 100, beats: 1, bpm: 120, events: [[0, 0, 1, 100], [1 / 3, 1, 1, 100], [0.5, 0, 0, 0], [0.5, 1, 0, 0]] },
  {
    what: 'arpeggio up in eighths at 120',
    rhythm: { kind: 'arpUp', division: 8 },
    notes: 3,
    velocity: 100,
    beats: 2,
    bpm: 120,
    events: [[0, 0, 1, 100], [0.25, 0, 0, 0], [0.25, 1, 1, 100], [0.5, 1, 0, 0], [0.5, 2, 1, 100], [0.75, 2, 0, 0], [0.75, 0, 1, 100], [1, 0, 0, 0]],
  },
  {
    what: 'arpeggio up in eighths at 97.3',
    rhythm: { kind: 'arpUp', division: 8 },
    notes: 3,
    velocity: 100,
    beats: 2,
    bpm: 97.3,
    events: [[0, 0, 1, 100], [0.5 * q97, 0, 0, 0], [0.5 * q97, 1, 1, 100], [q97, 1, 0, 0], [q97, 2, 1, 100], [1.5 * q97, 2, 0, 0], [1.5 * q97, 0, 1, 100], [2 * q97, 0, 0, 0]],
  },
  {
    what: 'arpeggio down in quarters at 97.3',
    rhythm: { kind: 'arpDown', division: 4 },
    notes: 3,
    velocity: 100,
    beats: 3,
    bpm: 97.3,
    events: [[0, 2, 1, 100], [q97, 2, 0, 0], [q97, 1, 1, 100], [2 * q97, 1, 0, 0], [2 * q97, 0, 1, 100], [3 * q97, 0, 0, 0]],
  },
  {
    what: 'arpeggio up-down in sixteenths turns without repeating the ends',
    rhythm: { kind: 'arpUpDown', division: 16 },
    notes: 3,
    velocity: 100,
    beats: 1.5,
    bpm: 120,
    events: [
      [0, 0, 1, 100], [0.125, 0, 0, 0], [0.125, 1, 1, 100], [0.25, 1, 0, 0], [0.25, 2, 1, 100], [0.375, 2, 0, 0],
      [0.375, 1, 1, 100], [0.5, 1, 0, 0], [0.5, 0, 1, 100], [0.625, 0, 0, 0], [0.625, 1, 1, 100], [0.75, 1, 0, 0],
    ],
  },
  {
    what: 'hits in eighths with full swing at 120',
    rhythm: { kind: 'hits', division: 8, swing: 50 },
    notes: 2,
    velocity: 100,
    beats: 2,
    bpm: 120,
    events: [
      [0, 0, 1, 100], [0, 1, 1, 100], [0.375, 0, 0, 0], [0.375, 1, 0, 0], [0.375, 0, 1, 100], [0.375, 1, 1, 100],
      [0.5, 0, 0, 0], [0.5, 1, 0, 0], [0.5, 0, 1, 100], [0.5, 1, 1, 100], [0.875, 0, 0, 0], [0.875, 1, 0, 0],
      [0.875, 0, 1, 100], [0.875, 1, 1, 100], [1, 0, 0, 0], [1, 1, 0, 0],
    ],
  },
  { what: 'hits in quarters with a triplet swing at 97.3', rhythm: { kind: 'hits', division: 4, swing: 33 }, notes: 1, velocity: 100, beats: 2, bpm: 97.3, events: [[0, 0, 1, 100], [1.33 * q97, 0, 0, 0], [1.33 * q97, 0, 1, 100], [2 * q97, 0, 0, 0]] },
  {
    what: 'hits in sixteenths cut by a step that ends between them',
    rhythm: { kind: 'hits', division: 16 },
    notes: 1,
    velocity: 100,
    beats: 0.6,
    bpm: 120,
    events: [[0, 0, 1, 100], [0.125, 0, 0, 0], [0.125, 0, 1, 100], [0.25, 0, 0, 0], [0.25, 0, 1, 100], [0.3, 0, 0, 0]],
  },
  {
    what: 'a block humanized in velocity and time',
    rhythm: { kind: 'block', velocityHumanize: 20, timingHumanizeMs: 10, seed: 7 },
    notes: 3,
    velocity: 100,
    beats: 1,
    bpm: 120,
    events: [[0.38265883922576904e-3, 2, 1, 108], [3.3076345920562744e-3, 0, 1, 96], [9.85515832901001e-3, 1, 1, 119], [0.5, 0, 0, 0], [0.5, 1, 0, 0], [0.5, 2, 0, 0]],
  },
  {
    what: 'hits humanized: the delay stays within a quarter of a slot at 120',
    rhythm: { kind: 'hits', division: 16, velocityHumanize: 10, timingHumanizeMs: 50, seed: 12345 },
    notes: 2,
    velocity: 90,
    beats: 0.5,
    bpm: 120,
    events: [
      [16.867486760020256e-3, 0, 1, 94], [19.911592826247215e-3, 1, 1, 98], [0.125, 0, 0, 0], [0.125, 1, 0, 0],
      [0.125 + 17.167389392852783e-3, 1, 1, 84], [0.125 + 18.160803243517876e-3, 0, 1, 93], [0.25, 0, 0, 0], [0.25, 1, 0, 0],
    ],
  },
  {
    what: 'hits humanized at 97.3',
    rhythm: { kind: 'hits', division: 16, timingHumanizeMs: 50, seed: 12345 },
    notes: 2,
    velocity: 100,
    beats: 0.5,
    bpm: 97.3,
    events: [
      [20.80265581914112e-3, 0, 1, 100], [24.55694901489893e-3, 1, 1, 100], [0.25 * q97, 0, 0, 0], [0.25 * q97, 1, 0, 0],
      [0.25 * q97 + 21.172525458811243e-3, 1, 1, 100], [0.25 * q97 + 22.397701841954216e-3, 0, 1, 100], [0.5 * q97, 0, 0, 0], [0.5 * q97, 1, 0, 0],
    ],
  },
];

describe('step rhythms', () => {
  it.each(CASES)('$what', (c) => {
    const events = expandRhythm(c.rhythm, c.notes, c.velocity, c.beats, c.bpm);
    expect(events.length).toBe(c.events.length);
    events.forEach((e, i) => {
      const [seconds, note, on, velocity] = c.events[i];
      expect(secondsAt(e, c.bpm), `event ${i}`).toBeCloseTo(seconds, 9);
      expect([e.note, e.on ? 1 : 0], `event ${i}`).toEqual([note, on]);
      if (on) expect(e.velocity, `event ${i}`).toBe(velocity);
    });
  });

  it('humanizes from 32-bit integers alone, as the plug-in does', () => {
    // Slots and notes far beyond a step's wrap the same way in both languages.
    expect(humanizeUnit(0xffffff, 4_000_000, 15, 1)).toBe(humanizeUnit(0xffffff, 4_000_000, 15, 1));
    for (const [seed, slot, note] of [[7, 0, 0], [12345, 1, 1], [0, 3_000_000_000, 2]]) {
      const u = humanizeUnit(seed, slot, note, 0);
      expect(u).toBeGreaterThanOrEqual(0);
      expect(u).toBeLessThan(1);
    }
    expect(humanizeUnit(7, 0, 0, 0) * 10).toBeCloseTo(3.3076345920562744, 12);
  });

  it('reads odd rhythms leniently and stores only what says something', () => {
    expect(readRhythm('arp')).toBeUndefined();
    expect(readRhythm([1])).toBeUndefined();
    expect(readRhythm({ kind: 'swing', division: 7, strumMs: 5000, swing: 90, velocityHumanize: -3, timingHumanizeMs: 400, seed: 2 ** 40 })).toEqual({
      kind: 'block',
      strumMs: 1000,
      division: 8,
      swing: 50,
      velocityHumanize: 0,
      timingHumanizeMs: 50,
      seed: 0xffffff,
    });
    expect(isPlainRhythm({ kind: 'block' })).toBe(true);
    expect(isPlainRhythm({ kind: 'block', timingHumanizeMs: 3 })).toBe(false);
    expect(compactRhythm({ kind: 'strumDown', strumMs: 40, division: 16, swing: 20 })).toEqual({ kind: 'strumDown', strumMs: 40 });
    expect(compactRhythm({ kind: 'hits', division: 16, swing: 33, velocityHumanize: 5, seed: 9 })).toEqual({ kind: 'hits', division: 16, swing: 33, velocityHumanize: 5, seed: 9 });
    expect(rhythmSummary({ kind: 'hits', division: 16, swing: 33 })).toBe('hits 1/16 swing 33%');
    expect(rhythmSummary({ kind: 'block' })).toBe('');
  });
});
