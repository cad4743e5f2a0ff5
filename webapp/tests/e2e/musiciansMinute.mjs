// A musician's minute, from the keyboard alone, every key press counted: pick D minor, hear four
// chords, write them as four steps of different lengths, pivot out of the key, export the file.
// What the plug-in is told along the way is checked, and the count stays within a bound, so that
// the flow does not quietly grow long. Registered by run.mjs with its helpers.
import parseMidiFile from 'midi-file-parser';

// 207 presses when this was written, most of them Tab between a step and its length in the step
// editor: room for the page to gain a few controls on the way without this failing; a flow that
// needs many more presses than this has become harder to play.
const MOST_PRESSES = 250;

export function musiciansMinuteTests({ test, openPage, assert, assertEqual, posted, text, shot }) {
  test("the musician's minute from the keyboard: D minor, four chords, four steps of their own lengths, a pivot, the file", async () => {
    const { page, context, errors } = await openPage();
    let presses = 0;
    const press = async (key) => {
      presses++;
      await page.keyboard.press(key);
    };
    const focused = () => page.evaluate(() => document.activeElement?.id || document.activeElement?.getAttribute('data-chord') || '');
    // Tab (or Shift+Tab) until the focus is on the control: each press counted.
    const tabTo = async (id, back = false) => {
      for (let i = 0; i < 120; i++) {
        if ((await focused()) === id) return;
        await press(back ? 'Shift+Tab' : 'Tab');
      }
      throw new Error(`Tab never reached #${id}`);
    };
    const phases = [];
    const phase = (name) => phases.push(`${name} ${presses - phases.reduce((n, p) => n + Number(p.split(' ').at(-1)), 0)}`);
    const queued = (type) => page.evaluate((t) => window.__pluginMsgQueue.filter((m) => m.type === t).map((m) => JSON.parse(m.data)), type);

    // D minor, typed into Jump to.
    await tabTo('scale-picker');
    for (const key of 'D mi') await press(key === ' ' ? 'Space' : key);
    phase('key');
    assertEqual(await text(page, '#scale-label'), 'D minor', 'the header names the key');
    assertEqual((await posted(page, 'scaleChanged')).at(-1)?.scale, 'f_diatonic', 'the host is told the scale');
    assertEqual((await queued('keyChanged')).at(-1), { key: 'f_diatonic:D' }, 'and the key, to be saved');
    assertEqual(await page.$eval('#key-picker', (s) => s.selectedOptions[0].textContent), 'D minor', 'the Chords panel reads D minor');
    const chordsList = (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.name);
    assertEqual(chordsList.slice(0, 3), ['Dm', 'Dm7', 'Edim'], "the host's Next Chord starts on the tonic");

    // Every chord clicked joins the progression: collect on, then back to the palette.
    await tabTo('opt-collect');
    await press('Space');
    assert(await page.isChecked('#opt-collect'), 'collecting');
    for (let i = 0; i < 120 && !(await page.evaluate(() => !!document.activeElement?.closest('#palette'))); i++) await press('Shift+Tab');
    // i, iv, v, VI: heard one by one, each posted with its numeral on screen.
    const heard = [];
    for (const [moves, want] of [
      [0, 'i'],
      [3, 'iv'],
      [1, 'v'],
      [1, 'VI'],
    ]) {
      for (let m = 0; m < moves; m++) await press('ArrowRight');
      await press('Enter');
      heard.push((await posted(page, 'chordChanged')).at(-1)?.chord.chord_type);
      assertEqual(await page.$eval('#progression .step:last-child small', (s) => s.textContent.split(' · ')[0]), want, `the step reads ${want}`);
    }
    phase('chords');
    assertEqual(heard, ['Dm', 'Gm', 'Am', 'A#'], 'four chords heard');
    await shot(page, 'musicians-minute-d-minor');
    assertEqual(await page.$$eval('#progression .step', (s) => s.length), 4, 'four steps written');
    assertEqual(await page.$eval('#progression .step small', (s) => s.textContent.split(' · ')[1]), 'D minor', 'each in its key');

    // Four lengths: each step chosen (it plays), then its length.
    for (const [index, downs] of [
      [0, 1],
      [1, 2],
      [2, 3],
      [3, 5],
    ]) {
      await tabTo(`step-play-${index}`);
      await press('Enter');
      await tabTo('edit-beats', true);
      for (let d = 0; d < downs; d++) await press('ArrowDown');
    }
    phase('lengths');
    const steps = (await posted(page, 'availableChordsChanged')).at(-1).chords;
    assertEqual(steps.map((c) => [c.name, c.beats]), [['Dm', 1], ['Gm', 2], ['Am', 3], ['A#', 6]], 'four steps of their own lengths');

    // Out of D minor through the chord on screen (Bb, the last step's).
    await tabTo('pivot-0', true);
    const target = await page.$eval('#pivot-0', (b) => b.dataset.scale);
    await press('Enter');
    assertEqual((await posted(page, 'scaleChanged')).at(-1)?.scale, target, 'the pivot moves the host');
    assert(target !== 'f_diatonic', 'to another scale');

    // The file, named after the progression's key.
    phase('pivot');
    await tabTo('prog-export');
    await press('Enter');
    phase('export');
    const files = await queued('saveMidiFile');
    assertEqual(files.length, 1, 'one file sent');
    assertEqual(files[0].key, 'D minor', 'named after its key');
    const midi = parseMidiFile(String.fromCharCode(...Buffer.from(files[0].base64, 'base64')));
    const track = midi.tracks[0];
    assertEqual(track.find((e) => e.subtype === 'trackName')?.text, 'Helmdeck: D minor', 'the track too');
    let t = 0;
    const starts = [];
    for (const e of track) {
      t += e.deltaTime;
      if (e.subtype === 'marker') starts.push(t / midi.header.ticksPerBeat);
    }
    assertEqual(starts, [0, 1, 3, 6], 'each step for its own length');

    console.log(`      the musician's minute took ${presses} key presses (${phases.join(', ')})`);
    assert(presses <= MOST_PRESSES, `${presses} key presses, more than ${MOST_PRESSES}`);
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the key list by keyboard: each arrow press is the next key, told to the plug-in, the focus kept', async () => {
    const { page, context, errors } = await openPage();
    const queuedKeys = () => page.evaluate(() => window.__pluginMsgQueue.filter((m) => m.type === 'keyChanged').map((m) => JSON.parse(m.data).key));
    await page.evaluate(() => window.__hostPush('setScale', { scale: 'fs_diatonic' }));
    await page.focus('#key-picker');
    for (const [key, label, token, first] of [
      ['ArrowDown', 'Gb Diatonic', 'fs_diatonic:Gb', 'Gb'],
      ['ArrowDown', 'G# Dorian', 'fs_diatonic:G#', 'G#m'],
      ['ArrowUp', 'Gb Diatonic', 'fs_diatonic:Gb', 'Gb'],
      ['ArrowUp', 'F# Diatonic', '', 'F#'],
    ]) {
      await page.keyboard.press(key);
      assertEqual(await text(page, '#scale-label'), label, `after ${key}`);
      assertEqual((await queuedKeys()).at(-1), token, `${label} told to the plug-in`);
      assertEqual(await page.$eval('#palette .chord span', (s) => s.textContent), first, `the palette starts on ${first}`);
      assertEqual(await page.evaluate(() => document.activeElement?.id), 'key-picker', 'the list keeps the focus');
    }
    // The plug-in's saved key, pushed once the page listens, is shown and not posted back.
    await page.evaluate(() => window.__pluginMsgQueue.splice(0));
    await page.evaluate(() => window.__hostPush('setKey', { key: 'fs_diatonic:Eb' }));
    assertEqual(await text(page, '#scale-label'), 'Eb minor', 'the saved key');
    assertEqual(await text(page, '#scale-notes'), 'Eb F Gb Ab Bb Cb Db', 'spelled with flats');
    assertEqual(await queuedKeys(), [], 'not posted back');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('start-up in the plug-in reads the saved key before the scale and the progression', async () => {
    const tablature = [{ source: 'progression', chord: 'A#', root: 10, pitchClasses: [2, 5, 10], scale: 'f_diatonic', voicing: [58, 62, 65], frets: [null, 1, 3, 3, 3, 1], adapted: false }];
    const { page, context, errors } = await openPage({ pendingKey: 'f_diatonic:D', pendingScale: 'f_diatonic', pendingTablature: tablature });
    assertEqual(await text(page, '#scale-label'), 'D minor', 'the saved key');
    assertEqual(await page.$eval('#progression .step small', (s) => s.textContent.split(' · ')[0]), 'VI', 'the saved progression read in it');
    assertEqual((await posted(page, 'availableChordsChanged')).at(-1).chords.length, 1, 'the progression is the list');
    assertEqual(await page.evaluate(() => window.__pluginMsgQueue.filter((m) => m.type === 'keyChanged').length), 0, 'nothing posted back');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
