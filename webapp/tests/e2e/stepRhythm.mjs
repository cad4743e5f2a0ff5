// Browser tests of a step's rhythm: set in the edit bar's dialog, posted with the step and kept
// in the tablature, heard on the built-in sound as the plug-in plays it, written into the MIDI
// file, and the keys' rhythm in the Play live dialog. Registered by run.mjs with its helpers.
import { readFileSync } from 'node:fs';
import parseMidiFile from 'midi-file-parser';

/** Each note of the file as [note, start tick, end tick, velocity], read by an independent reader. */
function notesOf(bytes) {
  const file = parseMidiFile(String.fromCharCode(...bytes));
  let t = 0;
  const open = new Map();
  const notes = [];
  for (const e of file.tracks[0]) {
    t += e.deltaTime;
    if (e.subtype === 'noteOn' && e.velocity > 0) open.set(e.noteNumber, [t, e.velocity]);
    else if (e.subtype === 'noteOff' || e.subtype === 'noteOn') {
      const [start, velocity] = open.get(e.noteNumber);
      notes.push([e.noteNumber, start, t, velocity]);
      open.delete(e.noteNumber);
    }
  }
  return { notes: notes.sort((a, b) => a[1] - b[1] || a[0] - b[0]), left: [...open.keys()] };
}

// Web Audio that records when each voice starts and at what pitch, in seconds from the first.
const recordingAudio = () => {
  window.__voices = [];
  class Param {
    setValueAtTime() {}
    linearRampToValueAtTime() {}
    setTargetAtTime() {}
    cancelScheduledValues() {}
  }
  class FakeContext {
    currentTime = 10;
    destination = {};
    state = 'running';
    createGain() {
      return { gain: new Param(), connect() {} };
    }
    createOscillator() {
      const o = { type: '', frequency: { value: 0, setValueAtTime: (v) => (o.frequency.value = v) }, connect() {}, stop() {} };
      o.start = (at) => o.type === 'triangle' && window.__voices.push([Math.round((at - 10) * 1e6) / 1e6, Math.round(69 + 12 * Math.log2(o.frequency.value / 440))]);
      return o;
    }
  }
  window.AudioContext = FakeContext;
};

export function stepRhythmTests({ test, openPage, assert, assertEqual, push, text, posted, clearEvents }) {
  const progressionOf = async (names, mode, prepare) => {
    const opened = await openPage({ mode });
    if (prepare) await opened.page.evaluate(prepare);
    await push(opened.page, 'setScale', { scale: 'c_diatonic' });
    await opened.page.click('[data-voicing="close"]');
    await opened.page.click('#opt-collect');
    for (const name of names) await opened.page.click(`.chord[data-chord="${name}"]`);
    await opened.page.click('#opt-collect');
    return opened;
  };
  const hostRhythms = async (page) => (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.rhythm);

  test('a step’s rhythm: set in its dialog, sent with the step, kept in the tablature, undone', async () => {
    const { page, context, errors } = await progressionOf(['C', 'G']);
    await page.click('#progression .step[data-index="0"] .play');
    assertEqual(await text(page, '#edit-rhythm'), '♩', 'a step starts as a block');
    await page.click('#edit-rhythm');
    assert(await page.isVisible('#rhythm-dialog'), 'the dialog opens');
    assert(await page.isHidden('#rhythm-division'), 'a block has no note value');
    await page.selectOption('#rhythm-kind', 'arpUp');
    await page.selectOption('#rhythm-division', '16');
    await page.fill('#rhythm-swing', '33');
    await page.press('#rhythm-swing', 'Enter');
    assertEqual(await hostRhythms(page), [{ kind: 'arpUp', division: 16, swing: 33 }, undefined], 'the step’s rhythm goes to the plug-in with the step');
    const sent = (await posted(page, 'chordChanged')).at(-1).chord;
    assertEqual([sent.rhythm, sent.beats], [{ kind: 'arpUp', division: 16, swing: 33 }, 4], 'the step played goes with its rhythm and length');
    const tab = (await posted(page, 'tablatureChanged')).at(-1).tablature.filter((c) => c.source === 'progression');
    assertEqual(tab.map((c) => c.rhythm), [{ kind: 'arpUp', division: 16, swing: 33 }, undefined], 'and is kept in the tablature');
    // Humanizing takes a seed of its own, kept through later changes.
    await page.fill('#rhythm-velocity', '12');
    await page.press('#rhythm-velocity', 'Enter');
    const seed = (await hostRhythms(page))[0].seed;
    assert(Number.isInteger(seed) && seed >= 0 && seed <= 0xffffff, `a seed ${seed}`);
    await page.selectOption('#rhythm-kind', 'strumDown');
    assertEqual((await hostRhythms(page))[0], { kind: 'strumDown', strumMs: 30, velocityHumanize: 12, seed }, 'a strum of 30 ms, the same seed');
    await page.keyboard.press('Escape');
    assert(await page.isHidden('#rhythm-dialog'), 'Escape closes the dialog');
    assert((await text(page, '#progression .step[data-index="0"] small')).includes('strum ↓ 30 ms humanized'), 'named on the step');
    assertEqual(await text(page, '#edit-rhythm'), '♩ strum ↓', 'and on its button');
    await page.click('#undo');
    assertEqual((await hostRhythms(page))[0], { kind: 'arpUp', division: 16, swing: 33, velocityHumanize: 12, seed }, 'undo takes the last change back');
    await page.click('#edit-rhythm');
    await page.selectOption('#rhythm-kind', 'block');
    await page.fill('#rhythm-velocity', '0');
    await page.press('#rhythm-velocity', 'Enter');
    assertEqual(await hostRhythms(page), [undefined, undefined], 'a plain block again is no rhythm at all');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('a step’s rhythm restored from the host’s tablature plays on, and the keys have one of their own', async () => {
    const pendingTablature = [
      { source: 'progression', chord: 'C', root: 0, pitchClasses: [0, 4, 7], scale: 'c_diatonic', voicing: [48, 52, 55], rhythm: { kind: 'hits', division: 8 } },
      { source: 'progression', chord: 'F', root: 5, pitchClasses: [5, 9, 0], scale: 'c_diatonic', voicing: [53, 57, 60] },
    ];
    const { page, context, errors } = await openPage({ pendingTablature });
    assertEqual(await hostRhythms(page), [{ kind: 'hits', division: 8 }, undefined], 'the saved rhythm goes back to the plug-in');
    assert((await text(page, '#progression .step[data-index="0"] small')).includes('hits 1/8'), 'and is shown');
    await clearEvents(page);
    await page.click('#perf-open');
    await page.selectOption('#perf-rhythm-kind', 'arpUpDown');
    await page.selectOption('#perf-rhythm-division', '16');
    const settings = (await posted(page, 'nextChordSettingsChanged')).at(-1);
    assertEqual(settings.keyRhythm, { kind: 'arpUpDown', division: 16 }, 'the keys’ rhythm rides in the settings');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the built-in sound plays a step’s rhythm, and the MIDI file holds the same notes', async () => {
    const { page, context, errors } = await progressionOf(['C', 'F'], 'browser', recordingAudio);
    await page.check('#opt-builtin-sound');
    await page.click('#progression .step[data-index="0"] .play');
    await page.click('#edit-rhythm');
    await page.selectOption('#rhythm-kind', 'arpUp');
    await page.selectOption('#rhythm-division', '8');
    await page.keyboard.press('Escape');
    // C close, C3 E3 G3, in eighths over four beats at 120 bpm: a note every quarter second.
    const voices = await page.evaluate(() => window.__voices.slice(-8));
    assertEqual(voices, [[0, 48], [0.25, 52], [0.5, 55], [0.75, 48], [1, 52], [1.25, 55], [1.5, 48], [1.75, 52]], 'the arpeggio heard as the plug-in plays it');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#prog-export')]);
    const read = notesOf(readFileSync(await download.path()));
    assertEqual(read.left, [], 'no note left sounding');
    const arpeggio = [48, 52, 55, 48, 52, 55, 48, 52].map((n, i) => [n, i * 240, (i + 1) * 240, 100]);
    const block = [53, 57, 60].map((n) => [n, 1920, 3840, 100]);
    assertEqual(read.notes, [...arpeggio, ...block], 'the file: the arpeggio, then F held');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
