#!/usr/bin/env node
// The pictures of the two pages in docs/web.md, taken in headless Chromium:
//
//   node tests/web/screenshots.mjs [FOLDER]     FOLDER defaults to docs/
//
// web-player.png: the player three seconds into a piece made in code;
// web-designer.png: the designer with one pair edited and one malformed.
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

import { launchChromium, openPage, serveSite, SOURCE } from './chromium.mjs';
import { piece, writeWav } from './sound.mjs';

const folder = resolve(process.argv[2] || join(SOURCE, 'docs'));
const work = mkdtempSync(join(tmpdir(), 'skelmir-screenshots-'));
writeWav(join(work, 'piece.wav'), piece(8, 44100), 44100);
const server = await serveSite({ '/work/': work });
const chrome = await launchChromium({ width: 1280, height: 720 });
try {
  const player = await openPage(chrome.browser, `${server.url}/index.html?audio=/work/piece.wav&seed=1`);
  await player.page.waitForFunction(() => window.skelmir.player.position() > 3.1, { timeout: 20000 });
  await player.page.click('#player-play');
  await player.page.screenshot({ path: join(folder, 'web-player.png') });

  const designer = await openPage(chrome.browser, `${server.url}/index.html?shape=325456765`);
  const page = designer.page;
  const type = async (key, text) => {
    await page.click(`#field-${key}`, { clickCount: 3 });
    await page.keyboard.press('Backspace');
    await page.type(`#field-${key}`, text);
  };
  await type('W3', '0.4610,0.4610,0.4610,-0.4610,0.0000,0.0000,  0.6220,0.1960,-0.1960,0.6220,0.3780,O.196;');
  await page.screenshot({ path: join(folder, 'web-designer.png') });
  const problems = [...player.problems, ...designer.problems];
  if (problems.length > 0) throw new Error(problems.join('; '));
  console.log(`wrote ${join(folder, 'web-player.png')} and ${join(folder, 'web-designer.png')}`);
} finally {
  await chrome.close();
  await server.close();
  rmSync(work, { recursive: true, force: true });
}
