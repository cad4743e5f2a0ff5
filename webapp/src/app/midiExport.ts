// Exporting the progression as a MIDI file: its steps as the progression plays them (voicing,
// length) at the host's tempo. A plain browser downloads it; inside the plug-in the plug-in
// writes it into the musician's music folder and says where.
import { listenForSavedFiles, postMidiFile } from '../bridge/midiFileBridge';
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
    title: `Helmdeck: ${key?.label ?? app.scale.label}`,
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

  run(): void {
    const file = progressionFile(this.app);
    if (!file) {
      this.app.report('Nothing to export: the progression is empty');
      return;
    }
    const bytes = progressionMidiFile(file);
    if (bytes.length > MAX_MIDI_FILE_BYTES) {
      this.app.report('The progression is too long to export');
      return;
    }
    const key = this.app.progressionKey?.label ?? this.app.scale.label;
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
}
