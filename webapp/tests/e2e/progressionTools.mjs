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

  // A real mouse drag from a handle, as far as the page sees it: press, move past the threshold.
  async function dragFrom(page, selector) {
    const box = await page.locator(selector).boundingBox();
    const x = box.x + box.width / 2;
    const y = box.y + box.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    await page.mouse.move(x + 30, y + 60, { steps: 6 });
    await page.mouse.up();
  }
  const queued = (page, type) => page.evaluate((t) => window.__pluginMsgQueue.filter((m) => m.type === t).map((m) => JSON.parse(m.data)), type);

  test('a drag from the progression or a step hands the plug-in the export\'s file for the DAW', async () => {
    const { page, context, errors } = await openPage();
    await writeProgression(page, ['Dm7', 'G7', 'C']);
    await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    await page.click('#prog-export');
    const [exported] = await queued(page, 'saveMidiFile');
    await push(page, 'midiFileSaved', { path: '/home/m/Music/Helmdeck/C-Diatonic_2026-12-24_11-28-05.mid' });

    await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    await dragFrom(page, '#prog-drag');
    const whole = await queued(page, 'dragMidiFile');
    assertEqual(whole.length, 1, 'one message per drag');
    assertEqual(Object.keys(whole[0]).sort(), ['base64', 'key'], 'the key and the bytes, as an export');
    assertEqual(whole[0].key, 'C Diatonic', 'named after the key');
    assertEqual(whole[0].base64, exported.base64, 'the very bytes Export MIDI makes');
    assert((await page.innerText('#status')).includes('Drop it onto'), 'the status line says what to do');

    // One step: its own notes from the start, named after its chord; the strip keeps its order.
    await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    await dragFrom(page, '#step-drag-1');
    const step = await queued(page, 'dragMidiFile');
    assertEqual(step.map((m) => m.key), ['C Diatonic G7'], 'one message, named after the step');
    const list = await page.evaluate(() => window.__events.filter((e) => e.name === 'availableChordsChanged').at(-1).detail.chords);
    const read = notesOf(Buffer.from(step[0].base64, 'base64'));
    const beats = list[1].beats * read.ticksPerBeat;
    assertEqual(read.notes, list[1].voicing.map((n) => [n, 0, beats]).sort((a, b) => a[0] - b[0]), 'the step alone, as it plays');
    assertEqual(await page.$$eval('#progression .step .play strong', (e) => e.map((x) => x.textContent)), ['Dm7', 'G7', 'C'], 'no step moved');
    assertEqual(await queued(page, 'saveMidiFile'), [], 'a drag saves nothing in the music folder');

    // The keyboard cannot drag into another program: Enter on the handle saves the same file.
    await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    await page.focus('#prog-export');
    await page.keyboard.press('Tab');
    assertEqual(await page.evaluate(() => document.activeElement.id), 'prog-drag', 'the handle is the Tab stop after Export MIDI');
    await page.keyboard.press('Enter');
    const saved = await queued(page, 'saveMidiFile');
    assertEqual(saved.map((m) => m.key), ['C Diatonic'], 'Enter saves the progression');
    assertEqual(saved[0].base64, exported.base64, 'the same file');
    assertEqual(await queued(page, 'dragMidiFile'), [], 'and offers no drag');
    assertEqual(await page.$eval('#step-drag-0', (e) => e.tabIndex), -1, "a step's handle adds no Tab stop to the strip");
    await shot(page, 'drag-handles');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('a drag in a plain browser posts nothing and says where it works', async () => {
    const { page, context, errors } = await openPage({ mode: 'browser' });
    await writeProgression(page, ['C', 'F']);
    await dragFrom(page, '#prog-drag');
    assert((await page.innerText('#status')).includes('works inside the plug-in'), `status ${await page.innerText('#status')}`);
    assertEqual(await page.$$eval('#progression .step .play strong', (e) => e.map((x) => x.textContent)), ['C', 'F'], 'no step moved');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  // Records the built-in sound's oscillators in the real Web Audio: frequency, started, stopped.
  const watchAudio = (page) =>
    page.evaluate(() => {
      window.__oscillators = [];
      const make = AudioContext.prototype.createOscillator;
      AudioContext.prototype.createOscillator = function () {
        const o = make.call(this);
        const rec = { frequency: 0, stopped: false };
        window.__oscillators.push(rec);
        const set = o.frequency.setValueAtTime.bind(o.frequency);
        o.frequency.setValueAtTime = (f, t) => ((rec.frequency = Math.round(f)), set(f, t));
        const stop = o.stop.bind(o);
        o.stop = (t) => ((rec.stopped = true), stop(t));
        return o;
      };
    });
  const sounding = (page) => page.evaluate(() => window.__oscillators.filter((o) => !o.stopped).map((o) => o.frequency).sort((a, b) => a - b));

  test('a plain browser plays the chord on its built-in sound without any MIDI device', async () => {
    const { page, context, errors } = await openPage({ mode: 'browser' });
    await watchAudio(page);
    await push(page, 'setScale', { scale: 'c_diatonic' });
    assertEqual(await page.isChecked('#opt-builtin-sound'), true, 'on by default');
    await page.click('#palette .chord[data-chord="C"]');
    const voiced = async () => (await page.evaluate(() => window.__events.filter((e) => e.name === 'chordChanged').at(-1).detail.chord.original_voicing));
    const pitches = (notes) => notes.flatMap((n) => [1, 2].map((k) => Math.round(k * 440 * 2 ** ((n - 69) / 12)))).sort((a, b) => a - b);
    assertEqual(await sounding(page), pitches(await voiced()), 'each note of the chord as voiced, an octave partial above it');
    assert((await page.innerText('#status')).startsWith('Playing C'), 'the status says it plays');
    assert(await page.isHidden('#no-output-notice'), 'no prompt: something plays it');
    await page.click('#palette .chord[data-chord="Am"]');
    assertEqual(await sounding(page), pitches(await voiced()), 'the next chord replaces it');
    await page.click('#panic');
    assertEqual(await sounding(page), [], 'panic ends the built-in sound too');
    await page.click('#palette .chord[data-chord="F"]');
    await page.click('#opt-builtin-sound');
    assertEqual(await sounding(page), [], 'switched off, it stops at once');
    assertEqual(await page.evaluate(() => localStorage.getItem('builtInSound')), '0', 'and stays off next time');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('with nothing to play it, a chord says so once, and the prompt adds an output', async () => {
    for (const mode of ['browser', 'plugin']) {
      const { page, context, errors } = await openPage({ mode, storage: { builtInSound: '0' } });
      await watchAudio(page);
      await push(page, 'setScale', { scale: 'c_diatonic' });
      await page.click('#palette .chord[data-chord="C"]');
      assert(await page.isVisible('#no-output-notice'), `${mode}: the prompt appears`);
      const status = await page.innerText('#status');
      assert(status.includes('no output plays it') && !status.includes('Playing'), `${mode}: status ${status}`);
      await shot(page, `no-output-${mode}`);
      await page.click('#notice-dismiss');
      await page.click('#palette .chord[data-chord="G"]');
      assert(await page.isHidden('#no-output-notice'), `${mode}: only once`);
      assert((await page.innerText('#status')).includes('no output plays it'), `${mode}: still said in the status line`);
      assertEqual(await sounding(page), [], `${mode}: nothing sounded`);
      await context.close();
      assertEqual(errors, [], `${mode}: page errors`);
    }
    const { page, context } = await openPage({ storage: { builtInSound: '0' } });
    await push(page, 'setScale', { scale: 'c_diatonic' });
    await page.click('#palette .chord[data-chord="C"]');
    await page.click('#notice-add-output');
    assert(await page.isHidden('#no-output-notice'), 'the prompt goes');
    assertEqual(await page.$$eval('#outputs select', (s) => s.length > 0), true, 'an output row is there');
    const rows = await page.evaluate(() => window.__events.filter((e) => e.name === 'midiOutputsChanged').at(-1).detail.midiOutputs);
    assertEqual(rows.map((r) => r.outputPortId), ['port-a'], 'on the first port the plug-in listed');
    assert((await page.innerText('#status')).startsWith('Playing C'), `now it plays: ${await page.innerText('#status')}`);
    await context.close();
  });

  const focused = (page) => page.evaluate(() => {
    const el = document.activeElement;
    const r = el.getBoundingClientRect();
    return { chord: el.dataset?.chord ?? el.getAttribute('data-chord'), scale: el.getAttribute('data-scale'), x: r.left + r.width / 2, y: r.top + r.height / 2 };
  });

  test('Space plays and stops the progression, also with a button focused, and is never a click', async () => {
    const { page, context, errors } = await openPage();
    await writeProgression(page, ['C', 'F']);
    await page.focus('#palette .chord[data-chord="Am"]');
    await page.evaluate(() => (window.__events = []));
    await page.keyboard.press(' ');
    assertEqual(await page.innerText('#prog-play'), '■ Stop', 'playing');
    const chords = (await page.evaluate(() => window.__events.filter((e) => e.name === 'chordChanged').map((e) => e.detail.chord.chord_type)));
    assertEqual(chords, ['C'], 'the progression starts; the focused Am was not clicked');
    await page.keyboard.press(' ');
    assertEqual(await page.innerText('#prog-play'), '▶ Play', 'stopped');
    // In a list Space is the list's.
    await page.focus('#opt-beats');
    await page.keyboard.press(' ');
    assertEqual(await page.innerText('#prog-play'), '▶ Play', 'not from a list');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('arrows move by direction in the palette and on the map; Tab reaches the palette past the map in one step', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'c_diatonic' });
    // The palette: from C, Right goes to a chord on its right and about its height.
    await page.click('#palette .chord[data-chord="C"]');
    const start = await focused(page);
    for (const [key, check] of [
      ['ArrowRight', (a, b) => b.x > a.x && Math.abs(b.y - a.y) < Math.abs(b.x - a.x)],
      ['ArrowDown', (a, b) => b.y > a.y && Math.abs(b.x - a.x) < Math.abs(b.y - a.y)],
      ['ArrowLeft', (a, b) => b.x < a.x && Math.abs(b.y - a.y) < Math.abs(b.x - a.x)],
      ['ArrowUp', (a, b) => b.y < a.y && Math.abs(b.x - a.x) < Math.abs(b.y - a.y)],
    ]) {
      const a = await focused(page);
      await page.keyboard.press(key);
      const b = await focused(page);
      assert(b.chord && b.chord !== a.chord, `${key} moves within the palette (${a.chord} -> ${b.chord})`);
      assert(check(a, b), `${key} goes that way on screen: ${JSON.stringify([a, b])}`);
    }
    assertEqual((await focused(page)).chord, start.chord, 'round the square back to the start');
    assertEqual(await page.$$eval('#palette .chord[tabindex="0"]', (e) => e.length), 1, 'the palette is one Tab stop');
    // The map: its nodes are one Tab stop, and arrows move by direction there too.
    await page.focus('svg.map g.node.r0');
    const centre = await focused(page);
    await page.keyboard.press('ArrowUp');
    const up = await focused(page);
    assert(up.scale && up.scale !== centre.scale && up.y < centre.y && Math.abs(up.x - centre.x) < centre.y - up.y, `Up goes up on the map: ${JSON.stringify([centre, up])}`);
    await page.keyboard.press('ArrowDown');
    assertEqual((await focused(page)).scale, centre.scale, 'and Down comes back');
    assertEqual(await page.$$eval('svg.map g.node[tabindex="0"]', (e) => e.length), 1, 'the map is one Tab stop');
    // Tab from the map reaches the palette in fewer steps than the map has nodes.
    const nodes = await page.$$eval('svg.map g.node', (e) => e.length);
    let steps = 0;
    while (steps < nodes && !(await focused(page)).chord) {
      await page.keyboard.press('Tab');
      steps++;
    }
    assert((await focused(page)).chord, `the palette reached from the map`);
    assert(steps < nodes / 2, `in ${steps} Tabs with ${nodes} map nodes`);
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
