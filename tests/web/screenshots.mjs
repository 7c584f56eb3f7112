#!/usr/bin/env node
// The pictures of the two pages in docs/web.md, taken in headless Chromium:
//
//   node tests/web/screenshots.mjs [FOLDER]     FOLDER defaults to docs/
//
// web-player.png: the player three seconds into the demo's music, the
// gallery under it;
// web-designer.png: the designer with one pair edited and one malformed;
// web-phone.png: the designer on a phone held upright.
import { join, resolve } from 'node:path';

import { launchChromium, openPage, serveSite, SOURCE } from './chromium.mjs';

const folder = resolve(process.argv[2] || join(SOURCE, 'docs'));
const server = await serveSite({});
const chrome = await launchChromium({ width: 1280, height: 720 });
try {
  const galleryDrawn = (page) => page.waitForSelector('body[data-gallery="ready"]');
  const player = await openPage(chrome.browser, `${server.url}/index.html?seed=1`);
  await galleryDrawn(player.page);
  await player.page.click('#player-demo');
  await player.page.waitForFunction(() => window.skelmir.player.position() > 3.1, { timeout: 20000 });
  await player.page.click('#player-play');
  await player.page.screenshot({ path: join(folder, 'web-player.png') });

  const designer = await openPage(chrome.browser, `${server.url}/index.html?shape=325456765`);
  const page = designer.page;
  await galleryDrawn(page);
  const type = async (key, text) => {
    await page.click(`#field-${key}`);
    await page.$eval(`#field-${key}`, (f) => f.select());
    await page.keyboard.press('Backspace');
    await page.type(`#field-${key}`, text);
  };
  await type('W3', '0.4610,0.4610,0.4610,-0.4610,0.0000,0.0000,  0.6220,0.1960,-0.1960,0.6220,0.3780,O.196;');
  await page.screenshot({ path: join(folder, 'web-designer.png') });

  const phone = await openPage(chrome.browser, `${server.url}/index.html?shape=325456765`, {
    viewport: { width: 390, height: 844, isMobile: true, hasTouch: true },
  });
  await galleryDrawn(phone.page);
  await phone.page.screenshot({ path: join(folder, 'web-phone.png') });
  const problems = [...player.problems, ...designer.problems, ...phone.problems];
  if (problems.length > 0) throw new Error(problems.join('; '));
  console.log(`wrote web-player.png, web-designer.png and web-phone.png in ${folder}`);
} finally {
  await chrome.close();
  await server.close();
}
