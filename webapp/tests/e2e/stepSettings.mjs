// Browser tests of a progression step's own inversion, octave and voicing, and of the
// slash-chord row of the palette. Registered by run.mjs with its helpers.
export function stepSettingsTests({ test, openPage, assert, assertEqual, push, text, shot, clearEvents, posted }) {
  // A fresh page in C diatonic whose progression holds these chords, collected from the palette;
  // close voicing first when asked.
  const progressionOf = async (names, { close = false } = {}) => {
    const opened = await openPage();
    await push(opened.page, 'setScale', { scale: 'c_diatonic' });
    if (close) await opened.page.click('[data-voicing="close"]');
    await opened.page.click('#opt-collect');
    for (const name of names) await opened.page.click(`.chord[data-chord="${name}"]`);
    await opened.page.click('#opt-collect');
    return opened;
  };
  test('a step’s own inversion, octave and voicing: heard in what is posted, and undone', async () => {
    const { page, context, errors } = await progressionOf(['C', 'G7', 'F'], { close: true });
    const lastChord = async () => (await posted(page, 'chordChanged')).at(-1).chord;
    const hostVoicings = async () => (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.voicing);
    // Close voicings, written out: C3 E3 G3, G3 B3 D4 F4, F3 A3 C4.
    assertEqual(await hostVoicings(), [[48, 52, 55], [55, 59, 62, 65], [53, 57, 60]], 'close at first');

    // First inversion of G7: B in the bass, played at once and posted to the host's list.
    await page.click('#progression .step[data-index="1"] .play');
    assertEqual(await page.$$eval('#edit-inversion option', (o) => o.map((x) => x.textContent)), ['auto', 'root', '1st', '2nd', '3rd'], 'a seventh chord has three inversions, root position and auto');
    await clearEvents(page);
    await page.selectOption('#edit-inversion', { value: '1' });
    const inverted = await lastChord();
    assertEqual([inverted.chord_type, Math.min(...inverted.original_voicing) % 12], ['G7', 11], 'G7 heard over B');
    assertEqual([...new Set(inverted.original_voicing.map((n) => n % 12))].sort((a, b) => a - b), [2, 5, 7, 11], 'with all of G B D F');
    assertEqual((await hostVoicings())[1], inverted.original_voicing, 'the host’s list plays what was heard');
    assert((await text(page, '#progression .step[data-index="1"] small')).includes('1st inv'), 'shown on the step');

    // An octave up on C; every shift stays on the piano's keys, so every one is offered.
    await page.click('#progression .step[data-index="0"] .play');
    assertEqual(await page.$$eval('#edit-inversion option', (o) => o.length), 4, 'a triad has two inversions, root position and auto');
    assertEqual(await page.$$eval('#edit-octave option', (o) => o.filter((x) => x.disabled).length), 0, 'no shift greyed out');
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

  test('undo and redo of a step’s settings show what the step now plays; replacing a step keeps them', async () => {
    const { page, context, errors } = await progressionOf(['C', 'G7', 'F'], { close: true });
    const onScreen = async () => [await text(page, '#current-chord'), (await page.$$eval('.notes .note', (e) => e.map((x) => x.textContent))).join(' ')];
    const chordsPosted = async () => (await posted(page, 'chordChanged')).map((e) => [e.chord.chord_type, e.chord.original_voicing]);
    const stopsQueued = () => page.evaluate(() => window.__pluginMsgQueue.filter((m) => m.type === 'panic').map((m) => m.data));
    const forget = async () => {
      await clearEvents(page);
      await page.evaluate(() => (window.__pluginMsgQueue.length = 0));
    };

    await page.click('#progression .step[data-index="1"] .play');
    await page.selectOption('#edit-inversion', { value: '1' });
    assertEqual(await onScreen(), ['G7', 'B3 D4 F4 G4'], 'the 1st inversion on screen');

    // While it sounds, undo moves the chord to the notes the step plays again: the new ones
    // posted, struck, so that the plug-in ends the old ones first.
    await forget();
    await page.click('#undo');
    assertEqual(await onScreen(), ['G7', 'G3 B3 D4 F4'], 'undo: root position on screen');
    assertEqual(await chordsPosted(), [['G7', [55, 59, 62, 65]]], 'undo: the plug-in plays root position');
    assertEqual(
      [(await posted(page, 'chordChanged')).map((e) => e.chord.strike), await stopsQueued()],
      [[true], []],
      'undo: struck again, the inverted notes ending first, in one message'
    );
    await forget();
    await page.keyboard.press('Control+Shift+Z');
    assertEqual(await onScreen(), ['G7', 'B3 D4 F4 G4'], 'redo: the inversion on screen');
    assertEqual(await chordsPosted(), [['G7', [59, 62, 65, 67]]], 'redo: the plug-in plays it');

    // Silent after Panic: undo and redo change the screen and play nothing.
    await page.click('#panic');
    await forget();
    await page.keyboard.press('Control+z');
    assertEqual(await onScreen(), ['G7', 'G3 B3 D4 F4'], 'silent undo: on screen');
    await page.click('#redo');
    assertEqual(await onScreen(), ['G7', 'B3 D4 F4 G4'], 'silent redo: on screen');
    assertEqual([await chordsPosted(), await stopsQueued()], [[], []], 'a silent page stays silent');
    // Auditioning plays what the screen shows.
    await page.click('#progression .step[data-index="1"] .play');
    assertEqual((await chordsPosted()).at(-1), ['G7', [59, 62, 65, 67]], 'auditioned: the notes shown');

    // Replace G7 (1st inversion, 2 beats) by Dm: the length and the inversion stay, in one undo step.
    await page.selectOption('#edit-beats', { value: '2' });
    await page.click('.palette .chord[data-chord="Dm"]');
    await page.click('#edit-replace');
    const hostSteps = async () => (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => [c.name, c.beats, c.voicing]);
    assertEqual((await hostSteps())[1], ['Dm', 2, [53, 57, 62]], 'Dm over F for 2 beats');
    assert((await text(page, '#progression .step[data-index="1"] small')).includes('1st inv'), 'the inversion shown on the step');
    assertEqual(await onScreen(), ['Dm', 'F3 A3 D4'], 'the screen plays it as the step');
    await page.click('#undo');
    assertEqual((await hostSteps())[1], ['G7', 2, [59, 62, 65, 67]], 'one undo brings G7 back whole');
    await page.click('#undo');
    assertEqual((await hostSteps())[1], ['G7', 4, [59, 62, 65, 67]], 'the next takes the length back');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the edit bar by keyboard: the arrows step through a list, the focus stays, Ctrl+Z undoes there', async () => {
    const { page, context, errors } = await progressionOf(['C', 'G7', 'F']);
    await page.click('#progression .step[data-index="1"] .play');
    const labelOf = () => text(page, '#progression .step[data-index="1"] small');
    const focused = () => page.evaluate(() => document.activeElement?.id ?? '');
    await page.focus('#edit-inversion');
    // From auto: root, 1st, 2nd.
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assert((await labelOf()).includes('2nd inv'), `three steps down the list: ${await labelOf()}`);
    assertEqual(await focused(), 'edit-inversion', 'the list keeps the focus through the redraws');
    await page.keyboard.press('Control+z');
    assert((await labelOf()).includes('1st inv'), `Ctrl+Z in the list undoes: ${await labelOf()}`);
    await page.keyboard.press('Control+Shift+z');
    assert((await labelOf()).includes('2nd inv'), `Ctrl+Shift+Z redoes: ${await labelOf()}`);
    // A button keeps it too: the step goes on moving right.
    await page.click('#progression .step[data-index="0"] .play');
    await page.focus('#edit-right');
    await page.keyboard.press('Enter');
    await page.keyboard.press('Enter');
    assertEqual(await page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent)), ['G7', 'F', 'C'], 'C moved right twice');
    // Enter on a step plays and chooses it; the focus stays on it, and Tab goes on from there.
    await page.focus('#progression .step[data-index="0"] .play');
    await page.keyboard.press('Enter');
    assertEqual(await page.$eval('#progression .step.selected', (e) => e.dataset.index), '0', 'chosen by Enter');
    assertEqual(await focused(), 'step-play-0', 'the step keeps the focus');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Tab');
    await page.keyboard.press('Enter');
    assertEqual(await page.$eval('#progression .step.selected', (e) => e.dataset.index), '1', 'Tab past its × to the next step');
    // A length picked with the mouse: the list lets the focus go, so Space plays, as after any click.
    await page.click('#edit-beats');
    await page.selectOption('#edit-beats', { value: '3' });
    assert((await text(page, '#progression .step[data-index="1"] small')).includes('3 beats'), 'the length picked');
    assertEqual(await focused(), '', 'the list let the focus go');
    await page.keyboard.press('Space');
    assertEqual(await text(page, '#prog-play'), '■ Stop', 'Space plays');
    await page.keyboard.press('Space');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('an edit of the step being played keeps the place: Next goes on from it, not from the start', async () => {
    const { page, context, errors } = await progressionOf(['C', 'G', 'Am', 'F']);
    const current = () => page.$$eval('#progression .step', (e) => e.findIndex((x) => x.classList.contains('current')));
    const next = async () => {
      await clearEvents(page);
      await page.click('#prog-next');
      return (await posted(page, 'chordChanged')).at(-1)?.chord.chord_type;
    };
    await page.click('#progression .step[data-index="2"] .play');
    await page.selectOption('#edit-beats', { value: '2' });
    assertEqual(await current(), 2, 'Am is still the step played');
    assertEqual(await next(), 'F', 'Next after a new length');
    await page.click('#progression .step[data-index="1"] .play');
    await page.click('#undo');
    assertEqual(await current(), 1, 'the length undone, G is still the step played');
    assertEqual(await next(), 'Am', 'Next after undo');
    await page.click('#transpose-up');
    assertEqual(await current(), -1, 'transposed, the chord on screen is no step any more');
    assertEqual(await next(), 'C#', 'so Next starts from the first step');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('slash chords of the chord on screen, spelled in the scale, play with their bass lowest', async () => {
    const { page, context, errors } = await openPage();
    await push(page, 'setScale', { scale: 'f_diatonic' });
    await page.click('.palette .chord[data-chord="C"]');
    await page.click('#chords-more');
    const row = await page.$$eval('#palette-slash .chord', (e) => e.map((x) => `${x.querySelector('small')?.textContent} ${x.querySelector('span').textContent}`));
    assertEqual(row, ['V over VI C/D', 'V6 C/E', 'V over I C/F', 'V64 C/G', 'V over III C/A', 'V over IV C/Bb'], 'C over every other note of F');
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
