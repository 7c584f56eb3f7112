// The page's module draws the native module's pixels: the same settings,
// seed and recorded AudioFrame records give the same frame hashes, and the
// page's test view of a recipe is `skelmir shape`'s picture of it. The page
// reaches the module as a player does, through QueryModule's descriptor.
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

// Descriptors a player refuses, each the module's own with one field
// changed (offsets in wasm32), and what the page says of each.
const FILE = 'plug-in js/skelmir-wasm.wasm';
const refusals = [
  { change: 'no QueryModule', query: null, error: `${FILE}: not a Skelmir plug-in (it exports no QueryModule)` },
  { change: 'no descriptor', query: 0, error: `${FILE}: QueryModule gave no descriptor` },
  {
    change: 'version 3',
    field: [0, 3],
    error: `${FILE}: its descriptor has version 3, and this page reads version 0 only`,
  },
  {
    change: 'requirements 6 | 0x10',
    field: [8, 0x16],
    error: `${FILE}: it asks the host for requirements 0x16, and this page meets those of 0x6 only`,
  },
  { change: 'no render', field: [16, 0], error: `${FILE}: QueryModule gave no render entry point` },
  {
    change: 'render past the table',
    field: [16, 0x7fffffff],
    error: `${FILE}: its render entry point 2147483647 is not in the module's table`,
  },
  {
    change: 'loadSettings as initialize',
    field: [24, 'initialize'],
    error: /: its loadSettings entry point \d+ takes 0 arguments where loadSettings takes 1$/,
  },
  { change: 'no name', field: [4, 0], error: `${FILE}: QueryModule gave no name` },
];

test("the page's module is QueryModule's descriptor, checked as a player checks it", async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html`);
  const seen = await page.evaluate(async (cases) => {
    const { readDescriptor } = await import('/js/descriptor.js');
    const { wasm, plugin } = window.skelmir.player.skelmir;
    const real = wasm._QueryModule();
    const copy = wasm._malloc(28);
    const refused = [];
    for (const { query, field } of cases) {
      wasm.HEAPU8.copyWithin(copy, real, real + 28);
      if (field) {
        const [offset, value] = field;
        const word = value === 'initialize' ? new DataView(wasm.HEAPU8.buffer).getUint32(real + 12, true) : value;
        new DataView(wasm.HEAPU8.buffer).setUint32(copy + offset, word, true);
      }
      const address = query === undefined ? copy : query;
      const shim = Object.create(wasm, { _QueryModule: { value: address === null ? undefined : () => address } });
      try {
        readDescriptor(shim, 'js/skelmir-wasm.wasm');
        refused.push('taken');
      } catch (e) {
        refused.push(e.message);
      }
    }
    wasm._free(copy);
    const wrappers = ['name', 'initialize', 'load_settings', 'save_settings', 'render', 'unload']
      .map((n) => `_skelmir_${n}`)
      .filter((n) => typeof wasm[n] === 'function');
    return { name: plugin.name, version: plugin.version, requirements: plugin.requirements, wrappers, refused };
  }, refusals.map(({ query, field }) => ({ query, field })));
  await page.close();

  assert.deepEqual(
    { name: seen.name, version: seen.version, requirements: seen.requirements },
    { name: 'Skelmir Arc', version: 0, requirements: 6 },
  );
  // Of the web-only functions over the module, only the fresh load is left.
  assert.deepEqual(seen.wrappers, ['_skelmir_unload']);
  refusals.forEach(({ change, error }, i) =>
    (typeof error === 'string' ? assert.equal : assert.match)(seen.refused[i], error, change),
  );
  assert.deepEqual(problems, []);
});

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

// `drawn`: where the page draws it, as `skelmir shape` draws a picture of
// that size before it scales it (720 rows from 750 on); the browser
// stretches the canvas.
const views = [
  { recipe: '325456765', size: '640x480' },
  { recipe: '111111111', size: '1283x721' },
  { recipe: '354216354', size: '97x61' },
  { recipe: '325456765', size: '1920x1080', drawn: '1280x720' },
];

test("the test view of ?shape=RECIPE&size=WxH is skelmir shape's picture, drawn once", async () => {
  const defaults = join(work, 'defaults.ini');
  runNative('skelmir', ['settings', defaults]);
  for (const { recipe, size, drawn = size } of views) {
    const png = `shape-${recipe}-${drawn}.png`;
    runNative('skelmir', ['shape', '--settings', defaults, '--recipe', recipe, '--size', drawn, '-o', join(work, png)]);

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

    assert.equal(result.canvas, drawn, recipe);
    assert.equal(result.png, drawn, recipe);
    assert.equal(result.frames, '1', `${recipe}: drawn once`);
    assert.equal(result.differing, 0, `${recipe} at ${size}: pixels differ from skelmir shape's at ${drawn}`);
    assert.ok(result.lit > 0, `${recipe}: something is drawn`);
    assert.deepEqual(problems, []);
  }
});
