// Browser tests of the progression's tools: MIDI file export (a download in a browser, a file
// the plug-in writes inside it). Registered by run.mjs with its helpers.
import { readFileSync } from 'node:fs';
import parseMidiFile from 'midi-file-parser';

/** The notes of the first track as [note, start tick, end tick], read by an independent reader. */
function notesOf(bytes) {
  const file = parseMidiFile(String.fromCharCode(...bytes));
  let t = 0;
  const open = new Map();
  const notes = [];
  for (const e of file.tracks[0]) {
    t += e.deltaTime;
    if (e.subtype === 'noteOn' && e.velocity > 0) open.set(e.noteNumber, t);
    else if (e.subtype === 'noteOff' || e.subtype === 'noteOn') {
      notes.push([e.noteNumber, open.get(e.noteNumber), t]);
      open.delete(e.noteNumber);
    }
  }
  const tempo = file.tracks[0].find((e) => e.subtype === 'setTempo')?.microsecondsPerBeat;
  return { notes: notes.sort((a, b) => a[1] - b[1] || a[0] - b[0]), tempo, ticksPerBeat: file.header.ticksPerBeat, left: [...open.keys()] };
}

export function progressionToolsTests({ test, openPage, assert, assertEqual, push, shot }) {
  async function writeProgression(page, names) {
    await push(page, 'setScale', { scale: 'c_diatonic' });
    for (const name of names) {
      await page.click(`#palette .chord[data-chord="${name}"]`);
      await page.click('#prog-add');
    }
  }

  test('export in a browser downloads the progression as the host list plays it', async () => {
    const { page, context, errors } = await openPage({ mode: 'browser' });
    assert(await page.isDisabled('#prog-export'), 'nothing to export without a progression');
    await writeProgression(page, ['C', 'Am', 'F', 'G7']);
    await push(page, 'setBpm', { bpm: 96 });
    await page.selectOption('#opt-beats', '2');
    const list = await page.evaluate(() => window.__events.filter((e) => e.name === 'availableChordsChanged').at(-1).detail.chords);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#prog-export')]);
    assert(/^C-Diatonic_\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.mid$/.test(download.suggestedFilename()), `file name ${download.suggestedFilename()}`);
    const bytes = readFileSync(await download.path());
    const read = notesOf(bytes);
    assertEqual(read.left, [], 'no note left sounding');
    assertEqual(read.tempo, Math.round(60_000_000 / 96), 'the host tempo');
    const expected = list.flatMap((c, i) => c.voicing.map((n) => [n, i * 2 * read.ticksPerBeat, (i + 1) * 2 * read.ticksPerBeat])).sort((a, b) => a[1] - b[1] || a[0] - b[0]);
    assertEqual(read.notes, expected, 'each step in its voicing, two beats long');
    assert((await page.innerText('#status')).includes(`${bytes.length} bytes`), 'the status line names the file');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('export in the plug-in sends the file and shows where the plug-in wrote it', async () => {
    const { page, context, errors } = await openPage();
    await writeProgression(page, ['Dm7', 'G7', 'C']);
    await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    await page.click('#prog-export');
    const queued = await page.evaluate(() => window.__pluginMsgQueue.filter((m) => m.type === 'saveMidiFile'));
    assertEqual(queued.length, 1, 'one message');
    const data = JSON.parse(queued[0].data);
    assertEqual(Object.keys(data).sort(), ['base64', 'key'], 'the key and the bytes, nothing else');
    assertEqual(data.key, 'C Diatonic', 'named after the key');
    const read = notesOf(Buffer.from(data.base64, 'base64'));
    const list = await page.evaluate(() => window.__events.filter((e) => e.name === 'availableChordsChanged').at(-1).detail.chords);
    const beats = list[0].beats * read.ticksPerBeat;
    const expected = list.flatMap((c, i) => c.voicing.map((n) => [n, i * beats, (i + 1) * beats])).sort((a, b) => a[1] - b[1] || a[0] - b[0]);
    assertEqual(read.notes, expected, 'every step read back as the plug-in plays it');
    assertEqual(read.tempo, 500_000, '120 bpm before the host says otherwise');
    assert(await page.isDisabled('#prog-export'), 'no second file while the first is being saved');
    await push(page, 'midiFileSaved', { path: '/home/m/Music/Helmdeck/C-Diatonic_2026-12-24_11-28-05.mid' });
    assertEqual(await page.innerText('#export-path'), 'saved: /home/m/Music/Helmdeck/C-Diatonic_2026-12-24_11-28-05.mid', 'the path is shown');
    assert((await page.innerText('#status')).includes('C-Diatonic_2026-12-24_11-28-05.mid'), 'and said');
    await shot(page, 'export-saved');
    await page.click('#prog-export');
    await push(page, 'midiFileSaved', { error: 'Not saved: cannot create /home/m/Music' });
    assertEqual(await page.innerText('#export-path'), '', 'no path for a file not written');
    assertEqual(await page.innerText('#status'), 'Not saved: cannot create /home/m/Music', 'the reason is said');
    assert(!(await page.isDisabled('#prog-export')), 'export can be tried again');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
