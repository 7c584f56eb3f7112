// The page's module draws the native module's pixels: the same settings,
// seed and recorded AudioFrame records give the same frame hashes, and the
// page's test view of a recipe is `skelmir shape`'s picture of it.
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite, SOURCE } from './chromium.mjs';
import { runNative } from './native.mjs';

const RECORDS = join(SOURCE, 'bench', 'data', 'typical_music.frames');
const SEED = 1700000000;

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-exact-'));
  server = await serveSite({
    '/records/': join(SOURCE, 'bench', 'data'),
    '/fixtures/': join(SOURCE, 'tests', 'web', 'fixtures'),
    '/work/': work,
  });
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The index of the first hash that differs, or -1.
function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) if (a[i] !== b[i]) return i;
  return -1;
}

const frameRuns = [
  { size: '640x480', count: 600, settings: null },
  { size: '1283x721', count: 300, settings: 'custom.ini' },
];

for (const run of frameRuns) {
  const what = run.settings ? `the settings in ${run.settings}` : 'default settings';
  test(`${run.count} recorded frames at ${run.size} with ${what} hash as the native module's`, async () => {
    const [width, height] = run.size.split('x');
    const settingsPath = run.settings ? join(SOURCE, 'tests', 'web', 'fixtures', run.settings) : '-';
    const native = runNative('skelmir_frame_hashes', [RECORDS, width, height, String(SEED), settingsPath, String(run.count)])
      .trim()
      .split('\n');
    assert.equal(native.length, run.count);

    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=${run.size}&seed=${SEED}`);
    const web = await page.evaluate(
      async (settingsUrl, count) => {
        const fetchBytes = async (url) => new Uint8Array(await (await fetch(url)).arrayBuffer());
        if (settingsUrl) window.skelmir.player.useSettings(await fetchBytes(settingsUrl));
        const records = (await fetchBytes('/records/typical_music.frames')).subarray(0, count * 1540);
        return window.skelmir.player.showRecords(records);
      },
      run.settings ? `/fixtures/${run.settings}` : null,
      run.count,
    );
    await page.close();

    const at = firstDifference(web, native);
    assert.equal(at, -1, `frame ${at} differs: page ${web[at]}, native ${native[at]}`);
    // Not a picture that never changes: the music moves it on every frame.
    assert.ok(new Set(native).size > run.count * 0.9, 'the frames differ from one another');
    assert.deepEqual(problems, []);
  });
}

const views = [
  { recipe: '325456765', size: '640x480' },
  { recipe: '111111111', size: '1283x721' },
  { recipe: '354216354', size: '97x61' },
];

test("the test view of ?shape=RECIPE&size=WxH is skelmir shape's picture, drawn once", async () => {
  const defaults = join(work, 'defaults.ini');
  runNative('skelmir', ['settings', defaults]);
  for (const { recipe, size } of views) {
    const png = `shape-${recipe}-${size}.png`;
    runNative('skelmir', ['shape', '--settings', defaults, '--recipe', recipe, '--size', size, '-o', join(work, png)]);

    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?shape=${recipe}&size=${size}`);
    const result = await page.evaluate(async (url) => {
      const canvas = document.getElementById('picture');
      const image = await createImageBitmap(await (await fetch(url)).blob(), {
        colorSpaceConversion: 'none',
        premultiplyAlpha: 'none',
      });
      const scratch = new OffscreenCanvas(image.width, image.height);
      const context = scratch.getContext('2d');
      context.drawImage(image, 0, 0);
      const expected = context.getImageData(0, 0, image.width, image.height).data;
      const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let differing = 0;
      let lit = 0;
      for (let i = 0; i < got.length; i += 4) {
        if (got[i] !== expected[i] || got[i + 1] !== expected[i + 1] || got[i + 2] !== expected[i + 2]) ++differing;
        if (got[i] || got[i + 1] || got[i + 2]) ++lit;
      }
      return {
        canvas: `${canvas.width}x${canvas.height}`,
        png: `${image.width}x${image.height}`,
        frames: canvas.dataset.frames,
        differing,
        lit,
      };
    }, `/work/${png}`);
    await page.close();

    assert.equal(result.canvas, size, recipe);
    assert.equal(result.png, size, recipe);
    assert.equal(result.frames, '1', `${recipe}: drawn once`);
    assert.equal(result.differing, 0, `${recipe} at ${size}: pixels differ from skelmir shape's`);
    assert.ok(result.lit > 0, `${recipe}: something is drawn`);
    assert.deepEqual(problems, []);
  }
});
