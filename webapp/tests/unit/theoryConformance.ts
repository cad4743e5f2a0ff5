// The page's answers for a fixed sample of inputs on every one of the 57 scales: the plug-in's
// theory core (music/) is checked against the same file by its unit tests, so a change in either
// language that the other does not share fails a test. Written as text with one entry a line,
// so a change reads as a short diff.
import { chordsInKey, chordsOfScale, extendedChordsOf, readInScale, type Chord } from '../../src/music/chords';
import { CONTENT_TYPES } from '../../src/midi/contentTypes';
import { desiredNotes } from '../../src/midi/notePlanner';
import { borrowedChords, secondaryDominants } from '../../src/music/borrowing';
import { linksOf } from '../../src/music/lattice';
import { NEXT_RULES, suggestNext, suggestionReason } from '../../src/music/nextChord';
import { pivotRole, pivotsFor, routeLabel } from '../../src/music/pivots';
import { keysOf, scaleLabelIn, type Key } from '../../src/music/keys';
import { ALL_SCALES, isSymmetric, type Scale } from '../../src/music/scales';
import { slashChordsOf } from '../../src/music/slashChords';
import { invert, inversionCount, reachableOctaves, stepVoicings, type StepVoicing } from '../../src/music/stepVoicing';
import { closeVoicing, loopVoicings, openVoicing, spreadVoicing, VOICING_MODES, type VoicingMode } from '../../src/music/voicings';

const notes = (v: readonly number[]) => v.join(' ');

/** name, label, spelled notes, numeral ("" for none), then its close, open and spread voicings. */
function chordRow(c: Chord): string[] {
  return [c.name, c.label, c.noteNames.join(' '), c.numeral ?? '', notes(closeVoicing(c)), notes(openVoicing(c)), notes(spreadVoicing(c))];
}

/**
 * Every pivot of the chord: target, distance, bridges, route label, role on each side, the chord
 * as the target reads it with its spelled notes, and "enharmonic" for an enharmonic pivot.
 */
function pivotRows(scale: Scale, c: Chord): string[] {
  return pivotsFor(scale, c.pitchClasses).map((p) => {
    const role = pivotRole(scale, c, p.scale);
    const kind = role.enharmonic ? 'enharmonic' : '';
    return [p.scale.name, p.distance, p.bridges, routeLabel(p), role.from, role.to, role.chord.label, role.chord.noteNames.join(' '), kind].join('|');
  });
}

// A progression that touches every step setting: inversions 1 to 3, octaves both ways, a
// mode of the step's own, root position asked for, and a step without settings between them.
const STEP_SETTINGS: readonly StepVoicing[] = [
  {},
  { inversion: 1 },
  { octave: -1, voicingMode: 'open' },
  { inversion: 2, octave: 1 },
  { inversion: 3, voicingMode: 'smooth' },
  { voicingMode: 'spread' },
  { inversion: 0 },
];

/** A fixed sample: every k-th chord of a list, so long palettes do not swamp the file. */
function sample<T>(list: readonly T[], wanted: number): T[] {
  if (list.length <= wanted) return [...list];
  const step = list.length / wanted;
  return Array.from({ length: wanted }, (_, i) => list[Math.floor(i * step)]);
}

function scaleEntry(scale: Scale): Record<string, unknown> {
  const palette = chordsOfScale(scale);
  const extended = extendedChordsOf(scale);
  const links = linksOf(scale);
  const entry: Record<string, unknown> = {
    name: scale.name,
    label: scale.label,
    notes: scale.notes.join(' '),
    chords: palette.map(chordRow),
    extended: extended.map(chordRow),
    steps: links.filter((l) => l.kind === 'step').map((l) => l.scale.name),
    bridges: links.filter((l) => l.kind === 'bridge').map((l) => l.scale.name),
  };
  // Pivots of a sample of the palette, of an extended chord, of a sixth chord (whose notes a
  // palette seventh holds) and of a slash chord.
  const slash = palette.length ? slashChordsOf(scale, palette[0]) : [];
  const sixth = extended.filter((c, i) => i > 0 && (c.type.suffix === '6' || c.type.suffix === 'm6')).slice(0, 1);
  const pivotInputs = [...sample(palette, 3), ...extended.slice(0, 1), ...sixth, ...slash.slice(1, 2)];
  entry.pivots = Object.fromEntries(pivotInputs.map((c) => [c.name, pivotRows(scale, c)]));
  // The chord of a pivot as the scale reads it: the palette entry holding the same notes.
  entry.readIn = pivotInputs.map((c) => readInScale(scale, c).label);
  entry.slash = sample(slash, 3).map(chordRow);
  // The fixed modes are in the chord rows; smooth chains the palette as a loop.
  entry.smooth = loopVoicings(palette, 'smooth').map(notes);
  // Every inversion of a triad and a seventh chord in every mode, with the octave shifts it allows.
  const inverted = [palette.find((c) => c.tones.length === 3), palette.find((c) => c.tones.length === 4)].filter((c): c is Chord => !!c);
  entry.inversions = inverted.flatMap((c) =>
    VOICING_MODES.flatMap((mode) => {
      const base = loopVoicings([palette[palette.length - 1], c], mode)[1];
      return Array.from({ length: inversionCount(c) }, (_, inv) => {
        const v = invert(c, base, inv);
        return `${c.name} ${mode} ${inv}: ${notes(v)} | ${reachableOctaves(v).join(' ')}`;
      });
    }),
  );
  const progression = sample(palette, STEP_SETTINGS.length).map((chord, i) => ({ chord, step: STEP_SETTINGS[i] }));
  entry.stepped = (['smooth', 'close'] as VoicingMode[]).map((mode) => stepVoicings(progression, mode).map(notes).join(', '));
  // A seven-note scale read from each of its other degrees as the tonic: the chords and their numerals.
  entry.keys = isSymmetric(scale.family) ? [] : [1, 2, 3, 4, 5, 6].map((t) => `${t}: ${chordsInKey(scale, t).map((c) => `${c.label} ${c.numeral}`).join(' ')}`);
  // Beyond the palette: the borrowed and secondary rows, and what comes next after every palette
  // triad, the first borrowed chord and the first secondary seventh, each from its close voicing.
  entry.borrowed = borrowedChords(scale).map((b) => `${b.chord.label} ${b.chord.numeral} ${b.mode}: ${b.chord.noteNames.join(' ')}`);
  const secondaries = secondaryDominants(scale);
  entry.secondary = secondaries.map((s) => `${s.chord.numeral} = ${s.chord.label} → ${s.target.label}: ${s.chord.noteNames.join(' ')}`);
  const from = [
    ...palette.filter((c) => c.tones.length === 3),
    ...borrowedChords(scale).slice(0, 1).map((b) => b.chord),
    ...secondaries.filter((s) => s.kind === 'V7').slice(0, 1).map((s) => s.chord),
  ];
  entry.next = isSymmetric(scale.family)
    ? []
    : from.map((c) => `${c.label}: ${suggestNext(scale, c, closeVoicing(c)).map((s) => `${s.chord.label} ${s.weight} ${s.cost} ${suggestionReason(s)} [${notes(s.voicing)}]`).join('; ')}`);
  // Every key the scale offers (each degree as the tonic, both spellings of an enharmonic one),
  // read as the page and the plug-in read it: its token, name, the scale's name in its spelling,
  // notes, palette with numerals, a sample of its wider chords and slash chords, its borrowed and
  // secondary rows, and what comes next after its tonic and its fifth degree.
  const keys = keysOf(scale);
  const inKey = (key: Key) => {
    const chords = chordsOfScale(key);
    const slashes = chords.length ? slashChordsOf(key, chords[0]).slice(0, 2) : [];
    const wider = sample(extendedChordsOf(key), 3);
    return [
      `${key.token} | ${key.label} | ${scaleLabelIn(key)} | ${key.notes.join(' ')}`,
      chords.map((c) => `${c.label} ${c.numeral ?? ''}`.trim()).join(' '),
      [...wider, ...slashes].map((c) => `${c.label} ${c.numeral ?? ''}`.trim()).join('; '),
    ].join(' | ');
  };
  entry.modes = keys.map(inKey);
  entry.modeRows = isSymmetric(scale.family)
    ? []
    : keys.flatMap((key) => {
        const chords = chordsOfScale(key);
        const triads = [chords[0], chords.find((c, i) => i > 0 && c.root === key.degrees[4] && c.tones.length === 3)].filter((c): c is Chord => !!c);
        return [
          `${key.token} borrowed: ${borrowedChords(key).map((b) => `${b.chord.label} ${b.chord.numeral} ${b.mode}`).join('; ')}`,
          `${key.token} secondary: ${secondaryDominants(key).map((s) => `${s.chord.numeral} = ${s.chord.label}`).join('; ')}`,
          ...triads.map((c) => `${key.token} after ${c.label}: ${suggestNext(key, c, closeVoicing(c)).map((s) => `${s.chord.label} ${suggestionReason(s)}`).join('; ')}`),
        ];
      });
  // What each output type plays in this scale with its first chord sounding, close voiced, at no
  // offset: the plug-in's own note generation plays the same.
  const sounding = palette.length ? { root: palette[0].root, pitchClasses: palette[0].pitchClasses, voicing: closeVoicing(palette[0]) } : undefined;
  entry.outputs = CONTENT_TYPES.map((t) => `${t.key}: ${notes(desiredNotes({ type: t.code, outputPortId: '', channel: 0, octave: 0 }, scale, sounding))}`);
  return entry;
}

/** JSON with one array entry a line, short arrays of numbers kept on one. */
function format(value: unknown, indent = ''): string {
  const inner = indent + ' ';
  if (Array.isArray(value)) {
    if (!value.length) return '[]';
    if (value.every((v) => typeof v !== 'object')) {
      const flat = JSON.stringify(value);
      if (flat.length < 160 || value.every((v) => typeof v === 'number')) return flat;
    }
    return `[\n${value.map((v) => inner + format(v, inner)).join(',\n')}\n${indent}]`;
  }
  if (value && typeof value === 'object') {
    const entries = Object.entries(value);
    if (!entries.length) return '{}';
    return `{\n${entries.map(([k, v]) => `${inner}${JSON.stringify(k)}: ${format(v, inner)}`).join(',\n')}\n${indent}}`;
  }
  return JSON.stringify(value);
}

export function theoryFixture(): string {
  const nextRules = NEXT_RULES.map((r) => `${r.from} ${r.to} ${r.weight} ${r.why}`);
  return `${format({ scales: ALL_SCALES.map(scaleEntry), nextRules })}\n`;
}
