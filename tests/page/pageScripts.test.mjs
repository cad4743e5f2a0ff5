// The scripts the plug-in puts into the page, run in a real browser engine (Debian's
// chromium). The pushed scripts are the texts the C++ code builds, printed by
// helmdeck-page-script-texts.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { accessSync, constants, readFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
const repo = path.resolve(here, '../..');
const script = (name) => readFileSync(path.join(repo, 'webview/scripts', name), 'utf8');

const drainScript = script('drain.js');
// In the order in which the editor installs them.
const watcherFiles = [
    'scaleWatcher.js',
    'chordWatcher.js',
    'midiOutputsWatcher.js',
    'availableChordsWatcher.js',
    'availableScalesWatcher.js',
    'availablePivotModulationsWatcher.js',
    'nextChordSettingsWatcher.js',
    'tablatureWatcher.js',
    'sketchpadNodesWatcher.js',
    'sketchpadSelectionWatcher.js',
];
const watchers = watcherFiles.map(script);
// The page messages as the plug-in and the web app read them.
const pageMessages = JSON.parse(readFileSync(path.join(repo, 'webview/PageMessages.json'), 'utf8')).messages;
const postingTypes = pageMessages.filter((m) => m.handler !== false).map((m) => m.name);
// WebKitGTK has no Web MIDI; chromium does. Taking it away makes the page look like ours.
const withoutWebMidi = 'delete Navigator.prototype.requestMIDIAccess;';

function findOnPath(names) {
    for (const dir of (process.env.PATH || '').split(path.delimiter)) {
        for (const name of names) {
            const candidate = path.join(dir, name);
            try {
                accessSync(candidate, constants.X_OK);
                return candidate;
            } catch {
                // not here
            }
        }
    }
    return undefined;
}

const chromiumPath = process.env.CHROMIUM_PATH || findOnPath(['chromium', 'chromium-browser']);
const textsTool =
    process.env.HELMDECK_PAGE_SCRIPT_TEXTS || path.join(repo, 'build/tools/helmdeck-page-script-texts');

function pushedScripts(inputs, ports = []) {
    const args = Object.entries(inputs).map(([name, value]) => `${name}=${value}`);
    for (const port of ports) {
        args.push(`portId=${port.id}`, `portName=${port.name}`);
    }
    // The tool's stderr holds only JUCE's start-up banner.
    return JSON.parse(execFileSync(textsTool, args, { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] }));
}

// The two scripts that make the handlers, as the build completed them and the plug-in embeds them.
const { pluginModeInit: initScript, messageShim: shimScript } = pushedScripts({});

let browser;
let server;
let origin;

before(async () => {
    assert.ok(chromiumPath, 'chromium not found: install it (scripts/setup --test) or set CHROMIUM_PATH');
    server = http.createServer((request, response) => {
        response.writeHead(200, { 'Content-Type': 'text/html' });
        response.end('<!doctype html><html><head><title>page</title></head><body><p>web app</p></body></html>');
    });
    await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
    origin = `http://127.0.0.1:${server.address().port}`;
    browser = await chromium.launch({
        executablePath: chromiumPath,
        args: [
            '--disable-gpu',
            '--disable-background-networking',
            '--disable-component-update',
            '--disable-sync',
            '--no-first-run',
        ],
    });
});

after(async () => {
    await browser?.close();
    await new Promise((resolve) => (server ? server.close(resolve) : resolve()));
});

// A page as the editor's web view shows it: the init script at document start, then (unless
// asked not to) the ten watchers, as the editor's first ready tick installs them.
async function pluginPage({ webMidi = false, init = true, installWatchers = true } = {}) {
    const context = await browser.newContext();
    const page = await context.newPage();
    const consoleLines = [];
    page.on('console', (message) => consoleLines.push({ type: message.type(), text: message.text() }));
    if (!webMidi) {
        await page.addInitScript(withoutWebMidi);
    }
    if (init) {
        await page.addInitScript(initScript);
    }
    await page.goto(`${origin}/`, { waitUntil: 'load' });
    if (installWatchers) {
        for (const watcher of watchers) {
            await page.evaluate(watcher);
        }
    }
    return {
        page,
        consoleLines,
        drain: () => page.evaluate(drainScript),
        close: () => context.close(),
    };
}

async function dispatch(page, type, detail) {
    await page.evaluate(([t, d]) => window.dispatchEvent(new CustomEvent(t, { detail: d })), [type, detail]);
}

describe('plug-in mode init script', () => {
    test('says each time something goes into the queue, also into the queue a drain leaves', async () => {
        const { page, drain, close } = await pluginPage({ installWatchers: false });
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        await drain();
        await page.evaluate(() => {
            window.__queuedNotices = 0;
            window.addEventListener('__helmdeckQueued', () => window.__queuedNotices++);
        });
        const notices = () => page.evaluate(() => window.__queuedNotices);
        // Nothing relays here: a posted message is queued, and so is a script's own push.
        await page.evaluate(() => window.webkit.messageHandlers.scaleChanged.postMessage('c_diatonic'));
        assert.equal(await notices(), 1);
        await drain();
        await page.evaluate(() => window.__pluginMsgQueue.push({ type: 'scaleChanged', data: 'd_diatonic' }));
        assert.equal(await notices(), 2);
        // A queue a script puts in place is watched too.
        await page.evaluate(() => {
            window.__pluginMsgQueue = [];
            window.__pluginMsgQueue.push({ type: 'scaleChanged', data: 'e_diatonic' });
        });
        assert.equal(await notices(), 3);
        assert.deepEqual(await drain(), [{ type: 'scaleChanged', data: 'e_diatonic' }]);
        // Draining and reading say nothing.
        await drain();
        await page.evaluate(() => window.__pluginMsgQueue.length);
        assert.equal(await notices(), 3);
        await close();
    });

    test('marks the page, queues "loaded" once and gives every type a queue handler', async () => {
        const { page, consoleLines, drain, close } = await pluginPage({ installWatchers: false });
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        assert.equal(await page.evaluate(() => window.__isPlugin), true);
        assert.deepEqual(await drain(), [{ type: 'loaded', data: '' }]);
        assert.deepEqual(await page.evaluate(() => window.__pluginMsgQueue), []);

        assert.deepEqual(
            await page.evaluate(() => Object.keys(window.webkit.messageHandlers).sort()),
            [...postingTypes].sort()
        );
        await page.evaluate(() => {
            const handlers = window.webkit.messageHandlers;
            handlers.scaleChanged.postMessage('c_diatonic');
            handlers.chordChanged.postMessage({ root: 1, name: 'x' });
            handlers.tablatureChanged.postMessage([1, 2]);
            handlers.sketchpadNodeSelected.postMessage(undefined);
            handlers.panic.postMessage('{"scope":"chord"}');
        });
        assert.deepEqual(await drain(), [
            { type: 'scaleChanged', data: 'c_diatonic' },
            { type: 'chordChanged', data: '{"root":1,"name":"x"}' },
            { type: 'tablatureChanged', data: '[1,2]' },
            { type: 'sketchpadNodeSelected', data: '' },
            { type: 'panic', data: '{"scope":"chord"}' },
        ]);

        // No queue, nothing posted and nothing thrown.
        await page.evaluate(() => {
            delete window.__pluginMsgQueue;
            window.webkit.messageHandlers.scaleChanged.postMessage('lost');
        });
        assert.equal(await page.evaluate(() => window.__pluginMsgQueue), undefined);

        const plugin = consoleLines.filter((line) => line.text.startsWith('['));
        assert.deepEqual(
            plugin.map((line) => line.text),
            [
                '[Plugin] Plugin mode enabled',
                '[MIDI Shim] Injecting Web MIDI API polyfill',
                '[Plugin] All init scripts installed (combined mode)',
                '[Plugin] Page loaded, queued loaded message',
            ]
        );
        await close();
    });

    test('run on a page that has already loaded, it queues "loaded" from a timeout', async () => {
        const { page, drain, close } = await pluginPage({ init: false, installWatchers: false });
        const queuedAtOnce = await page.evaluate((text) => {
            (0, eval)(text);
            return window.__pluginMsgQueue.length;
        }, initScript);
        assert.equal(queuedAtOnce, 0);
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        assert.deepEqual(await drain(), [{ type: 'loaded', data: '' }]);
        await close();
    });

    test('leaves a native Web MIDI alone', async () => {
        const { page, close } = await pluginPage({ webMidi: true, installWatchers: false });
        assert.deepEqual(
            await page.evaluate(() => [
                window.__midiShimInstalled,
                typeof window.__updateMidiPorts,
                navigator.requestMIDIAccess === Navigator.prototype.requestMIDIAccess,
            ]),
            [undefined, 'undefined', true]
        );
        await close();
    });
});

describe('Web MIDI polyfill', () => {
    test('one access object whose outputs map the port updates refill', async () => {
        const { page, drain, close } = await pluginPage({ installWatchers: false });
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        await drain();

        const result = await page.evaluate(async () => {
            const access = await navigator.requestMIDIAccess();
            const again = await navigator.requestMIDIAccess({ sysex: true });
            const changes = [];
            access.onstatechange = (event) => changes.push(event);
            const before = access.outputs.size;
            window.__updateMidiPorts(
                JSON.stringify([
                    { id: '128:0', name: 'Synth "A"' },
                    { id: "id'\\", name: "it's a \\ port" },
                ])
            );
            const first = [...access.outputs.entries()].map(([key, output]) => [key, output.id, output.name]);
            window.__updateMidiPorts('[{"id":"130:0","name":"Only"}]');
            const second = [...access.outputs.keys()];
            const output = access.outputs.get('130:0');
            return {
                same: access === again && access === window.__midiAccess,
                sameMap: access.outputs === window.__midiOutputs,
                isEventTarget: access instanceof EventTarget,
                inputs: access.inputs instanceof Map && access.inputs.size === 0,
                sysexEnabled: access.sysexEnabled,
                before,
                first,
                second,
                changes,
                output: {
                    type: output.type,
                    state: output.state,
                    connection: output.connection,
                    manufacturer: output.manufacturer,
                    version: output.version,
                    opened: (await output.open()) === output,
                    closed: (await output.close()) === output,
                },
            };
        });
        assert.deepEqual(result, {
            same: true,
            sameMap: true,
            isEventTarget: true,
            inputs: true,
            sysexEnabled: false,
            before: 0,
            first: [
                ['128:0', '128:0', 'Synth "A"'],
                ["id'\\", "id'\\", "it's a \\ port"],
            ],
            second: ['130:0'],
            changes: [{ port: null }, { port: null }],
            output: {
                type: 'output',
                state: 'connected',
                connection: 'open',
                manufacturer: '',
                version: '',
                opened: true,
                closed: true,
            },
        });
        await close();
    });

    test('send queues a "midiOutput" envelope and drops the timestamp', async () => {
        const { page, drain, close } = await pluginPage({ installWatchers: false });
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        await drain();
        await page.evaluate(async () => {
            window.__updateMidiPorts('[{"id":"128:0","name":"Synth"}]');
            const output = (await navigator.requestMIDIAccess()).outputs.get('128:0');
            output.send([0x90, 60, 100], 1234.5);
            output.send(new Uint8Array([0x80, 60, 0]));
        });
        assert.deepEqual(await drain(), [
            { type: 'midiOutput', data: '{"port":"128:0","data":[144,60,100]}' },
            { type: 'midiOutput', data: '{"port":"128:0","data":[128,60,0]}' },
        ]);
        await close();
    });

    test('a port list that is not JSON is logged and changes nothing', async () => {
        const { page, consoleLines, close } = await pluginPage({ installWatchers: false });
        const size = await page.evaluate(() => {
            window.__updateMidiPorts('[{"id":"a","name":"A"}]');
            window.__updateMidiPorts('not json');
            return window.__midiOutputs.size;
        });
        assert.equal(size, 1);
        const errors = consoleLines.filter((line) => line.type === 'error');
        assert.equal(errors.length, 1);
        assert.match(errors[0].text, /^\[MIDI Shim\] Error updating ports: SyntaxError/);
        await close();
    });
});

describe('message shim', () => {
    test('gives a page without the init script the queue and the handlers, quietly', async () => {
        const { page, consoleLines, drain, close } = await pluginPage({ init: false, installWatchers: false });
        await page.evaluate(shimScript);
        assert.deepEqual(
            await page.evaluate(() => [
                window.__isPlugin,
                Object.keys(window.webkit.messageHandlers).sort(),
                window.__midiShimInstalled,
                typeof window.__updateMidiPorts,
            ]),
            [true, [...postingTypes].sort(), undefined, 'undefined']
        );
        await page.evaluate(() => window.webkit.messageHandlers.scaleChanged.postMessage('d_diatonic'));
        assert.deepEqual(await drain(), [{ type: 'scaleChanged', data: 'd_diatonic' }]);
        assert.deepEqual(consoleLines, []);
        await close();
    });

    test('keeps a queue that already holds envelopes', async () => {
        const { page, drain, close } = await pluginPage({ installWatchers: false });
        await page.waitForFunction(() => window.__pluginPageLoaded === true);
        await page.evaluate(() => window.webkit.messageHandlers.scaleChanged.postMessage('e_diatonic'));
        await page.evaluate(shimScript);
        await page.evaluate(() => window.webkit.messageHandlers.scaleChanged.postMessage('f_diatonic'));
        assert.deepEqual(await drain(), [
            { type: 'loaded', data: '' },
            { type: 'scaleChanged', data: 'e_diatonic' },
            { type: 'scaleChanged', data: 'f_diatonic' },
        ]);
        await close();
    });
});

describe('watchers', () => {
    const node = { id: 'n1', scaleId: 'c_diatonic', scaleLabel: 'C', chordName: 'C', chordLabel: 'C maj', root: 3 };
    const normalisedNode = JSON.stringify(node);
    const sparseNode = '{"id":"n2","scaleId":"","scaleLabel":"","chordName":"","chordLabel":"","root":0}';
    const cases = [
        ['scaleChanged', { scale: 'c_diatonic' }, [['scaleChanged', 'c_diatonic']]],
        ['scaleChanged', { scale: '' }, []],
        ['scaleChanged', null, []],
        [
            'chordChanged',
            {
                chord: {
                    root: 4,
                    prime_form_kinda: [7, 0, 4, 11],
                    chord_type: 'maj7',
                    original_voicing: [52, 55, 59],
                },
            },
            [['chordChanged', '{"root":4,"pitchClasses":[0,4,7,11],"name":"maj7","original_voicing":[52,55,59]}']],
        ],
        [
            'chordChanged',
            { chord: { root: 2, prime_form_kinda: [10, 9, 5, 9], original_voicing: 'x' } },
            [['chordChanged', '{"root":2,"pitchClasses":[2,5,9,10],"name":"","original_voicing":[]}']],
        ],
        [
            'chordChanged',
            { chord: { root: 9, prime_form_kinda: [0, 4], chord_type: 'Am', original_voicing: [57], strike: true } },
            [['chordChanged', '{"root":9,"pitchClasses":[0,4,9],"name":"Am","original_voicing":[57],"strike":true}']],
        ],
        [
            'chordChanged',
            { chord: { root: 9, prime_form_kinda: [0, 4], chord_type: 'Am', original_voicing: [57], strike: 'yes' } },
            [['chordChanged', '{"root":9,"pitchClasses":[0,4,9],"name":"Am","original_voicing":[57]}']],
        ],
        [
            'chordChanged',
            { chord: { root: 0, prime_form_kinda: [0, 4, 7], chord_type: 'C', original_voicing: [60], rhythm: { kind: 'arpUp' }, beats: 2 } },
            [['chordChanged', '{"root":0,"pitchClasses":[0,4,7],"name":"C","original_voicing":[60],"rhythm":{"kind":"arpUp"},"beats":2}']],
        ],
        [
            'chordChanged',
            { chord: { root: 0, prime_form_kinda: [0, 4, 7], chord_type: 'C', original_voicing: [60], rhythm: ['arpUp'], beats: 2 } },
            [['chordChanged', '{"root":0,"pitchClasses":[0,4,7],"name":"C","original_voicing":[60]}']],
        ],
        ['chordChanged', { chord: { root: '4', prime_form_kinda: [4] } }, []],
        ['chordChanged', { chord: { root: 4, prime_form_kinda: '4' } }, []],
        ['chordChanged', {}, []],
        [
            'midiOutputsChanged',
            { midiOutputs: [{ type: 'current_chord', outputPortId: '128:0', channel: 0, octave: 0 }] },
            [['midiOutputsChanged', '[{"type":"current_chord","outputPortId":"128:0","channel":0,"octave":0}]']],
        ],
        ['midiOutputsChanged', { midiOutputs: [] }, [['midiOutputsChanged', '[]']]],
        ['midiOutputsChanged', { midiOutputs: {} }, []],
        ['midiOutputsChanged', null, []],
        [
            'nextChordSettingsChanged',
            { mode: 'random', steps: [1, 2] },
            [['nextChordSettingsChanged', '{"mode":"random","steps":[1,2]}']],
        ],
        ['nextChordSettingsChanged', null, []],
        ['tablatureChanged', { tablature: [[0, 2], []] }, [['tablatureChanged', '[[0,2],[]]']]],
        ['tablatureChanged', { tablature: [] }, [['tablatureChanged', '[]']]],
        ['tablatureChanged', { tablature: 'x' }, []],
        ['availableChordsChanged', { chords: [{ name: 'C' }] }, [['availableChordsChanged', '[{"name":"C"}]']]],
        ['availableChordsChanged', { chords: [] }, []],
        ['availableChordsChanged', { progression: [{ name: 'C' }] }, []],
        [
            'chordProgressionChanged',
            { progression: [{ name: 'D' }], chords: [{ name: 'E' }] },
            [['availableChordsChanged', '[{"name":"D"}]']],
        ],
        ['chordProgressionChanged', { chords: [{ name: 'E' }] }, [['availableChordsChanged', '[{"name":"E"}]']]],
        ['chordProgressionChanged', { chords: [] }, []],
        ['availableScalesChanged', { scales: ['c_diatonic'] }, [['availableScalesChanged', '["c_diatonic"]']]],
        ['availableScalesChanged', { scales: [] }, []],
        ['availableScalesChanged', { adjacentScales: ['c_diatonic'] }, []],
        ['adjacentScalesChanged', { scales: ['octatonic_1'] }, [['availableScalesChanged', '["octatonic_1"]']]],
        [
            'adjacentScalesChanged',
            { adjacentScales: ['whole_tone_2'] },
            [['availableScalesChanged', '["whole_tone_2"]']],
        ],
        ['adjacentScalesChanged', { adjacentScales: [] }, []],
        [
            'availablePivotModulationsChanged',
            { modulations: ['d_diatonic'] },
            [['availablePivotModulationsChanged', '["d_diatonic"]']],
        ],
        [
            'availablePivotModulationsChanged',
            { pivotModulations: ['e_acoustic'] },
            [['availablePivotModulationsChanged', '["e_acoustic"]']],
        ],
        [
            'pivotModulationsChanged',
            { modulations: ['hexatonic_1'] },
            [['availablePivotModulationsChanged', '["hexatonic_1"]']],
        ],
        [
            'pivotModulationsChanged',
            { pivotModulations: ['a_harmonic_minor'] },
            [['availablePivotModulationsChanged', '["a_harmonic_minor"]']],
        ],
        ['pivotModulationsChanged', { modulations: [] }, []],
        [
            'sketchpadNodesChanged',
            { nodes: [{ ...node, extra: true }, { id: 'n2', root: '4', chordName: 0 }] },
            [['sketchpadNodesChanged', `[${normalisedNode},${sparseNode}]`]],
        ],
        // The last node removed: the empty list goes through.
        ['sketchpadNodesChanged', { nodes: [] }, [['sketchpadNodesChanged', '[]']]],
        ['sketchpadNodesChanged', { nodes: 'n1' }, []],
        ['sketchpadNodesChanged', {}, []],
        ['sketchpadNodeClicked', { nodeId: 'n1' }, [['sketchpadNodeSelected', 'n1']]],
        ['sketchpadNodeClicked', { nodeId: '' }, [['sketchpadNodeSelected', '']]],
        ['sketchpadNodeClicked', null, [['sketchpadNodeSelected', '']]],
        ['somethingElse', { scale: 'c_diatonic' }, []],
    ];

    test('the cases reach every page event of the table with its message, and no other', () => {
        const posting = new Set();
        for (const [event, , expected] of cases) {
            for (const [type] of expected) {
                posting.add(`${event} -> ${type}`);
            }
        }
        const inTable = pageMessages.flatMap((m) => (m.pageEvents ?? []).map((event) => `${event} -> ${m.name}`));
        assert.deepEqual([...posting].sort(), inTable.sort());
    });

    let shared;
    before(async () => {
        shared = await pluginPage();
        await shared.page.waitForFunction(() => window.__pluginPageLoaded === true);
        await shared.drain();
    });
    after(async () => shared.close());

    for (const [event, detail, expected] of cases) {
        test(`${event} ${JSON.stringify(detail)}`, async () => {
            await dispatch(shared.page, event, detail);
            assert.deepEqual(
                await shared.drain(),
                expected.map(([type, data]) => ({ type, data }))
            );
        });
    }

    test('installed twice, each watcher still posts once', async () => {
        for (const watcher of watchers) {
            await shared.page.evaluate(watcher);
        }
        await dispatch(shared.page, 'scaleChanged', { scale: 'g_diatonic' });
        await dispatch(shared.page, 'sketchpadNodeClicked', { nodeId: 'n3' });
        assert.deepEqual(await shared.drain(), [
            { type: 'scaleChanged', data: 'g_diatonic' },
            { type: 'sketchpadNodeSelected', data: 'n3' },
        ]);
    });

    test('sketchpad nodes stored in local storage under either key are posted', async () => {
        const stored = await shared.page.evaluate((n) => {
            localStorage.setItem('sketchpad-nodes', JSON.stringify({ nodes: [n] }));
            localStorage.setItem('sketchpadNodes', JSON.stringify({ nodes: [{ id: 'n2' }], other: 1 }));
            localStorage.setItem('sketchpadNodes', JSON.stringify({ nodes: [] }));
            localStorage.setItem('sketchpadNodes', JSON.stringify({ list: [n] }));
            localStorage.setItem('sketchpadNodes', '{not json');
            localStorage.setItem('otherKey', JSON.stringify({ nodes: [n] }));
            sessionStorage.setItem('sketchpad-nodes', JSON.stringify({ nodes: [n] }));
            return [
                localStorage.getItem('sketchpad-nodes'),
                localStorage.getItem('sketchpadNodes'),
                localStorage.getItem('setItem'),
            ];
        }, node);
        assert.deepEqual(stored, [JSON.stringify({ nodes: [node] }), '{not json', null]);
        assert.deepEqual(await shared.drain(), [
            { type: 'sketchpadNodesChanged', data: `[${normalisedNode}]` },
            { type: 'sketchpadNodesChanged', data: `[${sparseNode}]` },
            { type: 'sketchpadNodesChanged', data: '[]' },
        ]);
    });

    test('errors inside the scale and chord listeners are logged and go no further', async () => {
        const { page, consoleLines, drain, close } = await pluginPage();
        await page.evaluate(() => {
            const broken = {
                postMessage() {
                    throw new Error('boom');
                },
            };
            window.webkit.messageHandlers.scaleChanged = broken;
            window.webkit.messageHandlers.chordChanged = broken;
            window.webkit.messageHandlers.tablatureChanged = broken;
        });
        await dispatch(page, 'scaleChanged', { scale: 'c_diatonic' });
        await dispatch(page, 'chordChanged', { chord: { root: 0, prime_form_kinda: [0, 4, 7] } });
        await dispatch(page, 'tablatureChanged', { tablature: [] });
        const logged = consoleLines
            .map((line) => line.text.split('\n')[0])
            .filter((text) => text.includes('watcher error'));
        assert.deepEqual(logged, [
            '[Plugin] scale watcher error: Error: boom',
            '[Plugin] chord watcher error: Error: boom',
        ]);
        assert.deepEqual(
            (await drain()).filter((envelope) => envelope.type !== 'loaded'),
            []
        );
        await close();
    });

    test('without the handlers the watchers post nothing and throw nothing', async () => {
        const { page, close } = await pluginPage({ init: false });
        const errors = [];
        page.on('pageerror', (error) => errors.push(error));
        await dispatch(page, 'scaleChanged', { scale: 'c_diatonic' });
        await dispatch(page, 'sketchpadNodesChanged', { nodes: [node] });
        await page.evaluate(() => localStorage.setItem('sketchpad-nodes', '{"nodes":[{"id":"x"}]}'));
        assert.deepEqual(errors, []);
        assert.equal(await page.evaluate(() => window.__pluginMsgQueue), undefined);
        await close();
    });
});

describe('pushed scripts', () => {
    const awkward = "it's \"q\" \\ back\\slash\nline\r\nbreak \u2028 \u2029 </script> é";
    const inputs = {
        chordName: `C${awkward}`,
        scaleName: `c_diatonic${awkward}`,
        nodeId: `node${awkward}`,
        index: '7',
        bpm: '120.2',
        version: 'v1.1.5',
        buildStamp: 'Apr 24 2026 15:49:41',
        badgeText: `v1.1.5 | Apr 24 2026 15:49:41 ${awkward}`,
        midiOutputsSettings: JSON.stringify([
            { type: 'current_chord', outputPortId: '128:0', channel: 0, octave: 12, label: awkward },
        ]),
        nextChordSettings: `  ${JSON.stringify({ mode: 'random', note: awkward })}\n`,
        tablature: JSON.stringify([[0, 2], { text: awkward }]),
    };
    const ports = [
        { id: '128:0', name: 'Synth "A"' },
        { id: "id'\\\"", name: `port ${awkward}` },
    ];
    let texts;
    let plugin;

    before(async () => {
        texts = pushedScripts(inputs, ports);
        plugin = await pluginPage();
        await plugin.page.evaluate(() => {
            window.__events = [];
            for (const type of [
                'setChord',
                'setScale',
                'setBpm',
                'setMidiOutputs',
                'setNextChordSettings',
                'setTablature',
                'selectSketchpadNode',
                'showKnownIssues',
            ]) {
                window.addEventListener(type, (e) => window.__events.push({ type, detail: e.detail }));
            }
        });
    });
    after(async () => plugin.close());

    async function run(text) {
        return plugin.page.evaluate((source) => {
            window.__events = [];
            (0, eval)(source);
            return window.__events;
        }, text);
    }

    test('the embedded injected scripts are the files, the handler list filled in from the table', () => {
        for (const [embedded, file] of [
            [texts.pluginModeInit, 'pluginModeInit.js'],
            [texts.messageShim, 'messageShim.js'],
        ]) {
            const [before, after, ...more] = script(file).trimEnd().split('[/* @postingTypes@ */]');
            assert.equal(more.length, 0, file);
            assert.ok(after !== undefined, `${file} has no handler list to fill in`);
            assert.ok(embedded.startsWith(before) && embedded.endsWith(after), file);
            const list = embedded.slice(before.length, embedded.length - after.length);
            assert.deepEqual(new Function(`return ${list};`)(), postingTypes, file);
        }
        assert.equal(texts.drain, drainScript);
        assert.equal(texts.drain, '(function(){var q=window.__pluginMsgQueue||[];window.__pluginMsgQueue=[];return q;})()');
    });

    test('chord', async () => {
        assert.deepEqual(await run(texts.chord), [{ type: 'setChord', detail: { chordName: inputs.chordName } }]);
    });

    test('scale after a host change, and the pending scale', async () => {
        assert.deepEqual(await run(texts.hostScale), [{ type: 'setScale', detail: { scale: inputs.scaleName } }]);
        assert.equal(await plugin.page.evaluate(() => window.__pendingScale), inputs.scaleName);
    });

    test('scale chosen by the processor', async () => {
        assert.deepEqual(await run(texts.processorScale), [
            { type: 'setScale', detail: { scale: inputs.scaleName } },
        ]);
    });

    test('tempo', async () => {
        assert.deepEqual(await run(texts.tempo), [{ type: 'setBpm', detail: { bpm: 120.2 } }]);
    });

    test('sketchpad node', async () => {
        assert.deepEqual(await run(texts.sketchpadNode), [
            { type: 'selectSketchpadNode', detail: { nodeId: inputs.nodeId, index: 7 } },
        ]);
    });

    test('saved MIDI output settings', async () => {
        assert.deepEqual(await run(texts.savedMidiOutputs), [
            { type: 'setMidiOutputs', detail: { midiOutputs: JSON.parse(inputs.midiOutputsSettings) } },
        ]);
    });

    test('saved next-chord settings', async () => {
        assert.deepEqual(await run(texts.savedNextChordSettings), [
            { type: 'setNextChordSettings', detail: JSON.parse(inputs.nextChordSettings) },
        ]);
    });

    test('saved tablature, and the pending tablature', async () => {
        const tablature = JSON.parse(inputs.tablature);
        assert.deepEqual(await run(texts.savedTablature), [{ type: 'setTablature', detail: { tablature } }]);
        assert.deepEqual(await plugin.page.evaluate(() => window.__pendingTablature), tablature);
    });

    test('port list reaches the Web MIDI outputs with exactly its names', async () => {
        await run(texts.portList);
        const outputs = await plugin.page.evaluate(async () =>
            [...(await navigator.requestMIDIAccess()).outputs.values()].map((o) => [o.id, o.name])
        );
        // The plug-in's own output to the DAW track comes first, then the system's ports.
        const daw = ['helmdeck:daw-track', 'DAW track (Helmdeck MIDI out)'];
        assert.deepEqual(outputs, [daw, ...ports.map((p) => [p.id, p.name])]);
        assert.equal(
            pushedScripts({}).portList,
            `window.__updateMidiPorts('[{"id":"${daw[0]}","name":"${daw[1]}"}]');`
        );
    });

    test('version', async () => {
        const before = plugin.consoleLines.length;
        await run(texts.version);
        assert.deepEqual(await plugin.page.evaluate(() => [window.__pluginVersion, window.__pluginBuild]), [
            'v1.1.5',
            'Apr 24 2026 15:49:41',
        ]);
        assert.deepEqual(
            plugin.consoleLines.slice(before).map((line) => line.text),
            ['[Plugin] Version injected: v1.1.5']
        );
    });

    test('build badge: once, with its text and style, and a click asks for the known issues', async () => {
        const before = plugin.consoleLines.length;
        await run(texts.buildBadge);
        await run(texts.buildBadge);
        const badge = await plugin.page.evaluate(() => {
            const all = document.querySelectorAll('#plugin-build-info');
            const element = all[0];
            const style = getComputedStyle(element);
            return {
                count: all.length,
                tag: element.tagName,
                parent: element.parentElement === document.body,
                text: element.textContent,
                position: style.position,
                bottom: style.bottom,
                right: style.right,
                zIndex: style.zIndex,
                cursor: style.cursor,
                fontFamily: style.fontFamily,
                fontSize: style.fontSize,
                padding: style.padding,
                borderRadius: style.borderRadius,
                color: style.color,
                background: style.backgroundColor,
            };
        });
        assert.deepEqual(badge, {
            count: 1,
            tag: 'DIV',
            parent: true,
            text: inputs.badgeText,
            position: 'fixed',
            bottom: '8px',
            right: '8px',
            zIndex: '99999',
            cursor: 'pointer',
            fontFamily: 'monospace',
            fontSize: '11px',
            padding: '4px 10px',
            borderRadius: '4px',
            color: 'rgba(255, 255, 255, 0.8)',
            background: 'rgba(0, 0, 0, 0.7)',
        });
        assert.deepEqual(
            plugin.consoleLines.slice(before).map((line) => line.text),
            ['[Plugin] Build info injected']
        );
        await plugin.page.evaluate(() => (window.__events = []));
        await plugin.page.click('#plugin-build-info');
        assert.deepEqual(await plugin.page.evaluate(() => window.__events), [
            { type: 'showKnownIssues', detail: null },
        ]);
    });

    test('saved texts that are not exactly one JSON value are not pushed', () => {
        const crafted = pushedScripts({
            midiOutputsSettings: '[]}}));window.__pwned=1;//',
            nextChordSettings: '{"a":1} ;window.__pwned=1',
            tablature: '[1]\n;window.__pwned=1',
        });
        assert.deepEqual(
            [crafted.savedMidiOutputs, crafted.savedNextChordSettings, crafted.savedTablature],
            [null, null, null]
        );
    });
});
