// Browser tests of the page played from the keyboard alone: the focus goes where the keys are
// pressed, survives the redraw each change causes, is always visible, and comes back from
// dialogs to what opened them. Registered by run.mjs with its helpers.
export function keyboardUseTests({ test, openPage, assert, assertEqual, push, posted }) {
  const focusedId = (page) => page.evaluate(() => document.activeElement?.id ?? '');
  const progression = async (page, names) => {
    await push(page, 'setScale', { scale: 'c_diatonic' });
    await page.click('#opt-collect');
    for (const name of names) await page.click(`.chord[data-chord="${name}"]`);
    await page.click('#opt-collect');
  };

  test('the output rows by keyboard: each list steps on through its redraws, the focus stays', async () => {
    const { page, context, errors } = await openPage();
    await page.click('#add-output');
    await page.click('#add-output');
    const outputs = async () => (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs[1];
    // Presses in a row: each after the first shows the redraw kept the list focused and where it was.
    for (const [id, field, presses] of [
      ['output-1-port', 'outputPortId', [['ArrowDown', 'port-b'], ['ArrowUp', 'port-a'], ['ArrowDown', 'port-b']]],
      ['output-1-channel', 'channel', [['ArrowDown', 1], ['ArrowDown', 2]]],
      ['output-1-type', 'type', [['ArrowUp', 3], ['ArrowUp', 2]]],
      ['output-1-offset', 'octave', [['ArrowUp', 1], ['ArrowUp', 2], ['ArrowDown', 1]]],
    ]) {
      await page.focus(`#${id}`);
      for (const [key, want] of presses) {
        await page.keyboard.press(key);
        // A number field tells its value on Enter (or when left).
        if (id.endsWith('offset')) await page.keyboard.press('Enter');
        assertEqual((await outputs())?.[field], want, `${id} after ${key}`);
        assertEqual(await focusedId(page), id, `${id} keeps the focus`);
      }
    }
    // Removing: the focus goes to the row before, then to "+ Add output".
    await page.focus('#output-1-remove');
    await page.keyboard.press('Enter');
    assertEqual(await page.$$eval('.output', (e) => e.length), 1, 'one row left');
    assertEqual(await focusedId(page), 'output-0-remove', 'the focus on the row left');
    await page.keyboard.press('Enter');
    assertEqual(await focusedId(page), 'add-output', 'then on the button that adds one');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('"to key…" by keyboard: each arrow press moves the progression on by one key', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C', 'G7']);
    const steps = () => page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent));
    await page.focus('#transpose-key');
    assertEqual(await page.$eval('#transpose-key', (s) => s.selectedOptions[0].textContent), 'C Diatonic (now)', 'with the focus, the list shows the key now');
    for (const [key, want] of [
      ['ArrowDown', ['Db', 'Ab7']],
      ['ArrowDown', ['D', 'A7']],
      ['ArrowUp', ['Db', 'Ab7']],
      ['ArrowUp', ['C', 'G7']],
    ]) {
      await page.keyboard.press(key);
      assertEqual(await steps(), want, `after ${key}`);
      assertEqual(await focusedId(page), 'transpose-key', 'the list keeps the focus');
    }
    // Up from the first key reaches the "to key…" line, which is no key (not C).
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    assertEqual(await steps(), ['C', 'G7'], 'back in C, then the placeholder changes nothing');
    await page.keyboard.press('ArrowUp');
    assertEqual(await steps(), ['C', 'G7'], 'the placeholder is no key');
    await page.keyboard.press('Tab');
    assertEqual(await page.$eval('#transpose-key', (s) => s.selectedOptions[0].textContent), 'to key…', 'left, its face says what it is for');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the palette and the map are one Tab stop each without a frame drawn: at the first key, or soon after', async () => {
    const stops = (page) => page.evaluate(() => ['#palette .chord', 'svg.map g.node'].map((s) => document.querySelectorAll(`${s}[tabindex="0"]`).length));
    // A page out of sight gets no frames; here its fallback waits too, so only the key settles.
    const noFrames = () => {
      window.requestAnimationFrame = () => 0;
      const later = window.setTimeout.bind(window);
      window.setTimeout = (fn, ms, ...rest) => (ms === 250 ? 0 : later(fn, ms, ...rest));
    };
    const held = await openPage({ before: [noFrames] });
    await held.page.keyboard.press('Shift');
    assertEqual(await stops(held.page), [1, 1], 'a key pressed before the first frame');
    await held.context.close();
    // Frames held but not the fallback: the stops come without a key.
    const unseen = await openPage({ before: [() => (window.requestAnimationFrame = () => 0)] });
    // Polled on a timer: the page's frames, which a wait polls by, are held.
    await unseen.page.waitForFunction(() => document.querySelectorAll('#palette .chord[tabindex="0"]').length === 1, null, { polling: 50 });
    assertEqual(await stops(unseen.page), [1, 1], 'a page that gets no frames');
    await unseen.context.close();
  });

  test('Tab reaches every control once round the page, its focus always visible and never lost', async () => {
    for (const mode of ['plugin', 'browser']) {
      const { page, context, errors } = await openPage({ mode });
      await progression(page, ['C', 'G7']);
      await page.click('#add-output');
      await page.click('#sketch-add');
      await page.click('#progression .step[data-index="0"] .play');
      await page.focus('#scale-picker');
      const stops = [];
      let leftPage = 0;
      for (let i = 0; i < 150; i++) {
        const stop = await page.evaluate(() => {
          const a = document.activeElement;
          if (!a || a === document.body) return { lost: true };
          const r = a.getBoundingClientRect();
          const st = getComputedStyle(a);
          // The map's scales show the focus on their circle.
          const ring = a.matches('g.node') ? getComputedStyle(a.querySelector('circle')).stroke : '';
          return {
            name: `${a.tagName.toLowerCase()}#${a.id}.${a.getAttribute('class') ?? ''} ${a.getAttribute('aria-label') ?? a.textContent.trim().slice(0, 20)}`,
            visible: (st.outlineStyle !== 'none' && parseFloat(st.outlineWidth) > 0) || ring === 'rgb(255, 255, 255)',
            onScreen: r.width > 0 && r.height > 0 && !a.closest('[hidden]'),
          };
        });
        // After the last control Tab leaves the page for the browser's own; the next comes back.
        if (stop.lost && !leftPage++) {
          await page.keyboard.press('Tab');
          continue;
        }
        assert(!stop.lost, `${mode}: the focus is lost after ${stops.at(-1)}`);
        if (stops[0] === stop.name) break;
        assert(!leftPage, `${mode}: the round did not come back to the first control but to ${stop.name}`);
        assert(!stops.includes(stop.name), `${mode}: ${stop.name} reached twice in one round`);
        assert(stop.visible, `${mode}: no visible focus on ${stop.name}`);
        assert(stop.onScreen, `${mode}: the focus is on something not shown: ${stop.name}`);
        stops.push(stop.name);
        await page.keyboard.press('Tab');
      }
      assertEqual(leftPage, 1, `${mode}: Tab went round the page`);
      const reached = (re) => stops.filter((s) => re.test(s)).length;
      assertEqual(reached(/^svg|^g/), 1, `${mode}: the map is one stop`);
      assertEqual(reached(/\.chord\b/) - reached(/\bbeyond-chord\b/), 1, `${mode}: the palette is one stop`);
      assertEqual(reached(/\bbeyond-chord\b/), 1, `${mode}: the rows past it (next, borrowed, secondary) are one stop`);
      assertEqual(reached(/#voicing-/), 1, `${mode}: the voicing modes are one stop`);
      for (const id of ['panic', 'output-0-port', 'output-0-offset', 'prog-play', 'edit-beats', 'transpose-key', 'undo', 'step-play-1', 'node-recall-0', 'node-remove-0'])
        assert(stops.some((s) => s.includes(`#${id}.`)), `${mode}: #${id} reached by Tab: ${stops.join(' | ')}`);
      assertEqual(errors, [], 'page errors');
      await context.close();
    }
  });

  test('a change by keyboard keeps the focus where the musician is', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C', 'G7', 'F']);
    await page.click('#palette .chord[data-chord="Am"]');
    await page.click('#sketch-add');
    await page.click('#palette .chord[data-chord="Dm"]');
    await page.click('#sketch-add');
    // Controls that redraw themselves: Enter on each, the focus on the same control after it.
    for (const [id, changed] of [
      ['voicing-open', () => page.$eval('#voicing-open', (b) => b.classList.contains('on'))],
      ['node-recall-0', () => page.$eval('#current-chord', (c) => c.dataset.chord === 'Am')],
      ['pivot-0', async () => (await page.$eval('#scale-label', (s) => s.dataset.scale)) !== 'c_diatonic'],
    ]) {
      await page.focus(`#${id}`);
      await page.keyboard.press('Enter');
      assert(await changed(), `Enter on #${id} did its job`);
      assertEqual(await focusedId(page), id, `#${id} keeps the focus`);
    }
    // Removing with the keyboard: the last item's × hands the focus to the one before, the
    // last of all to the button that adds one.
    for (const [prefix, count, add] of [
      ['step-remove', 3, 'prog-add'],
      ['node-remove', 2, 'sketch-add'],
    ]) {
      await page.focus(`#${prefix}-${count - 1}`);
      for (let left = count - 1; left > 0; left--) {
        await page.keyboard.press('Enter');
        assertEqual(await focusedId(page), `${prefix}-${left - 1}`, `${prefix}: on the one before, ${left} left`);
      }
      await page.keyboard.press('Enter');
      assertEqual(await focusedId(page), add, `${prefix}: the last removed`);
    }
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('a control its own change disables hands the focus to the nearest usable one', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C', 'G7', 'F']);
    await page.click('#progression .step[data-index="1"] .play');
    // [control, what its Enter leaves usable next to it, what comes first]
    for (const [id, next, before] of [
      ['edit-left', 'edit-right'],
      ['redo', 'undo', () => page.click('#undo')],
      ['prog-clear', 'perf-open'],
    ]) {
      await before?.();
      await page.focus(`#${id}`);
      await page.keyboard.press('Enter');
      assert(await page.$eval(`#${id}`, (b) => b.disabled), `#${id} disabled by its own change`);
      assertEqual(await focusedId(page), next, `#${id} hands the focus on`);
    }
    // One that stays on the page: "+ Add current" once the tenth node is in.
    for (let i = await page.$$eval('.node-card', (e) => e.length); i < 9; i++) await page.click('#sketch-add');
    await page.focus('#sketch-add');
    await page.keyboard.press('Enter');
    assert(await page.isDisabled('#sketch-add'), 'ten nodes: no more');
    assertEqual(await focusedId(page), 'node-recall-9', 'the focus on the node just added');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the voicing modes by keyboard: the arrows pick the next mode, round the ends', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C']);
    const on = () => page.$eval('.segmented button.on', (b) => b.dataset.voicing);
    await page.focus('#voicing-close');
    await page.keyboard.press('Enter');
    for (const [key, want] of [
      ['ArrowRight', 'open'],
      ['ArrowDown', 'spread'],
      ['ArrowRight', 'smooth'],
      ['ArrowRight', 'close'],
      ['ArrowLeft', 'smooth'],
    ]) {
      await page.keyboard.press(key);
      assertEqual(await on(), want, `after ${key}`);
      assertEqual(await focusedId(page), `voicing-${want}`, 'the focus on the mode picked');
      assertEqual((await posted(page, 'nextChordSettingsChanged')).at(-1).voicing, want, 'the host told');
    }
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('dialogs by keyboard: Tab stays inside, Escape or Close gives the focus back to what opened them', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C']);
    for (const [opener, dialog, first, closeBy] of [
      ['perf-open', 'performance', 'perf-close', 'Escape'],
      ['perf-open', 'performance', 'perf-close', 'close button'],
      ['version', 'known-issues', 'ki-close', 'Escape'],
    ]) {
      await page.focus(`#${opener}`);
      await page.keyboard.press('Enter');
      assert(await page.isVisible(`#${dialog}`), `#${opener} opens #${dialog}`);
      assertEqual(await focusedId(page), first, `${dialog}: the focus in the dialog`);
      for (const key of ['Tab', 'Shift+Tab']) {
        for (let i = 0; i < 12; i++) {
          await page.keyboard.press(key);
          assert(await page.evaluate((d) => document.getElementById(d).contains(document.activeElement), dialog), `${dialog}: ${key} left the dialog`);
        }
      }
      if (closeBy === 'Escape') await page.keyboard.press('Escape');
      else {
        await page.focus(`#${first}`);
        await page.keyboard.press('Enter');
      }
      assert(!(await page.isVisible(`#${dialog}`)), `${dialog} closed by ${closeBy}`);
      assertEqual(await focusedId(page), opener, `${dialog}: the focus back on #${opener} after ${closeBy}`);
    }
    // A change inside the Live dialog keeps its focus there.
    await page.focus('#perf-open');
    await page.keyboard.press('Enter');
    await page.focus('#perf-lowest');
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('ArrowDown');
    assertEqual(await page.$eval('#perf-lowest', (s) => s.value), '38', 'the zone starts two keys up');
    assertEqual(await focusedId(page), 'perf-lowest', 'the list keeps the focus');
    await page.keyboard.press('Escape');
    assertEqual(await focusedId(page), 'perf-open', 'and Escape still goes back');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the no-output prompt by keyboard: closed, the focus goes back to the chord that brought it', async () => {
    for (const closeBy of ['Escape', 'notice-dismiss', 'notice-add-output']) {
      const { page, context, errors } = await openPage();
      await push(page, 'setScale', { scale: 'c_diatonic' });
      await page.focus('#palette .chord[data-chord="C"]');
      await page.keyboard.press('ArrowRight');
      const chord = await page.evaluate(() => document.activeElement.dataset.chord);
      await page.keyboard.press('Enter');
      assert(await page.isVisible('#no-output-notice'), 'the prompt comes');
      const onChord = () => page.evaluate(() => document.activeElement?.dataset?.chord ?? document.activeElement?.id);
      assertEqual(await onChord(), chord, 'the prompt takes no focus');
      if (closeBy === 'Escape') await page.keyboard.press('Escape');
      else {
        await page.focus(`#${closeBy}`);
        await page.keyboard.press('Enter');
      }
      assert(!(await page.isVisible('#no-output-notice')), `closed by ${closeBy}`);
      assertEqual(await onChord(), chord, `after ${closeBy}, the focus on ${chord} again`);
      assertEqual(await page.$$eval('.output', (e) => e.length), closeBy === 'notice-add-output' ? 1 : 0, 'an output only from its button');
      assertEqual(errors, [], 'page errors');
      await context.close();
    }
  });

  test('Export MIDI by keyboard: the focus waits on the button for the answer, Escape puts the answer away', async () => {
    const { page, context, errors } = await openPage();
    await progression(page, ['C', 'G7']);
    await page.focus('#prog-export');
    await page.keyboard.press('Enter');
    assert(await page.$eval('#prog-export', (b) => b.disabled), 'waiting for the plug-in');
    await push(page, 'midiFileSaved', { path: '/home/m/Music/Helmdeck/C-Diatonic.mid' });
    assertEqual(await focusedId(page), 'prog-export', 'the answer gives the focus back to the button');
    assertEqual(await page.innerText('#export-path'), 'saved: /home/m/Music/Helmdeck/C-Diatonic.mid', 'the path shown');
    // Escape closes what lies on top first: the Live dialog, the no-output prompt (no output
    // played the chords picked), then the answer.
    await page.focus('#perf-open');
    await page.keyboard.press('Enter');
    assert(await page.isVisible('#no-output-notice'), 'the prompt is there too');
    await page.keyboard.press('Escape');
    assert(!(await page.isVisible('#performance')), 'Escape closes the dialog');
    assert(await page.isVisible('#no-output-notice'), 'and only the dialog');
    await page.keyboard.press('Escape');
    assert(!(await page.isVisible('#no-output-notice')), 'the next one the prompt');
    assert(await page.innerText('#export-path'), 'the path stays while Escape closes the others');
    await page.keyboard.press('Escape');
    assertEqual(await page.evaluate(() => document.getElementById('export-path').textContent), '', 'then Escape puts it away');
    assertEqual(await focusedId(page), 'perf-open', 'the focus stays where it was');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
