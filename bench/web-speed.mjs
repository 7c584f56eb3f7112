#!/usr/bin/env node
// How fast the web page draws: 1920x1080 (or --size) in headless Chromium,
// the whole browser kept to one core with taskset, into the page's canvas.
// Pictures of 750 rows and more are drawn at 720 rows, as the page draws
// them, and the browser stretches the canvas; the size drawn is printed.
//
//   node bench/web-speed.mjs [--size WxH] [--core N] [--rounds N]
//
// Needs the web preset built (build-web/site) and the test tooling
// installed (npm ci in tests/web). Prints, from one run:
//   1. each step of a frame drawn back to back from the recorded music
//      (bench/data/typical_music.frames): the host's analysis of a window of
//      samples, the host's engine fading the last picture and calling the
//      module's render, the conversion to canvas pixels, putImageData; their
//      sum against the 16.7 ms a frame has at 60 fps;
//   2. the player itself playing a piece made in code: frames drawn per
//      second of requestAnimationFrame, and the time its frames took;
//   3. a change of design: the engine's frames while two copies of the
//      module are cross-faded (the second in an instance of its own,
//      reached through the page) against those of one design, and their
//      ratio.
import { cpus, loadavg } from 'node:os';
import { join } from 'node:path';

import { launchChromium, openPage, serveSite, SOURCE } from '../tests/web/chromium.mjs';
import { piece, writeWav } from '../tests/web/sound.mjs';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';

const BUDGET_MS = 1000 / 60;

function options() {
  const out = { size: '1920x1080', core: Math.min(3, cpus().length - 1), rounds: 3 };
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; ++i) {
    const value = () => {
      if (i + 1 >= args.length) usage(`${args[i]} needs a value`);
      return args[++i];
    };
    if (args[i] === '--size') out.size = value();
    else if (args[i] === '--core') out.core = Number(value());
    else if (args[i] === '--rounds') out.rounds = Number(value());
    else if (args[i] === '-h' || args[i] === '--help') usage();
    else usage(`unknown option ${args[i]}`);
  }
  if (!/^\d+x\d+$/.test(out.size)) usage('--size takes WxH');
  if (!Number.isInteger(out.core) || out.core < 0) usage('--core takes a processor number');
  if (!Number.isInteger(out.rounds) || out.rounds < 1) usage('--rounds takes a positive number');
  return out;
}

function usage(problem) {
  const text = 'usage: node bench/web-speed.mjs [--size WxH] [--core N] [--rounds N]';
  if (problem) {
    console.error(`web-speed.mjs: ${problem}\n${text}`);
    process.exit(2);
  }
  console.log(text);
  process.exit(0);
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ms = (v) => `${v.toFixed(2)} ms`;

async function main() {
  const opt = options();
  const work = mkdtempSync(join(tmpdir(), 'skelmir-web-speed-'));
  writeWav(join(work, 'piece.wav'), piece(12, 44100), 44100);
  const server = await serveSite({ '/records/': join(SOURCE, 'bench', 'data'), '/work/': work });
  const chrome = await launchChromium({ wrapper: ['/usr/bin/taskset', '-c', String(opt.core)], width: 1280, height: 800 });
  console.log(`web-speed: ${opt.size}, Chromium on core ${opt.core} only, ${opt.rounds} rounds; load average ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
  try {
    // 1. The steps of a frame, back to back.
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=${opt.size}&seed=1`);
    let steps = await page.evaluate(async (rounds) => {
      const { FrameAnalysis } = await import('/js/analysis.js');
      const { FrameEngine } = await import('/js/engine.js');
      const player = window.skelmir.player;
      const stage = window.skelmir.stage;
      const module = player.skelmir;
      const records = new Uint8Array(await (await fetch('/records/typical_music.frames')).arrayBuffer());
      const count = records.length / 1540;
      player.newPicture();
      const picture = player.picture;
      const w = module.wasm;
      // A second of noise to analyse, as the player analyses its track.
      const rate = 44100;
      const left = new Float32Array(rate).map((_, i) => Math.sin(i * 0.05) * 0.5 + ((i * 7919) % 1000) / 2000 - 0.25);
      const analysis = new FrameAnalysis(module, rate);
      const engine = new FrameEngine(module, picture, rate, player.decay);
      const spare = module.malloc(1540);
      const out = [];
      for (let round = 0; round < rounds; ++round) {
        const t = { analysis: 0, engine: 0, convert: 0, put: 0, whole: 0 };
        const start = performance.now();
        for (let n = 0; n < count; ++n) {
          let a = performance.now();
          const centre = 2048 + ((n * 735) % (rate - 4096));
          analysis.fill({ left, right: left, length: left.length, centre, positionMs: n * 16 }, spare);
          let b = performance.now();
          t.analysis += b - a;
          // The music's own analysis is recorded: the engine takes it as it is.
          const record = records.subarray(n * 1540, (n + 1) * 1540);
          b = performance.now();
          engine.drawRecord(record);
          a = performance.now();
          t.engine += a - b;
          w._skelmir_to_canvas(picture.pixels, picture.canvasPixels, picture.count);
          b = performance.now();
          t.convert += b - a;
          stage.fit(picture.width, picture.height);
          if (!picture.imageData || picture.imageData.data.buffer !== w.HEAPU8.buffer) {
            picture.imageData = new ImageData(new Uint8ClampedArray(w.HEAPU8.buffer, picture.canvasPixels, picture.count * 4), picture.width, picture.height);
          }
          stage.context.putImageData(picture.imageData, 0, 0);
          a = performance.now();
          t.put += a - b;
        }
        // Let the browser show what was drawn before the next round.
        await new Promise((r) => requestAnimationFrame(() => r()));
        t.whole = performance.now() - start;
        for (const k of Object.keys(t)) t[k] /= count;
        out.push(t);
      }
      module.free(spare);
      analysis.dispose();
      engine.dispose();
      return { rounds: out, drawn: `${picture.width}x${picture.height}` };
    }, opt.rounds);
    await page.close();
    const { drawn } = steps;
    steps = steps.rounds;
    const step = (k) => median(steps.map((s) => s[k]));
    const sum = ['analysis', 'engine', 'convert', 'put'].reduce((s, k) => s + step(k), 0);
    console.log(`\n1. one frame (drawn at ${drawn}), back to back over the 600 recorded frames (median of the rounds):`);
    for (const [k, label] of [
      ['analysis', "host's analysis (2 windows)"],
      ['engine', "engine: fade, module's render"],
      ['convert', 'to canvas pixels'],
      ['put', 'putImageData'],
    ]) {
      console.log(`   ${label.padEnd(28)} ${ms(step(k)).padStart(10)}   ${(step(k) / BUDGET_MS).toFixed(3)} of a 60 fps frame`);
    }
    console.log(`   ${'sum'.padEnd(28)} ${ms(sum).padStart(10)}   ${(sum / BUDGET_MS).toFixed(3)} of a 60 fps frame (${(1000 / sum).toFixed(0)} frames a second at most)`);
    console.log(`   rounds' whole frame times: ${steps.map((s) => ms(s.whole)).join(', ')}`);

    // 2. The player playing, frames paced by requestAnimationFrame.
    const played = await openPage(chrome.browser, `${server.url}/index.html?size=${opt.size}&seed=1`);
    const live = await played.page.evaluate(async () => {
      const player = window.skelmir.player;
      const times = [];
      const drawNow = player.drawNow.bind(player);
      player.drawNow = () => {
        const a = performance.now();
        drawNow();
        times.push(performance.now() - a);
      };
      let ticks = 0;
      let counting = true;
      const tick = () => {
        if (!counting) return;
        ++ticks;
        requestAnimationFrame(tick);
      };
      await player.openUrl('/work/piece.wav');
      const from = performance.now();
      const framesFrom = times.length;
      requestAnimationFrame(tick);
      await new Promise((r) => setTimeout(r, 8000));
      counting = false;
      const seconds = (performance.now() - from) / 1000;
      const drawn = times.slice(framesFrom);
      return { seconds, frames: drawn.length, ticks, times: drawn };
    });
    await played.page.close();
    const sorted = [...live.times].sort((a, b) => a - b);
    const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
    console.log(`\n2. the player playing for ${live.seconds.toFixed(1)} s:`);
    console.log(`   ${(live.frames / live.seconds).toFixed(1)} frames a second drawn (${(live.ticks / live.seconds).toFixed(1)} animation frames a second offered)`);
    console.log(`   a frame took ${ms(at(0.5))} (median), ${ms(at(0.9))} (90%), ${ms(at(0.99))} (99%), ${ms(sorted[sorted.length - 1])} (worst): ${(at(0.5) / BUDGET_MS).toFixed(3)} of a 60 fps frame`);

    // 3. Changes of design: the frames of each blend against as many of
    // one design after it.
    const changing = await openPage(chrome.browser, `${server.url}/index.html?size=${opt.size}&seed=1`);
    const blends = await changing.page.evaluate(async (rounds) => {
      const player = window.skelmir.player;
      const records = new Uint8Array(await (await fetch('/records/typical_music.frames')).arrayBuffer());
      player.newPicture();
      const engine = player.engineFor(44100);
      let n = 0;
      const frame = () => {
        const record = records.subarray((n % 600) * 1540, ((n % 600) + 1) * 1540);
        ++n;
        const a = performance.now();
        engine.drawRecord(record);
        return { ms: performance.now() - a, blending: player.show.current.name };
      };
      for (let i = 0; i < 60; ++i) frame(); // settled in
      const out = { first: [], blend: [], single: [] };
      for (let round = 0; round < rounds * 4; ++round) {
        player.show.next();
        // The first frame of a change loads the incoming design; an asked
        // change blends for half a second.
        out.first.push(frame().ms);
        for (let i = 1; i < 30; ++i) out.blend.push(frame().ms);
        for (let i = 0; i < 30; ++i) out.single.push(frame().ms);
      }
      return { ...out, drawn: `${player.picture.width}x${player.picture.height}` };
    }, opt.rounds);
    await changing.page.close();
    const blend = median(blends.blend);
    const single = median(blends.single);
    const first = median(blends.first);
    const worst = (list) => Math.max(...list);
    console.log(`\n3. changes of design (drawn at ${blends.drawn}), ${blends.first.length} changes of 30 frames each:`);
    console.log(`   a frame of one design        ${ms(single).padStart(10)} (median), ${ms(worst(blends.single))} at worst`);
    console.log(`   a blend's first frame        ${ms(first).padStart(10)} (median), ${ms(worst(blends.first))} at worst (the incoming design loaded)`);
    console.log(`   a blend's other frames       ${ms(blend).padStart(10)} (median), ${ms(worst(blends.blend))} at worst`);
    console.log(`   blend / one design           ${(blend / single).toFixed(2)}; a blend frame is ${(blend / BUDGET_MS).toFixed(3)}, its first ${(first / BUDGET_MS).toFixed(3)} of a 60 fps frame`);

    console.log(`\nload average now ${loadavg().map((l) => l.toFixed(2)).join(' ')}`);
    const all = [...problems, ...played.problems, ...changing.problems];
    if (all.length > 0) console.log(`page problems: ${all.join('; ')}`);
  } finally {
    await chrome.close();
    await server.close();
    rmSync(work, { recursive: true, force: true });
  }
}

main().catch((e) => {
  console.error(`web-speed.mjs: ${e.message}`);
  process.exit(1);
});
