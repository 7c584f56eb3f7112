// The designs in the page: the gallery is the repository's, every design
// with its name, description and a thumbnail that is its tile of `skelmir
// designs --sheet`; ?design=NAME's test view is `skelmir shape --design`'s;
// a design saved from the designer is a design file the native program
// opens and draws as the page drew it; and the player's show of designs is
// the native one: a change every second gives `skelmir render --design
// NAME --change-every 1`'s frames, one for one, and → ← R step and jump
// through the gallery.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { copyFileSync, existsSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite, SOURCE, waitForFrames } from './chromium.mjs';
import { rgbFrameHashes } from './native-video.mjs';
import { nativeProgram, runNative } from './native.mjs';
import { piece, writeWav } from './sound.mjs';

let chrome;
let server;
let work;
// The native program sees the gallery and no designs of the user's.
let env;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-designs-'));
  env = { XDG_DATA_HOME: join(work, 'data') };
  server = await serveSite({ '/work/': work });
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The canvas's pixels against the PNG's at /work/`png` (from its corner
// `at`), RGB: { size, differing, lit }. `canvas`: a selector.
async function comparePixels(page, canvas, png, at = [0, 0]) {
  return page.evaluate(
    async (selector, url, [left, top]) => {
      const shown = document.querySelector(selector);
      const image = await createImageBitmap(await (await fetch(url)).blob(), {
        colorSpaceConversion: 'none',
        premultiplyAlpha: 'none',
      });
      const scratch = new OffscreenCanvas(image.width, image.height);
      scratch.getContext('2d').drawImage(image, 0, 0);
      const expected = scratch.getContext('2d').getImageData(left, top, shown.width, shown.height).data;
      const got = shown.getContext('2d').getImageData(0, 0, shown.width, shown.height).data;
      let differing = 0;
      let lit = 0;
      for (let i = 0; i < got.length; i += 4) {
        if (got[i] !== expected[i] || got[i + 1] !== expected[i + 1] || got[i + 2] !== expected[i + 2]) ++differing;
        if (got[i] || got[i + 1] || got[i + 2]) ++lit;
      }
      return { size: `${shown.width}x${shown.height}`, png: `${image.width}x${image.height}`, differing, lit };
    },
    canvas,
    `/work/${png}`,
    at,
  );
}

// `skelmir designs`' list: [{ name, description }], by name.
function nativeList() {
  return runNative('skelmir', ['designs'], { env })
    .split('\n')
    .slice(1)
    .map((line) => /^(\S+)\s+gallery\s+(.*)$/.exec(line))
    .filter(Boolean)
    .map(([, name, description]) => ({ name, description }));
}

test('the gallery is every design of the repository, each with its name, description and contact-sheet tile', async () => {
  const shipped = readdirSync(join(SOURCE, 'designs'))
    .filter((f) => f.endsWith('.ini'))
    .map((f) => f.replace(/\.ini$/, ''))
    .sort();
  const listed = nativeList();
  assert.deepEqual(listed.map((d) => d.name), shipped, 'skelmir designs lists the repository\'s');
  runNative('skelmir', ['designs', '--sheet', join(work, 'sheet.png'), '--quiet'], { env });

  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html`);
  await page.waitForSelector('body[data-gallery="ready"]');
  const strips = await page.evaluate(() =>
    ['player-gallery', 'designer-gallery'].map((id) =>
      [...document.querySelectorAll(`#${id} button.design`)].map((b) => ({
        name: b.querySelector('.name').textContent,
        description: b.querySelector('.description').textContent,
        title: b.title,
      })),
    ),
  );
  for (const strip of strips) {
    assert.deepEqual(strip.map((d) => d.name), shipped);
    assert.deepEqual(strip.map((d) => d.description), listed.map((d) => d.description));
    assert.deepEqual(strip.map((d) => d.title), listed.map((d) => `${d.name}: ${d.description}`));
  }
  // The designer's strip shows the descriptions; the player's its names.
  await page.click('#tab-designer');
  const shown = await page.$$eval('#designer-gallery .description', (all) => all.filter((d) => d.checkVisibility()).length);
  assert.equal(shown, shipped.length);

  // Each thumbnail is its design's tile of the native contact sheet (six
  // tiles a row, each 320x240 and its name, 4 pixels apart).
  const columns = 6;
  for (const [t, name] of shipped.entries()) {
    const at = [(t % columns) * 324, Math.floor(t / columns) * (240 + 30 + 4)];
    const seen = await comparePixels(page, `#designer-gallery button[data-name="${name}"] canvas`, 'sheet.png', at);
    assert.equal(seen.size, '320x240', name);
    assert.equal(seen.differing, 0, `${name}: the thumbnail differs from its tile in ${seen.differing} pixels`);
    assert.ok(seen.lit > 0, `${name}: something is drawn`);
  }
  await page.close();
  assert.deepEqual(problems, []);
});

// `drawn`: where the page draws it, as `skelmir shape` draws a picture of
// that size before it scales it; `shape`: the recipe shown instead of the
// design's TESTSET (shape --recipe).
const designViews = [
  { design: 'comet', size: '320x240' },
  { design: 'crown', size: '1283x721' },
  { design: 'bramble', size: '640x480', shape: '354216354' },
  { design: 'rain', size: '1920x1080', drawn: '1280x720' },
];

test("?design=NAME&size=WxH is skelmir shape --design NAME's picture, drawn once", async () => {
  for (const { design, size, drawn = size, shape } of designViews) {
    const png = `design-${design}-${drawn}.png`;
    const recipe = shape ? ['--recipe', shape] : [];
    runNative('skelmir', ['shape', '--design', design, ...recipe, '--size', drawn, '-o', join(work, png)], { env });
    const address = `?design=${design}&size=${size}${shape ? `&shape=${shape}` : ''}`;
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html${address}`);
    const view = await page.evaluate(() => document.body.dataset.view);
    const frames = await page.$eval('#picture', (c) => c.dataset.frames);
    const name = await page.$eval('#designer-name', (f) => f.value);
    const seen = await comparePixels(page, '#picture', png);
    await page.close();
    assert.equal(view, 'designer', address);
    assert.equal(frames, '1', `${address}: drawn once`);
    assert.equal(name, design, address);
    assert.deepEqual([seen.size, seen.png], [drawn, drawn], address);
    assert.equal(seen.differing, 0, `${address}: ${seen.differing} pixels differ from skelmir shape's`);
    assert.ok(seen.lit > 0, address);
    assert.deepEqual(problems, [], address);
  }

  // A name the gallery does not have is said, and the page starts.
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?design=no-such-design`);
  const message = await page.$eval('#message', (m) => m.textContent);
  const shown = await page.$eval('#player-design', (d) => d.textContent);
  await page.close();
  assert.match(message, /In the address: design "no-such-design": the gallery has no design of that name/);
  assert.match(shown, /^defaults: /);
  assert.deepEqual(problems, []);
});

async function waitForDownload(path) {
  for (let i = 0; i < 200 && !existsSync(path); ++i) await new Promise((r) => setTimeout(r, 50));
  return existsSync(path);
}

// Replaces a field's text as a person typing would.
async function type(page, id, text) {
  await page.click(`#${id}`);
  await page.$eval(`#${id}`, (f) => f.select());
  await page.keyboard.press('Backspace');
  await page.type(`#${id}`, text);
}

test('a design saved from the designer is a design file that the native program opens and draws as the page did', async () => {
  const downloads = join(work, 'downloads');
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?design=comet&size=320x240`);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  const comet = await page.evaluate(() => window.skelmir.designer.picture.hash());

  // A name that is no design's is refused, and nothing is downloaded.
  await type(page, 'designer-name', 'Bent Comet');
  await page.click('#designer-save-design');
  assert.match(await page.$eval('#message', (m) => m.textContent), /"Bent Comet" cannot name a design: lower-case letters/);
  assert.equal(await page.$eval('#designer-name', (f) => f.getAttribute('aria-invalid')), 'true');

  await type(page, 'field-W6', '0.4079,0.2260,0.0870,-0.4311,0.0000,0.0000,  0.6996,0.1199,-0.2453,0.8288,0.3104,0.1803;');
  await type(page, 'designer-name', 'bent-comet');
  await type(page, 'designer-description', 'A comet whose tail bends further');
  await page.click('#designer-save-design');
  const file = join(downloads, 'bent-comet.ini');
  assert.ok(await waitForDownload(file), 'bent-comet.ini is downloaded');
  assert.equal(readdirSync(downloads).length, 1, 'only the good name made a file');
  assert.notEqual(await page.evaluate(() => window.skelmir.designer.picture.hash()), comet, 'the edit changed the shape');

  const text = readFileSync(file, 'latin1');
  assert.match(text, /^\[Skelmir Design\]\nDescription=A comet whose tail bends further\n/);
  assert.match(text, /^W6=0\.4079,0\.2260,.*,0\.3104,0\.1803;$/m);
  // The native program takes it as a design that passes every measure...
  const check = runNative('skelmir', ['designs', '--check', file], { env });
  assert.match(check, /^bent-comet: passes; /m);
  // ...and draws it as the page did: from the file, and by its name among
  // the user's designs.
  const mine = join(env.XDG_DATA_HOME, 'skelmir', 'designs');
  mkdirSync(mine, { recursive: true });
  copyFileSync(file, join(mine, 'bent-comet.ini'));
  for (const [i, design] of [file, 'bent-comet'].entries()) {
    const png = `saved-${i}.png`;
    runNative('skelmir', ['shape', '--design', design, '--size', '320x240', '-o', join(work, png)], { env });
    const seen = await comparePixels(page, '#picture', png);
    assert.equal(seen.differing, 0, `shape --design ${design}: ${seen.differing} pixels differ from the page's`);
    assert.ok(seen.lit > 0);
  }
  rmSync(mine, { recursive: true, force: true });
  await page.close();
  assert.deepEqual(problems, []);
});

test("a change every second in the player is render's show of designs, frame for frame", async () => {
  const seed = 77;
  const wav = join(work, 'song.wav');
  writeWav(wav, piece(4.5, 44100), 44100, 2, { float: true });
  const records = join(work, 'song.frames');
  runNative('skelmir', ['analyze', wav, '--fps', '60', '--dump', records], { env });
  const rgb = join(work, 'show.rgb');
  execFileSync(
    nativeProgram('skelmir'),
    ['render', wav, '-o', join(work, 'show.y4m'), '--size', '320x240', '--fps', '60', '--seed', String(seed), '--design',
      'comet', '--change-every', '1', '--rgb-frames', rgb, '--quiet'],
    { env: { ...process.env, ...env } },
  );
  const native = rgbFrameHashes(rgb, 320, 240);

  const address = `?design=comet&change-every=1&seed=${seed}&size=320x240`;
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html${address}`);
  const seen = await page.evaluate(async () => {
    const { player } = window.skelmir;
    const bytes = new Uint8Array(await (await fetch('/work/song.frames')).arrayBuffer());
    player.newPicture();
    const engine = player.engineFor(44100);
    const w = player.skelmir.wasm;
    const hashes = [];
    const names = [];
    for (let at = 0; at + 1540 <= bytes.length; at += 1540) {
      engine.drawRecord(bytes.subarray(at, at + 1540));
      hashes.push(w.UTF8ToString(w._skelmir_rgb_frame_hash(player.picture.pixels, player.picture.count)));
      names.push(player.show.current.name);
    }
    return { hashes, names, order: player.show.order };
  });
  await page.close();
  assert.deepEqual(problems, []);

  assert.equal(seen.hashes.length, native.length, 'as many frames');
  const first = seen.hashes.findIndex((h, i) => h !== native[i]);
  assert.equal(first, -1, `frame ${first} differs from render's (${seen.names[first]})`);
  // The design changed each second, to the show's next ones.
  const starts = seen.names.filter((name, i) => i === 0 || name !== seen.names[i - 1]);
  assert.deepEqual(starts, seen.order.slice(0, starts.length));
  assert.ok(starts.length >= 4, `designs shown: ${starts.join(', ')}`);
  assert.equal(starts[0], 'comet');
  assert.equal(new Set(native).size > native.length * 0.9, true, 'the frames differ from one another');
});

test('→, ← and R in the player step through the gallery and jump to a random design', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?seed=3&size=320x240`);
  await page.click('#player-demo');
  await waitForFrames(page, 5);
  const names = await page.evaluate(() => window.skelmir.designs.map((d) => d.name));
  const state = () =>
    page.evaluate(() => ({
      name: window.skelmir.player.show.current.name,
      shown: document.getElementById('player-design').textContent,
      marked: [...document.querySelectorAll('#player-gallery [aria-pressed="true"]')].map((b) => b.dataset.name),
      caption: document.getElementById('stage-caption').textContent,
      frames: Number(document.getElementById('picture').dataset.frames),
    }));
  const after = async (key, from) => {
    await page.keyboard.press(key);
    await page.waitForFunction((old) => window.skelmir.player.show.current.name !== old, { timeout: 10000 }, from.name);
    await waitForFrames(page, from.frames + 5);
    return state();
  };
  const start = await state();
  assert.equal(start.name, 'defaults');
  const random = await after('r', start);
  assert.ok(names.includes(random.name), random.name);
  const next = await after('ArrowRight', random);
  assert.equal(next.name, names[(names.indexOf(random.name) + 1) % names.length], 'the next design by name');
  const back = await after('ArrowLeft', next);
  assert.equal(back.name, random.name);
  for (const s of [random, next, back]) {
    assert.deepEqual(s.marked, [s.name], 'its thumbnail is marked');
    assert.equal(s.caption, s.name, 'its name shows over the picture');
    assert.ok(s.shown.startsWith(`${s.name}: `), s.shown);
  }
  // A thumbnail pressed is the design shown next.
  const pick = names.find((n) => n !== back.name);
  await page.click(`#player-gallery button[data-name="${pick}"]`);
  await page.waitForFunction((n) => window.skelmir.player.show.current.name === n, { timeout: 10000 }, pick);
  await page.close();
  assert.deepEqual(problems, []);
});
