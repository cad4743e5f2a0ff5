// The MIDI output ports the page can address. Inside the plug-in,
// navigator.requestMIDIAccess is the plug-in's polyfill, whose outputs map is refilled
// when the plug-in sends its port list; in a browser it is real Web MIDI.

export interface PortInfo {
  id: string;
  name: string;
}

export type MidiStatus = 'pending' | 'ready' | 'unavailable';

interface OutputLike {
  id: string;
  name?: string | null;
  send(data: number[] | Uint8Array, timestamp?: number): void;
}

interface AccessLike {
  outputs: { forEach(cb: (o: OutputLike, key: string) => void): void };
  onstatechange: ((e: unknown) => void) | null;
}

export class MidiPorts {
  status: MidiStatus = 'pending';
  ports: PortInfo[] = [];
  error = '';
  private access?: AccessLike;

  constructor(private readonly onChange: () => void) {}

  async init(): Promise<void> {
    const nav = navigator as Navigator & { requestMIDIAccess?: (o?: object) => Promise<unknown> };
    if (typeof nav.requestMIDIAccess !== 'function') {
      this.status = 'unavailable';
      this.error = 'This browser has no Web MIDI.';
      this.onChange();
      return;
    }
    try {
      this.access = (await nav.requestMIDIAccess({ sysex: false })) as AccessLike;
    } catch (err) {
      this.status = 'unavailable';
      this.error = `MIDI access refused: ${err instanceof Error ? err.message : String(err)}`;
      this.onChange();
      return;
    }
    this.status = 'ready';
    this.access.onstatechange = () => this.refresh();
    this.refresh();
  }

  refresh(): void {
    if (!this.access) return;
    const ports: PortInfo[] = [];
    this.access.outputs.forEach((o, key) => ports.push({ id: o.id ?? key, name: o.name || o.id || key }));
    this.ports = ports;
    this.onChange();
  }

  send(portId: string, bytes: number[]): boolean {
    let target: OutputLike | undefined;
    this.access?.outputs.forEach((o, key) => {
      if ((o.id ?? key) === portId) target = o;
    });
    if (!target) return false;
    try {
      target.send(bytes);
      return true;
    } catch (err) {
      console.error('[Helmdeck] MIDI send failed:', err);
      return false;
    }
  }

  portName(id: string): string {
    return this.ports.find((p) => p.id === id)?.name ?? id;
  }
}
