// The web app against the one table of page messages (webview/PageMessages.json): everything it
// posts is a message of the table, posted the table's way, and each repeats as the table says.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { hostBridge } from '../../src/bridge/hostBridge';
import { postDragMidiFile, postMidiFile } from '../../src/bridge/midiFileBridge';
import { pageEvent, pageMessages, postToPlugin } from '../../src/bridge/pageMessages';
import { HostSync } from '../../src/app/hostSync';
import * as T from '../../src/app/pageState';
import { parseChordName } from '../../src/music/chords';

type Posted = { message: string; how: 'event' | 'queue' };

// Debian 12's Node.js 18 has Event but not yet CustomEvent, which every browser has.
if (typeof globalThis.CustomEvent === 'undefined') {
  class NodeCustomEvent<T> extends Event {
    readonly detail: T;
    constructor(type: string, init?: CustomEventInit<T>) {
      super(type, init);
      this.detail = init?.detail as T;
    }
  }
  (globalThis as unknown as { CustomEvent: unknown }).CustomEvent = NodeCustomEvent;
}

let posted: Posted[];
const messageOfEvent = new Map(
  pageMessages.flatMap((m) => (m.pageEvents ?? []).slice(0, 1).map((event) => [event, m.name] as const)),
);

beforeEach(() => {
  posted = [];
  const page = new EventTarget() as EventTarget & { __pluginMsgQueue: { type: string; data: string }[] };
  page.__pluginMsgQueue = [];
  const dispatch = page.dispatchEvent.bind(page);
  page.dispatchEvent = (event: Event) => {
    posted.push({ message: messageOfEvent.get(event.type) ?? `unknown event ${event.type}`, how: 'event' });
    return dispatch(event);
  };
  const queue = page.__pluginMsgQueue;
  queue.push = (...envelopes) => {
    for (const e of envelopes) posted.push({ message: e.type, how: 'queue' });
    return queue.length;
  };
  (globalThis as unknown as { window: unknown }).window = page;
});

afterEach(() => {
  delete (globalThis as unknown as { window?: unknown }).window;
});

describe('the page messages the web app posts', () => {
  it('are every message the table gives the page, each posted and repeated as the table says', () => {
    const chord = parseChordName('C')!;
    const state = T.appendChord(T.withChord(T.initialState(), chord));
    const node = { id: 'n1', scaleId: 'c_diatonic', scaleLabel: 'C', chordName: 'C', chordLabel: 'C', root: 0 };
    const sync = new HostSync();
    const everything = () => {
      sync.scale('c_diatonic');
      sync.chord({ root: 0, prime_form_kinda: [0, 4, 7], chord_type: 'C', original_voicing: [60, 64, 67] });
      sync.lists(state);
      sync.settings(state.settings);
      sync.tablature(T.tablature(state));
      sync.outputs(state.outputs);
      sync.nodes([node]);
      sync.nodeClicked('n1');
      sync.panic();
      hostBridge.dawScaleAnnouncement(true);
      sync.key('f_diatonic:D');
      postMidiFile('C Diatonic', 'TVRoZA==');
      postDragMidiFile('C Diatonic', 'TVRoZA==');
    };
    everything();
    everything();

    const times = new Map<string, number>();
    for (const p of posted) times.set(`${p.message} by ${p.how}`, (times.get(`${p.message} by ${p.how}`) ?? 0) + 1);
    const expected = new Map<string, number>();
    for (const m of pageMessages) {
      if (m.postedBy !== 'watcher' && m.postedBy !== 'web app') continue;
      const how = m.postedBy === 'watcher' ? 'event' : 'queue';
      expected.set(`${m.name} by ${how}`, m.repeats === 'when changed' ? 1 : 2);
    }
    expect(Object.fromEntries(times)).toEqual(Object.fromEntries(expected));
  });

  it.each([
    ['an event for a message no watcher posts', () => pageEvent('panic')],
    ['an event for a message the table lacks', () => pageEvent('noSuchMessage')],
    ['straight onto the queue, a message a watcher posts', () => postToPlugin('scaleChanged', 'c_diatonic')],
    ['only when changed, a message posted every time', () => new HostSync().remember('scaleChanged', 'x')],
    ['only when changed, a message the table lacks', () => new HostSync().remember('noSuchList', [])],
  ])('refuses to post %s', (_what, post) => {
    expect(post).toThrow(/webview\/PageMessages\.json/);
    expect(posted).toEqual([]);
  });
});
