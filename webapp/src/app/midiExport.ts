// Exporting the progression as a MIDI file: its steps as the progression plays them (voicing,
// length) at the host's tempo. A plain browser downloads it; inside the plug-in the plug-in
// writes it into the musician's music folder and says where.
import { listenForSavedFiles, postDragMidiFile, postMidiFile } from '../bridge/midiFileBridge';
import { exportFileName, fileTempo, MAX_MIDI_FILE_BYTES, progressionMidiFile, toBase64, type ProgressionFile } from '../midi/midiFile';
import type { Controller } from './controller';
import { stepRhythmOf } from './pageState';

export function progressionFile(app: Controller): ProgressionFile | undefined {
  const steps = app.progression;
  if (!steps.length) return undefined;
  const voicings = app.progressionVoicings();
  const offered = app.availableChords();
  const key = app.progressionKey;
  return {
    title: `Helmdeck: ${key?.label ?? app.key.label}`,
    bpm: fileTempo(app.bpm),
    steps: steps.map((e, i) => ({
      label: e.chord.label,
      // What the plug-in plays for the step (its own voicing, inversion and octave included).
      voicing: Array.isArray(offered[i]?.voicing) ? (offered[i].voicing as number[]) : (voicings[i] ?? []),
      beats: typeof offered[i]?.beats === 'number' ? (offered[i].beats as number) : app.settings.beatsPerChord,
      // The rhythm the plug-in plays the step with.
      ...stepRhythmOf(e),
    })),
  };
}

/** The file of one step alone (its voicing and length, as in the progression's file), or of all. */
export function fileOf(app: Controller, step?: number): ProgressionFile | undefined {
  const file = progressionFile(app);
  if (!file || step === undefined) return file;
  const one = file.steps[step];
  return one ? { ...file, steps: [one] } : undefined;
}

/** What a file of the progression (or of one step) is called: the key, and the step's chord. */
export function fileKey(app: Controller, step?: number): string {
  const key = app.progressionKey?.label ?? app.key.label;
  const chord = step === undefined ? undefined : app.progression[step]?.chord.label;
  return chord ? `${key} ${chord}` : key;
}

export class MidiExport {
  /** The last file the plug-in wrote, shown until the next export. */
  savedPath = '';
  waiting = false;

  constructor(private readonly app: Controller) {
    listenForSavedFiles((answer) => {
      this.waiting = false;
      this.savedPath = answer.path ?? '';
      this.app.report(answer.path ? `MIDI file saved: ${answer.path}` : (answer.error ?? 'Not saved'));
    });
  }

  /** The whole progression, or one step of it. */
  run(step?: number): void {
    const file = fileOf(this.app, step);
    if (!file) {
      this.app.report('Nothing to export: the progression is empty');
      return;
    }
    const bytes = progressionMidiFile(file);
    if (bytes.length > MAX_MIDI_FILE_BYTES) {
      this.app.report('The progression is too long to export');
      return;
    }
    const key = fileKey(this.app, step);
    if (this.app.isPlugin) {
      this.savedPath = '';
      this.waiting = postMidiFile(key, toBase64(bytes));
      this.app.report(this.waiting ? 'Saving the MIDI file…' : 'The plug-in cannot save files here');
      return;
    }
    const name = exportFileName(key, new Date());
    const url = URL.createObjectURL(new Blob([bytes as BlobPart], { type: 'audio/midi' }));
    const a = document.createElement('a');
    a.href = url;
    a.download = name;
    document.body.append(a);
    a.click();
    a.remove();
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
    this.app.report(`MIDI file downloaded: ${name} (${bytes.length} bytes)`);
  }

  /**
   * A drag out of the editor has begun: inside the plug-in its view offers the file to the drop.
   * False (and said) when there is nothing to drag or no plug-in to offer it.
   */
  drag(step?: number): boolean {
    const file = fileOf(this.app, step);
    if (!file) return false;
    const bytes = progressionMidiFile(file);
    if (bytes.length > MAX_MIDI_FILE_BYTES) {
      this.app.report('The progression is too long to export');
      return false;
    }
    if (!this.app.isPlugin || !postDragMidiFile(fileKey(this.app, step), toBase64(bytes))) {
      this.app.report('Dragging into a DAW works inside the plug-in; Export MIDI saves the file here');
      return false;
    }
    this.app.report('Drop it onto a MIDI track or the timeline of your DAW');
    return true;
  }
}
