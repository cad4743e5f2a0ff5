// The exact shapes of the events the page posts to the plug-in. A problem is
// returned as text; an empty list means the event fits.

const ROOTS = ['c', 'cs', 'd', 'ds', 'e', 'f', 'fs', 'g', 'gs', 'a', 'as', 'b'];
export const SCALE_NAMES = new Set([
  ...['acoustic', 'diatonic', 'harmonic_major', 'harmonic_minor'].flatMap((f) => ROOTS.map((r) => `${r}_${f}`)),
  'octatonic_1', 'octatonic_2', 'octatonic_3', 'hexatonic_1', 'hexatonic_2', 'hexatonic_3', 'hexatonic_4',
  'whole_tone_1', 'whole_tone_2',
]);
const TYPE_CODES = [0, 1, 2, 3, 4, 5, 'chord_pitch_classes'];

const isInt = (v, lo, hi) => Number.isInteger(v) && v >= lo && v <= hi;
const isObj = (v) => v !== null && typeof v === 'object' && !Array.isArray(v);
const RHYTHM_KINDS = ['block', 'strumUp', 'strumDown', 'arpUp', 'arpDown', 'arpUpDown', 'hits'];
const keysAre = (o, keys) => isObj(o) && JSON.stringify(Object.keys(o).sort()) === JSON.stringify([...keys].sort());

function checkChord(c, p) {
  // "strike" is ours, beside the contract's keys: present only as true.
  const keys = ['root', 'prime_form_kinda', 'chord_type', 'original_voicing'];
  if (isObj(c) && 'strike' in c) {
    if (c.strike !== true) p.push(`strike ${JSON.stringify(c.strike)}`);
    keys.push('strike');
  }
  // Ours too: a progression step's rhythm with its length, present together or not at all.
  if (isObj(c) && ('rhythm' in c || 'beats' in c)) {
    if (!(isObj(c.rhythm) && RHYTHM_KINDS.includes(c.rhythm.kind) && c.rhythm.kind !== 'block' || isObj(c.rhythm) && (c.rhythm.velocityHumanize || c.rhythm.timingHumanizeMs))) p.push(`rhythm ${JSON.stringify(c.rhythm)}`);
    if (!(typeof c.beats === 'number' && c.beats > 0)) p.push(`beats ${JSON.stringify(c.beats)}`);
    keys.push('rhythm', 'beats');
  }
  if (!keysAre(c, keys)) return p.push(`chord keys ${JSON.stringify(c && Object.keys(c))}`);
  if (!isInt(c.root, 0, 11)) p.push(`chord root ${c.root}`);
  const pcs = c.prime_form_kinda;
  if (!Array.isArray(pcs) || !pcs.length || !pcs.every((x) => isInt(x, 0, 11))) p.push(`prime_form_kinda ${JSON.stringify(pcs)}`);
  else {
    if (!pcs.includes(c.root)) p.push('prime_form_kinda lacks the root');
    if (new Set(pcs).size !== pcs.length) p.push('prime_form_kinda has duplicates');
  }
  if (typeof c.chord_type !== 'string' || !/^[A-G]#?\S*$/.test(c.chord_type)) p.push(`chord_type ${c.chord_type}`);
  const v = c.original_voicing;
  if (!Array.isArray(v) || !v.length || !v.every((n) => isInt(n, 0, 127))) p.push(`original_voicing ${JSON.stringify(v)}`);
  else if (Array.isArray(pcs)) {
    const vp = [...new Set(v.map((n) => n % 12))].sort((a, b) => a - b);
    if (JSON.stringify(vp) !== JSON.stringify([...pcs].sort((a, b) => a - b))) p.push(`voicing ${v} does not sound ${pcs}`);
  }
}

const scaleList = (list, what, p) => {
  if (!Array.isArray(list) || !list.length) return p.push(`${what} must be a non-empty array`);
  for (const s of list) if (!SCALE_NAMES.has(s)) p.push(`${what}: bad scale name ${s}`);
  if (new Set(list).size !== list.length) p.push(`${what}: duplicates`);
};

export const VALIDATORS = {
  scaleChanged(d, p) {
    if (!keysAre(d, ['scale'])) return p.push('keys');
    if (!SCALE_NAMES.has(d.scale)) p.push(`scale ${d.scale}`);
  },
  chordChanged(d, p) {
    if (!keysAre(d, ['chord'])) return p.push('keys');
    checkChord(d.chord, p);
  },
  availableChordsChanged(d, p) {
    if (!keysAre(d, ['chords']) || !Array.isArray(d.chords) || !d.chords.length) return p.push('chords must be a non-empty array');
    const names = new Set();
    for (const c of d.chords) {
      if (!isObj(c) || typeof c.name !== 'string' || !c.name) { p.push(`entry ${JSON.stringify(c)}`); continue; }
      if (!isInt(c.root, 0, 11)) p.push(`${c.name}: root ${c.root}`);
      if (!Array.isArray(c.pitchClasses) || !c.pitchClasses.length || !c.pitchClasses.every((x) => isInt(x, 0, 11))) p.push(`${c.name}: pitchClasses`);
      else if (!c.pitchClasses.includes(c.root)) p.push(`${c.name}: root not among pitchClasses`);
      // Ours, beside the contract's keys: a step's rhythm, present only when it is not a plain block.
      if ('rhythm' in c && !(isObj(c.rhythm) && RHYTHM_KINDS.includes(c.rhythm.kind) && c.rhythm.kind !== undefined)) p.push(`${c.name}: rhythm ${JSON.stringify(c.rhythm)}`);
      names.add(c.name);
    }
  },
  availableScalesChanged(d, p) {
    if (!keysAre(d, ['scales'])) return p.push('keys');
    scaleList(d.scales, 'scales', p);
  },
  availablePivotModulationsChanged(d, p) {
    if (!keysAre(d, ['modulations'])) return p.push('keys');
    scaleList(d.modulations, 'modulations', p);
  },
  midiOutputsChanged(d, p) {
    if (!keysAre(d, ['midiOutputs']) || !Array.isArray(d.midiOutputs)) return p.push('midiOutputs must be an array');
    for (const o of d.midiOutputs) {
      if (!keysAre(o, ['type', 'outputPortId', 'channel', 'octave'])) { p.push(`output keys ${JSON.stringify(o)}`); continue; }
      if (!TYPE_CODES.includes(o.type)) p.push(`type ${JSON.stringify(o.type)}`);
      if (typeof o.outputPortId !== 'string' || !o.outputPortId) p.push('outputPortId');
      if (!isInt(o.channel, 0, 15)) p.push(`channel ${o.channel}`);
      if (!isInt(o.octave, -127, 127)) p.push(`octave ${o.octave}`);
    }
  },
  nextChordSettingsChanged(d, p) {
    if (!isObj(d)) p.push('settings must be an object');
  },
  tablatureChanged(d, p) {
    if (!keysAre(d, ['tablature']) || !Array.isArray(d.tablature)) p.push('tablature must be an array');
  },
  sketchpadNodesChanged(d, p) {
    // Empty when the last node was removed.
    if (!keysAre(d, ['nodes']) || !Array.isArray(d.nodes) || d.nodes.length > 10) return p.push('nodes must hold 0 to 10');
    for (const n of d.nodes) {
      if (!keysAre(n, ['id', 'scaleId', 'scaleLabel', 'chordName', 'chordLabel', 'root'])) { p.push(`node keys ${JSON.stringify(n)}`); continue; }
      for (const k of ['id', 'scaleId', 'scaleLabel', 'chordName', 'chordLabel']) if (typeof n[k] !== 'string') p.push(`${k} not text`);
      if (!n.id) p.push('empty id');
      if (!SCALE_NAMES.has(n.scaleId)) p.push(`scaleId ${n.scaleId}`);
      if (!isInt(n.root, 0, 11)) p.push(`root ${n.root}`);
    }
    if (new Set(d.nodes.map((n) => n.id)).size !== d.nodes.length) p.push('duplicate ids');
  },
  sketchpadNodeClicked(d, p) {
    if (!keysAre(d, ['nodeId']) || typeof d.nodeId !== 'string' || !d.nodeId) p.push('nodeId');
  },
};

/** Problems with a list of recorded page events: unknown names or wrong shapes. */
export function contractProblems(events) {
  const problems = [];
  for (const [i, e] of events.entries()) {
    const v = VALIDATORS[e.name];
    if (!v) { problems.push(`#${i} ${e.name}: not a message the plug-in knows`); continue; }
    const p = [];
    v(e.detail, p);
    for (const x of p) problems.push(`#${i} ${e.name}: ${x}`);
  }
  return problems;
}
