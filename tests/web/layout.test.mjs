// The page on a phone held upright and on a desktop screen: no sideways
// scrolling, every control inside the window where it can be pressed (its
// centre is the control itself, not something over it), map pairs shown
// whole; and the picture drawn where the native windows draw it (720 rows
// from 750 on, the rule `skelmir render --help` states) and stretched by
// the browser.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite, waitForFrames } from './chromium.mjs';
import { runNative } from './native.mjs';

let chrome;
let server;

before(async () => {
  server = await serveSite({});
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
});

const screens = [
  { name: 'a phone', viewport: { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true } },
  { name: 'a desktop', viewport: { width: 1920, height: 1080 } },
];

// Each control the page shows (a hidden file input through its label),
// scrolled to as a person would, with what is wrong with its place.
function controlsOutOfPlace() {
  const wrong = [];
  const selector = 'button, select, textarea, input:not([type="file"]), label.button';
  for (const control of document.querySelectorAll(selector)) {
    if (!control.checkVisibility()) continue;
    const name = control.id || control.textContent.trim();
    control.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    const box = control.getBoundingClientRect();
    if (box.left < 0 || box.top < 0 || box.right > innerWidth || box.bottom > innerHeight) {
      wrong.push(`${name} at ${Math.round(box.left)},${Math.round(box.top)}..${Math.round(box.right)},${Math.round(box.bottom)}`);
      continue;
    }
    const hit = document.elementFromPoint(box.left + box.width / 2, box.top + box.height / 2);
    if (!control.contains(hit)) wrong.push(`${name} is under ${hit?.id || hit?.tagName}`);
  }
  return wrong;
}

// Map pairs whose text does not all show, each with its sizes.
function pairsCut() {
  return [...document.querySelectorAll('textarea.pair')]
    .filter((f) => f.scrollHeight > f.clientHeight || f.scrollWidth > f.clientWidth)
    .map((f) => `${f.id}: ${f.scrollWidth}x${f.scrollHeight} in ${f.clientWidth}x${f.clientHeight}`);
}

for (const { name, viewport } of screens) {
  test(`on ${name} (${viewport.width}x${viewport.height}) every control is in the window and every pair shows whole`, async () => {
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html`, { viewport });

    // The player with a track playing, so that its time and title show.
    await page.click('#player-demo');
    await waitForFrames(page, 5);
    const player = await page.evaluate(controlsOutOfPlace);
    const playerWidth = await page.evaluate(() => document.documentElement.scrollWidth);

    // The designer with a malformed pair's note and the link field showing.
    await page.click('#tab-designer');
    await page.evaluate(() => {
      const field = document.getElementById('field-W3');
      field.value = `${field.value.replace(/;$/, '')},0.1234567890123;`;
      field.dispatchEvent(new Event('input'));
    });
    await page.click('#designer-link');
    const designer = await page.evaluate(controlsOutOfPlace);
    const designerWidth = await page.evaluate(() => document.documentElement.scrollWidth);
    const cut = await page.evaluate(pairsCut);
    const longest = await page.$$eval('textarea.pair', (fields) => Math.max(...fields.map((f) => f.value.length)));
    await page.close();

    assert.deepEqual(player, [], 'player');
    assert.deepEqual(designer, [], 'designer');
    assert.equal(playerWidth, viewport.width, 'no sideways scrolling in the player');
    assert.equal(designerWidth, viewport.width, 'no sideways scrolling in the designer');
    assert.ok(longest >= 90, `the pairs hold their long texts (${longest} characters)`);
    assert.deepEqual(cut, []);
    assert.deepEqual(problems, []);
  });
}

// The native rule, as `skelmir render --help` states it.
function nativeDrawRule() {
  const help = runNative('skelmir', ['render', '--help']);
  const m = /pictures of (\d+) rows or more are drawn (\d+) rows high/.exec(help);
  assert.ok(m, 'render --help states where pictures are drawn');
  return { from: Number(m[1]), rows: Number(m[2]) };
}

test('pictures of many rows are drawn at the native draw size and stretched by the browser', async () => {
  const rule = nativeDrawRule();
  const cases = [
    { address: '?size=1920x1080', view: 'player' },
    { address: `?size=1000x${rule.from}`, view: 'player' },
    { address: `?size=1000x${rule.from - 1}`, view: 'player' },
    { address: '?size=1080x1920&shape=325456765', view: 'designer' },
    { address: '', view: 'player' }, // fits a 1920x1080 window
  ];
  for (const { address, view } of cases) {
    const viewport = { width: 1920, height: 1080 };
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html${address}`, { viewport });
    if (view === 'player') {
      await page.click('#player-demo');
      await waitForFrames(page, 3);
    }
    const seen = await page.evaluate(() => {
      const canvas = document.getElementById('picture');
      const box = canvas.getBoundingClientRect();
      const stage = document.getElementById('stage').getBoundingClientRect();
      const output = window.skelmir.stage.size();
      return {
        output,
        drawn: { width: canvas.width, height: canvas.height },
        shown: { width: box.width, height: box.height },
        stage: { width: stage.width, height: stage.height },
        fit: getComputedStyle(canvas).objectFit,
      };
    });
    await page.close();
    const { output, drawn, shown, stage, fit } = seen;
    const where = `${address || 'the window'}: ${output.width}x${output.height} drawn at ${drawn.width}x${drawn.height}`;
    if (output.height >= rule.from) {
      assert.equal(drawn.height, rule.rows, where);
      assert.ok(Math.abs(drawn.width / drawn.height - output.width / output.height) < 0.01, `${where}: the same shape`);
    } else {
      assert.deepEqual(drawn, output, where);
    }
    // The canvas fills the stage whatever its pixels: the browser scales.
    assert.deepEqual(shown, stage, where);
    assert.equal(fit, 'contain', where);
    assert.deepEqual(problems, [], where);
  }
});
