// What the page tells the host, and when. The host keeps the last list it got, so a
// list is posted only when it differs from the last one posted or handed over by the
// host: a repeat tells it nothing and an unchanged echo cannot loop.
import { hostBridge, type ChordPayload, type SketchpadNode } from '../bridge/hostBridge';
import { whenChanged } from '../bridge/pageMessages';
import { outputsForHost, type OutputConfig } from '../midi/outputConfig';
import { availableChords, neighbours, type PageState } from './pageState';
import type { NextChordSettings } from './settings';
import type { TabColumn } from './tabColumns';

/** A message that webview/PageMessages.json has posted only "when changed" (checked by whenChanged). */
type ListEvent = string;

export class HostSync {
  private readonly lastPosted = new Map<ListEvent, string>();

  /** Posts unless the host already holds exactly this; returns whether it posted. */
  private ifChanged(name: ListEvent, detail: unknown, send: () => void): boolean {
    const text = JSON.stringify(detail);
    if (this.lastPosted.get(whenChanged(name)) === text) return false;
    this.lastPosted.set(name, text);
    send();
    return true;
  }

  /** What the host handed over: the host holds it already, so it is not posted back. */
  remember(name: ListEvent, detail: unknown): void {
    this.lastPosted.set(whenChanged(name), JSON.stringify(detail));
  }

  /** The next post of this list goes out even if unchanged (a watcher just appeared). */
  forget(name: ListEvent): void {
    this.lastPosted.delete(name);
  }

  // ---- single events, posted every time ---------------------------------------------

  scale(name: string): void {
    hostBridge.scaleChanged(name);
  }

  chord(payload: ChordPayload): void {
    hostBridge.chordChanged(payload);
  }

  /** Posted empty too: removing the last node must reach the plug-in. */
  nodes(nodes: readonly SketchpadNode[]): void {
    this.ifChanged('sketchpadNodesChanged', { nodes }, () => hostBridge.sketchpadNodes([...nodes]));
  }

  /** The key the chords are read in, saved by the plug-in with the project ('' for none). */
  key(token: string): void {
    hostBridge.key(token);
  }

  nodeClicked(id: string): void {
    hostBridge.sketchpadNodeClicked(id);
  }

  /** Everything the plug-in sounds goes off, and its sounding sets are cleared. */
  panic(): void {
    hostBridge.panic('all');
  }

  /** The chord outputs go off; the next chord is played whole, even the same one. */
  releaseChord(): void {
    hostBridge.panic('chord');
  }

  // ---- lists --------------------------------------------------------------------------

  /** The lists that follow the scale and chord: neighbours, pivots, the Next Chord list. */
  lists(state: PageState): void {
    this.neighbours(state);
    this.pivots(state);
    this.availableChords(state);
  }

  neighbours(state: PageState): void {
    const scales = neighbours(state);
    if (scales.length) this.ifChanged('availableScalesChanged', { scales }, () => hostBridge.availableScales(scales));
  }

  pivots(state: PageState): void {
    const modulations = state.pivots.map((p) => p.scale.name);
    if (modulations.length)
      this.ifChanged('availablePivotModulationsChanged', { modulations }, () => hostBridge.pivotModulations(modulations));
  }

  availableChords(state: PageState): void {
    const chords = availableChords(state);
    if (chords.length) this.ifChanged('availableChordsChanged', { chords }, () => hostBridge.availableChords(chords));
  }

  tablature(tablature: TabColumn[]): void {
    this.ifChanged('tablatureChanged', { tablature }, () => hostBridge.tablature(tablature));
  }

  settings(settings: NextChordSettings): void {
    this.ifChanged('nextChordSettingsChanged', settings, () => hostBridge.nextChordSettings(settings));
  }

  outputs(rows: readonly OutputConfig[]): void {
    const midiOutputs = outputsForHost(rows);
    this.ifChanged('midiOutputsChanged', { midiOutputs }, () => hostBridge.midiOutputs(midiOutputs));
  }

  /**
   * The plug-in installs its event watchers some seconds after the page loads, and
   * events dispatched before then are lost. When a watcher appears, the lists it
   * carries are posted again. Scale, chord and the saved texts are not: the host
   * pushes its own right after installing those watchers. The sketchpad's nodes are
   * the controller's to re-post (`repostNodes`), and `onVersion` runs once the
   * plug-in's version, which arrives with the same once-only push, is there.
   */
  watchForWatchers(state: () => PageState, repostNodes: () => void, onVersion: () => void): void {
    let versionSeen = false;
    const flags: [string, () => void][] = [
      ['__availableChordsWatcherInstalled', () => (this.forget('availableChordsChanged'), this.availableChords(state()))],
      ['__availableScalesWatcherInstalled', () => (this.forget('availableScalesChanged'), this.neighbours(state()))],
      ['__availablePivotModulationsWatcherInstalled', () => (this.forget('availablePivotModulationsChanged'), this.pivots(state()))],
      ['__sketchpadNodesWatcherInstalled', repostNodes],
    ];
    const seen = new Set<string>();
    const w = window as unknown as Record<string, unknown>;
    const timer = window.setInterval(() => {
      for (const [flag, repost] of flags)
        if (!seen.has(flag) && w[flag] === true) {
          seen.add(flag);
          repost();
        }
      if (!versionSeen && window.__pluginVersion) {
        versionSeen = true;
        onVersion();
      }
      if (seen.size === flags.length && versionSeen) window.clearInterval(timer);
    }, 250);
  }
}
