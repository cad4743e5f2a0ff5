// Browser tests of the built app (run `npm run build` first). Drives Debian's
// chromium through playwright-core against dist/ served on 127.0.0.1, checks every
// event the page posts against the plug-in's contract, and keeps screenshots in
// test-artifacts/.
import { existsSync, mkdirSync, readdirSync, statSync } from 'node:fs';
import { delimiter, dirname, join, relative } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { contractProblems } from './contract.mjs';
import { dawAnnouncementTests } from './dawAnnouncement.mjs';
import { progressionToolsTests } from './progressionTools.mjs';
import { layoutTests } from './layout.mjs';
import { stepSettingsTests } from './stepSettings.mjs';
import { keyboardUseTests } from './keyboardUse.mjs';
import { beyondPaletteTests } from './beyondPalette.mjs';
import { stepRhythmTests } from './stepRhythm.mjs';
import { musiciansMinuteTests } from './musiciansMinute.mjs';
import { browserMidi, pluginEnvironment, recorder } from './pageDoubles.mjs';
import { startServer } from './staticServer.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const appDir = join(here, '..', '..');
const dist = join(appDir, 'dist');
const artifacts = join(appDir, 'test-artifacts');

function findChromium() {
  if (process.env.CHROMIUM_PATH) return process.env.CHROMIUM_PATH;
  for (const dir of (process.env.PATH ?? '').split(delimiter))
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  return '/usr/bin/chromium';
}

class Failure extends Error {}
function assert(cond, message) {
  if (!cond) throw new Failure(message);
}
function assertEqual(actual, expected, message) {
  const a = JSON.stringify(actual);
  const e = JSON.stringify(expected);
  if (a !== e) throw new Failure(`${message}\n      expected ${e}\n      actual   ${a}`);
}

const PORTS = [
  { id: 'port-a', name: 'Synth "A" \\ main' },
  { id: 'port-b', name: "Bass's port" },
];

// ---------------------------------------------------------------------------------

let browser;
let server;
// Pages of the running test: each is checked against the contract when it closes.
let openContexts = [];
let contractFailures = [];
const tests = [];
const test = (name, fn) => tests.push({ name, fn });

async function openPage({ mode = 'plugin', pendingScale, pendingKey, pendingTablature, pendingSketchpadNodes, dawScaleAnnouncement, watchersInstalled = true, storage, viewport = { width: 1440, height: 900 }, before = [] } = {}) {
  const context = await browser.newContext({ viewport });
  const page = await context.newPage();
  page.setDefaultTimeout(5000);
  const errors = [];
  page.on('pageerror', (e) => errors.push(String(e)));
  page.on('console', (m) => m.type() === 'error' && errors.push(m.text()));
  await page.addInitScript(recorder);
  for (const script of before) await page.addInitScript(script);
  if (storage) await page.addInitScript((s) => { for (const [k, v] of Object.entries(s)) localStorage.setItem(k, v); }, storage);
  if (mode === 'plugin') await page.addInitScript(pluginEnvironment, { pendingScale, pendingKey, pendingTablature, pendingSketchpadNodes, dawScaleAnnouncement, watchersInstalled });
  else await page.addInitScript(browserMidi);
  const close = context.close.bind(context);
  context.close = async () => {
    const all = await page.evaluate(() => window.__events).catch(() => []);
    contractFailures.push(...contractProblems(all));
    openContexts = openContexts.filter((c) => c !== context);
    await close();
  };
  openContexts.push(context);
  await page.goto(server.url);
  await page.waitForSelector('#scale-label');
  if (mode === 'plugin') await page.evaluate((ports) => window.__updateMidiPorts(JSON.stringify(ports)), PORTS);
  await page.waitForFunction(() => !document.querySelector('#midi-status')?.textContent?.startsWith('Looking'));
  return { page, context, errors };
}

const events = (page) => page.evaluate(() => window.__events);
const clearEvents = (page) => page.evaluate(() => { window.__events = []; window.__sentMidi = []; });
const push = (page, name, detail) => page.evaluate(([n, d]) => window.__hostPush(n, d), [name, detail]);
const posted = async (page, name) => (await events(page)).filter((e) => e.name === name).map((e) => e.detail);
const text = (page, sel) => page.locator(sel).first().innerText();
const shot = async (page, name) => {
  // Let the map finish gliding first.
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await page.evaluate(() => Promise.all(document.getAnimations().map((a) => a.finished)));
  await page.screenshot({ path: join(artifacts, `${name}.png`) });
};

async function neighboursOnMap(page) {
  return page.$$eval('g.node.r1', (els) => els.map((e) => e.getAttribute('data-scale')));
}

// ---------------------------------------------------------------------------------

test('the build holds only index.html and assets the plug-in can serve', async () => {
  const allowed = new Set(['html', 'htm', 'js', 'cjs', 'css', 'json', 'svg', 'png', 'jpg', 'jpeg', 'ico', 'txt', 'woff', 'woff2']);
  const files = [];
  const walk = (d) => {
    for (const f of readdirSync(d)) {
      const p = join(d, f);
      if (statSync(p).isDirectory()) walk(p);
      else files.push(relative(dist, p));
    }
  };
  walk(dist);
  assert(files.includes('index.html'), 'dist/index.html missing');
  for (const f of files) {
    const ext = f.includes('.') ? f.slice(f.lastIndexOf('.') + 1).toLowerCase() : '';
    assert(allowed.has(ext), `dist/${f}: extension .${ext} cannot be served`);
  }
  const { page, context } = await openPage({ mode: 'browser' });
  const urls = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => r.name));
  for (const u of urls) assert(u.startsWith(server.url), `loads from outside the bundle: ${u}`);
  const html = await page.evaluate(() => document.documentElement.outerHTML);
  assert(!/src="\/|href="\//.test(html), 'index.html uses absolute asset paths');
  await context.close();
});

test('start-up in the plug-in follows the pending scale and tablature, and posts no scale of its own', async () => {
  const tablature = [
    { source: 'progression', chord: 'Em', root: 4, pitchClasses: [4, 7, 11], scale: 'd_diatonic', voicing: [52, 55, 59], frets: [0, 2, 2, 0, 0, 0], adapted: false },
    { source: 'progression', chord: 'A7', root: 9, pitchClasses: [1, 4, 7, 9], scale: 'd_diatonic', voicing: [57, 61, 64, 67], frets: [null, 0, 2, 0, 2, 0], adapted: false },
  ];
  const { page, context, errors } = await openPage({ pendingScale: 'd_diatonic', pendingTablature: tablature });
  assertEqual(await text(page, '#scale-label'), 'D Diatonic', 'pending scale shown');
  assertEqual(await page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent)), ['Em', 'A7'], 'progression rebuilt from the tablature');
  assertEqual((await posted(page, 'scaleChanged')).length, 0, 'no scaleChanged at start-up');
  const scales = await posted(page, 'availableScalesChanged');
  assert(scales.length >= 1, 'neighbours posted');
  assertEqual(scales.at(-1).scales.slice().sort(), (await neighboursOnMap(page)).sort(), 'posted neighbours are the map ring');
  const chords = await posted(page, 'availableChordsChanged');
  assertEqual(chords.at(-1).chords.map((c) => [c.name, c.root, c.pitchClasses]), [['Em', 4, [4, 7, 11]], ['A7', 9, [1, 4, 7, 9]]], 'progression posted as the host list');
  assertEqual(errors, [], 'page errors');
  await shot(page, 'startup-plugin');
  await context.close();
});

test('lists are posted again once the plug-in installs its watchers', async () => {
  const { page, context } = await openPage({ watchersInstalled: false, pendingScale: 'e_harmonic_minor' });
  await clearEvents(page);
  await page.evaluate(() => {
    window.__availableScalesWatcherInstalled = true;
    window.__availableChordsWatcherInstalled = true;
    window.__availablePivotModulationsWatcherInstalled = true;
    window.__sketchpadNodesWatcherInstalled = true;
  });
  await page.waitForFunction(() => window.__events.some((e) => e.name === 'availableScalesChanged'));
  await page.waitForFunction(() => window.__events.some((e) => e.name === 'availableChordsChanged'));
  const scales = await posted(page, 'availableScalesChanged');
  assertEqual(scales[0].scales.slice().sort(), ['a_acoustic', 'e_harmonic_major', 'g_diatonic', 'hexatonic_4'], 'neighbours of E harmonic minor, with its hexatonic bridge');
  await context.close();
});

test('every host event moves the page', async () => {
  const { page, context, errors } = await openPage();
  await clearEvents(page);

  await push(page, 'setScale', { scale: 'octatonic_2' });
  assertEqual(await text(page, '#scale-label'), 'Octatonic 2', 'setScale');
  assertEqual((await posted(page, 'scaleChanged')).length, 0, 'setScale is not echoed');
  assertEqual((await posted(page, 'availableScalesChanged')).at(-1).scales.slice().sort(), ['as_acoustic', 'cs_acoustic', 'e_acoustic', 'g_acoustic'], 'octatonic neighbours');
  await shot(page, 'octatonic');

  await push(page, 'setScale', { scale: 'bb_diatonic' });
  assertEqual(await text(page, '#scale-label'), 'Bb Diatonic', 'flat alias accepted, the key named with its flat');
  await push(page, 'setScale', { scale: 'q_lydian' });
  assertEqual(await text(page, '#scale-label'), 'Bb Diatonic', 'an unknown scale changes nothing');
  await push(page, 'setChord', { chordName: "it's no chord" });
  assertEqual(await page.$$eval('.chord.selected', (e) => e.length), 0, 'an unknown chord selects nothing');

  await push(page, 'setChord', { chordName: 'Gm7' });
  assertEqual(await text(page, '.chord.selected span'), 'Gm7', 'setChord selects the palette chord');
  assertEqual((await posted(page, 'chordChanged')).length, 0, 'setChord is not echoed');
  assert((await posted(page, 'availablePivotModulationsChanged')).length >= 1, 'pivots posted for the host chord');

  await push(page, 'setBpm', { bpm: 128.5 });
  assertEqual(await text(page, '#bpm strong'), '128.50', 'setBpm');

  await push(page, 'setMidiOutputs', { midiOutputs: [{ type: 'chord_pitch_classes', outputPortId: 'port-b', channel: 9, octave: 48 }, { type: 1, outputPortId: 'port-a', channel: 0, octave: 60 }] });
  const rows = await page.$$eval('.output', (els) =>
    els.map((e) => [e.querySelector('.port').value, e.querySelector('.channel').selectedOptions[0].textContent, e.querySelector('.octave').value, e.querySelector('.content').value]),
  );
  assertEqual(rows, [['port-b', '10', '48', 'chord_pitch_classes'], ['port-a', '1', '60', '1']], 'setMidiOutputs rows');
  assertEqual((await posted(page, 'midiOutputsChanged')).length, 0, 'setMidiOutputs is not echoed');

  await push(page, 'setNextChordSettings', { loop: false, voicing: 'spread', beatsPerChord: 2, collect: true });
  assertEqual(await page.isChecked('#opt-loop'), false, 'loop option');
  assertEqual(await page.isChecked('#opt-collect'), true, 'collect option');
  assertEqual(await page.getAttribute('.segmented button.on', 'data-voicing'), 'spread', 'voicing option');
  assertEqual((await posted(page, 'nextChordSettingsChanged')).length, 0, 'settings are not echoed');

  await push(page, 'setTablature', { tablature: [{ source: 'progression', chord: 'Dm', root: 2, pitchClasses: [2, 5, 9], scale: 'f_diatonic', voicing: [50, 53, 57], frets: [null, null, 0, 2, 3, 1], adapted: false }] });
  assertEqual(await page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent)), ['Dm'], 'setTablature rebuilds the progression');
  assert((await page.$$eval('.tab-col .tab-chord', (e) => e.map((x) => x.textContent.replace('*', '')))).includes('Dm'), 'tablature shows Dm');

  await push(page, 'setTablature', { tablature: { not: 'a list' } });
  assertEqual(await page.$$eval('#progression .step', (e) => e.length), 1, 'a tablature that is not a list is ignored');
  await push(page, 'showKnownIssues', {});
  assert(await page.isVisible('#known-issues'), 'showKnownIssues opens the panel');
  await shot(page, 'known-issues');
  await page.click('#ki-close');
  assert(!(await page.isVisible('#known-issues')), 'panel closes');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

test('selectSketchpadNode from the host selects and plays the node', async () => {
  const nodes = [
    { id: 'n1', scaleId: 'c_diatonic', scaleLabel: 'C Diatonic', chordName: 'Am7', chordLabel: 'Am7 · vi7', root: 9 },
    { id: 'n2', scaleId: 'g_harmonic_minor', scaleLabel: 'G Harmonic Minor', chordName: 'D7', chordLabel: 'D7 · V7', root: 2 },
  ];
  const { page, context } = await openPage({ pendingSketchpadNodes: nodes });
  assertEqual(await page.$$eval('.node-card', (e) => e.length), 2, 'the plug-in’s nodes shown');
  await clearEvents(page);
  await push(page, 'selectSketchpadNode', { nodeId: 'n2', index: 2 });
  assertEqual(await text(page, '#scale-label'), 'G Harmonic Minor', 'node scale selected');
  assertEqual((await posted(page, 'scaleChanged')).map((d) => d.scale), ['g_harmonic_minor'], 'scale posted');
  const chord = (await posted(page, 'chordChanged')).map((d) => [d.chord.chord_type, d.chord.root, d.chord.prime_form_kinda]);
  assertEqual(chord, [['D7', 2, [0, 2, 6, 9]]], 'chord posted');
  assertEqual((await posted(page, 'sketchpadNodeClicked')).length, 0, 'a host selection is not reported back');
  assert(await page.isVisible('.node-card.selected[data-node="n2"]'), 'node highlighted');
  await context.close();
});

test('scenario: pick a scale on the map, play two chords, modulate through a pivot', async () => {
  const { page, context, errors } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await clearEvents(page);

  await page.click('g.node.r1[data-scale="g_diatonic"]');
  assertEqual(await text(page, '#scale-label'), 'G Diatonic', 'moved on the map');
  await page.click('.chord[data-chord="Em7"]');
  await page.click('.chord[data-chord="D7"]');
  const pivot = await page.getAttribute('#pivots .pivot', 'data-scale');
  assert(pivot, 'a pivot is offered for D7');
  await page.click(`#pivots .pivot[data-scale="${pivot}"]`);
  assertEqual(await page.getAttribute('#scale-label', 'data-scale'), pivot, 'pivot moves the scale');
  assert(await page.isVisible('.chord.selected[data-chord="D7"]'), 'the pivot chord stays chosen');
  await shot(page, 'scenario-after-pivot');

  const flow = (await events(page)).filter((e) => ['scaleChanged', 'chordChanged', 'availablePivotModulationsChanged'].includes(e.name));
  const summary = flow.map((e) => (e.name === 'scaleChanged' ? `scale:${e.detail.scale}` : e.name === 'chordChanged' ? `chord:${e.detail.chord.chord_type}` : 'pivots'));
  const main = summary.filter((s) => s !== 'pivots');
  assertEqual(main, ['scale:g_diatonic', 'chord:Em7', 'chord:D7', `scale:${pivot}`], 'contract messages in order');
  const d7 = flow.find((e) => e.name === 'chordChanged' && e.detail.chord.chord_type === 'D7').detail.chord;
  assertEqual([d7.root, d7.prime_form_kinda], [2, [0, 2, 6, 9]], 'D7 payload');
  const pivotsPosted = flow.filter((e) => e.name === 'availablePivotModulationsChanged');
  assert(pivotsPosted.some((e) => e.detail.modulations.includes(pivot)), 'the chosen pivot was among the posted modulations');
  const em7 = flow.find((e) => e.name === 'chordChanged' && e.detail.chord.chord_type === 'Em7').detail.chord;
  const cost = d7.original_voicing.length; // smooth default: every D7 note within a tritone of the Em7 notes
  assert(cost === 4 && d7.original_voicing.every((n) => em7.original_voicing.some((m) => Math.abs(m - n) <= 6)), 'smooth voicing stays near');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

test('the map works from the keyboard', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await clearEvents(page);
  await page.focus('g.node.r0');
  await page.keyboard.press('ArrowRight');
  const target = await page.evaluate(() => document.activeElement.getAttribute('data-scale'));
  assert(target && target !== 'c_diatonic', 'arrow moves focus to a neighbour');
  await page.keyboard.press('Enter');
  assertEqual((await posted(page, 'scaleChanged')).map((d) => d.scale), [target], 'Enter moves there');
  await page.keyboard.press('Backspace');
  assertEqual((await posted(page, 'scaleChanged')).map((d) => d.scale), [target, 'c_diatonic'], 'Backspace goes back');
  await context.close();
});

test('progression, options and tablature are posted', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'a_harmonic_minor' });
  await clearEvents(page);
  await page.click('#opt-collect');
  await page.click('.chord[data-chord="Am"]');
  await page.click('.chord[data-chord="E7"]');
  const settings = await posted(page, 'nextChordSettingsChanged');
  assertEqual(
    settings.at(-1),
    { loop: true, voicing: 'smooth', beatsPerChord: 4, collect: true, keyboardTriggers: false, triggerLowest: 36, triggerHighest: 59, triggerNotes: 3, hostSync: false },
    'settings object',
  );
  const lists = await posted(page, 'availableChordsChanged');
  assertEqual(lists.at(-1).chords.map((c) => c.name), ['Am', 'E7'], 'progression posted');
  const tab = (await posted(page, 'tablatureChanged')).at(-1).tablature;
  assertEqual(tab.map((c) => [c.source, c.chord]), [['current', 'E7'], ['progression', 'Am'], ['progression', 'E7']], 'tablature columns');
  for (const c of tab) assertEqual(c.frets.length, 6, 'six strings');
  assertEqual(tab[2].voicing, lists.at(-1).chords[1].voicing, 'tablature and host list share the voicing');

  for (const name of ['Dm7', 'Bm7b5', 'E7', 'AmMaj7', 'Fmaj7']) await page.click(`.chord[data-chord="${name}"]`);
  await shot(page, 'progression');

  // The host's Next Chord steps the progression: the page follows by name.
  await push(page, 'setChord', { chordName: 'Am' });
  assert(await page.isVisible('#progression .step.current[data-index="0"]'), 'host step highlights the entry');
  await page.click('#prog-clear');
  const after = (await posted(page, 'availableChordsChanged')).at(-1).chords;
  assert(after.length === 14 && after.some((c) => c.name === 'G#dim7'), 'with no progression the scale chords are the host list');
  await context.close();
});

test('the page plays the progression at the host tempo', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await push(page, 'setNextChordSettings', { loop: false, voicing: 'close', beatsPerChord: 1, collect: true });
  for (const name of ['C', 'Am', 'F', 'G']) await page.click(`.chord[data-chord="${name}"]`);
  await push(page, 'setBpm', { bpm: 1200 });
  await clearEvents(page);
  await page.click('#prog-play');
  await page.waitForFunction(() => document.querySelector('#prog-play').textContent.includes('Play'), null, { timeout: 3000 });
  const played = (await posted(page, 'chordChanged')).map((d) => d.chord.chord_type);
  assertEqual(played, ['C', 'Am', 'F', 'G'], 'each chord once, then stop without loop');
  const voicings = (await posted(page, 'chordChanged')).map((d) => d.chord.original_voicing);
  assertEqual(voicings[1], [57, 60, 64], 'close voicing from the settings');
  await context.close();
});

test('MIDI output rows are posted in the plug-in format', async () => {
  const { page, context } = await openPage();
  await clearEvents(page);
  assertEqual(await page.$$eval('.output', (e) => e.length), 0, 'no rows yet');
  await page.click('#add-output');
  let last = (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs;
  assertEqual(last, [{ type: 4, outputPortId: 'port-a', channel: 0, octave: 0 }], 'new row');
  await page.selectOption('.output .port', { value: 'port-b' });
  await page.selectOption('.output .channel', { value: '9' });
  await page.fill('.output .octave', '48');
  await page.press('.output .octave', 'Enter');
  await page.selectOption('.output .content', { value: 'chord_pitch_classes' });
  last = (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs;
  assertEqual(last, [{ type: 'chord_pitch_classes', outputPortId: 'port-b', channel: 9, octave: 48 }], 'edited row');
  await page.click('#add-output');
  await page.selectOption('.output[data-index="1"] .content', { value: '0' });
  last = (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs;
  assertEqual(last[1], { type: 0, outputPortId: 'port-a', channel: 0, octave: 48 }, 'a scale notes row sounds around C3 by default');
  await page.selectOption('.output[data-index="1"] .content', { value: '3' });
  await page.selectOption('.output[data-index="1"] .content', { value: '4' });
  last = (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs;
  assertEqual(last[1].octave, 0, 'back to a voicing, back at pitch');
  await page.selectOption('.output[data-index="1"] .content', { value: '3' });
  assertEqual(await page.inputValue('.output[data-index="1"] .octave'), '48', 'a chord root row shows its audible offset');
  await page.selectOption('.output[data-index="1"] .content', { value: '0' });
  const names = await page.$$eval('.output .port option', (o) => o.map((x) => x.textContent));
  assert(names.includes('Synth "A" \\ main') && names.includes("Bass's port"), 'port names shown exactly');
  assertEqual((await page.evaluate(() => window.__sentMidi)).length, 0, 'the page plays nothing itself in the plug-in');
  await shot(page, 'midi-outputs');

  // Panic: one message of its own to the plug-in, which owns the notes; the outputs stay as they are.
  await page.click('.chord[data-chord="C"]');
  await clearEvents(page);
  await page.evaluate(() => { window.__pluginMsgQueue = []; });
  await page.click('#panic');
  assertEqual(await page.evaluate(() => window.__pluginMsgQueue), [{ type: 'panic', data: '{"scope":"all"}' }], 'panic queued');
  assertEqual((await posted(page, 'midiOutputsChanged')).length, 0, 'outputs not touched');
  assertEqual((await page.evaluate(() => window.__sentMidi)).length, 0, 'no MIDI of the page');
  // With a handler of the plug-in's own, the same text goes through it.
  await page.evaluate(() => {
    window.__viaHandler = [];
    window.webkit = { messageHandlers: { panic: { postMessage: (d) => window.__viaHandler.push(d) } } };
  });
  await page.click('#panic');
  assertEqual(await page.evaluate(() => window.__viaHandler), ['{"scope":"all"}'], 'panic through the handler');
  assertEqual((await page.evaluate(() => window.__pluginMsgQueue)).length, 1, 'and not queued twice');
  await page.click('.output[data-index="0"] .remove');
  last = (await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs;
  assertEqual(last.length, 1, 'row removed');
  // One step of the history: undo brings the row back as it was, in its place; redo takes it again.
  await page.click('#undo');
  assertEqual((await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs, [{ type: 'chord_pitch_classes', outputPortId: 'port-b', channel: 9, octave: 48 }, last[0]], 'undo puts the row back');
  await page.click('#redo');
  assertEqual((await posted(page, 'midiOutputsChanged')).at(-1).midiOutputs, last, 'redo removes it again');
  await context.close();
});

test('in a plain browser the page plays its outputs over Web MIDI', async () => {
  const { page, context, errors } = await openPage({ mode: 'browser' });
  assert((await text(page, '#midi-status')).includes('this page plays'), 'browser mode status');
  await page.click('.chord[data-chord="C"]');
  await page.click('#add-output');
  await page.selectOption('.output .port', { value: 'out-2' });
  await page.selectOption('.output .channel', { value: '2' });
  await page.click('.segmented button[data-voicing="close"]');
  await page.evaluate(() => { window.__sentMidi = []; });
  await page.click('.chord[data-chord="Am"]');
  let sent = await page.evaluate(() => window.__sentMidi);
  // From the close C chord (48 52 55, sounding since the row was set) to close Am (57 60 64).
  assertEqual(sent.map((m) => [m.port, m.data[0], m.data[1]]),
    [['out-2', 0x82, 48], ['out-2', 0x82, 52], ['out-2', 0x82, 55], ['out-2', 0x92, 57], ['out-2', 0x92, 60], ['out-2', 0x92, 64]], 'note-offs then note-ons');
  await page.evaluate(() => { window.__sentMidi = []; });
  await page.click('#panic');
  sent = await page.evaluate(() => window.__sentMidi);
  assertEqual(sent.filter((m) => (m.data[0] & 0xf0) === 0x80).map((m) => m.data[1]), [57, 60, 64], 'panic releases the sounding notes');
  assertEqual(sent.filter((m) => (m.data[0] & 0xf0) === 0xb0 && m.data[1] === 123).length, 32, 'CC 123 on 16 channels of both ports');
  await shot(page, 'browser-mode');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

test('sketchpad: add, click, remove; at most ten nodes', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'f_acoustic' });
  await page.click('.chord[data-chord="G7"]');
  await clearEvents(page);
  await page.click('#sketch-add');
  const nodes = (await posted(page, 'sketchpadNodesChanged')).at(-1).nodes;
  assertEqual(nodes.map((n) => [n.scaleId, n.scaleLabel, n.chordName, n.chordLabel, n.root]), [['f_acoustic', 'F Acoustic', 'G7', 'G7 · II7', 7]], 'node content');
  assertEqual(await page.evaluate(() => localStorage.getItem('sketchpadNodes')), null, 'inside the plug-in the project keeps them, not local storage');
  for (let i = 0; i < 12; i++) await page.click('#sketch-add', { force: true }).catch(() => {});
  assertEqual(await page.$$eval('.node-card', (e) => e.length), 10, 'capped at ten');
  assert(await page.isDisabled('#sketch-add'), 'add disabled when full');
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await clearEvents(page);
  await page.click(`.node-card[data-node="${nodes[0].id}"] .recall`);
  const ev = (await events(page)).map((e) => e.name).filter((n) => ['scaleChanged', 'chordChanged', 'sketchpadNodeClicked'].includes(n));
  assertEqual(ev, ['scaleChanged', 'chordChanged', 'sketchpadNodeClicked'], 'click recalls and reports the node');
  assertEqual((await posted(page, 'sketchpadNodeClicked'))[0], { nodeId: nodes[0].id }, 'clicked id');
  await shot(page, 'sketchpad-full');
  await page.click(`.node-card[data-node="${nodes[0].id}"] .remove`);
  const left = (await posted(page, 'sketchpadNodesChanged')).at(-1).nodes;
  assertEqual(left.length, 9, 'node removed');
  await context.close();
});

test('playing live: the trigger zone is shown and moved, host sync switched on, the step that plays shown', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await clearEvents(page);
  await page.click('#perf-open');
  assert(await page.isVisible('#performance'), 'the dialog opens');
  const zone = () => page.$$eval('#perf-zone .key', (keys) => keys.map((k) => [Number(k.dataset.note), k.textContent]));
  const keys = await zone();
  assertEqual([keys.length, keys[0], keys[1], keys[23]], [24, [36, 'C'], [37, ''], [59, 'Bdim']], 'C2..B3 with the degree chords');
  assertEqual(await page.$eval('#perf-lowest', (s) => s.selectedOptions[0].textContent), 'C2 (36)', 'the lowest key named as the page names notes');
  assertEqual(await page.$eval('#perf-highest option[value="60"]', (o) => o.textContent), 'C4 (60)', 'middle C is C4');
  await page.click('#perf-keys');
  await page.selectOption('#perf-notes', '4');
  await page.click('#perf-up');
  const last = (await posted(page, 'nextChordSettingsChanged')).at(-1);
  assertEqual([last.keyboardTriggers, last.triggerNotes, last.triggerLowest, last.triggerHighest], [true, 4, 48, 71], 'posted settings');
  assertEqual((await zone())[0], [48, 'Cmaj7'], 'the zone moved an octave up, sevenths');
  await page.selectOption('#perf-lowest', '24');
  assertEqual((await posted(page, 'nextChordSettingsChanged')).at(-1).triggerLowest, 24, 'lowest key chosen');
  await push(page, 'setScale', { scale: 'whole_tone_1' });
  assertEqual((await zone())[0], [24, 'Caug'], 'the zone follows the scale');
  await page.click('#perf-sync');
  assertEqual((await posted(page, 'nextChordSettingsChanged')).at(-1).hostSync, true, 'host sync posted');
  await shot(page, 'playing-live');
  await page.keyboard.press('Escape');
  assert(!(await page.isVisible('#performance')), 'Escape closes it');
  assert((await page.textContent('#perf-open')).includes('keys C1–B4, host sync'), 'the button says what is on');

  // The plug-in steps the progression and names the chord; the strip and the dialog show the step.
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('#opt-collect');
  for (const name of ['C', 'Am', 'F', 'G']) await page.click(`.chord[data-chord="${name}"]`);
  const steps = (await posted(page, 'availableChordsChanged')).at(-1).chords;
  assertEqual(steps.map((c) => c.beats), [4, 4, 4, 4], 'each step carries its beats');
  await push(page, 'setChord', { chordName: 'F' });
  assert(await page.isVisible('#progression .step.current[data-index="2"]'), 'the playing step is highlighted');
  await page.click('#perf-open');
  assertEqual(await page.textContent('#perf-step'), 'Playing step 3 of 4: F', 'the dialog names the step');
  await context.close();
});

test('the main view fits 1440x900 without scrolling', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'octatonic_1' });
  await page.click('.chord[data-chord="Cdim7"]');
  await push(page, 'setMidiOutputs', { midiOutputs: [0, 1, 2, 3].map((i) => ({ type: i, outputPortId: 'port-a', channel: i, octave: 48 })) });
  const size = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.scrollHeight]);
  assert(size[0] <= 1440 && size[1] <= 900, `page is ${size[0]}x${size[1]}`);
  const clipped = await page.evaluate(() =>
    [...document.querySelectorAll('.palette .chord')].filter((b) => {
      const r = b.getBoundingClientRect();
      const p = b.closest('.panel').getBoundingClientRect();
      return r.bottom > p.bottom + 1;
    }).length,
  );
  assertEqual(clipped, 0, 'every chord button of the octatonic palette is visible');
  await shot(page, 'main-octatonic');
  const truncated = [];
  for (const root of ['c', 'cs', 'fs', 'as']) {
    for (const fam of ['diatonic', 'acoustic', 'harmonic_major', 'harmonic_minor']) {
      await push(page, 'setScale', { scale: `${root}_${fam}` });
      truncated.push(...(await page.$$eval('.palette .chord span', (els) => els.filter((e) => e.scrollWidth > e.clientWidth + 1).map((e) => e.textContent))));
    }
  }
  assertEqual(truncated, [], 'chord names that do not fit their button');
  await context.close();
});

const queue = (page) => page.evaluate(() => window.__pluginMsgQueue);
const clearQueue = (page) => page.evaluate(() => { window.__pluginMsgQueue = []; });
const noteOns = (sent) => sent.filter((m) => (m.data[0] & 0xf0) === 0x90).map((m) => m.data[1]);
const noteOffs = (sent) => sent.filter((m) => (m.data[0] & 0xf0) === 0x80).map((m) => m.data[1]);
const sentMidi = (page) => page.evaluate(() => window.__sentMidi);

/** A browser page with one voicing output on out-1, and the close voicing. */
async function browserWithOutput() {
  const opened = await openPage({ mode: 'browser' });
  await opened.page.click('#add-output');
  await opened.page.selectOption('.output .port', { value: 'out-1' });
  await opened.page.click('.segmented button[data-voicing="close"]');
  await opened.page.evaluate(() => { window.__sentMidi = []; });
  return opened;
}

test('the header shows the scale spelled, its notes and modes, and no internal name', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'f_diatonic' });
  assertEqual(await text(page, '#scale-label'), 'F Diatonic', 'label');
  assertEqual(await text(page, '#scale-notes'), 'F G A Bb C D E', 'scale notes');
  assertEqual(await text(page, '#scale-modes'), 'F major · D minor', 'major and minor names');
  assert(!(await text(page, '.topbar')).includes('f_diatonic'), 'no internal name in the header');
  assertEqual(await page.$$eval('.palette .chord span', (e) => e.map((x) => x.textContent)).then((l) => l.filter((n) => n.startsWith('B'))), ['Bb', 'Bbmaj7'], 'IV spelled with its flat');
  await page.click('.chord[data-chord="A#"]');
  assertEqual(await text(page, '#current-chord'), 'Bb', 'chosen chord spelled');
  assert(/Bb\d D\d F\d/.test(await text(page, '#status')), `status names notes: ${await text(page, '#status')}`);
  assertEqual(await page.$$eval('#chord-detail .note', (e) => e.map((x) => x.textContent.replace(/\d/g, ''))), ['Bb', 'D', 'F'], 'notes spelled');
  // A minor is found under its own name in Jump to, and is A minor: C Diatonic from A.
  const alias = await page.$eval('#scale-picker', (sel) => [...sel.options].find((o) => o.textContent.startsWith('A minor'))?.value);
  assertEqual(alias, 'c_diatonic:A', 'A minor is C diatonic from A');
  await clearEvents(page);
  await page.selectOption('#scale-picker', { label: 'A minor (C Diatonic)' });
  assertEqual((await posted(page, 'scaleChanged')).map((d) => d.scale), ['c_diatonic'], 'the alias moves to the scale');
  assertEqual((await queue(page)).filter((m) => m.type === 'keyChanged').map((m) => m.data), ['{"key":"c_diatonic:A"}'], 'the key goes to the plug-in, to be saved');
  assertEqual(await text(page, '#scale-label'), 'A minor', 'the header names the key');
  assertEqual(await text(page, '#scale-notes'), 'A B C D E F G', 'its notes from the tonic');
  assertEqual(await page.$eval('.palette .chord small', (e) => e.textContent), 'i', 'the palette starts on the tonic');
  await push(page, 'setScale', { scale: 'c_harmonic_minor' });
  const labels = await page.$$eval('.palette .chord', (e) => e.map((x) => [x.querySelector('small')?.textContent, x.querySelector('span').textContent]));
  for (const pair of [['bIII+', 'Ebaug'], ['bVImaj7', 'Abmaj7'], ['vii°7', 'Bdim7']]) assert(labels.some((l) => l[0] === pair[0] && l[1] === pair[1]), `C harmonic minor shows ${pair}`);
  await shot(page, 'spelled-harmonic-minor');
  await context.close();
});

test('a pivot chord is re-read in the new key and highlighted in its palette', async () => {
  const { page, context, errors } = await openPage();
  await push(page, 'setScale', { scale: 'octatonic_2' });
  await page.click('.chord[data-chord="A#dim7"]');
  const pivot = page.locator('#pivots .pivot[data-scale="d_harmonic_minor"]');
  assertEqual(await pivot.locator('.role').innerText(), 'A#dim7 → vii°7', 'role shown before modulating');
  // A# is Bb in D harmonic minor: the page says so.
  assertEqual(await pivot.locator('.enharmonic').innerText(), 'enharmonic pivot', 'marked as an enharmonic pivot');
  await clearEvents(page);
  await pivot.click();
  assertEqual(await page.getAttribute('.chord.selected', 'data-chord'), 'C#dim7', 'highlighted as the palette’s vii°7');
  assertEqual(await text(page, '#current-chord'), 'C#dim7', 'shown with the target’s spelling');
  assertEqual(await text(page, '#chord-detail .numeral'), 'vii°7', 'and its numeral');
  const chord = (await posted(page, 'chordChanged')).map((d) => [d.chord.chord_type, d.chord.root, d.chord.prime_form_kinda]);
  assertEqual(chord, [['C#dim7', 1, [1, 4, 7, 10]]], 'the plug-in hears the re-read root, same notes');
  // Hexatonic links are bridges, not semitone steps.
  await push(page, 'setScale', { scale: 'e_harmonic_minor' });
  await page.click('.chord[data-chord="Em"]');
  assertEqual(await page.locator('#pivots .pivot[data-scale="hexatonic_4"] .route').innerText(), 'bridge', 'bridge label');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

test('choosing another voicing re-voices the chosen chord at once', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('.chord[data-chord="Cmaj7"]');
  await clearEvents(page);
  await clearQueue(page);
  await page.click('.segmented button[data-voicing="open"]');
  const chords = (await posted(page, 'chordChanged')).map((d) => [d.chord.original_voicing, d.chord.strike]);
  assertEqual(chords, [[[48, 55, 59, 64], true]], 'the open voicing posted at once, root in the bass, struck again');
  assertEqual(await queue(page), [], 'one message: no panic before it');
  assertEqual(await page.$$eval('#chord-detail .note', (e) => e.map((x) => x.textContent)), ['C3', 'G3', 'B3', 'E4'], 'screen follows');
  const tab = (await posted(page, 'tablatureChanged')).at(-1).tablature;
  assertEqual(tab[0].voicing, [48, 55, 59, 64], 'tablature follows');
  await context.close();

  const b = await browserWithOutput();
  await b.page.click('.chord[data-chord="Cmaj7"]');
  await b.page.evaluate(() => { window.__sentMidi = []; });
  await b.page.click('.segmented button[data-voicing="open"]');
  const sent = await sentMidi(b.page);
  assertEqual([noteOffs(sent), noteOns(sent)], [[52], [64]], 'the output moves to the new voicing');
  await b.context.close();
});

test('a chord the plug-in names with the voicing it sounds is shown in that voicing', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  const shown = () => page.$$eval('#chord-detail .note', (e) => e.map((x) => x.textContent));
  const after = async (detail) => {
    await push(page, 'setChord', { chordName: 'Am' });
    await push(page, 'setChord', detail);
    return shown();
  };
  // Close voicing: the page's own does not depend on the chord before.
  await push(page, 'setNextChordSettings', { loop: true, voicing: 'close', beatsPerChord: 4, collect: false });
  const own = await after({ chordName: 'G' });
  // A restarted view or a reopened editor: the plug-in sounds G2 B3 D4, which the page would not.
  const sounding = ['G2', 'B3', 'D4'];
  assert(JSON.stringify(own) !== JSON.stringify(sounding), `the page voices G otherwise (${own})`);
  for (const [what, voicing, expected] of [
    ['the voicing the plug-in sounds', [43, 59, 62], sounding],
    ['a voicing that is no list of MIDI notes', [43, 128], own],
    ['notes that are no integers', [43.5, 59, 62], own],
    ['an empty voicing', [], own],
  ])
    assertEqual(await after({ chordName: 'G', voicing }), expected, what);
  assertEqual((await posted(page, 'chordChanged')).length, 0, 'nothing is posted back');
  await context.close();
});

test('the no-output prompt goes once an output plays the chord', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('.chord[data-chord="Dm"]');
  assert(await page.isVisible('#no-output-notice'), 'the prompt comes with a chord no output plays');
  await page.click('#add-output');
  assert(!(await page.isVisible('#no-output-notice')), 'an output added in the MIDI panel plays it: the prompt goes');
  await context.close();
});

test('the prompt’s own “+ Add output” makes the plug-in play the chord on it at once', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('.chord[data-chord="Dm"]');
  await clearEvents(page);
  await clearQueue(page);
  await page.click('#notice-add-output');
  const sent = (await events(page)).filter((e) => ['midiOutputsChanged', 'chordChanged'].includes(e.name));
  assertEqual(sent.map((e) => e.name), ['midiOutputsChanged', 'chordChanged'], 'the output first, then the chord');
  assertEqual(sent[1].detail.chord.chord_type, 'Dm', 'the chord of the prompt');
  assertEqual(await queue(page), [{ type: 'panic', data: '{"scope":"chord"}' }], 'struck again, though its name is the same');
  await context.close();
});

test('Stop silences the last chord and a repeated chord is struck again', async () => {
  const { page, context } = await browserWithOutput();
  await push(page, 'setBpm', { bpm: 1200 });
  await page.selectOption('#opt-beats', { value: '1' });
  await page.click('#opt-collect');
  for (const name of ['C', 'C', 'G']) await page.click(`.chord[data-chord="${name}"]`);
  await page.evaluate(() => { window.__sentMidi = []; });
  await page.click('#prog-play');
  await page.waitForFunction(() => window.__sentMidi.filter((m) => (m.data[0] & 0xf0) === 0x90).length >= 7);
  // The button is redrawn at every step: press it as a hand would, wherever it is now.
  await page.evaluate(() => document.querySelector('#prog-play').click());
  const sent = await sentMidi(page);
  const ons = noteOns(sent);
  // From G (on screen after collecting) to C, G's G held; C again: struck again whole;
  // then G, C's G held.
  assertEqual(ons.slice(0, 7), [48, 52, 48, 52, 55, 59, 62], 'every step sounds, the repeated C again');
  // G sounded when the recording started.
  const on = new Map([[55, 1], [59, 1], [62, 1]]);
  for (const m of sent) {
    const [st, n] = m.data;
    if ((st & 0xf0) === 0x90) on.set(n, (on.get(n) ?? 0) + 1);
    else if ((st & 0xf0) === 0x80) on.set(n, (on.get(n) ?? 0) - 1);
  }
  assertEqual([...on.values()].filter((v) => v !== 0), [], 'after Stop nothing sounds');
  assertEqual(await text(page, '#prog-play'), '▶ Play', 'stopped');
  await context.close();

  // In the plug-in: a repeated chord is one message that strikes it; Stop releases the chord outputs.
  const p = await openPage();
  await push(p.page, 'setScale', { scale: 'c_diatonic' });
  await p.page.click('.chord[data-chord="Am"]');
  await clearQueue(p.page);
  await clearEvents(p.page);
  await p.page.click('.chord[data-chord="Am"]');
  assertEqual(await queue(p.page), [], 'the same chord again: no panic');
  assertEqual((await posted(p.page, 'chordChanged')).map((d) => d.chord.strike), [true], 'the chord is posted, struck');
  await push(p.page, 'setNextChordSettings', { loop: true, voicing: 'smooth', beatsPerChord: 8, collect: false });
  await p.page.click('#prog-add');
  await p.page.click('#prog-play');
  await clearQueue(p.page);
  await p.page.click('#prog-play');
  assertEqual(await queue(p.page), [{ type: 'panic', data: '{"scope":"chord"}' }], 'Stop releases the chord in the plug-in');
  await p.context.close();
});

test('what you audition when you add a chord is what the progression plays', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('#opt-collect');
  const auditions = [];
  const lists = [];
  for (const name of ['C', 'Am', 'Dm7', 'G7', 'Em']) {
    await clearEvents(page);
    await page.click(`.chord[data-chord="${name}"]`);
    auditions.push((await posted(page, 'chordChanged')).at(-1).chord.original_voicing);
    lists.push((await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.voicing));
  }
  lists.forEach((list, i) => assertEqual(auditions[i], list[i], `step ${i + 1} auditioned as it plays`));
  // "+ Add chord" re-voices the chord on screen to its place in the progression.
  await page.click('#opt-collect');
  await page.click('.chord[data-chord="F"]');
  await clearEvents(page);
  await page.click('#prog-add');
  const list = (await posted(page, 'availableChordsChanged')).at(-1).chords;
  const shown = await page.$$eval('#chord-detail .note', (e) => e.map((x) => x.textContent));
  const last = list.at(-1).voicing;
  assertEqual(shown.length, last.length, 'screen voicing size');
  const re = (await posted(page, 'chordChanged')).at(-1)?.chord.original_voicing;
  if (re) assertEqual(re, last, 're-voiced to its place');
  // Played back: every step sounds as it was auditioned last.
  await push(page, 'setBpm', { bpm: 1200 });
  await push(page, 'setNextChordSettings', { loop: false, voicing: 'smooth', beatsPerChord: 1, collect: false });
  await clearEvents(page);
  await page.click('#prog-play');
  await page.waitForFunction(() => document.querySelector('#prog-play').textContent.includes('Play'), null, { timeout: 3000 });
  const played = (await posted(page, 'chordChanged')).map((d) => d.chord.original_voicing);
  assertEqual(played, list.map((c) => c.voicing), 'playback plays the posted voicings');
  await context.close();
});

test('removing the playing chord does not make the next step skip one', async () => {
  const { page, context } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('#opt-collect');
  for (const name of ['C', 'F', 'G', 'Am']) await page.click(`.chord[data-chord="${name}"]`);
  await page.click('#progression .step[data-index="1"] .play');
  await page.click('#progression .step[data-index="1"] .remove');
  await clearEvents(page);
  await page.click('#prog-next');
  assertEqual((await posted(page, 'chordChanged')).map((d) => d.chord.chord_type), ['G'], 'G follows');
  await context.close();
});

test('inside the plug-in the sketchpad is the project’s: pushed nodes over local storage, the empty list posted', async () => {
  const mine = [{ id: 'p1', scaleId: 'd_diatonic', scaleLabel: 'D Diatonic', chordName: 'Em7', chordLabel: 'Em7 · ii7', root: 4 }];
  const other = JSON.stringify({ nodes: [{ id: 'x1', scaleId: 'c_diatonic', scaleLabel: 'C Diatonic', chordName: 'C', chordLabel: 'C · I', root: 0 }] });
  const { page, context } = await openPage({ pendingSketchpadNodes: mine, storage: { sketchpadNodes: other } });
  assertEqual(await page.$$eval('.node-card', (e) => e.map((x) => x.getAttribute('data-node'))), ['p1'], 'the plug-in’s nodes, not another project’s');
  assertEqual((await posted(page, 'sketchpadNodesChanged')).length, 0, 'nothing posted back at start-up');
  await push(page, 'setSketchpadNodes', [...mine, { ...mine[0], id: 'p2' }]);
  assertEqual(await page.$$eval('.node-card', (e) => e.length), 2, 'a later push replaces them');
  assertEqual((await posted(page, 'sketchpadNodesChanged')).length, 0, 'and is not echoed');
  await page.click('.node-card[data-node="p1"] .remove');
  await page.click('.node-card[data-node="p2"] .remove');
  assertEqual((await posted(page, 'sketchpadNodesChanged')).map((d) => d.nodes.length), [1, 0], 'removing the last node posts the empty list');
  assertEqual(await page.evaluate(() => localStorage.getItem('sketchpadNodes')), other, 'local storage is left to the browser');
  await context.close();

  const fresh = await openPage({ storage: { sketchpadNodes: other } });
  assertEqual(await fresh.page.$$eval('.node-card', (e) => e.length), 0, 'a new instance starts empty');
  await fresh.page.evaluate(() => { window.__sketchpadNodesWatcherInstalled = true; });
  await fresh.page.waitForTimeout(400);
  assertEqual((await posted(fresh.page, 'sketchpadNodesChanged')).length, 0, 'and posts no empty list over the project’s');
  await fresh.context.close();

  const browser = await openPage({ mode: 'browser', storage: { sketchpadNodes: other } });
  assertEqual(await browser.page.$$eval('.node-card', (e) => e.map((x) => x.getAttribute('data-node'))), ['x1'], 'a plain browser keeps local storage');
  await browser.context.close();
});

test('editing the progression: select, insert, replace, move, duplicate, delete, transpose, undo and redo', async () => {
  const { page, context, errors } = await openPage();
  await push(page, 'setScale', { scale: 'c_diatonic' });
  await page.click('#opt-collect');
  for (const name of ['C', 'F', 'G']) await page.click(`.chord[data-chord="${name}"]`);
  await page.click('#opt-collect');
  const steps = () => page.$$eval('#progression .step .play', (e) => e.map((x) => x.getAttribute('data-chord')));
  const hostList = async () => (await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.name);

  await page.click('#progression .step[data-index="1"] .play');
  assert(await page.isVisible('#progression .step.selected[data-index="1"]'), 'a click selects the step');
  await page.click('.chord[data-chord="Am"]');
  await page.click('#edit-insert');
  assertEqual(await steps(), ['C', 'Am', 'F', 'G'], 'inserted before the selected step');
  await page.click('.chord[data-chord="Dm"]');
  await page.click('#edit-replace');
  assertEqual(await steps(), ['C', 'Dm', 'F', 'G'], 'replaced');
  await page.click('#edit-right');
  assertEqual(await steps(), ['C', 'F', 'Dm', 'G'], 'moved right');
  await page.click('#edit-duplicate');
  assertEqual(await steps(), ['C', 'F', 'Dm', 'Dm', 'G'], 'duplicated');
  assertEqual(await hostList(), ['C', 'F', 'Dm', 'Dm', 'G'], 'the host follows every edit');

  // Delete on the focused step, then undo and redo from the keyboard.
  await page.focus('#progression .step.selected .play');
  await page.keyboard.press('Delete');
  assertEqual(await steps(), ['C', 'F', 'Dm', 'G'], 'Delete deletes the selected step');
  await page.keyboard.press('Control+z');
  assertEqual(await steps(), ['C', 'F', 'Dm', 'Dm', 'G'], 'Ctrl+Z undoes');
  await page.keyboard.press('Control+Shift+z');
  assertEqual(await steps(), ['C', 'F', 'Dm', 'G'], 'Ctrl+Shift+Z redoes');

  // Dragging a step onto another moves it there.
  await page.dragAndDrop('#progression .step[data-index="3"]', '#progression .step[data-index="0"]');
  assertEqual(await steps(), ['G', 'C', 'F', 'Dm'], 'dragged to the front');

  await page.click('#transpose-up');
  assertEqual(await page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent)), ['Ab', 'Db', 'Gb', 'Ebm'], 'a semitone up, spelled in Db');
  await page.selectOption('#transpose-key', { label: 'F Diatonic' });
  assertEqual(await page.$$eval('#progression .step strong', (e) => e.map((x) => x.textContent)), ['C', 'F', 'Bb', 'Gm'], 'from C into F');
  assertEqual(await hostList(), ['C', 'F', 'A#', 'Gm'], 'exchanged names keep their sharps');

  // A step of its own length: the host's list carries it, and undo takes it back.
  await page.click('#progression .step[data-index="2"] .play');
  await page.selectOption('#edit-beats', { value: '2' });
  assertEqual((await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.beats), [4, 4, 2, 4], 'per-step length posted');
  assert((await text(page, '#progression .step[data-index="2"] small')).includes('2 beats'), 'shown on the step');
  await page.click('#undo');
  assertEqual((await posted(page, 'availableChordsChanged')).at(-1).chords.map((c) => c.beats), [4, 4, 4, 4], 'undone');

  await page.click('#prog-clear');
  assertEqual(await steps(), [], 'cleared');
  await page.click('#undo');
  assertEqual(await steps(), ['C', 'F', 'A#', 'Gm'], 'Clear is undoable');

  // The sketchpad shares the history.
  await page.click('#sketch-add');
  assertEqual(await page.$$eval('.node-card', (e) => e.length), 1, 'node added');
  await page.keyboard.press('Control+z');
  assertEqual(await page.$$eval('.node-card', (e) => e.length), 0, 'adding a node is undone');
  assertEqual((await posted(page, 'sketchpadNodesChanged')).at(-1).nodes, [], 'and the plug-in hears it');
  await page.keyboard.press('Control+z');
  assertEqual(await steps(), ['G#', 'C#', 'F#', 'D#m'], 'then the move into F before it');
  await shot(page, 'editing');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

test('the wider vocabulary is one toggle away, spelled, and plays like any chord', async () => {
  const { page, context, errors } = await openPage();
  await push(page, 'setScale', { scale: 'f_diatonic' });
  assert(await page.isHidden('#palette-more'), 'hidden at first');
  await page.click('#chords-more');
  const labels = await page.$$eval('#palette-more .chord', (e) => e.map((x) => [x.querySelector('small')?.textContent, x.querySelector('span').textContent]));
  for (const pair of [['IVmaj9', 'Bbmaj9'], ['V13', 'C13'], ['Vsus4', 'Csus4'], ['ii6', 'Gm6']]) assert(labels.some((l) => l[0] === pair[0] && l[1] === pair[1]), `F diatonic offers ${pair}`);
  await clearEvents(page);
  await page.click('#palette-more .chord[data-chord="C9"]');
  const c = (await posted(page, 'chordChanged')).at(-1).chord;
  assertEqual([c.chord_type, c.root, c.prime_form_kinda], ['C9', 0, [0, 2, 4, 7, 10]], 'C9 posted with its five notes');
  assertEqual(await text(page, '#current-chord'), 'C9', 'shown');
  assertEqual(await text(page, '#chord-detail .numeral'), 'V9', 'with its numeral');
  await shot(page, 'vocabulary');
  // A chord over a scale note: choose the bass, then the chord.
  await page.selectOption('#slash-bass', { label: 'C' });
  await clearEvents(page);
  await page.click('.palette .chord[data-chord="A#"]');
  const slash = (await posted(page, 'chordChanged')).at(-1).chord;
  assertEqual([slash.chord_type, slash.root, slash.prime_form_kinda], ['A#/C', 10, [0, 2, 5, 10]], 'Bb over C posted');
  assertEqual(Math.min(...slash.original_voicing) % 12, 0, 'C in the bass');
  assertEqual([await text(page, '#current-chord'), await text(page, '#chord-detail .numeral')], ['Bb/C', 'IV over V'], 'shown as Bb/C, IV over V');
  await page.click('#chords-more');
  assert(await page.isHidden('#palette-more'), 'folds away again');
  assertEqual(errors, [], 'page errors');
  await context.close();
});

progressionToolsTests({ test, openPage, assert, assertEqual, push, text, shot, clearEvents, posted });
stepSettingsTests({ test, openPage, assert, assertEqual, push, text, shot, clearEvents, posted });
dawAnnouncementTests({ test, openPage, assert, assertEqual });
keyboardUseTests({ test, openPage, assert, assertEqual, push, posted });
beyondPaletteTests({ test, openPage, assert, assertEqual, push, text, posted });
stepRhythmTests({ test, openPage, assert, assertEqual, push, text, posted, clearEvents });
musiciansMinuteTests({ test, openPage, assert, assertEqual, posted, text, shot });
layoutTests({ test, openPage, assert, assertEqual, push, shot, posted, events, browser: () => browser });

// ---------------------------------------------------------------------------------

async function main() {
  if (!existsSync(join(dist, 'index.html'))) {
    console.error('dist/index.html is missing: run `npm run build` first.');
    process.exit(1);
  }
  mkdirSync(artifacts, { recursive: true });
  const executablePath = findChromium();
  server = await startServer(dist);
  browser = await chromium.launch({
    executablePath,
    args: ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run'],
  });
  let passed = 0;
  let failed = 0;
  const only = process.argv[2];
  for (const t of tests) {
    if (only && !t.name.includes(only)) continue;
    const start = Date.now();
    openContexts = [];
    contractFailures = [];
    try {
      await t.fn();
      for (const c of [...openContexts]) await c.close();
      if (contractFailures.length) throw new Failure(`events outside the contract:\n      ${contractFailures.join('\n      ')}`);
      passed++;
      console.log(`ok   ${t.name} (${Date.now() - start} ms)`);
    } catch (e) {
      failed++;
      console.log(`FAIL ${t.name}\n      ${e instanceof Failure ? e.message : e.stack}`);
      for (const c of [...openContexts]) await c.close().catch(() => {});
    }
  }
  await browser.close();
  await server.close();
  console.log(`\nscreenshots in ${relative(process.cwd(), artifacts) || artifacts}`);
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  console.log('0 passed, 1 failed');
  process.exit(1);
});

