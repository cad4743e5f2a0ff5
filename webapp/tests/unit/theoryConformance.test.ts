import { existsSync } from 'node:fs';
import { expect, it } from 'vitest';
import { theoryFixture } from './theoryConformance';

const FIXTURE = '../../../tests/fixtures/theory-conformance.json';

// The plug-in's unit tests read the same file. After a deliberate change to the music, rewrite
// it with `npm run fixture:theory` and let the C++ core follow.
it('gives the answers the plug-in is checked against, on all 57 scales', async () => {
  const text = theoryFixture();
  expect(JSON.parse(text).scales).toHaveLength(57);
  // A missing file would be written afresh and pass: the C++ side would then check nothing old.
  expect(existsSync(new URL(FIXTURE, import.meta.url))).toBe(true);
  await expect(text).toMatchFileSnapshot(FIXTURE);
});
