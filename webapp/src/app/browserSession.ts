// What a plain browser keeps between visits, in local storage: the session (scale,
// options, outputs, progression) and the sketchpad. Inside the plug-in the host keeps
// the session instead. Storage may be missing or full; a damaged entry is ignored.
import type { SketchpadNode } from '../bridge/hostBridge';
import { normaliseOutputs, type OutputConfig } from '../midi/outputConfig';
import { chordNamed } from '../music/chords';
import { parseScaleName, type Scale } from '../music/scales';
import { MAX_SKETCHPAD_NODES, readStepRhythm, stepRhythmOf, type PageState, type ProgressionEntry } from './pageState';
import { normaliseSettings, type NextChordSettings } from './settings';
import { readStepVoicing, stepVoicingOf } from './stepSettings';

const SESSION_KEY = 'helmdeck.browserSession';
/** The plug-in's page scripts also read this key. */
export const SKETCHPAD_STORAGE_KEY = 'sketchpadNodes';

export interface BrowserSession {
  scale?: Scale;
  /** The key chosen ("f_diatonic:D"), when one is. */
  key?: string;
  settings: NextChordSettings;
  outputs: OutputConfig[];
  progression: ProgressionEntry[];
}

export function saveSession(state: PageState): void {
  try {
    localStorage.setItem(
      SESSION_KEY,
      JSON.stringify({
        scale: state.scale.name,
        ...(state.keySetting ? { key: state.keySetting } : {}),
        settings: state.settings,
        outputs: state.outputs,
        progression: state.progression.map((e) => ({ chord: e.chord.name, scale: e.scale, ...(e.beats !== undefined ? { beats: e.beats } : {}), ...stepVoicingOf(e), ...stepRhythmOf(e) })),
      }),
    );
  } catch {
    // No storage: the session simply is not kept.
  }
}

export function loadSession(): BrowserSession | undefined {
  try {
    const s = JSON.parse(localStorage.getItem(SESSION_KEY) ?? 'null');
    if (!s || typeof s !== 'object') return undefined;
    const progression: ProgressionEntry[] = Array.isArray(s.progression)
      ? s.progression.flatMap((e: { chord?: string; scale?: string; beats?: unknown }) => {
          const sc = parseScaleName(e?.scale);
          const chord = typeof e?.chord === 'string' ? chordNamed(e.chord, sc) : undefined;
          const beats = Number.isInteger(e?.beats) && (e.beats as number) >= 1 && (e.beats as number) <= 16 ? (e.beats as number) : undefined;
          return chord && sc
            ? [{ chord, scale: sc.name, ...(beats !== undefined ? { beats } : {}), ...readStepVoicing(chord, e as Record<string, unknown>), ...readStepRhythm((e as Record<string, unknown>).rhythm) }]
            : [];
        })
      : [];
    return {
      scale: parseScaleName(s.scale),
      ...(typeof s.key === 'string' ? { key: s.key } : {}),
      settings: normaliseSettings(s.settings),
      outputs: normaliseOutputs(s.outputs),
      progression,
    };
  } catch {
    // A damaged session is ignored.
    return undefined;
  }
}

export function saveNodes(nodes: readonly SketchpadNode[]): void {
  try {
    localStorage.setItem(SKETCHPAD_STORAGE_KEY, JSON.stringify({ nodes }));
  } catch {
    // Storage may be unavailable (private mode, quota); the event still reaches the host.
  }
}

export function loadNodes(): SketchpadNode[] {
  try {
    return normaliseNodes(JSON.parse(localStorage.getItem(SKETCHPAD_STORAGE_KEY) ?? 'null')?.nodes);
  } catch {
    return [];
  }
}

/** Reads a node list leniently: entries without an id are dropped, at most ten kept. */
export function normaliseNodes(value: unknown): SketchpadNode[] {
  const list: unknown[] = Array.isArray(value) ? value : [];
  const out: SketchpadNode[] = [];
  const text = (v: unknown) => (typeof v === 'string' ? v : v == null ? '' : String(v));
  for (const n of list) {
    if (!n || typeof n !== 'object') continue;
    const r = n as Record<string, unknown>;
    if (!text(r.id)) continue;
    out.push({
      id: text(r.id),
      scaleId: text(r.scaleId),
      scaleLabel: text(r.scaleLabel),
      chordName: text(r.chordName),
      chordLabel: text(r.chordLabel),
      root: typeof r.root === 'number' ? r.root : 0,
    });
    if (out.length === MAX_SKETCHPAD_NODES) break;
  }
  return out;
}
