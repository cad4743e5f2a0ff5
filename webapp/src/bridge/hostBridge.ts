// The page's side of the plug-in bridge: everything the page tells the host is a
// window CustomEvent (the plug-in's watchers turn them into messages), and everything
// the host tells the page arrives as one. Outside the plug-in nobody listens and the
// events are harmless.
import type { OutputConfig } from '../midi/outputConfig';
import type { StepRhythm } from '../music/stepRhythm';
import { pageEvent, postToPlugin } from './pageMessages';

export interface ChordPayload {
  root: number;
  prime_form_kinda: number[];
  chord_type: string;
  original_voicing: number[];
  /** The chord sounds anew, even when it is the one already sounding. */
  strike?: boolean;
  /** A progression step's rhythm and length in beats: the plug-in plays the step over its length that way. */
  rhythm?: StepRhythm;
  beats?: number;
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

/** Dispatches the window event a plug-in watcher turns into this message. */
function post(message: string, detail: unknown): void {
  window.dispatchEvent(new CustomEvent(pageEvent(message), { detail }));
}

/** One function per message the page posts, in the shapes the plug-in's watchers read. */
export const hostBridge = {
  scaleChanged(scale: string): void {
    post('scaleChanged', { scale });
  },
  chordChanged(chord: ChordPayload): void {
    post('chordChanged', { chord });
  },
  availableChords(chords: AvailableChord[]): void {
    post('availableChordsChanged', { chords });
  },
  availableScales(scales: string[]): void {
    post('availableScalesChanged', { scales });
  },
  pivotModulations(modulations: string[]): void {
    post('availablePivotModulationsChanged', { modulations });
  },
  midiOutputs(midiOutputs: OutputConfig[]): void {
    post('midiOutputsChanged', { midiOutputs });
  },
  nextChordSettings(settings: object): void {
    post('nextChordSettingsChanged', settings);
  },
  tablature(tablature: unknown[]): void {
    post('tablatureChanged', { tablature });
  },
  sketchpadNodes(nodes: SketchpadNode[]): void {
    post('sketchpadNodesChanged', { nodes });
  },
  /** The event "sketchpadNodeClicked", which the watcher posts as "sketchpadNodeSelected". */
  sketchpadNodeClicked(nodeId: string): void {
    post('sketchpadNodeSelected', { nodeId });
  },
  /**
   * Not an event but a message straight onto the plug-in's queue: no watcher turns it
   * into one, and no handler for it exists unless the plug-in made one.
   */
  panic(scope: PanicScope): void {
    postToPlugin('panic', JSON.stringify({ scope }));
  },
  /** Like panic, straight onto the plug-in's queue: whether the scale announcement goes out on the DAW track. */
  dawScaleAnnouncement(announce: boolean): void {
    postToPlugin('dawScaleAnnouncementChanged', JSON.stringify({ announce }));
  },
  /** Like panic, straight onto the plug-in's queue: the key the chords are read in ("f_diatonic:D"; "" for none). */
  key(key: string): void {
    postToPlugin('keyChanged', JSON.stringify({ key }));
  },
};

/** "all": every note of every output (Panic); "chord": the chord outputs only (Stop). */
export type PanicScope = 'all' | 'chord';

export interface HostHandlers {
  setScale(scale: string): void;
  /** The voicing, when given, is the one the plug-in sounds for the chord. */
  setChord(chordName: string, voicing?: number[]): void;
  setBpm(bpm: number): void;
  setMidiOutputs(outputs: unknown): void;
  setNextChordSettings(settings: unknown): void;
  setTablature(tablature: unknown): void;
  selectSketchpadNode(nodeId: string, index: number | undefined): void;
  setSketchpadNodes(nodes: unknown[]): void;
  showKnownIssues(): void;
  /** The project's key ("f_diatonic:D"). */
  setKey(key: string): void;
}

/** MIDI notes, one to sixteen of them; anything else is no voicing. */
function voicingOf(value: unknown): number[] | undefined {
  if (!Array.isArray(value) || value.length < 1 || value.length > 16) return undefined;
  return value.every((n) => Number.isInteger(n) && n >= 0 && n <= 127) ? [...value] : undefined;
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
  on('setChord', (d) => d?.chordName != null && h.setChord(String(d.chordName), voicingOf(d.voicing)));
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
  // The project's own nodes; the array itself is the detail (a {nodes} object is read too).
  on('setSketchpadNodes', (d) => {
    const nodes = Array.isArray(d) ? d : Array.isArray(d?.nodes) ? d.nodes : undefined;
    if (nodes) h.setSketchpadNodes(nodes);
  });
  on('showKnownIssues', () => h.showKnownIssues());
  on('setKey', (d) => typeof d?.key === 'string' && h.setKey(d.key));
}

declare global {
  interface Window {
    __isPlugin?: boolean;
    __dawScaleAnnouncement?: boolean;
    __pendingScale?: string;
    __pendingKey?: string;
    __pendingTablature?: unknown;
    __pluginVersion?: string;
    __pluginBuild?: string;
    __pendingSketchpadNodes?: unknown;
    __pluginMsgQueue?: { type: string; data: string }[];
    webkit?: { messageHandlers?: Record<string, { postMessage?: (data: string) => void } | undefined> };
  }
}
