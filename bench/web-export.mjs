#!/usr/bin/env node
// How fast the page makes a video: "Make a video" of a piece made in code
// at 1280x720 and 1920x1080, 30 fps, through the address's export, in
// headless Chromium kept to four cores with taskset.
//
//   node bench/web-export.mjs [--seconds S] [--cores LIST]
//
// Needs the web preset built (build-web/site) and the test tooling
// installed (npm ci in tests/web). Prints, from one run, for each size the
// export's time ÷ the song's length (below 1 is faster than real time), the
// file's size, the encoders the browser used, and what a frame's time went
// on: the engine's drawing, making the yuv420p frame, handing it to the
// encoder, and waiting for the encoder to take more.
import { mkdirSync, mkdtempSync, rmSync } from 'node:fs';
import { loadavg, tmpdir } from 'node:os';
import { join } from 'node:path';

import { launchChromium, openPage, serveSite } from '../tests/web/chromium.mjs';
import { piece, writeWav } from '../tests/web/sound.mjs';

const SIZES = ['1280x720', '1920x1080'];
const FPS = 30;

function options() {
  const out = { seconds: 30, cores: '0-3' };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; ++i) {
    const value = () => {
      if (i + 1 >= args.length) usage(`${args[i]} needs a value`);
      return args[++i];
    };
    if (args[i] === '--seconds') out.seconds = Number(value());
    else if (args[i] === '--cores') out.cores = value();
    else if (args[i] === '-h' || args[i] === '--help') usage();
    else usage(`unknown option ${args[i]}`);
  }
  if (!(out.seconds >= 1 && out.seconds <= 3600)) usage('--seconds takes 1 to 3600');
  if (!/^[\d,-]+$/.test(out.cores)) usage('--cores takes a list for taskset -c, e.g. 0-3');
  return out;
}

function usage(problem) {
  const text = 'usage: node bench/web-export.mjs [--seconds S] [--cores LIST]';
  if (problem) {
    console.error(`web-export.mjs: ${problem}\n${text}`);
    process.exit(2);
  }
  console.log(text);
  process.exit(0);
}

async function exportOnce(chrome, server, size, downloads) {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?audio=/work/piece.wav&export=${size}@${FPS}&seed=1`);
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.waitForFunction(() => ['done', 'failed', 'cancelled'].includes(document.body.dataset.export), {
    timeout: 3600000,
    polling: 250,
  });
  const result = await page.evaluate(async () => {
    const exported = window.skelmir.exported;
    const video = exported && exported.encoder.video;
    // Whether a hardware encoder would have taken the same configuration:
    // when not, the one used is the browser's software encoder.
    const hardware = video
      ? (await VideoEncoder.isConfigSupported({ ...video, hardwareAcceleration: 'prefer-hardware' })).supported
      : null;
    return { state: document.body.dataset.export, message: document.getElementById('message').textContent, exported, hardware };
  });
  await page.close();
  if (result.state !== 'done') throw new Error(`${size}: ${result.state}: ${result.message}`);
  if (problems.length > 0) throw new Error(`${size}: ${problems.join('; ')}`);
  return result;
}

async function main() {
  const opt = options();
  const work = mkdtempSync(join(tmpdir(), 'skelmir-web-export-'));
  const downloads = join(work, 'downloads');
  mkdirSync(downloads);
  writeWav(join(work, 'piece.wav'), piece(opt.seconds, 44100), 44100);
  const server = await serveSite({ '/work/': work });
  const chrome = await launchChromium({ wrapper: ['/usr/bin/taskset', '-c', opt.cores] });
  console.log(`web-export: a ${opt.seconds} s piece at ${FPS} fps, Chromium on cores ${opt.cores}; load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  try {
    for (const size of SIZES) {
      const { exported, hardware } = await exportOnce(chrome, server, size, downloads);
      const ratio = exported.seconds / opt.seconds;
      const { drawSize } = exported.encoder;
      console.log(
        `${size.padEnd(9)}  export ÷ song ${ratio.toFixed(3)} (${exported.seconds.toFixed(1)} s for ${opt.seconds} s, ` +
          `${(1 / ratio).toFixed(2)}× real time), ${(exported.bytes / 1e6).toFixed(1)} MB, drawn at ${drawSize.width}x${drawSize.height}`,
      );
      const each = (seconds) => `${((seconds * 1000) / exported.frames).toFixed(2)} ms`;
      const t = exported.timing;
      console.log(
        `           a frame: drawing ${each(t.drawing)}, to yuv420p ${each(t.converting)}, ` +
          `to the encoder ${each(t.handing)}, waiting for it ${each(t.waiting)}`,
      );
      console.log(`           ${exported.format}; ${hardware ? 'a hardware encoder was offered' : 'software encoder (no hardware encoder offered)'}`);
    }
  } finally {
    await chrome.close();
    await server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`web-export.mjs: ${e.message || e}`);
  process.exit(1);
});
