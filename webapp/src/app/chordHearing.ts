// Who hears the chord on screen: an output row that follows chords and has a port the page
// can reach (inside the plug-in, any port the plug-in listed, the DAW track among them), or,
// in a plain browser, the page's built-in sound. The status line says "Playing" only then.
import { contentTypeOf } from '../midi/contentTypes';
import type { OutputConfig } from '../midi/outputConfig';

export interface Listeners {
  /** Output rows that will play the chord. */
  outputs: number;
  builtIn: boolean;
}

export function chordListeners(outputs: readonly OutputConfig[], portIds: readonly string[], isPlugin: boolean, builtInSound: boolean): Listeners {
  const known = new Set(portIds);
  const rows = outputs.filter((o) => contentTypeOf(o.type)?.followsScale === false && o.outputPortId !== '' && known.has(o.outputPortId));
  return { outputs: rows.length, builtIn: !isPlugin && builtInSound };
}

export function heard(l: Listeners): boolean {
  return l.outputs > 0 || l.builtIn;
}

export function listenersText(l: Listeners): string {
  const parts: string[] = [];
  if (l.outputs) parts.push(l.outputs === 1 ? '1 output' : `${l.outputs} outputs`);
  if (l.builtIn) parts.push('the built-in sound');
  return parts.join(' and ');
}
