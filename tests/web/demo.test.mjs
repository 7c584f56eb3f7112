// The Demo button: on a first visit, with no sound file, it plays `skelmir
// demo`'s music, made in the page by the same C++ (host/music), and the
// picture moves. The track it plays is the native WAV sample for sample.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite, waitForFrames } from './chromium.mjs';
import { runNative } from './native.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-demo-'));
  server = await serveSite({ '/work/': work });
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The rate and interleaved 16-bit samples of a PCM WAV.
function readWav(path) {
  const bytes = readFileSync(path);
  let at = 12;
  let rate = 0;
  while (at + 8 <= bytes.length) {
    const id = bytes.toString('latin1', at, at + 4);
    const size = bytes.readUInt32LE(at + 4);
    if (id === 'fmt ') {
      assert.equal(bytes.readUInt16LE(at + 8 + 2), 2, 'stereo');
      assert.equal(bytes.readUInt16LE(at + 8 + 14), 16, '16-bit');
      rate = bytes.readUInt32LE(at + 8 + 4);
    }
    if (id === 'data') return { rate, samples: new Int16Array(bytes.buffer.slice(bytes.byteOffset + at + 8, bytes.byteOffset + at + 8 + size)) };
    at += 8 + size + (size & 1);
  }
  throw new Error(`${path}: no data chunk`);
}

test('the Demo button plays skelmir demo\'s music, sample for sample, and lights the picture', async () => {
  const wav = join(work, 'demo.wav');
  runNative('skelmir', ['demo', '--wav', wav, '--quiet']);
  const native = readWav(wav);

  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=320x180`);
  assert.equal(await page.$eval('#stage', (s) => s.classList.contains('empty')), true, 'nothing to play on a first visit');
  await page.click('#player-demo');
  await waitForFrames(page, 30);
  await page.waitForFunction(() => window.skelmir.player.position() > 1, { timeout: 10000 });
  const seen = await page.evaluate(() => {
    const { track, playing } = window.skelmir.player;
    const data = document.getElementById('picture').getContext('2d').getImageData(0, 0, 320, 180).data;
    let lit = 0;
    for (let k = 0; k < data.length; k += 4) if (data[k] > 24 || data[k + 1] > 24 || data[k + 2] > 24) ++lit;
    return {
      playing,
      rate: track.sampleRate,
      left: Array.from(track.left),
      right: Array.from(track.right),
      title: document.getElementById('player-title').textContent,
      lit: lit / (data.length / 4),
    };
  });
  await page.close();

  assert.equal(seen.playing, true);
  assert.match(seen.title, /^The demo \(44100 Hz, 2 ch\)$/);
  assert.ok(seen.lit > 0.02, `the music lights the picture (${seen.lit})`);
  assert.equal(seen.rate, native.rate);
  assert.equal(seen.left.length * 2, native.samples.length, 'as long as the native piece');
  // libsndfile writes a float sample x as lrintf(32767 * x), ties to even.
  const pcm = (x) => {
    const y = Math.fround(32767 * x);
    const r = Math.round(y);
    return r - y === 0.5 && r % 2 !== 0 ? r - 1 : r;
  };
  let differing = 0;
  let first = -1;
  for (let i = 0; i < seen.left.length; ++i) {
    if (pcm(seen.left[i]) !== native.samples[2 * i] || pcm(seen.right[i]) !== native.samples[2 * i + 1]) {
      if (first < 0) first = i;
      ++differing;
    }
  }
  assert.equal(differing, 0, `${differing} sample frames differ from skelmir demo --wav's, the first at ${first}`);
  assert.deepEqual(problems, []);
});
