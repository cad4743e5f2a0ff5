// Browser tests of the page's layout at the window sizes a host gives the editor: from the
// smallest it allows up to a large screen, in a busy state, with the dialogs open, and across
// a resize while in use. Registered by run.mjs with its helpers.
import { probeLayout } from './layoutProbe.mjs';

// The smallest text the page shows, in CSS pixels on screen, less what measuring can miss by.
const FLOOR_PX = 11;
const MEASURED_FLOOR = FLOOR_PX - 0.01;
const SIZES = [
  [1100, 700],
  [1366, 768],
  [1440, 900],
  [1920, 1080],
  [2560, 1440],
  [3840, 2160],
];
const REGIONS = ['.topbar', 'section.lattice', 'section.chords', 'section.midi', 'section.progression', 'section.sketchpad', '.statusbar'];
// With the wider chords open in a window under 1600 px the chords take the whole top band.
const MORE_REGIONS = ['.topbar', 'section.chords', 'section.progression', '.statusbar'];
// Where the wider chords and the pivots must all be seen whole with "more" open.
const MORE_WHOLE = new Set(['1100x700', '1366x768', '1440x900']);
const WATCH = {
  ringLabels: 'svg.map g.node.r2 text',
  innerLabels: 'svg.map g.node.r1 text',
  paletteRoots: '#palette .chord span',
  moreChords: '#palette-more .chord span, #palette-more .chord small',
};
const LONG_PATH = '/home/musician/Music/Helmdeck/G-Harmonic-Minor_2026-12-24_11-28-05_with-a-long-name.mid';

/** Pairs of map nodes that touch, and nodes that leave the map, as drawn on screen. */
const mapCollisions = (page) =>
  page.$eval('svg.map', (svg) => {
    const box = svg.getBoundingClientRect();
    const nodes = [...svg.querySelectorAll('g.node')].map((g) => {
      const r = g.querySelector('circle').getBoundingClientRect();
      return { name: g.dataset.scale, x: r.left + r.width / 2, y: r.top + r.height / 2, r: r.width / 2 };
    });
    const found = [];
    for (const n of nodes) if (n.x - n.r < box.left - 0.5 || n.x + n.r > box.right + 0.5 || n.y - n.r < box.top - 0.5 || n.y + n.r > box.bottom + 0.5) found.push(`${n.name} leaves the map`);
    for (let i = 0; i < nodes.length; i++)
      for (let j = i + 1; j < nodes.length; j++) {
        const [a, b] = [nodes[i], nodes[j]];
        if (Math.hypot(a.x - b.x, a.y - b.y) < a.r + b.r + 2) found.push(`${a.name} touches ${b.name}`);
      }
    return found;
  });

/** How many rows the visible children of `sel` are laid out in. */
const rowsOf = (page, sel) =>
  page.$eval(sel, (el) => {
    const boxes = [...el.children].filter((c) => c.getClientRects().length).map((c) => c.getBoundingClientRect()).sort((a, b) => a.top - b.top);
    let rows = 0;
    let bottom = -Infinity;
    // A child starting below the bottom of the row so far starts a new row.
    for (const b of boxes) {
      if (b.top >= bottom - 1) rows++;
      bottom = rows && b.top >= bottom - 1 ? b.bottom : Math.max(bottom, b.bottom);
    }
    return rows;
  });

// Two frames for a redraw, then every glide of the map to its end.
const frames = async (page) => {
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
};

export function layoutTests({ test, openPage, assert, assertEqual, push, shot, posted, events, browser }) {
  /** Everything the probe found wrong, as one message per kind. */
  const problems = (r, where) => {
    const found = [];
    if (r.pageScroll.x > 0 || r.pageScroll.bodyX > 0) found.push(`the page scrolls sideways by ${Math.max(r.pageScroll.x, r.pageScroll.bodyX)} px`);
    if (r.pageScroll.y > 0) found.push(`the page scrolls down by ${r.pageScroll.y} px`);
    for (const [name, list] of [['outside the window', r.outside], ['overlapping', r.overlaps], ['controls over each other', r.controlOverlaps], ['cut off', r.clipped], ['wrapped', r.wrapped]])
      if (list.length) found.push(`${name}: ${list.join('; ')}`);
    if (r.minPx < MEASURED_FLOOR) found.push(`text below ${FLOOR_PX} px: ${r.smallest.filter((s) => parseFloat(s) < MEASURED_FLOOR).join('; ')}`);
    return found.length ? `${where}:\n      ${found.join('\n      ')}` : '';
  };
  const expectClean = (r, where) => {
    const p = problems(r, where);
    assert(!p, p);
  };
  const watchedAtFloor = (r, names, where) => {
    for (const name of names) {
      const w = r.watched[name];
      assert(w.count > 0, `${where}: no ${name} on screen to measure`);
      assert(w.minPx >= MEASURED_FLOOR, `${where}: ${name} at ${w.minPx.toFixed(2)} px on screen`);
    }
  };

  /** A progression of nine steps with one selected, two outputs, a full sketchpad, a saved file's path; the wider chords open when `more`. */
  async function busy(page, more = true) {
    // The version badge as the plug-in fills it, its longest.
    await page.evaluate(() => {
      window.__pluginVersion = 'v1.1.5';
      window.__pluginBuild = 'Dec 24 2026 13:45:00';
    });
    await push(page, 'setScale', { scale: 'g_harmonic_minor' });
    await push(page, 'setBpm', { bpm: 128.5 });
    await page.click('#add-output');
    await page.click('#add-output');
    // One output still waiting for its port shows the longest face its drop-down has.
    await page.selectOption('.output[data-index="1"] .port', '');
    const names = await page.$$eval('#palette .chord', (e) => e.map((x) => x.dataset.chord));
    for (const n of names.slice(0, 10)) {
      await page.click(`#palette .chord[data-chord="${n}"]`);
      await page.click('#sketch-add');
    }
    await page.click('#opt-collect');
    for (const n of names.slice(0, 9)) await page.click(`#palette .chord[data-chord="${n}"]`);
    await page.click('#opt-collect');
    await page.click('#progression .step[data-index="2"] .play');
    if (more) await page.click('#chords-more');
    await page.click('#prog-export');
    await push(page, 'midiFileSaved', { path: LONG_PATH });
  }

  test('layout at every window size: regions apart and inside, nothing cut off, no text below the floor', async () => {
    for (const [width, height] of SIZES) {
      const where = `${width} x ${height}`;
      const { page, context, errors } = await openPage({ viewport: { width, height } });
      await busy(page, false);
      await frames(page);
      assertEqual(await page.$$eval('#progression .step', (e) => e.length), 9, `${where}: nine steps`);
      assertEqual(await page.$$eval('.node-card', (e) => e.length), 10, `${where}: a full sketchpad`);
      assertEqual(await page.innerText('#export-path'), `saved: ${LONG_PATH}`, `${where}: the saved file's path`);

      const main = await page.evaluate(probeLayout, { regions: REGIONS, watch: WATCH, whole: '#pivots .pivot' });
      assertEqual(main.viewport, [width, height], `${where}: viewport`);
      assertEqual(main.regions.length, REGIONS.length, `${where}: every region on screen`);
      expectClean(main, where);
      watchedAtFloor(main, ['ringLabels', 'innerLabels', 'paletteRoots'], where);

      // "+ more" open: the wider chords, the slash chords and the pivots, all of them seen whole.
      await page.click('#chords-more');
      await frames(page);
      assert(await page.isVisible('#palette-more'), `${where}: the wider chords open`);
      await shot(page, `layout-${width}x${height}-more`);
      const wide = width < 1600;
      const regions = wide ? MORE_REGIONS : REGIONS;
      const more = await page.evaluate(probeLayout, { regions, watch: WATCH, whole: '#palette-more .chord, #pivots .pivot' });
      assertEqual(more.regions.length, regions.length, `${where}, more: every region on screen`);
      expectClean(more, `${where}, more`);
      watchedAtFloor(more, ['paletteRoots', 'moreChords'], `${where}, more`);
      if (MORE_WHOLE.has(`${width}x${height}`)) {
        const [chords, pivots] = await Promise.all([page.$$eval('#palette-more .chord', (e) => e.length), page.$$eval('#pivots .pivot', (e) => e.length)]);
        assert(chords > 10 && pivots > 0, `${where}, more: ${chords} wider and slash chords, ${pivots} pivots to see`);
        assertEqual([more.wholeCount, more.notWhole], [chords + pivots, []], `${where}, more: every wider chord and pivot seen whole`);
        // C major holds 26 wider chords, with the slash chords of G and its pivots besides.
        await push(page, 'setScale', { scale: 'c_diatonic' });
        await page.click('#palette .chord[data-chord="G"]');
        await frames(page);
        const c = await page.evaluate(probeLayout, { regions, watch: WATCH, whole: '#palette-more .chord, #pivots .pivot' });
        expectClean(c, `${where}, more, C Diatonic`);
        assert(c.wholeCount > 30, `${where}, more, C Diatonic: ${c.wholeCount} chords and pivots`);
        assertEqual(c.notWhole, [], `${where}, more, C Diatonic: every wider chord and pivot seen whole`);
        await shot(page, `layout-${width}x${height}-more-c`);
        await push(page, 'setScale', { scale: 'g_harmonic_minor' });
      }
      await page.click('#chords-more');
      await frames(page);
      // The map is drawn one unit to a pixel, so nothing in it is scaled down.
      const scale = await page.$eval('svg.map', (svg) => svg.getScreenCTM().a);
      assert(Math.abs(scale - 1) < 0.01, `${where}: the map drawn at scale ${scale}`);
      assertEqual(await mapCollisions(page), [], `${where}: map nodes apart and inside the map`);
      // The progression's controls and its edit bar each keep to one line.
      assertEqual([await rowsOf(page, '.progression .controls'), await rowsOf(page, '#edit-bar')], [1, 1], `${where}: rows of the progression's bars`);
      await shot(page, `layout-${width}x${height}`);

      // A symmetric scale lays its palette out by chord type, every root in a row.
      await push(page, 'setScale', { scale: 'octatonic_2' });
      await frames(page);
      const symmetric = await page.evaluate(probeLayout, { regions: REGIONS, watch: WATCH });
      assert(await page.isVisible('#palette.types'), `${where}: the palette by chord type`);
      expectClean(symmetric, `${where}, octatonic`);
      watchedAtFloor(symmetric, ['ringLabels', 'paletteRoots'], `${where}, octatonic`);
      assertEqual(await mapCollisions(page), [], `${where}, octatonic: map nodes apart and inside the map`);
      await shot(page, `layout-${width}x${height}-octatonic`);

      // Live, with the widest trigger zone there is.
      await page.click('#perf-open');
      await page.selectOption('#perf-lowest', '0');
      await page.selectOption('#perf-highest', '127');
      await page.check('#perf-keys');
      assertEqual(await page.$$eval('#perf-zone .key', (k) => k.length), 128, `${where}: the whole keyboard in the zone`);
      const live = await page.evaluate(probeLayout, { regions: ['.dialog.perf'], watch: { keys: '#perf-zone .key' } });
      expectClean(live, `${where}, Live`);
      watchedAtFloor(live, ['keys'], `${where}, Live`);
      await shot(page, `layout-${width}x${height}-live`);
      await page.click('#perf-close');

      await push(page, 'showKnownIssues', {});
      expectClean(await page.evaluate(probeLayout, { regions: ['#known-issues .dialog'] }), `${where}, known issues`);
      await page.click('#ki-close');
      assertEqual(errors, [], `${where}: page errors`);
      await context.close();
    }
  });

  test('layout of the top bar and the no-output prompt at the smallest size, for every scale and the longest key names', async () => {
    const { page, context, errors } = await openPage({ mode: 'browser', storage: { builtInSound: '0' }, viewport: { width: 1100, height: 700 } });
    await page.evaluate(() => {
      window.__pluginVersion = 'v1.1.5';
    });
    await push(page, 'setBpm', { bpm: 188.25 });
    const scales = await page.$$eval('#scale-picker optgroup:not(:last-child) option', (o) => o.map((x) => x.value));
    assertEqual(scales.length, 57, 'every scale in the picker');
    for (const scale of scales) {
      await page.selectOption('#scale-picker', scale);
      const r = await page.evaluate(probeLayout, { regions: ['.topbar'] });
      expectClean(r, `1100 x 700, ${scale}`);
    }
    // The key with the longest name of each seven-note scale, in the header and in the Chords
    // panel's key list; from 1280 px the header names the key's scale beside it too.
    for (const [width, height] of [[1100, 700], [1280, 800], [1440, 900], [1600, 900]]) {
      await page.setViewportSize({ width, height });
      for (const scale of scales.filter((s) => !/^(octatonic|hexatonic|whole_tone)/.test(s))) {
        await page.selectOption('#scale-picker', scale);
        const longest = await page.$$eval('#key-picker option', (o) => o.reduce((a, b) => (b.textContent.length > a.textContent.length ? b : a)).value);
        await page.selectOption('#key-picker', longest);
        expectClean(await page.evaluate(probeLayout, { regions: ['.topbar', '.panel.chords > header'] }), `${width} x ${height}, ${longest}`);
      }
    }
    await page.setViewportSize({ width: 1100, height: 700 });
    assertEqual(await rowsOf(page, '#edit-bar'), 1, 'the edit bar with no step chosen keeps to one line');
    // The prompt a chord without an output brings up stays in the window, its buttons whole.
    await page.click('#palette .chord');
    assert(await page.isVisible('#no-output-notice'), 'the prompt is shown');
    expectClean(await page.evaluate(probeLayout, { regions: ['#no-output-notice'] }), '1100 x 700, the no-output prompt');
    await shot(page, 'layout-1100x700-no-output');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('layout across a resize in use keeps the selection and the state, and sends nothing', async () => {
    const { page, context, errors } = await openPage();
    await busy(page);
    await page.click('#palette-more .chord');
    // Folded away again, so the map is on screen at every size.
    await page.click('#chords-more');
    await page.click('#progression .step[data-index="4"] .play');
    // The keyboard on a neighbour of the map.
    await page.focus('svg.map g.node.r1');
    const focused = () => page.evaluate(() => document.activeElement?.getAttribute('data-scale'));
    const onMap = await focused();
    assert(onMap && onMap !== (await page.getAttribute('#scale-label', 'data-scale')), 'a neighbour has the focus');
    const state = () =>
      page.evaluate(() => ({
        scale: document.querySelector('#scale-label').dataset.scale,
        chord: document.querySelector('#current-chord')?.dataset.chord,
        selectedStep: document.querySelector('#progression .step.selected')?.dataset.index,
        steps: [...document.querySelectorAll('#progression .step .play')].map((x) => x.dataset.chord),
        more: !document.querySelector('#palette-more').hidden,
        outputs: document.querySelectorAll('.output').length,
        nodes: document.querySelectorAll('.node-card').length,
        path: document.querySelector('#export-path').textContent,
        editBar: document.querySelector('#edit-bar .hint').textContent,
      }));
    const before = await state();
    assert(before.chord && before.selectedStep === '4', 'a chord and a step chosen');
    const sent = (await events(page)).length;
    for (const [width, height] of [[1100, 700], [1920, 1080], [1440, 900]]) {
      const where = `after a resize to ${width} x ${height}`;
      await page.setViewportSize({ width, height });
      await frames(page);
      assertEqual(await state(), before, `${where}: the same state`);
      const map = await page.$eval('svg.map', (svg) => {
        const r = svg.getBoundingClientRect();
        return { box: [Math.round(r.width), Math.round(r.height)], view: svg.viewBox.baseVal.width ? [Math.round(svg.viewBox.baseVal.width), Math.round(svg.viewBox.baseVal.height)] : null, centre: svg.querySelector('g.node.r0').dataset.scale };
      });
      assertEqual(map.view, map.box, `${where}: the map follows the window`);
      assertEqual(map.centre, before.scale, `${where}: centred on the same scale`);
      assertEqual(await focused(), onMap, `${where}: the focus stays on the same neighbour`);
      expectClean(await page.evaluate(probeLayout, { regions: REGIONS, watch: WATCH }), where);
    }
    assertEqual((await events(page)).slice(sent), [], 'a resize posts nothing to the plug-in');
    // Smaller than the editor allows, the page scrolls to what does not fit instead of hiding it.
    await page.setViewportSize({ width: 900, height: 560 });
    await frames(page);
    const below = await page.evaluate(() => ({ x: document.scrollingElement.scrollWidth, y: document.scrollingElement.scrollHeight, scrollable: getComputedStyle(document.documentElement).overflow }));
    assertEqual([below.x >= 1100, below.y >= 700, below.scrollable], [true, true, 'auto'], 'below the smallest size the page scrolls');
    assertEqual(await state(), before, 'below the smallest size: the same state');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  test('the layout probe finds overlap, clipping, wrapping, sideways scroll and scaled-down text', async () => {
    const context = await browser().newContext({ viewport: { width: 800, height: 600 } });
    const page = await context.newPage();
    await page.setContent(`<!doctype html><style>
      body { margin: 0; font: 13px sans-serif; }
      #a { position: absolute; left: 0; top: 0; width: 300px; height: 120px; }
      #b { position: absolute; left: 250px; top: 80px; width: 200px; height: 200px; }
      #far { position: absolute; left: 900px; top: 0; width: 20px; height: 20px; }
      .clip { overflow: hidden; width: 60px; } .clip button { width: 120px; }
    </style>
    <div id="a"><div class="clip"><button>cut off here</button></div><button style="width: 50px">two words</button></div>
    <div id="b"><svg viewBox="0 0 200 200" width="100" height="100"><text x="10" y="20" style="font-size: 12px">tiny</text></svg>
      <select style="width: 60px"><option>a long option</option></select></div>
    <div id="far">x</div>`);
    // Two buttons of one region lying over each other.
    await page.$eval('#b', (b) => {
      b.insertAdjacentHTML('beforeend', '<button id="o1" style="position: absolute; left: 10px; top: 150px; width: 40px">x</button><button id="o2" style="position: absolute; left: 30px; top: 155px; width: 40px">y</button>');
    });
    const r = await page.evaluate(probeLayout, { regions: ['#a', '#b', '#far'], watch: { svg: 'svg text' } });
    assert(r.overlaps.includes('#a × #b'), `overlap found: ${r.overlaps}`);
    assert(r.outside.some((o) => o.startsWith('#far')), `outside found: ${r.outside}`);
    assert(r.pageScroll.x > 0, 'sideways scroll found');
    assert(r.clipped.some((c) => c.includes('"cut off here" cut by div.clip')), `clipping found: ${r.clipped}`);
    assert(r.clipped.some((c) => c.includes('shows "a long option"')), `a cut-off drop-down found: ${r.clipped}`);
    assert(r.wrapped.some((w) => w.includes('"two words" on 2 lines')), `wrapping found: ${r.wrapped}`);
    assertEqual(r.controlOverlaps.filter((c) => c.includes('#o1') && c.includes('#o2')).length, 1, `overlapping controls found: ${r.controlOverlaps}`);
    assertEqual(r.watched.svg, { count: 1, minPx: 6 }, 'SVG text measured at its scale on screen');
    assert(problems(r, 'fixture'), 'reported as problems');
    await context.close();
  });
}
