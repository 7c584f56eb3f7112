// The player page with real sound: a WAV made here, played through the
// page (?audio= and the file chooser), lights the picture; pause, seek and
// live input work; what is not sound, not there or too long gets a message
// on the page that names it.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { frameCount, launchChromium, openPage, serveSite, waitForFrames } from './chromium.mjs';
import { piece, writeWav } from './sound.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-player-'));
  writeWav(join(work, 'piece.wav'), piece(4, 44100), 44100);
  writeFileSync(join(work, 'notes.mp3'), 'These are notes, not sound.\n'.repeat(40));
  writeFileSync(join(work, 'empty.wav'), '');
  server = await serveSite({ '/work/': work });
  // A fake microphone that beeps, and no prompt to allow it.
  chrome = await launchChromium({ extraArgs: ['--use-fake-ui-for-media-stream', '--use-fake-device-for-media-stream'] });
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// The share of the picture's pixels that are not black, most lit of a few looks.
async function litShare(page, looks = 6) {
  let best = 0;
  for (let i = 0; i < looks; ++i) {
    const share = await page.$eval('#picture', (canvas) => {
      const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      let lit = 0;
      for (let k = 0; k < data.length; k += 4) if (data[k] > 24 || data[k + 1] > 24 || data[k + 2] > 24) ++lit;
      return lit / (data.length / 4);
    });
    best = Math.max(best, share);
    await new Promise((r) => setTimeout(r, 100));
  }
  return best;
}

async function message(page) {
  return page.$eval('#message', (m) => ({ text: m.textContent, error: m.classList.contains('error') }));
}

test('a WAV named by ?audio= plays and lights the picture; pause and seek hold and move it', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?audio=/work/piece.wav&size=320x180`);
  await waitForFrames(page, 30);
  assert.equal(await page.$eval('#picture', (c) => `${c.width}x${c.height}`), '320x180');
  assert.ok((await litShare(page)) > 0.02, 'the music lights the picture');
  assert.match(await page.$eval('#player-title', (e) => e.textContent), /piece\.wav \(44100 Hz, 2 ch\)/);
  assert.deepEqual(await message(page), { text: '', error: false });

  await page.click('#player-play'); // pause
  assert.equal(await page.$eval('#player-play', (b) => b.textContent), 'Play');
  const held = await frameCount(page);
  await new Promise((r) => setTimeout(r, 300));
  assert.equal(await frameCount(page), held, 'no frames while paused');

  await page.evaluate(() => window.skelmir.player.seek(3));
  await page.click('#player-play');
  await waitForFrames(page, held + 10);
  const position = await page.evaluate(() => window.skelmir.player.position());
  assert.ok(position >= 3 && position <= 4, `plays on from 3 s (at ${position})`);
  // The track ends by itself and the player stops drawing.
  await page.waitForFunction(() => !window.skelmir.player.playing, { timeout: 10000 });
  assert.equal(await page.$eval('#player-play', (b) => b.textContent), 'Play');
  await page.close();
  assert.deepEqual(problems, []);
});

test('a file chosen in the page plays; what is not sound gets a message naming it', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=160x90`);
  const chooser = await page.$('#player-file');
  const before = await frameCount(page);

  await chooser.uploadFile(join(work, 'notes.mp3'));
  await page.waitForFunction(() => document.getElementById('message').classList.contains('error'));
  const bad = await message(page);
  assert.match(bad.text, /^notes\.mp3: not a sound file this browser can decode/);

  await chooser.uploadFile(join(work, 'empty.wav'));
  await page.waitForFunction(() => /empty\.wav/.test(document.getElementById('message').textContent));
  assert.match((await message(page)).text, /^empty\.wav: empty file, not audio$/);
  assert.equal(await frameCount(page), before, 'nothing drawn');

  await chooser.uploadFile(join(work, 'piece.wav'));
  await waitForFrames(page, 20);
  assert.deepEqual(await message(page), { text: '', error: false });
  assert.ok((await litShare(page)) > 0.02);
  await page.close();
  assert.deepEqual(problems, []);
});

test('?audio= of a missing file says so on the page', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?audio=/work/gone.ogg`);
  const shown = await message(page);
  assert.equal(shown.error, true);
  assert.match(shown.text, /^\/work\/gone\.ogg: 404 Not Found$/);
  await page.close();
  // The browser itself reports the failed request; nothing else.
  assert.deepEqual(problems.filter((p) => !/404/.test(p)), []);
});

test('the microphone drives the picture live', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=160x90`);
  await page.click('#player-microphone');
  await waitForFrames(page, 60, 20000);
  assert.equal(await page.$eval('#player-title', (e) => e.textContent), 'Microphone');
  // The fake device beeps once a second.
  assert.ok((await litShare(page, 15)) > 0.005, 'the beeps light the picture');
  await page.close();
  assert.deepEqual(problems, []);
});

// A port on 127.0.0.1 where nothing listens.
async function closedPort() {
  const probe = createServer();
  await new Promise((resolve) => probe.listen(0, '127.0.0.1', resolve));
  const { port } = probe.address();
  await new Promise((resolve) => probe.close(resolve));
  return port;
}

// `seconds` of a quiet tone, 8 kHz mono: small files of any length.
function longFile(name, seconds, codec) {
  const path = join(work, name);
  execFileSync('ffmpeg', ['-hide_banner', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=220:sample_rate=8000',
    '-t', String(seconds), '-ac', '1', '-af', 'volume=0.1', ...codec, '-y', path]);
  return path;
}

test('?audio= that is empty, an address nothing answers at, a track too long: the message names it and says why', async () => {
  longFile('two-hours.mp3', 2 * 3600, ['-c:a', 'libmp3lame', '-b:a', '8k']);
  const port = await closedPort();
  const far = `http://127.0.0.1:${port}/far.wav`;
  const cases = [
    { audio: '', says: /^In the address: audio= is empty: give it the address of a sound file/ },
    { audio: far, says: new RegExp(`^${far.replace(/[./]/g, '\\$&')}: could not be fetched \\(Failed to fetch\\): no server answers`), refused: far },
    { audio: '/work/two-hours.mp3', says: /^\/work\/two-hours\.mp3 is 2:00:00 long, and this page plays tracks of up to \d+:\d\d/ },
  ];
  for (const { audio, says, refused } of cases) {
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?audio=${encodeURIComponent(audio)}`);
    await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), { timeout: 60000 });
    assert.match((await message(page)).text, says, audio);
    assert.equal(await page.evaluate(() => window.skelmir.player.track), null, `${audio}: nothing to play`);
    await page.close();
    // The browser reports the refused connection itself; nothing else.
    assert.deepEqual(problems.filter((p) => !refused || !/ERR_CONNECTION_REFUSED/.test(p)), [], audio);
  }
});

test('a track is refused with its length past the page\'s limit, before it is decoded, and taken up to it', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=160x90`);
  const limit = await page.evaluate(async () => (await import('/js/track-length.js')).LONGEST_TRACK_SECONDS);
  const chooser = await page.$('#player-file');
  const flac = ['-c:a', 'flac'];
  await page.evaluate(() => {
    const decode = BaseAudioContext.prototype.decodeAudioData;
    window.decodes = 0;
    BaseAudioContext.prototype.decodeAudioData = function counted(...args) {
      window.decodes += 1;
      return decode.apply(this, args);
    };
  });

  await chooser.uploadFile(longFile('past-limit.flac', limit + 1, flac));
  await page.waitForFunction(() => document.getElementById('message').classList.contains('error'), { timeout: 60000 });
  const past = (await message(page)).text;
  assert.match(past, /^past-limit\.flac is (\d+:)?\d+:\d\d long, and this page plays tracks of up to (\d+:)?\d+:\d\d: it holds the whole decoded track in memory/);
  const [length, most] = past.match(/\d+(:\d\d)+/g);
  const seconds = (clock) => clock.split(':').reduce((total, part) => total * 60 + Number(part), 0);
  assert.deepEqual([seconds(length), seconds(most)], [limit + 1, limit]);
  assert.equal(await page.evaluate(() => window.skelmir.player.track), null, 'nothing to play');
  assert.equal(await page.evaluate(() => window.decodes), 0, 'refused before it is decoded');

  await chooser.uploadFile(longFile('at-limit.flac', limit, flac));
  await page.waitForFunction(() => window.skelmir.player.playing, { timeout: 60000 });
  assert.deepEqual(await message(page), { text: '', error: false });
  assert.equal(await page.evaluate(() => window.skelmir.player.track.duration), limit);
  await page.close();
  assert.deepEqual(problems, []);
});
