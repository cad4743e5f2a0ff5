// Browser tests of the outputs panel's switch for the scale announcement on the DAW track:
// what the page posts when the musician flips it, and how it follows the plug-in's push.
// Registered by run.mjs with its helpers.

const BOX = '#daw-scale-announcement';
const NAME = 'dawScaleAnnouncementChanged';

/** The data texts the page queued for the plug-in under this message name. */
const queued = (page) =>
  page.evaluate((name) => window.__pluginMsgQueue.filter((m) => m.type === name).map((m) => m.data), NAME);

/** The plug-in's push as it sends it: the pending value, then the event (round the recorder). */
const pushAnnouncement = (page, announce) =>
  page.evaluate((a) => {
    window.__dawScaleAnnouncement = a;
    window.__hostPush('setDawScaleAnnouncement', { announce: a });
  }, announce);

export function dawAnnouncementTests({ test, openPage, assert, assertEqual }) {
  test('DAW announcement: flipping the box posts exactly {"announce": <boolean>}, both ways, once each', async () => {
    const { page, context, errors } = await openPage();
    assert(await page.isChecked(BOX), 'on until the plug-in says otherwise');
    await page.evaluate(() => { window.__pluginMsgQueue = []; });
    await page.uncheck(BOX);
    assertEqual(await queued(page), ['{"announce":false}'], 'switched off');
    await page.check(BOX);
    assertEqual(await queued(page), ['{"announce":false}', '{"announce":true}'], 'switched on again');
    // The label is the target a musician clicks; it flips the box like the box itself.
    await page.click('label.daw-announcement');
    assertEqual((await queued(page)).at(-1), '{"announce":false}', 'a click on the label');

    // Through the plug-in's message handler the same text goes out, and is not queued as well.
    await page.evaluate(() => {
      window.__viaHandler = [];
      window.webkit = { messageHandlers: { dawScaleAnnouncementChanged: { postMessage: (d) => window.__viaHandler.push(d) } } };
      window.__pluginMsgQueue = [];
    });
    await page.check(BOX);
    assertEqual(await page.evaluate(() => window.__viaHandler), ['{"announce":true}'], 'through the handler');
    assertEqual(await queued(page), [], 'and not queued twice');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });

  // What the plug-in said before the page listened, then pushes while it listens.
  const cases = [
    { pending: undefined, shown: true, pushes: [false, true] },
    { pending: true, shown: true, pushes: [false, true] },
    { pending: false, shown: false, pushes: [true, false] },
  ];
  test('DAW announcement: the box follows the pending value and every push, and echoes nothing', async () => {
    for (const { pending, shown, pushes } of cases) {
      const { page, context, errors } = await openPage({ dawScaleAnnouncement: pending });
      const what = `pending ${pending}`;
      assertEqual(await page.isChecked(BOX), shown, `${what}: shown at start`);
      for (const announce of pushes) {
        await pushAnnouncement(page, announce);
        assertEqual(await page.isChecked(BOX), announce, `${what}: follows the push ${announce}`);
      }
      // Following the plug-in is not the musician's choice: nothing goes back.
      assertEqual(await queued(page), [], `${what}: no message echoed`);
      assertEqual(errors, [], `${what}: page errors`);
      await context.close();
    }
  });

  test('DAW announcement: a push after the musician flipped the box wins, and the box still posts', async () => {
    const { page, context } = await openPage({ dawScaleAnnouncement: true });
    await page.uncheck(BOX);
    // An undo in the host, say: the project's value comes back.
    await pushAnnouncement(page, true);
    assert(await page.isChecked(BOX), 'the plug-in has the last word');
    await page.uncheck(BOX);
    assertEqual(await queued(page), ['{"announce":false}', '{"announce":false}'], 'only the two flips were posted');
    await context.close();
  });

  test('DAW announcement: a plain browser has no DAW track, so no box', async () => {
    const { page, context, errors } = await openPage({ mode: 'browser' });
    assertEqual(await page.locator(BOX).count(), 0, 'no box outside the plug-in');
    assert(await page.isVisible('#outputs'), 'the outputs panel itself is there');
    assertEqual(errors, [], 'page errors');
    await context.close();
  });
}
