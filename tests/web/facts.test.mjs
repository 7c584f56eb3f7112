// The page's ranges, defaults and keys are the native program's: the edges
// of size=, seed=, decay= and change-every= and the decay by default are
// where `skelmir render --help` puts them, and the page's settings keys are
// those of a file `skelmir settings` writes, in its order.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite } from './chromium.mjs';
import { runNative } from './native.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-facts-'));
  server = await serveSite({});
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

// What `skelmir render --help` says of --size, --seed, --decay and
// --change-every.
function nativeLimits() {
  const help = runNative('skelmir', ['render', '--help']);
  const find = (pattern) => {
    const m = pattern.exec(help);
    assert.ok(m, `render --help says nothing like ${pattern}`);
    return m.slice(1).map(Number);
  };
  const [sideMin, sideMax] = find(/--size .*each side (\d+) to (\d+)/);
  const [seedMin, seedMax] = find(/--seed .*; (\d+) to (\d+)$/m);
  const [decayDefault, decayMin, decayMax] = find(/--decay FLOAT .*\(default: the design's, else (\S+)\); (\S+) to (\S+)$/m);
  const [changeMin, changeMax] = find(/--change-every FLOAT .*; (\S+) to (\S+)$/m);
  return {
    side: { min: sideMin, max: sideMax },
    seed: { min: seedMin, max: seedMax },
    decay: { default: decayDefault, min: decayMin, max: decayMax },
    change: { min: changeMin, max: changeMax },
  };
}

test("the address's ranges and the decay by default are the native program's", async () => {
  const { side, seed, decay, change } = nativeLimits();
  const step = 0.001;
  const addresses = [
    { query: '', size: null, wrong: [], decay: decay.default, change: 0 },
    {
      query: `size=${side.min}x${side.max}&seed=${seed.max}&decay=${decay.max}&change-every=${change.max}`,
      size: `${side.min}x${side.max}`,
      wrong: [],
      decay: decay.max,
      change: change.max,
    },
    {
      query: `size=${side.max}x${side.min}&seed=${seed.min}&decay=${decay.min}&change-every=${change.min}`,
      size: `${side.max}x${side.min}`,
      wrong: [],
      decay: decay.min,
      change: change.min,
    },
    {
      query: `size=${side.min - 1}x${side.min}&seed=${seed.max + 1}&decay=${decay.max + step}&change-every=${change.max + step}`,
      size: null,
      wrong: ['size', 'seed', 'decay', 'change-every'],
      decay: decay.default,
      change: 0,
    },
    {
      query: `size=${side.min}x${side.max + 1}&seed=${seed.min - 1}&decay=${decay.min - step}&change-every=${change.min - step}`,
      size: null,
      wrong: ['size', 'seed', 'decay', 'change-every'],
      decay: decay.default,
      change: 0,
    },
  ];
  for (const address of addresses) {
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?${address.query}`);
    const seen = await page.evaluate(() => ({
      message: document.getElementById('message').textContent,
      fixed: window.skelmir.stage.fixed,
      decay: window.skelmir.player.decay,
      change: window.skelmir.player.changeEvery,
    }));
    await page.close();
    const where = `?${address.query}`;
    for (const name of ['size', 'seed', 'decay', 'change-every']) {
      assert.equal(seen.message.includes(` ${name} "`), address.wrong.includes(name), `${where}: ${seen.message}`);
    }
    assert.equal(seen.fixed ? `${seen.fixed.width}x${seen.fixed.height}` : null, address.size, where);
    assert.equal(seen.decay, address.decay, where);
    assert.equal(seen.change, address.change, where);
    assert.deepEqual(problems, [], where);
  }
});

test("the page's settings keys are those of the file skelmir settings writes, in its order", async () => {
  const file = join(work, 'Skelmir.ini');
  runNative('skelmir', ['settings', file]);
  const nativeKeys = readFileSync(file, 'latin1')
    .split(/\r?\n/)
    .map((line) => /^([^[=;]+)=/.exec(line)?.[1])
    .filter(Boolean);

  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html`);
  const seen = await page.evaluate(async () => {
    const facts = await import('/js/facts.js');
    return {
      keys: facts.SETTINGS_KEYS,
      testMode: facts.TEST_MODE_KEY,
      fields: Object.keys(window.skelmir.designer.ui.fields),
    };
  });
  await page.close();

  assert.deepEqual(seen.keys, nativeKeys);
  // The designer has a field for each but the switch that its test view sets.
  assert.deepEqual(
    [...seen.fields].sort(),
    nativeKeys.filter((key) => key !== seen.testMode).sort(),
  );
  assert.deepEqual(problems, []);
});
