// Where an element of the built app lies when the page has a given size inside the plug-in:
//   node tests/e2e/pointOf.mjs <width> <height> <css selector> [<selector clicked first>...]
// prints the centre of the first match ("x y", page pixels) once the others have been clicked
// in turn, and exits 0, or says why not and exits 1. Tests of real hosts use it to click the editor's page by what a button is, not by a
// point that moves whenever the layout does. Drives Debian's chromium, as the browser tests do.
import { existsSync } from 'node:fs';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { chromium } from 'playwright-core';
import { pluginEnvironment } from './pageDoubles.mjs';
import { startServer } from './staticServer.mjs';

const [width, height, selector] = [Number(process.argv[2]), Number(process.argv[3]), process.argv[4]];
const clickedFirst = process.argv.slice(5);
if (!(width > 0 && height > 0 && selector)) {
  console.error('usage: pointOf.mjs <width> <height> <css selector>');
  process.exit(2);
}
const dist = join(dirname(fileURLToPath(import.meta.url)), '..', '..', 'dist');
const executablePath =
  process.env.CHROMIUM_PATH ??
  (process.env.PATH ?? '')
    .split(delimiter)
    .flatMap((d) => ['chromium', 'chromium-browser'].map((n) => join(d, n)))
    .find((p) => existsSync(p)) ??
  '/usr/bin/chromium';

const server = await startServer(dist);
const browser = await chromium.launch({ executablePath, args: ['--disable-gpu', '--no-first-run'] });
let status = 1;
try {
  const page = await browser.newPage({ viewport: { width, height } });
  await page.addInitScript(pluginEnvironment, { watchersInstalled: true });
  await page.goto(server.url);
  for (const first of clickedFirst) await page.click(first, { timeout: 10000 });
  await page.waitForSelector(selector, { state: 'visible', timeout: 10000 });
  const box = await page.locator(selector).first().boundingBox();
  if (box) {
    console.log(`${Math.round(box.x + box.width / 2)} ${Math.round(box.y + box.height / 2)}`);
    status = 0;
  } else console.error(`${selector} is not shown`);
} catch (e) {
  console.error(String(e));
} finally {
  await browser.close();
  await server.close();
}
process.exit(status);
