// Prints where the chord button with a given label sits in the web app laid out at the editor's
// size, as "x y" (CSS pixels from the page's top left, its centre), for docs/make-screenshot to
// click. The page is laid out by Debian's chromium in the plug-in's page environment.
//   node docs/chord-button-centre.mjs <web app folder> <width> <height> <chord label>
import { existsSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const webapp = path.join(here, '..', 'webapp');
const { chromium } = createRequire(path.join(webapp, 'package.json'))('playwright-core');
const { startServer } = await import(path.join(webapp, 'tests/e2e/staticServer.mjs'));

const [root, width, height, label] = process.argv.slice(2);
if (!label || !existsSync(path.join(root, 'index.html'))) {
  console.error('usage: chord-button-centre.mjs <web app folder holding index.html> <width> <height> <chord label>');
  process.exit(2);
}
const chromiumPath = process.env.CHROMIUM_PATH || ['/usr/bin/chromium', '/usr/bin/chromium-browser'].find(existsSync);
const server = await startServer(root);
const browser = await chromium.launch({ executablePath: chromiumPath, args: ['--disable-gpu', '--no-first-run'] });
try {
  const page = await browser.newPage({ viewport: { width: Number(width), height: Number(height) } });
  // What the plug-in sets before the page loads, as far as the layout depends on it.
  await page.addInitScript(() => {
    window.__isPlugin = true;
    window.__pluginMsgQueue = [];
    navigator.requestMIDIAccess = () => Promise.resolve({ inputs: new Map(), outputs: new Map(), sysexEnabled: false, onstatechange: null });
  });
  await page.goto(server.url);
  const button = page.locator(`#palette button.chord[data-label="${label}"]`).first();
  await button.waitFor({ state: 'visible', timeout: 20000 });
  const box = await button.boundingBox();
  console.log(`${Math.round(box.x + box.width / 2)} ${Math.round(box.y + box.height / 2)}`);
} finally {
  await browser.close();
  await server.close();
}
