import { describe, expect, it } from 'vitest';
import { chordListeners, heard, listenersText } from '../../src/app/chordHearing';
import type { OutputConfig } from '../../src/midi/outputConfig';
import { noteFrequency, PreviewSynth, type AudioLike } from '../../src/midi/previewSynth';

const row = (type: OutputConfig['type'], port: string): OutputConfig => ({ type, outputPortId: port, channel: 0, octave: 0 });

describe('who hears the chord', () => {
  it.each<[string, OutputConfig[], string[], boolean, boolean, number, boolean]>([
    // outputs, ports, in the plug-in, built-in sound -> rows that play it, heard
    ['nothing at all', [], [], false, false, 0, false],
    ['the built-in sound alone, in a browser', [], [], false, true, 0, true],
    ['no built-in sound inside the plug-in', [], ['daw'], true, true, 0, false],
    ['a voicing row on a listed port', [row(4, 'daw')], ['daw'], true, false, 1, true],
    ['a row whose port is gone', [row(4, 'gone')], ['daw'], true, false, 0, false],
    ['a row without a port', [row(4, '')], [''], false, false, 0, false],
    ['scale rows only: they do not play chords', [row(0, 'a'), row(1, 'a'), row(2, 'a'), row(5, 'a')], ['a'], false, false, 0, false],
    ['chord root, voicing and pitch classes', [row(3, 'a'), row(4, 'b'), row('chord_pitch_classes', 'a')], ['a', 'b'], false, false, 3, true],
  ])('%s', (_, outputs, ports, isPlugin, builtIn, rows, isHeard) => {
    const l = chordListeners(outputs, ports, isPlugin, builtIn);
    expect(l.outputs).toBe(rows);
    expect(heard(l)).toBe(isHeard);
  });

  it('names what plays it', () => {
    expect(listenersText({ outputs: 1, builtIn: false })).toBe('1 output');
    expect(listenersText({ outputs: 2, builtIn: true })).toBe('2 outputs and the built-in sound');
    expect(listenersText({ outputs: 0, builtIn: true })).toBe('the built-in sound');
  });
});

/** A Web Audio stand-in that keeps every oscillator with its frequency, start and stop. */
function fakeAudio() {
  const oscillators: { frequency: number; started: number; stopped: number | undefined }[] = [];
  let made = 0;
  const param = () => ({ setValueAtTime() {}, linearRampToValueAtTime() {}, setTargetAtTime() {}, cancelScheduledValues() {} });
  const ctx = {
    currentTime: 1,
    destination: {} as AudioNode,
    createGain: () => ({ gain: param(), connect() {} }) as unknown as GainNode,
    createOscillator: () => {
      const o = { frequency: 0, started: -1, stopped: undefined as number | undefined };
      oscillators.push(o);
      return {
        type: 'sine',
        frequency: { setValueAtTime: (f: number) => (o.frequency = f) },
        connect() {},
        start: (t: number) => (o.started = t),
        stop: (t: number) => (o.stopped = t),
      } as unknown as OscillatorNode;
    },
  };
  return { oscillators, made: () => made, make: (): AudioLike => (made++, ctx) };
}

describe('the built-in sound', () => {
  it('sounds each note of the chord once, and ends every one of them', () => {
    const audio = fakeAudio();
    const synth = new PreviewSynth(audio.make);
    synth.play([60, 64, 67, 64]);
    expect(synth.sounding).toEqual([60, 64, 67]);
    expect(audio.oscillators.filter((o) => o.started === 1).map((o) => Math.round(o.frequency))).toEqual([262, 523, 330, 659, 392, 784]);
    synth.stop();
    expect(synth.sounding).toEqual([]);
    expect(audio.oscillators.every((o) => o.stopped !== undefined && o.stopped > 1)).toBe(true);
  });

  it('follows the chord: the same notes keep sounding, others replace them, none stop them', () => {
    const audio = fakeAudio();
    const synth = new PreviewSynth(audio.make);
    synth.follow(undefined);
    expect(audio.made()).toBe(0); // no context before there is something to hear
    synth.follow([67, 60, 64]);
    synth.follow([60, 64, 67]);
    expect(audio.oscillators.length).toBe(6);
    synth.follow([62, 65, 69]);
    expect(audio.oscillators.length).toBe(12);
    expect(audio.oscillators.slice(0, 6).every((o) => o.stopped !== undefined)).toBe(true);
    synth.follow(undefined);
    expect(audio.oscillators.every((o) => o.stopped !== undefined)).toBe(true);
    expect(audio.made()).toBe(1);
  });

  it('is silent, without failing, where the browser has no Web Audio', () => {
    const synth = new PreviewSynth(() => undefined);
    synth.play([60]);
    expect(synth.sounding).toEqual([]);
    synth.stop();
  });

  it('tunes A4 to 440 Hz', () => {
    expect(noteFrequency(69)).toBe(440);
    expect(noteFrequency(57)).toBe(220);
  });
});
