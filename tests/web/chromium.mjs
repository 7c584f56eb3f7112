// Debian's Chromium, headless, driven by puppeteer-core (which downloads no
// browser), on a fresh profile, and the site served on 127.0.0.1.
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';

import puppeteer from 'puppeteer-core';

import { startServer } from '../../web/serve.mjs';

export const SOURCE = fileURLToPath(new URL('../..', import.meta.url));
export const SITE = process.env.SKELMIR_WEB_SITE || join(SOURCE, 'build-web', 'site');
export const NATIVE = process.env.SKELMIR_NATIVE_BUILD || join(SOURCE, 'build');

function chromiumPath() {
  if (process.env.SKELMIR_CHROMIUM) return process.env.SKELMIR_CHROMIUM;
  // The binary itself: Debian's /usr/bin/chromium is a wrapper script.
  for (const path of ['/usr/lib/chromium/chromium', '/usr/bin/chromium']) if (existsSync(path)) return path;
  throw new Error('no Chromium: install Debian\'s chromium package (scripts/setup.sh --web)');
}

// extraArgs: further switches, e.g. the fake microphone; wrapper: a command
// that runs Chromium, e.g. ['taskset', '-c', '3'] to keep it to one core.
export async function launchChromium({ extraArgs = [], width = 1280, height = 800, wrapper = [] } = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'skelmir-chromium-'));
  // Whatever its profile, Chromium writes its crash database, GTK's dconf
  // cache and the sound client's cookie into the home folder, and its sound
  // client may start a sound server: all of it goes in the profile, and no
  // server is started (as for root, in CI).
  const folder = (name) => {
    const path = join(profile, name);
    mkdirSync(path, { mode: 0o700 });
    return path;
  };
  const soundClient = join(profile, 'pulse-client.conf');
  writeFileSync(soundClient, 'autospawn = no\n');
  const env = {
    ...process.env,
    HOME: folder('home'),
    XDG_CONFIG_HOME: folder('config'),
    XDG_CACHE_HOME: folder('cache'),
    XDG_RUNTIME_DIR: folder('runtime'),
    PULSE_CLIENTCONFIG: soundClient,
  };
  const args = [
    '--headless',
    '--disable-gpu',
    '--disable-quic',
    '--no-first-run',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    `--user-data-dir=${profile}`,
    // Tests start sound without a click; nothing is heard.
    '--autoplay-policy=no-user-gesture-required',
    '--mute-audio',
    `--window-size=${width},${height}`,
    ...extraArgs,
  ];
  // Chromium's sandbox cannot start as root (CI); people run these as themselves.
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  const [program, ...before] = [...wrapper, chromiumPath()];
  const browser = await puppeteer.launch({
    executablePath: program,
    ignoreDefaultArgs: true,
    args: [...before, ...args],
    defaultViewport: { width, height },
    env,
    pipe: true,
    timeout: 60000,
  });
  const close = async () => {
    await browser.close();
    rmSync(profile, { recursive: true, force: true });
  };
  return { browser, close };
}

// The site at '/', and further folders, e.g. { '/data/': folder }.
export function serveSite(extraRoots = {}) {
  if (!existsSync(join(SITE, 'index.html'))) {
    throw new Error(`no site at ${SITE}: build it with cmake --preset web && cmake --build --preset web`);
  }
  return startServer({ '/': SITE, ...extraRoots });
}

// A new page that records every uncaught error and console error, for
// tests to require none; `viewport` as puppeteer's setViewport takes it
// (a phone's, say), else the browser window's.
export async function openPage(browser, url, { viewport } = {}) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  const problems = [];
  page.on('pageerror', (e) => problems.push(`uncaught: ${e.message}`));
  page.on('console', (m) => {
    if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
  });
  page.on('requestfailed', (r) => {
    // The player asks a media element for a file's length and stops it
    // there (js/track-length.js): that read of the file's own blob is
    // aborted on purpose.
    if (r.url().startsWith('blob:') && r.failure()?.errorText === 'net::ERR_ABORTED') return;
    problems.push(`request failed: ${r.url()} ${r.failure()?.errorText}`);
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForSelector('body[data-ready="true"]', { timeout: 30000 });
  return { page, problems };
}

// Waits until the picture has shown at least `count` frames.
export async function waitForFrames(page, count, timeout = 30000) {
  await page.waitForFunction((n) => Number(document.getElementById('picture').dataset.frames) >= n, { timeout }, count);
}

export async function frameCount(page) {
  return page.$eval('#picture', (c) => Number(c.dataset.frames));
}
