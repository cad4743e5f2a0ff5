// Types for the independent reader the MIDI file tests use (a port of jasmid).
declare module 'midi-file-parser' {
  interface JasmidEvent {
    deltaTime: number;
    type: 'meta' | 'channel' | 'sysEx' | 'dividedSysEx';
    subtype: string;
    channel?: number;
    noteNumber?: number;
    velocity?: number;
    text?: string;
    microsecondsPerBeat?: number;
    numerator?: number;
    denominator?: number;
  }
  interface JasmidFile {
    header: { formatType: number; trackCount: number; ticksPerBeat: number };
    tracks: JasmidEvent[][];
  }
  export default function parse(binaryString: string): JasmidFile;
}
