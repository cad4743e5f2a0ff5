// The page's side of the plug-in bridge: everything the page tells the host is a
// window CustomEvent (the plug-in's watchers turn them into messages), and everything
// the host tells the page arrives as one. Outside the plug-in nobody listens and the
// events are harmless.
import type { OutputConfig } from '../midi/outputConfig';

export interface ChordPayload {
  root: number;
  prime_form_kinda: number[];
  chord_type: string;
  original_voicing: number[];
}

export interface AvailableChord {
  name: string;
  root: number;
  pitchClasses: number[];
  [extra: string]: unknown;
}

export interface SketchpadNode {
  id: string;
  scaleId: string;
  scaleLabel: string;
  chordName: string;
  chordLabel: string;
  root: number;
}

export const SKETCHPAD_STORAGE_KEY = 'sketchpadNodes';

function post(name: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(name, { detail }));
}

// Lists are posted only when they differ from the last one posted: the host keeps the
// last list it got, so a repeat tells it nothing and an unchanged echo cannot loop.
const lastPosted = new Map<string, string>();
function postIfChanged(name: string, detail: unknown): boolean {
  const text = JSON.stringify(detail);
  if (lastPosted.get(name) === text) return false;
  lastPosted.set(name, text);
  post(name, detail);
  return true;
}

export const hostBridge = {
  scaleChanged(scale: string): void {
    post('scaleChanged', { scale });
  },
  chordChanged(chord: ChordPayload): void {
    post('chordChanged', { chord });
  },
  /** The host ignores empty lists, so none is sent. */
  availableChords(chords: AvailableChord[]): void {
    if (chords.length) postIfChanged('availableChordsChanged', { chords });
  },
  availableScales(scales: string[]): void {
    if (scales.length) postIfChanged('availableScalesChanged', { scales });
  },
  pivotModulations(modulations: string[]): void {
    if (modulations.length) postIfChanged('availablePivotModulationsChanged', { modulations });
  },
  midiOutputs(midiOutputs: OutputConfig[], force = false): void {
    if (force) {
      lastPosted.set('midiOutputsChanged', JSON.stringify({ midiOutputs }));
      post('midiOutputsChanged', { midiOutputs });
    } else postIfChanged('midiOutputsChanged', { midiOutputs });
  },
  nextChordSettings(settings: object): void {
    postIfChanged('nextChordSettingsChanged', settings);
  },
  tablature(tablature: unknown[]): void {
    postIfChanged('tablatureChanged', { tablature });
  },
  sketchpadNodes(nodes: SketchpadNode[]): void {
    try {
      localStorage.setItem(SKETCHPAD_STORAGE_KEY, JSON.stringify({ nodes }));
    } catch {
      // Storage may be unavailable (private mode, quota); the event still reaches the host.
    }
    if (nodes.length) post('sketchpadNodesChanged', { nodes });
  },
  sketchpadNodeClicked(nodeId: string): void {
    post('sketchpadNodeClicked', { nodeId });
  },
  /** Tells the bridge what the host already holds, so it is not posted back. */
  remember(name: string, detail: unknown): void {
    lastPosted.set(name, JSON.stringify(detail));
  },
};

export interface HostHandlers {
  setScale(scale: string): void;
  setChord(chordName: string): void;
  setBpm(bpm: number): void;
  setMidiOutputs(outputs: unknown): void;
  setNextChordSettings(settings: unknown): void;
  setTablature(tablature: unknown): void;
  selectSketchpadNode(nodeId: string, index: number | undefined): void;
  showKnownIssues(): void;
}

export function listenToHost(h: HostHandlers): void {
  const on = (name: string, fn: (detail: any) => void) =>
    window.addEventListener(name, (e) => {
      try {
        fn((e as CustomEvent).detail);
      } catch (err) {
        console.error(`[Helmdeck] ${name} handler failed:`, err);
      }
    });
  on('setScale', (d) => typeof d?.scale === 'string' && h.setScale(d.scale));
  on('setChord', (d) => d?.chordName != null && h.setChord(String(d.chordName)));
  on('setBpm', (d) => {
    const bpm = Number(d?.bpm);
    if (Number.isFinite(bpm) && bpm > 0) h.setBpm(bpm);
  });
  on('setMidiOutputs', (d) => h.setMidiOutputs(d?.midiOutputs));
  on('setNextChordSettings', (d) => d && typeof d === 'object' && h.setNextChordSettings(d));
  on('setTablature', (d) => h.setTablature(d?.tablature));
  on('selectSketchpadNode', (d) =>
    h.selectSketchpadNode(d?.nodeId == null ? '' : String(d.nodeId), typeof d?.index === 'number' ? d.index : undefined),
  );
  on('showKnownIssues', () => h.showKnownIssues());
}

declare global {
  interface Window {
    __isPlugin?: boolean;
    __pendingScale?: string;
    __pendingTablature?: unknown;
    __pluginVersion?: string;
    __pluginBuild?: string;
  }
}
