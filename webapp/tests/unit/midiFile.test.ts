// The exported file read back by an independent reader (a port of jasmid, not the writer).
import parse, { type JasmidFile } from 'midi-file-parser';
import { describe, expect, it } from 'vitest';
import { exportFileName, fileTempo, MAX_MIDI_FILE_BYTES, progressionMidiFile, TICKS_PER_BEAT, toBase64, type FileStep } from '../../src/midi/midiFile';

const read = (bytes: Uint8Array): JasmidFile => parse(String.fromCharCode(...bytes));

/** Each note as [note, start tick, end tick], in the order the notes start; markers as [text, tick]. */
function notesOf(file: JasmidFile): { notes: [number, number, number][]; markers: [string, number][]; end: number } {
  let t = 0;
  const open = new Map<number, number>();
  const notes: [number, number, number][] = [];
  const markers: [string, number][] = [];
  for (const e of file.tracks[0]) {
    t += e.deltaTime;
    if (e.subtype === 'marker') markers.push([e.text!, t]);
    if (e.subtype === 'noteOn' && e.velocity! > 0) {
      expect(open.has(e.noteNumber!), `note ${e.noteNumber} struck while sounding`).toBe(false);
      open.set(e.noteNumber!, t);
      notes.push([e.noteNumber!, t, -1]);
    }
    if (e.subtype === 'noteOff' || (e.subtype === 'noteOn' && e.velocity === 0)) {
      const start = open.get(e.noteNumber!);
      expect(start, `note ${e.noteNumber} ended without starting`).toBeDefined();
      open.delete(e.noteNumber!);
      notes.find((n) => n[0] === e.noteNumber && n[2] < 0)![2] = t;
    }
  }
  expect([...open.keys()], 'notes left sounding').toEqual([]);
  return { notes, markers, end: t };
}

const steps: FileStep[] = [
  { label: 'C', voicing: [48, 64, 67], beats: 4 },
  { label: 'Am7', voicing: [45, 60, 64, 67], beats: 2 },
  { label: 'G', voicing: [43, 62, 67], beats: 1.5 },
];

describe('the progression as a MIDI file', () => {
  it('is at most 418,162 bytes for a progression the plug-in plays, within the plug-in\'s limit', () => {
    // The plug-in's tests save a file of this size, laid out as this writer lays it out.
    const label = '€'.repeat(300);
    const many = Array.from({ length: 256 }, () => ({ label, voicing: Array.from({ length: 128 }, (_, i) => i), beats: 1e9 }));
    const largest = progressionMidiFile({ title: `Helmdeck: ${label}`, bpm: 120, steps: many });
    expect(largest.length).toBe(418_162);
    expect(largest.length).toBeLessThanOrEqual(MAX_MIDI_FILE_BYTES);
    expect(MAX_MIDI_FILE_BYTES).toBe(524_288);
  });

  it('holds every step for its length, in its voicing, named, at the tempo', () => {
    const file = read(progressionMidiFile({ title: 'Helmdeck: C Diatonic', bpm: 90, steps }));
    expect(file.header).toEqual({ formatType: 0, trackCount: 1, ticksPerBeat: TICKS_PER_BEAT });
    const meta = file.tracks[0].filter((e) => e.type === 'meta');
    expect(meta.find((e) => e.subtype === 'setTempo')?.microsecondsPerBeat).toBe(666_667);
    expect(meta.find((e) => e.subtype === 'trackName')?.text).toBe('Helmdeck: C Diatonic');
    const ts = meta.find((e) => e.subtype === 'timeSignature');
    expect([ts?.numerator, ts?.denominator]).toEqual([4, 4]);
    const { notes, markers, end } = notesOf(file);
    const b = TICKS_PER_BEAT;
    expect(notes).toEqual([
      [48, 0, 4 * b], [64, 0, 4 * b], [67, 0, 4 * b],
      // 64 and 67 are in both chords: they end and sound again at the step's start.
      [45, 4 * b, 6 * b], [60, 4 * b, 6 * b], [64, 4 * b, 6 * b], [67, 4 * b, 6 * b],
      [43, 6 * b, 7.5 * b], [62, 6 * b, 7.5 * b], [67, 6 * b, 7.5 * b],
    ]);
    expect(markers).toEqual([['C', 0], ['Am7', 4 * b], ['G', 6 * b]]);
    expect(end).toBe(7.5 * b);
    expect(file.tracks[0].filter((e) => e.subtype === 'noteOn').every((e) => e.channel === 0 && e.velocity === 100)).toBe(true);
  });

  it.each([
    // the step's odd parts -> what the file holds
    ['notes out of range and repeated', { label: 'X', voicing: [-1, 60, 60, 128, 64.5, 67], beats: 1 }, [[60, 0, 480], [67, 0, 480]]],
    ['no length', { label: 'X', voicing: [60], beats: 0 }, [[60, 0, 480]]],
    ['a length beyond 64 beats', { label: 'X', voicing: [60], beats: 1e9 }, [[60, 0, 64 * 480]]],
    ['no notes', { label: 'X', voicing: [], beats: 2 }, []],
  ] as [string, FileStep, number[][]][])('a step with %s', (_, step, expected) => {
    expect(notesOf(read(progressionMidiFile({ title: 't', bpm: 120, steps: [step] }))).notes).toEqual(expected);
  });

  it('writes each step as its rhythm plays it, read back note by note with its velocity', () => {
    const withVelocity = (file: JasmidFile) => {
      const velocities = file.tracks[0].filter((e) => e.subtype === 'noteOn' && e.velocity! > 0).map((e) => e.velocity);
      return notesOf(file).notes.map((n, i) => [...n, velocities[i]]);
    };
    const rhythmic: FileStep[] = [
      { label: 'C', voicing: [67, 60, 64], beats: 2, rhythm: { kind: 'arpUp', division: 8 } },
      { label: 'G', voicing: [59, 62, 67], beats: 1, rhythm: { kind: 'strumUp', strumMs: 30 } },
      { label: 'F', voicing: [53, 57, 60], beats: 1, rhythm: { kind: 'block', velocityHumanize: 20, timingHumanizeMs: 10, seed: 7 } },
      { label: 'Am', voicing: [57, 64], beats: 1, rhythm: { kind: 'hits', division: 8, swing: 50 } },
    ];
    const file = read(progressionMidiFile({ title: 't', bpm: 97.3, steps: rhythmic }));
    // At 97.3 bpm 15 ms is 11.7 ticks, 30 ms 23.4; the humanized delays 0.4, 3.3 and 9.9 ms are
    // 0.3, 2.6 and 7.7 ticks.
    expect(withVelocity(file)).toEqual([
      [60, 0, 240, 100], [64, 240, 480, 100], [67, 480, 720, 100], [60, 720, 960, 100],
      [59, 960, 1440, 100], [62, 972, 1440, 100], [67, 983, 1440, 100],
      [53, 1443, 1920, 96], [57, 1448, 1920, 119], [60, 1440, 1920, 108],
      [57, 1920, 2280, 100], [64, 1920, 2280, 100], [57, 2280, 2400, 100], [64, 2280, 2400, 100],
    ].sort((a, b) => a[1] - b[1]));
    expect(notesOf(file).markers.map((m) => m[1])).toEqual([0, 960, 1440, 1920]);
    expect(notesOf(file).end).toBe(2400);
  });

  it.each([
    [undefined, 120],
    [Number.NaN, 120],
    [-5, 120],
    [1, 20],
    [133.3, 133.3],
    [10_000, 400],
  ])('tempo %s is written as %s bpm', (bpm, expected) => {
    expect(fileTempo(bpm)).toBe(expected);
    const file = read(progressionMidiFile({ title: 't', bpm: bpm as number, steps }));
    expect(file.tracks[0].find((e) => e.subtype === 'setTempo')?.microsecondsPerBeat).toBe(Math.round(60_000_000 / expected));
  });

  it('a name with characters beyond ASCII reads back', () => {
    const file = read(progressionMidiFile({ title: 'E♭ Diatonic', bpm: 120, steps: [{ label: 'B♭m7', voicing: [58], beats: 1 }] }));
    const utf8 = (s: string) => String.fromCharCode(...new TextEncoder().encode(s));
    expect(file.tracks[0].find((e) => e.subtype === 'marker')?.text).toBe(utf8('B♭m7'));
  });

  it('base64 is the standard one, bytes for bytes', () => {
    const bytes = progressionMidiFile({ title: 't', bpm: 120, steps });
    expect(Buffer.from(toBase64(bytes), 'base64').equals(Buffer.from(bytes))).toBe(true);
    const big = new Uint8Array(100_000).map((_, i) => (i * 7) & 255);
    expect(Buffer.from(toBase64(big), 'base64').equals(Buffer.from(big))).toBe(true);
  });
});

describe('the download name', () => {
  const when = new Date(2026, 11, 24, 9, 5, 7);
  it.each([
    ['C Diatonic', 'C-Diatonic_2026-12-24_09-05-07.mid'],
    ['E♭ Harmonic Minor', 'Eb-Harmonic-Minor_2026-12-24_09-05-07.mid'],
    ['F♯ Acoustic', 'F#-Acoustic_2026-12-24_09-05-07.mid'],
    ['../../etc/passwd', 'etc-passwd_2026-12-24_09-05-07.mid'],
    ['', 'progression_2026-12-24_09-05-07.mid'],
    ['/ . \\', 'progression_2026-12-24_09-05-07.mid'],
    ['A'.repeat(60), `${'A'.repeat(40)}_2026-12-24_09-05-07.mid`],
  ])('%s -> %s', (key, name) => {
    expect(exportFileName(key, when)).toBe(name);
  });
});
