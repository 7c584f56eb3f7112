// "Make a video" in the page, in headless Chromium: the address's export
// downloads a video that ffprobe reads, with the size asked for and the
// sound's length; before encoding, every frame is the one `skelmir render`
// draws and converts, run from the command line the page shows (the drawn
// picture against --rgb-frames, the yuv420p frame against the .y4m's);
// titles and scaled backgrounds, which the browser draws, stay within
// their bounds; cancel leaves no download; and a ten-minute track keeps
// the page's memory flat.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdirSync, mkdtempSync, readdirSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite } from './chromium.mjs';
import { nativeEnv, nativeProgram } from './native.mjs';
import { rgbFrameHashes, y4mFrames, y4mHashes } from './native-video.mjs';
import { piece, writeWav } from './sound.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-export-'));
  server = await serveSite({ '/work/': work });
  chrome = await launchChromium();
  // Float samples: the browser and libsndfile read them alike, so both
  // analyses see the same sound (16-bit ones the browser converts a little
  // differently, analysis.test.mjs).
  writeWav(join(work, 'song.wav'), piece(5, 44100), 44100, 2, { float: true });
  writeWav(join(work, 'short.wav'), piece(1, 48000), 48000, 2, { float: true });
  // Backgrounds made by FFmpeg's test pattern: one of a video's own size,
  // two to be scaled and cropped.
  const image = (name, size, ...options) =>
    execFileSync('ffmpeg', ['-v', 'error', '-f', 'lavfi', '-i', `testsrc2=size=${size}`, '-frames:v', '1', ...options, '-y', join(work, name)]);
  image('exact.png', '640x360');
  image('wide.png', '1000x700');
  image('wide.jpg', '1000x700', '-q:v', '3');
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// A new folder for one test's downloads.
function downloadsFolder(name) {
  const folder = join(work, `downloads-${name}`);
  mkdirSync(folder, { recursive: true });
  return folder;
}

// The finished files in `folder` (Chromium writes .crdownload first).
function downloaded(folder) {
  return readdirSync(folder).filter((f) => !f.endsWith('.crdownload'));
}

async function waitForDownload(folder, name, timeout = 30000) {
  const path = join(folder, name);
  const until = Date.now() + timeout;
  while (Date.now() < until) {
    if (existsSync(path) && !readdirSync(folder).some((f) => f.endsWith('.crdownload'))) return path;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no ${name} in ${folder}: ${readdirSync(folder).join(', ')}`);
}

// Opens the page with an address, its downloads going to `folder`.
async function openExport(query, folder) {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?${query}`);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: folder });
  return { page, problems, session };
}

async function exportState(page, timeout = 300000) {
  await page.waitForFunction(() => ['done', 'failed', 'cancelled'].includes(document.body.dataset.export), {
    timeout,
    polling: 100,
  });
  return page.evaluate(() => ({
    state: document.body.dataset.export,
    message: document.getElementById('message').textContent,
    exported: window.skelmir.exported ?? null,
  }));
}

function probe(path) {
  const json = execFileSync('ffprobe', ['-v', 'error', '-count_packets', '-show_entries',
    'stream=codec_type,codec_name,width,height,nb_read_packets,sample_rate,channels:format=duration,format_name', '-of', 'json', path],
  { encoding: 'utf8' });
  return JSON.parse(json);
}

// Runs the page's command line natively in `work`, writing a .y4m and every
// drawn frame instead of the video.
function runCommand(command, name) {
  assert.match(command, /^skelmir render /);
  const y4m = join(work, `${name}.y4m`);
  const rgb = join(work, `${name}.rgb`);
  const args = command
    .replace(/^skelmir /, '')
    .replace(/ -o \S+/, ` -o ${y4m}`);
  execFileSync('bash', ['-c', `"$0" ${args} --rgb-frames ${rgb} --quiet`, nativeProgram('skelmir')], { cwd: work, env: nativeEnv() });
  return { y4m, rgb };
}

function assertSameHashes(web, native, what) {
  assert.equal(web.length, native.length, `${what}: as many frames`);
  const first = web.findIndex((h, i) => h !== native[i]);
  assert.equal(first, -1, `${what}: frame ${first} differs`);
}

test('a 5 s WAV at 640x360 30 fps downloads a video of that size and the sound\'s length, its frames render\'s', async () => {
  const folder = downloadsFolder('first');
  const { page, problems } = await openExport('audio=/work/song.wav&export=640x360@30&seed=4321&hashes=1', folder);
  const { state, message, exported } = await exportState(page);
  assert.equal(state, 'done', message);
  assert.equal(exported.name, 'song.webm');
  assert.equal(await page.$eval('#export-progress', (p) => p.value / p.max), 1);
  const shown = await page.$eval('#export-command', (c) => c.textContent);
  await page.close();
  assert.deepEqual(problems, []);

  const file = await waitForDownload(folder, 'song.webm');
  assert.equal(statSync(file).size, exported.bytes);
  const { streams, format } = probe(file);
  assert.match(format.format_name, /webm/);
  const video = streams.find((s) => s.codec_type === 'video');
  const sound = streams.find((s) => s.codec_type === 'audio');
  assert.ok(video && sound, `streams: ${JSON.stringify(streams)}`);
  assert.deepEqual([video.width, video.height], [640, 360]);
  assert.equal(Number(video.nb_read_packets), 150);
  assert.equal(sound.codec_name, 'opus');
  assert.equal(Number(sound.channels), 2);
  assert.ok(Math.abs(Number(format.duration) - 5) <= 1 / 30, `${format.duration} s for 5 s of sound`);

  // The command the page shows makes the same frames.
  assert.equal(shown, exported.command);
  assert.equal(shown, 'skelmir render song.wav -o song.webm --size 640x360 --fps 30 --seed 4321');
  const native = runCommand(shown, 'first');
  assertSameHashes(exported.hashes.drawn, rgbFrameHashes(native.rgb, 640, 360), 'drawn');
  assertSameHashes(exported.hashes.video, y4mHashes(native.y4m).hashes, 'yuv420p');
});

// The words the shell makes of the page's command line, for names and
// titles that need quoting.
test('the command line gives the shell the names and titles as they are', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=64x64`);
  const cases = [
    { track: 'plain.wav', title: '', subtitle: '', background: null, size: { width: 1920, height: 1080 }, fps: 60 },
    { track: "it's a song (live).flac", title: 'Say "hi" & $HOME', subtitle: "O'Neil's `band`", background: 'my photo.jpg', size: { width: 640, height: 360 }, fps: 30 },
    { track: '-dash.mp3', title: '*', subtitle: 'Ünïcödé — ok', background: 'a\\b.png', size: { width: 1080, height: 1920 }, fps: 30 },
  ];
  const commands = await page.evaluate(async (cases) => {
    const { renderCommand } = await import('/js/render-command.js');
    return cases.map((c) => renderCommand({ ...c, video: 'out.webm', seed: 42, decay: 0.7, settings: null }));
  }, cases);
  await page.close();
  assert.deepEqual(problems, []);
  commands.forEach((command, i) => {
    const c = cases[i];
    const words = execFileSync('bash', ['-c', `printf '%s\\0' ${command.replace(/^skelmir render /, '')}`], { encoding: 'utf8' }).split('\0').slice(0, -1);
    const named = { '1920x1080': '1080p', '640x360': '640x360', '1080x1920': '1080p-vertical' }[`${c.size.width}x${c.size.height}`];
    const expected = [c.track, '-o', 'out.webm', '--size', named, '--fps', String(c.fps), '--seed', '42'];
    if (c.title) expected.push('--title', c.title);
    if (c.subtitle) expected.push('--subtitle', c.subtitle);
    if (c.background) expected.push('--background', c.background);
    assert.deepEqual(words, expected, command);
  });
});

// Each way to the video's frame: converted at the size drawn and its planes
// scaled up; scaled in the host's pixels where the drawing's width is odd;
// a background of the video's own size, which is laid on exactly; and a
// design of the gallery, by its name.
const exactCases = [
  { what: 'drawn at 768x720, planes scaled up', query: 'export=800x750@30', drawn: [768, 720] },
  { what: 'drawn at 751x720, pixels scaled up', query: 'export=782x750@60', drawn: [751, 720] },
  { what: 'over a background of its size', query: 'export=640x360@30&background=/work/exact.png', drawn: [640, 360] },
  // The design the player shows, named as the gallery names it, with the
  // decay of its own that render gives it, or the address's over it.
  { what: 'of a design with a decay of its own', query: 'export=640x360@30&design=bramble', drawn: [640, 360],
    command: / --seed 99 --design bramble$/ },
  { what: "of a design at the address's decay", query: 'export=640x360@30&design=bramble&decay=0.7', drawn: [640, 360],
    command: / --seed 99 --decay 0\.7 --design bramble$/ },
];

for (const c of exactCases) {
  test(`frames ${c.what} are render's`, async () => {
    const folder = downloadsFolder(`exact-${exactCases.indexOf(c)}`);
    const { page, problems } = await openExport(`audio=/work/short.wav&${c.query}&seed=99&hashes=1`, folder);
    const { state, message, exported } = await exportState(page);
    await page.close();
    assert.equal(state, 'done', message);
    assert.deepEqual([exported.encoder.drawSize.width, exported.encoder.drawSize.height], c.drawn);
    if (c.command) assert.match(exported.command, c.command);
    const native = runCommand(exported.command, `exact-${exactCases.indexOf(c)}`);
    assertSameHashes(exported.hashes.drawn, rgbFrameHashes(native.rgb, ...c.drawn), 'drawn');
    assertSameHashes(exported.hashes.video, y4mHashes(native.y4m).hashes, 'yuv420p');
    assert.deepEqual(problems, []);
  });
}

// The page's yuv420p frames `wanted` of a video of the short track, made
// through the export with `choices`, and the title's layout when there is
// one.
async function pageFrames(choices, wanted) {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=64x64`);
  const out = await page.evaluate(async (choices, wanted) => {
    const { decodeTrack } = await import('/js/analysis.js');
    const { VideoExport } = await import('/js/export.js');
    const { titleCoverage } = await import('/js/overlay.js');
    const track = await decodeTrack('short.wav', new Uint8Array(await (await fetch('/work/short.wav')).arrayBuffer()));
    const background = choices.background
      ? { name: choices.background, blob: await (await fetch(`/work/${choices.background}`)).blob() }
      : null;
    const job = new VideoExport({ ...choices, track, background, fps: 30, seed: 5, decay: 0.7 });
    const frames = {};
    job.onFrame = (n, yuv) => {
      if (!wanted.includes(n)) return;
      let text = '';
      for (let i = 0; i < yuv.length; i += 0x8000) text += String.fromCharCode(...yuv.subarray(i, i + 0x8000));
      frames[n] = btoa(text);
    };
    await job.run();
    const { width, height } = choices.size;
    // Where the page's text and its shadow lie.
    const title = await titleCoverage(choices.title ?? '', choices.subtitle ?? '', width, height);
    let box = null;
    if (title) {
      box = { left: width, right: 0, top: height, bottom: 0 };
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          if (title.coverage[y * width + x] === 0) continue;
          box.left = Math.min(box.left, x);
          box.right = Math.max(box.right, x + 1 + title.shadow);
          box.top = Math.min(box.top, y);
          box.bottom = Math.max(box.bottom, y + 1 + title.shadow);
        }
      }
    }
    return { frames, box };
  }, choices, wanted);
  await page.close();
  assert.deepEqual(problems, []);
  return { box: out.box, frames: Object.fromEntries(Object.entries(out.frames).map(([n, b]) => [n, Buffer.from(b, 'base64')])) };
}

function nativeFrames(name, choices, wanted) {
  const y4m = join(work, `${name}.y4m`);
  const { width, height } = choices.size;
  const args = ['render', join(work, 'short.wav'), '-o', y4m, '--size', `${width}x${height}`, '--fps', '30', '--seed', '5', '--quiet'];
  if (choices.title) args.push('--title', choices.title);
  if (choices.subtitle) args.push('--subtitle', choices.subtitle);
  if (choices.background) args.push('--background', join(work, choices.background));
  execFileSync(nativeProgram('skelmir'), args, { env: nativeEnv() });
  return y4mFrames(y4m, wanted).frames;
}

// Mean |difference| of two yuv420p frames: of the luma inside a box of the
// picture, and of every sample outside it (chroma samples by the pixels
// they cover), with how many of those differ.
function differences(a, b, width, height, box) {
  const inside = { sum: 0, count: 0 };
  const outside = { sum: 0, count: 0, differing: 0 };
  const planes = [
    { at: 0, w: width, h: height, scale: 1 },
    { at: width * height, w: width / 2, h: height / 2, scale: 2 },
    { at: (width * height * 5) / 4, w: width / 2, h: height / 2, scale: 2 },
  ];
  for (const p of planes) {
    for (let y = 0; y < p.h; ++y) {
      for (let x = 0; x < p.w; ++x) {
        const i = p.at + y * p.w + x;
        const d = Math.abs(a[i] - b[i]);
        const X = x * p.scale;
        const Y = y * p.scale;
        const within = box && X + p.scale > box.left && X < box.right && Y + p.scale > box.top && Y < box.bottom;
        if (!within) {
          outside.sum += d;
          outside.count += 1;
          if (d > 0) outside.differing += 1;
        } else if (p.at === 0) {
          inside.sum += d;
          inside.count += 1;
        }
      }
    }
  }
  return { inside: inside.count ? inside.sum / inside.count : 0, outside: outside.sum / outside.count, differing: outside.differing };
}

// The browser draws the text and scales the image: their bounds.
const TITLE_MEAN_BOUND = 12; // mean |difference| of the luma over the text's box, of 255
const BACKGROUND_MEAN_BOUND = 1; // mean |difference| over the frame

const boundCases = [
  { what: 'a title and subtitle at 1280x720', size: { width: 1280, height: 720 }, title: 'Skelmir Nights', subtitle: 'Live at the Arc' },
  { what: 'a small title at 640x360', size: { width: 640, height: 360 }, title: 'Skelmir' },
  {
    what: 'a long title wrapped and shrunk to fit a vertical 720x1280',
    size: { width: 720, height: 1280 },
    title: 'A rather long title that will not fit at first',
    subtitle: 'Ünïcödé, and a dash — here',
  },
  { what: 'a PNG scaled and cropped', size: { width: 640, height: 360 }, background: 'wide.png' },
  { what: 'a JPEG scaled and cropped, under a title', size: { width: 640, height: 360 }, background: 'wide.jpg', title: 'Over' },
];

for (const c of boundCases) {
  test(`${c.what}: the browser's drawing stays within its bound`, async () => {
    const wanted = [0, 29];
    const choices = { size: c.size, title: c.title, subtitle: c.subtitle, background: c.background };
    const web = await pageFrames(choices, wanted);
    const native = nativeFrames(`bound-${boundCases.indexOf(c)}`, choices, wanted);
    const { width, height } = c.size;
    // The page's text box, a pixel wider each way: the two rasterisers'
    // edges may fall a pixel apart.
    const box = web.box && { left: web.box.left - 1, right: web.box.right + 1, top: web.box.top - 1, bottom: web.box.bottom + 1 };
    for (const n of wanted) {
      const d = differences(web.frames[n], native[n], width, height, box);
      console.log(`${c.what}, frame ${n}: mean difference ${d.inside.toFixed(2)} in the text's box, ${d.outside.toFixed(3)} elsewhere`);
      if (box) assert.ok(d.inside > 0 && d.inside <= TITLE_MEAN_BOUND, `frame ${n}: ${d.inside} in the text's box`);
      if (c.background) {
        assert.ok(d.outside <= BACKGROUND_MEAN_BOUND, `frame ${n}: ${d.outside} over the frame`);
      } else {
        assert.equal(d.differing, 0, `frame ${n}: samples outside the text's box differ`);
      }
    }
  });
}

const refusals = [
  { query: 'export=640x360@30&background=/work/short.wav', message: /background short\.wav: not a PNG or JPEG image/ },
  { query: 'export=640x360@30&background=/work/missing.png', message: /background missing\.png: 404/ },
  { query: 'export=12x360@30', message: /export "12x360@30" is not WxH@FPS/ },
  { query: 'export=640x360@0', message: /export "640x360@0" is not WxH@FPS/ },
  { query: 'export=640x360@30&format=avi', message: /format "avi" is not one this browser can make here \(webm\)/ },
];

test('a video the address asks for wrongly fails with a message saying why, and downloads nothing', async () => {
  const folder = downloadsFolder('refused');
  for (const r of refusals) {
    const { page, problems } = await openExport(`audio=/work/short.wav&${r.query}`, folder);
    const { state, message, exported } = await exportState(page, 30000);
    await page.close();
    assert.equal(state, 'failed', r.query);
    assert.match(message, r.message);
    assert.equal(exported, null);
    // The browser reports the missing image's 404 itself; nothing else.
    const expected = r.query.includes('missing.png') ? ['console error: Failed to load resource: the server responded with a status of 404 (Not Found)'] : [];
    assert.deepEqual(problems, expected, r.query);
  }
  assert.deepEqual(readdirSync(folder), []);
});

test('cancel stops the export and leaves no download', async () => {
  writeWav(join(work, 'minute.wav'), piece(60, 22050), 22050, 2);
  const folder = downloadsFolder('cancel');
  const { page, problems } = await openExport('audio=/work/minute.wav&export=640x360@30', folder);
  await page.waitForFunction(() => document.getElementById('export-progress').value >= 60, { timeout: 60000, polling: 50 });
  await page.click('#export-cancel');
  const { state, exported } = await exportState(page);
  assert.equal(state, 'cancelled');
  assert.equal(exported, null);
  assert.match(await page.$eval('#export-status', (s) => s.textContent), /nothing was saved/);
  // Nothing arrives later either.
  await new Promise((r) => setTimeout(r, 1500));
  assert.deepEqual(readdirSync(folder), []);
  // The page can make another video after it.
  assert.equal(await page.$eval('#export-start', (b) => b.disabled), false);
  await page.close();
  assert.deepEqual(problems, []);
});

test('a ten-minute track keeps the page\'s memory flat', async () => {
  writeWav(join(work, 'ten-minutes.wav'), piece(600, 22050), 22050, 2);
  const folder = downloadsFolder('memory');
  const { page, problems, session } = await openExport('audio=/work/ten-minutes.wav&export=320x180@30', folder);
  // The page's JavaScript heap and the memory behind its ArrayBuffers, as
  // V8 counts them, at each tenth of the way.
  const samples = [];
  for (let tenth = 1; tenth <= 9; ++tenth) {
    await page.waitForFunction(
      (t) => {
        const p = document.getElementById('export-progress');
        return document.body.dataset.export !== 'running' || (p.max > 1 && p.value >= (p.max * t) / 10);
      },
      { timeout: 600000, polling: 200 },
      tenth,
    );
    await session.send('HeapProfiler.collectGarbage');
    const heap = await session.send('Runtime.getHeapUsage');
    samples.push({ tenth, bytes: heap.usedSize + heap.backingStorageSize });
  }
  const { state, message, exported } = await exportState(page, 600000);
  assert.equal(state, 'done', message);
  await page.close();
  assert.deepEqual(problems, []);
  const file = await waitForDownload(folder, 'ten-minutes.webm', 60000);
  const size = statSync(file).size;
  const mb = (b) => (b / 1e6).toFixed(1);
  console.log(`memory at each tenth: ${samples.map((s) => mb(s.bytes)).join(', ')} MB; the video ${mb(size)} MB`);
  // Held in the page, the video would add eight tenths of itself between
  // the first sample and the last.
  const growth = samples.at(-1).bytes - samples[0].bytes;
  assert.ok(size > 20e6, `the video is only ${mb(size)} MB`);
  assert.ok(growth < size / 8, `the page grew by ${mb(growth)} MB while writing ${mb(size)} MB`);
});
