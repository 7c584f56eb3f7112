// The page's analysis of a sound file is the native host's: the AudioFrame
// records of every frame against `skelmir analyze --dump`, the spectrum
// within one level (the web build's FFT is not FFTW), the rest exact; files
// of more channels are mixed down as the native decoder mixes them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite } from './chromium.mjs';
import { runNative } from './native.mjs';
import { piece, writeWav } from './sound.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-analysis-'));
  server = await serveSite({ '/work/': work });
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

function leftOf(stereo) {
  const mono = new Float32Array(stereo.length / 2);
  for (let i = 0; i < mono.length; ++i) mono[i] = stereo[2 * i];
  return mono;
}

// `channels` channels of the piece, each its own: the left or the right
// one, delayed and weighted by its place, so that any weight of the
// down-mix that differs from the native one moves the levels.
function surround(channels) {
  return (stereo) => {
    const frames = stereo.length / 2;
    const out = new Float32Array(frames * channels);
    for (let c = 0; c < channels; ++c) {
      const delay = 37 * c;
      const weight = 0.9 - 0.08 * c;
      for (let i = delay; i < frames; ++i) out[i * channels + c] = weight * stereo[2 * (i - delay) + (c % 2)];
    }
    return out;
  };
}

// Encodes a WAV of the piece with ffmpeg; the file's name says how.
function encoded(wav, name, codec, rate) {
  const out = join(work, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-i', wav, '-ar', String(rate), '-c:a', codec, '-y', out]);
  return out;
}

const cases = [
  { name: 'stereo-44100.wav', rate: 44100, fps: 60, make: (s) => s },
  { name: 'stereo-48000.wav', rate: 48000, fps: 30, make: (s) => s },
  { name: 'mono-22050.wav', rate: 22050, fps: 60, channels: 1, make: leftOf },
  // The centre's weight, the surrounds', the LFE left out, and two pairs of
  // surrounds in eight channels.
  { name: 'surround-3ch-44100.wav', rate: 44100, fps: 60, channels: 3, make: surround(3) },
  { name: 'surround-6ch-48000.wav', rate: 48000, fps: 60, channels: 6, make: surround(6) },
  { name: 'surround-8ch-48000.wav', rate: 48000, fps: 30, channels: 8, make: surround(8) },
  // Lossless, at a rate whose analysis window is 2048 samples.
  { name: 'stereo-96000.flac', rate: 96000, fps: 60, make: (s) => s, codec: 'flac' },
];

for (const c of cases) {
  test(`${c.name} at ${c.fps} fps: the page's AudioFrames are analyze --dump's`, async () => {
    let file = join(work, `${c.name}.wav`);
    writeWav(file, c.make(piece(3, c.rate)), c.rate, c.channels ?? 2);
    if (c.codec) file = encoded(file, c.name, c.codec, c.rate);
    const dumpPath = join(work, `${c.name}.frames`);
    runNative('skelmir', ['analyze', file, '--fps', String(c.fps), '--dump', dumpPath]);
    const native = new Uint8Array(readFileSync(dumpPath));

    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=64x64`);
    const base64 = await page.evaluate(
      async (url, name, fps) => {
        const { decodeTrack, analyzeTrack } = await import('/js/analysis.js');
        const bytes = new Uint8Array(await (await fetch(url)).arrayBuffer());
        const track = await decodeTrack(name, bytes);
        const records = analyzeTrack(window.skelmir.player.skelmir, track, fps);
        let text = '';
        for (let i = 0; i < records.length; i += 0x8000) text += String.fromCharCode(...records.subarray(i, i + 0x8000));
        return btoa(text);
      },
      `/work/${c.name}${c.codec ? '' : '.wav'}`,
      c.name,
      c.fps,
    );
    await page.close();
    const web = new Uint8Array(Buffer.from(base64, 'base64'));

    assert.equal(web.length, native.length, 'as many frames');
    // Chromium turns 16-bit samples into floats a little differently from
    // libsndfile (x / 32767 for some, not x / 32768), so a waveform byte may
    // round the other way too.
    const worst = { waveform: 0, spectrum: 0 };
    const off = { waveform: 0, spectrum: 0 };
    let lit = 0;
    for (let at = 0; at < native.length; at += 1540) {
      const frame = at / 1540;
      assert.equal(Buffer.compare(web.subarray(at, at + 4), native.subarray(at, at + 4)), 0, `frame ${frame}: positionMs`);
      for (let i = at + 4; i < at + 1540; ++i) {
        const part = i < at + 1028 ? 'waveform' : 'spectrum';
        const d = Math.abs(web[i] - native[i]);
        worst[part] = Math.max(worst[part], d);
        if (d > 0) ++off[part];
        if (part === 'spectrum' && native[i] > 10) ++lit;
      }
    }
    const frames = native.length / 1540;
    console.log(`${c.name}: ${frames} frames, ${off.spectrum} of ${frames * 512} levels and ${off.waveform} of ${frames * 1024} waveform bytes one off`);
    assert.ok(worst.spectrum <= 1, `a level is ${worst.spectrum} off`);
    assert.ok(worst.waveform <= 1, `a waveform byte is ${worst.waveform} off`);
    // The music lights a good part of the bands, so the levels were compared where it matters.
    assert.ok(lit > frames * 30, `only ${lit} levels above 10`);
    assert.deepEqual(problems, []);
  });
}

// Lossy files decode differently in the browser and in libsndfile, but each
// is decoded at its own rate, so the bins fall on the native host's
// frequencies.
test('compressed files decode at the rate they were made at', async () => {
  const wav = join(work, 'source.wav');
  writeWav(wav, piece(1, 44100), 44100);
  const files = [
    { name: 'piece-22050.ogg', codec: 'libvorbis', rate: 22050 },
    { name: 'piece-24000.mp3', codec: 'libmp3lame', rate: 24000 },
    { name: 'piece-44100.mp3', codec: 'libmp3lame', rate: 44100 },
    { name: 'piece-96000.flac', codec: 'flac', rate: 96000 },
    { name: 'piece-48000.opus', codec: 'libopus', rate: 48000 },
  ];
  for (const f of files) encoded(wav, f.name, f.codec, f.rate);
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=64x64`);
  const rates = await page.evaluate(async (names) => {
    const { decodeTrack } = await import('/js/analysis.js');
    const out = {};
    for (const name of names) {
      const bytes = new Uint8Array(await (await fetch(`/work/${name}`)).arrayBuffer());
      out[name] = (await decodeTrack(name, bytes)).sampleRate;
    }
    return out;
  }, files.map((f) => f.name));
  await page.close();
  assert.deepEqual(rates, Object.fromEntries(files.map((f) => [f.name, f.rate])));
  assert.deepEqual(problems, []);
});
