// Browser tests of the rows past the palette: borrowed chords, secondary dominants and what
// comes next, each played like a palette chord. Registered by run.mjs with its helpers.
export function beyondPaletteTests({ test, openPage, assert, assertEqual, push, text, posted }) {
  const lastChord = async (page) => (await posted(page, 'chordChanged')).at(-1)?.chord;

  test('borrowed chords: the parallel modes’ chords, labelled by mode, played as any chord', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'c_diatonic' });
    const row = await page.$$eval('#borrowed .chord', (b) => b.slice(0, 7).map((x) => [x.querySelector('small')?.textContent, x.querySelector('span')?.textContent, x.getAttribute('data-mode')]));
    assertEqual(
      row,
      [['i', 'Cm', 'Aeolian'], ['ii°', 'Ddim', 'Aeolian'], ['bIII', 'Eb', 'Aeolian'], ['iv', 'Fm', 'Aeolian'], ['v', 'Gm', 'Aeolian'], ['bVI', 'Ab', 'Aeolian'], ['bVII', 'Bb', 'Aeolian']],
      'C major borrows from C minor first',
    );
    assert((await text(page, '#borrowed')).includes('Phrygian'), 'and from the other modes after it');
    await page.click('#borrowed .chord[data-chord="G#"]');
    assertEqual(await text(page, '#current-chord'), 'Ab', 'on screen, spelled from the key');
    assertEqual(await text(page, '#chord-detail .numeral'), 'bVI', 'numbered in the key');
    const sent = await lastChord(page);
    assertEqual([sent.chord_type, [...new Set(sent.original_voicing.map((n) => n % 12))].sort((a, b) => a - b)], ['G#', [0, 3, 8]], 'sent as any chord');
    // A symmetric scale has no key to borrow for.
    await push(page, 'setScale', { scale: 'whole_tone_1' });
    assert(await page.isHidden('#borrowed'), 'no borrowed row on a whole-tone scale');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('secondary dominants: named by function, their target lit while one sounds', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'c_diatonic' });
    const names = await page.$$eval('#secondary .chord', (b) => b.map((x) => `${x.querySelector('small')?.textContent} = ${x.querySelector('span')?.textContent}`));
    assertEqual(names.slice(0, 3), ['V/ii = A', 'V7/ii = A7', 'vii°/ii = C#dim'], 'the first target, ii');
    assertEqual(names.length, 15, 'five targets, three chords each');
    assertEqual(await page.$$eval('#palette .resolves', (b) => b.length), 0, 'nothing lit before');
    await page.click('#secondary .chord[data-chord="A7"]');
    assertEqual((await lastChord(page)).chord_type, 'A7', 'A7 sent');
    assertEqual(await page.$$eval('#palette .resolves', (b) => b.map((x) => x.getAttribute('data-chord'))), ['Dm'], 'Dm lit as where it resolves');
    // C is both V/IV and the tonic: from the palette it lights nothing.
    await page.click('#palette .chord[data-chord="C"]');
    assertEqual(await page.$$eval('#palette .resolves', (b) => b.length), 0, 'unlit after another chord');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('what comes next: ranked with its reason, n moves through them, t plays the one marked', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'c_diatonic' });
    assert((await text(page, '#next-chords')).includes('pick a chord'), 'nothing offered before a chord');
    await page.click('#palette .chord[data-chord="G"]');
    const offered = await page.$$eval('#next-chords .chord', (b) => b.map((x) => [x.getAttribute('data-chord'), x.title.replace(/ \(.*$/, '')]));
    assertEqual(offered.slice(0, 2), [['C', 'V → I: authentic cadence'], ['Am', 'V → vi: deceptive']], 'the cadence first, the deceptive move next');
    const marked = () => page.$$eval('#next-chords .marked', (b) => b.map((x) => x.getAttribute('data-rank')));
    assertEqual(await marked(), ['0'], 'the best marked');
    await page.locator('body').press('n');
    assertEqual(await marked(), ['1'], 'n marks the next');
    await page.locator('body').press('t');
    assertEqual(await text(page, '#current-chord'), 'Am', 't plays the one marked');
    assertEqual((await lastChord(page)).chord_type, 'Am', 'and sends it');
    assertEqual(await marked(), ['0'], 'the list after Am starts again at its best');
    await page.locator('body').press('t');
    assertEqual(await text(page, '#current-chord'), 'F', 'vi → IV taken at once');
    // A key typed into a field is not a key of the list.
    await page.click('#add-output');
    await page.focus('#output-0-offset');
    await page.keyboard.press('t');
    assertEqual(await text(page, '#current-chord'), 'F', 't in a field plays nothing');
    await page.click('#perf-open');
    await page.keyboard.press('t');
    assertEqual(await text(page, '#current-chord'), 'F', 'nor with a dialog open');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
