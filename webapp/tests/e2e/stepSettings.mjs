// Browser tests of a progression step's own inversion, octave and voicing, and of the
// slash-chord row of the palette. Registered by run.mjs with its helpers.
export function stepSettingsTests({ test, openPage, assert, assertEqual, push, text, shot, clearEvents, posted }) {
  test('a step’s own inversion, octave and voicing: heard in what is posted, and undone', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'c_diatonic' });
    await page.click('[data-voicing="close"]');
    await page.click('#opt-collect');
    for (const name of ['C', 'G7', 'F']) await page.click(`.chord[data-chord="${name}"]`);
    await page.click('#opt-collect');
    const lastChord = async () => (await posted(page, 'chordChanged')).at(-1).chord;
    const hostVoicings = async () => (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.voicing);
    // Close voicings, written out: C3 E3 G3, G3 B3 D4 F4, F3 A3 C4.
    assertEqual(await hostVoicings(), [[48, 52, 55], [55, 59, 62, 65], [53, 57, 60]], 'close at first');

    // First inversion of G7: B in the bass, played at once and posted to the host's list.
    await page.click('#progression .step[data-index="1"] .play');
    assertEqual(await page.$$eval('#edit-inversion option', (o) => o.map((x) => x.textContent)), ['root', '1st', '2nd', '3rd'], 'a seventh chord has three inversions');
    await clearEvents(page);
    await page.selectOption('#edit-inversion', { value: '1' });
    const inverted = await lastChord();
    assertEqual([inverted.chord_type, Math.min(...inverted.original_voicing) % 12], ['G7', 11], 'G7 heard over B');
    assertEqual([...new Set(inverted.original_voicing.map((n) => n % 12))].sort((a, b) => a - b), [2, 5, 7, 11], 'with all of G B D F');
    assertEqual((await hostVoicings())[1], inverted.original_voicing, 'the host’s list plays what was heard');
    assert((await text(page, '#progression .step[data-index="1"] small')).includes('1st inv'), 'shown on the step');

    // An octave up on C; down is out of the playable range for it, so not offered.
    await page.click('#progression .step[data-index="0"] .play');
    assertEqual(await page.$$eval('#edit-inversion option', (o) => o.length), 3, 'a triad has two inversions');
    assert(await page.$eval('#edit-octave option[value="-1"]', (o) => o.disabled), 'an octave down would leave the range');
    await clearEvents(page);
    await page.selectOption('#edit-octave', { value: '1' });
    assertEqual((await lastChord()).original_voicing, [60, 64, 67], 'C an octave up: C4 E4 G4');

    // F in its own spread voicing while the progression stays close.
    await page.click('#progression .step[data-index="2"] .play');
    await clearEvents(page);
    await page.selectOption('#edit-voicing', { value: 'spread' });
    assertEqual((await lastChord()).original_voicing, [41, 60, 69], 'F spread: F2 C4 A4');
    assertEqual(await hostVoicings(), [[60, 64, 67], inverted.original_voicing, [41, 60, 69]], 'each step plays its own');
    const tab = (await posted(page, 'tablatureChanged')).at(-1).tablature.filter((c) => c.source === 'progression');
    assertEqual(tab.map((c) => [c.inversion, c.octave, c.voicingMode]), [[undefined, 1, undefined], [1, undefined, undefined], [undefined, undefined, 'spread']], 'kept in the tablature');
    await shot(page, 'step-voicing');

    // Undo takes each back; auditioning a step plays what the progression now plays.
    await page.click('#undo');
    assertEqual((await hostVoicings())[2], [53, 57, 60], 'the own voicing undone');
    await clearEvents(page);
    await page.click('#progression .step[data-index="2"] .play');
    assertEqual((await lastChord()).original_voicing, [53, 57, 60], 'F heard close again');
    await page.click('#undo');
    assertEqual((await hostVoicings())[0], [48, 52, 55], 'the octave undone');
    await page.click('#undo');
    assertEqual((await hostVoicings())[1], [55, 59, 62, 65], 'the inversion undone');
    await page.click('#redo');
    await clearEvents(page);
    await page.click('#progression .step[data-index="1"] .play');
    assertEqual((await lastChord()).original_voicing, inverted.original_voicing, 'redo brings the inversion back');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('slash chords of the chord on screen, spelled in the scale, play with their bass lowest', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'f_diatonic' });
    await page.click('.palette .chord[data-chord="C"]');
    await page.click('#chords-more');
    const row = await page.$$eval('#palette-slash .chord', (e) => e.map((x) => `${x.querySelector('small')?.textContent} ${x.querySelector('span').textContent}`));
    assertEqual(row, ['V/VI C/D', 'V/VII C/E', 'V/I C/F', 'V/II C/G', 'V/III C/A', 'V/IV C/Bb'], 'C over every other note of F');
    await clearEvents(page);
    await page.click('#palette-slash .chord[data-chord="C/A#"]');
    const c = (await posted(page, 'chordChanged')).at(-1).chord;
    assertEqual([c.chord_type, c.root, c.prime_form_kinda, Math.min(...c.original_voicing) % 12], ['C/A#', 0, [0, 4, 7, 10], 10], 'C over Bb posted, Bb lowest');
    assertEqual(await text(page, '#current-chord'), 'C/Bb', 'shown spelled');
    assertEqual(await page.$$eval('#palette-slash .chord', (e) => e.length), 6, 'the row stays that of C');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
