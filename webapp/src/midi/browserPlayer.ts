// Plays the configured outputs over real Web MIDI when the page runs in a plain
// browser, following the same content types and the same note-off-then-note-on delta
// the plug-in uses natively.
import type { Scale } from '../music/scales';
import { contentTypeOf } from './contentTypes';
import { delta, desiredNotes, outputKey, type SoundingChord } from './notePlanner';
import type { OutputConfig } from './outputConfig';

export type Sender = (portId: string, bytes: number[]) => void;

export class BrowserPlayer {
  /** Notes this page switched on and not yet off, per "port:channel". */
  readonly sounding = new Map<string, Set<number>>();

  constructor(private readonly send: Sender) {}

  update(outputs: readonly OutputConfig[], scale: Scale | undefined, chord: SoundingChord | undefined, includeScale: boolean): void {
    for (const cfg of outputs) {
      if (!cfg.outputPortId) continue;
      if (contentTypeOf(cfg.type)?.followsScale && !includeScale) continue;
      const key = outputKey(cfg);
      const now = this.sounding.get(key) ?? new Set<number>();
      const want = desiredNotes(cfg, scale, chord);
      const { off, on } = delta(now, want);
      const c = cfg.channel & 0x0f;
      for (const n of off) this.send(cfg.outputPortId, [0x80 | c, n, 0]);
      for (const n of on) this.send(cfg.outputPortId, [0x90 | c, n, 100]);
      this.sounding.set(key, new Set(want));
    }
  }

  /** Switches off what is sounding on the given outputs (e.g. a row being removed). */
  release(outputs: readonly OutputConfig[]): void {
    for (const cfg of outputs) {
      const key = outputKey(cfg);
      const now = this.sounding.get(key);
      if (!now) continue;
      for (const n of [...now].sort((a, b) => a - b)) this.send(cfg.outputPortId, [0x80 | (cfg.channel & 0x0f), n, 0]);
      this.sounding.delete(key);
    }
  }

  forget(): void {
    this.sounding.clear();
  }
}

/** Note-offs for known notes, then All Notes Off and All Sound Off on every channel. */
export function panicMessages(sounding: ReadonlyMap<string, ReadonlySet<number>>, portId: string): number[][] {
  const msgs: number[][] = [];
  for (const [key, notes] of sounding) {
    const cut = key.lastIndexOf(':');
    if (key.slice(0, cut) !== portId) continue;
    const ch = Number(key.slice(cut + 1)) & 0x0f;
    for (const n of [...notes].sort((a, b) => a - b)) msgs.push([0x80 | ch, n, 0]);
  }
  for (let ch = 0; ch < 16; ch++) {
    msgs.push([0xb0 | ch, 123, 0]);
    msgs.push([0xb0 | ch, 120, 0]);
  }
  return msgs;
}
