// The shape designer: the test view follows every edit, a malformed pair is
// reported where it is wrong (and the module, not the page, decides what the
// text means), settings files load and save as INI text, and a link carries
// the shape.
import assert from 'node:assert/strict';
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';

import { frameCount, launchChromium, openPage, serveSite, waitForFrames } from './chromium.mjs';
import { runNative } from './native.mjs';

let chrome;
let server;
let work;

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'skelmir-designer-'));
  server = await serveSite({ '/work/': work });
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

const pictureHash = (page) => page.evaluate(() => window.skelmir.designer.picture.hash());

// Replaces a field's text as a person typing would.
async function type(page, key, text) {
  const field = `#field-${key}`;
  await page.click(field);
  await page.$eval(field, (f) => f.select()); // all of it, every line of a textarea
  await page.keyboard.press('Backspace');
  await page.type(field, text);
}

async function note(page, key) {
  return page.$eval(`#note-${key}`, (n) => ({
    problems: [...n.querySelectorAll('.problem')].map((p) => p.textContent),
    marked: [...n.querySelectorAll('mark')].map((m) => m.textContent),
  }));
}

const W5 = '0.5000,0.2500,0.4500,-0.5000,0.0000,0.0000,0.6250,0.3750,-0.2500,-0.5000,0.3780,0.1960;';

test('the test view redraws as a pair is typed, and a malformed pair is reported where it is wrong', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?shape=325456765&size=320x240`);
  assert.equal(await frameCount(page), 1);
  const original = await pictureHash(page);

  const edited = W5.replace('0.6250,0.3750', '0.5900,0.3750');
  await type(page, 'W5', edited);
  assert.ok((await frameCount(page)) > 1, 'redrawn while typing');
  const afterEdit = await pictureHash(page);
  assert.notEqual(afterEdit, original, 'the shape follows the edit');
  assert.deepEqual(await note(page, 'W5'), { problems: [], marked: [] });
  assert.equal(await page.$eval('#field-W5', (f) => f.getAttribute('aria-invalid')), 'false');

  // Eleven numbers: the module ignores the text, and the pair is zeros in a
  // module started with this file.
  await type(page, 'W5', '0.5,0.25,0.45,-0.5,0,0,0.625,0.375,-0.25,-0.5,0.378;');
  const eleven = await note(page, 'W5');
  assert.equal(eleven.problems.length, 1);
  assert.match(eleven.problems[0], /twelve numbers separated by commas.*this has 11/);
  assert.equal(await page.$eval('#field-W5', (f) => f.getAttribute('aria-invalid')), 'true');
  const ignored = await pictureHash(page);
  assert.notEqual(ignored, afterEdit);

  // Twelve numbers, one of them not a number: the module takes the pair,
  // reading that one as 0, and the page marks it.
  await type(page, 'W5', '0.5,0.25,0.45,-0.5,0,0,0.625,0.375,-0.25,-0.5,0.378,x0.196;');
  const word = await note(page, 'W5');
  assert.deepEqual(word.marked, ['x0.196']);
  assert.match(word.problems[0], /Number 12, "x0.196", is not a number; the module reads it as 0\./);
  const asZero = await pictureHash(page);
  await type(page, 'W5', '0.5,0.25,0.45,-0.5,0,0,0.625,0.375,-0.25,-0.5,0.378,0;');
  assert.equal(await pictureHash(page), asZero, 'the same picture as a 0 there');
  assert.deepEqual(await note(page, 'W5'), { problems: [], marked: [] });

  // A recipe edit redraws too.
  const beforeRecipe = await frameCount(page);
  await type(page, 'TESTSET', '111111111');
  await waitForFrames(page, beforeRecipe + 1);
  assert.notEqual(await pictureHash(page), asZero);
  await page.close();
  assert.deepEqual(problems, []);
});

test('settings files load and save as the INI text the native host reads', async () => {
  const file = join(work, 'mine.ini');
  writeFileSync(file, '; my shapes\r\n[Skelmir Arc]\r\nW2=0.4,-0.4,0.4,0.4,0,0,0.4,-0.4,-0.4,-0.4,0.4,0.4;\r\nTESTSET=222222222\r\n[Other]\r\nx=1\r\n');
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?shape=1&size=200x150`);
  const first = await pictureHash(page);
  const chooser = await page.$('#designer-load');
  await chooser.uploadFile(file);
  await page.waitForFunction(() => document.getElementById('field-TESTSET').value === '222222222');
  assert.equal(await page.$eval('#field-W2', (f) => f.value), '0.4,-0.4,0.4,0.4,0,0,0.4,-0.4,-0.4,-0.4,0.4,0.4;');
  // Keys the file lacks show their defaults.
  assert.equal(await page.$eval('#field-W1', (f) => f.value), '0.5000,0.2887,0.2887,-0.5000,0.0000,0.0000,  0.5000,-0.2887,-0.2887,-0.5000,0.5000,0.2887;');
  assert.notEqual(await pictureHash(page), first);

  await type(page, 'SET3', '123');
  // The save button downloads the file.
  const downloads = join(work, 'downloads');
  const session = await page.createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
  await page.click('#designer-save');
  const saved = join(downloads, 'Skelmir.ini');
  for (let i = 0; i < 100 && !existsSync(saved); ++i) await new Promise((r) => setTimeout(r, 50));
  // Everything else kept byte for byte, the edit in its section.
  assert.equal(
    readFileSync(saved, 'latin1'),
    '; my shapes\r\n[Skelmir Arc]\r\nW2=0.4,-0.4,0.4,0.4,0,0,0.4,-0.4,-0.4,-0.4,0.4,0.4;\r\nTESTSET=222222222\r\nSET3=123\r\n[Other]\r\nx=1\r\n',
  );
  await page.close();
  assert.deepEqual(problems, []);
});

test('a link carries the shape in its fragment', async () => {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?shape=354216354&size=240x180`);
  await type(page, 'W3', '0.45,0.45,0.45,-0.45,0,0,0.6,0.2,-0.2,0.6,0.4,0.2;');
  await page.click('#designer-link');
  const link = await page.$eval('#designer-link-text', (f) => f.value);
  assert.match(link, /#W3=0\.45%2C.*&TESTSET=354216354$/);
  const hash = await pictureHash(page);
  await page.close();

  const url = new URL(link);
  url.search = '?size=240x180';
  const opened = await openPage(chrome.browser, url.href);
  assert.equal(await opened.page.$eval('#field-W3', (f) => f.value), '0.45,0.45,0.45,-0.45,0,0,0.6,0.2,-0.2,0.6,0.4,0.2;');
  assert.equal(await opened.page.$eval('#field-TESTSET', (f) => f.value), '354216354');
  assert.equal(await pictureHash(opened.page), hash, 'the same picture');
  await opened.page.close();
  assert.deepEqual([...problems, ...opened.problems], []);
});

// Line breaks in a value from the address: the field refuses them, with
// the message it gives when such a text is put into it, and the page
// starts with the file as it was.
const lineBreaks = [
  { address: '?shape=%0A', key: 'TESTSET', given: '\n' },
  { address: '?shape=%0D', key: 'TESTSET', given: '\r' },
  { address: '#TESTSET=1%0A2', key: 'TESTSET', given: '1\n2' },
  { address: '#W1=1%0A2', key: 'W1', given: '1\n2' },
];

// The field's state, its note's problem, the message line and the value
// the settings file holds for `key`.
async function fieldState(page, key) {
  return page.evaluate((k) => {
    const { designer } = window.skelmir;
    return {
      invalid: document.getElementById(`field-${k}`).getAttribute('aria-invalid'),
      problem: [...document.querySelectorAll(`#note-${k} .problem`)].map((p) => p.textContent).join(' '),
      message: document.getElementById('message').textContent,
      inFile: designer.skelmir.getKey('/settings/Skelmir.ini', k),
      byDefault: designer.defaults[k],
    };
  }, key);
}

test('a line break in a value from the address is refused by its field, and the page starts', async () => {
  for (const { address, key, given } of lineBreaks) {
    const where = `${address} (${key})`;
    const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=160x120${address.replace(/^\?/, '&')}`);
    const fromAddress = await fieldState(page, key);
    assert.ok((await frameCount(page)) >= 1, `${where}: the test view is drawn`);
    assert.equal(fromAddress.invalid, 'true', where);
    assert.match(fromAddress.problem, /line break/, where);
    assert.equal(fromAddress.message, `In the address: ${key}: ${fromAddress.problem}`, where);
    assert.equal(fromAddress.inFile, fromAddress.byDefault, `${where}: the file keeps its value`);
    // A good value afterwards is taken.
    const good = key === 'TESTSET' ? '222222222' : W5;
    await type(page, key, good);
    const mended = await fieldState(page, key);
    assert.deepEqual([mended.invalid, mended.problem, mended.inFile], ['false', '', good], where);
    await page.close();

    // The same text put into the field (pasted, where the field is a
    // textarea that holds a line break) gets the same message.
    const typed = await openPage(chrome.browser, `${server.url}/index.html?size=160x120`);
    await typed.page.click('#tab-designer');
    await typed.page.evaluate((k, text) => {
      const field = document.getElementById(`field-${k}`);
      field.value = text;
      if (field.value === text) field.dispatchEvent(new Event('input'));
      else window.skelmir.designer.edit(k, text); // an <input> drops line breaks itself
    }, key, given);
    assert.equal((await fieldState(typed.page, key)).problem, fromAddress.problem, where);
    await typed.page.close();
    assert.deepEqual([...problems, ...typed.problems], [], where);
  }
});

// Settings files the module reads otherwise than they look, each in the
// form of one that sets W2 and TESTSET: what the page says it found, and
// whether the shape changes, as `skelmir shape` draws the same file.
const SETS = 'W2=0.4,-0.4,0.4,0.4,0,0,0.4,-0.4,-0.4,-0.4,0.4,0.4;\r\nTESTSET=222222222\r\n';
const INI = `[Skelmir Arc]\r\n${SETS}`;
const utf16be = (text) => Buffer.from(text, 'utf16le').swap16();
const mark = (...bytes) => Buffer.from(bytes);
const settingsFiles = [
  {
    name: 'binary.ini',
    bytes: Buffer.from(Array.from({ length: 600 }, (_, i) => (i * 73 + 11) % 256)),
    read: false,
    says: /^binary\.ini holds no \[Skelmir Arc\] section: it is not a text file\. Every key has its default\.$/,
  },
  { name: 'empty.ini', bytes: Buffer.alloc(0), read: false, says: /^empty\.ini is empty: every key has its default\.$/ },
  {
    name: 'big-endian.ini',
    bytes: Buffer.concat([mark(0xfe, 0xff), utf16be(INI)]),
    read: false,
    says: /^big-endian\.ini holds no \[Skelmir Arc\] section: it is UTF-16 big-endian, which the module does not read/,
  },
  {
    name: 'unmarked.ini',
    bytes: Buffer.from(INI, 'utf16le'),
    read: false,
    says: /^unmarked\.ini holds no \[Skelmir Arc\] section: it looks like UTF-16 without a byte-order mark/,
  },
  {
    name: 'little-endian.ini',
    bytes: Buffer.concat([mark(0xff, 0xfe), Buffer.from(INI, 'utf16le')]),
    read: true,
    says: /^Loaded little-endian\.ini \(UTF-16 little-endian\): 2 of the \d+ keys \(W2, TESTSET\); the others have their defaults\.$/,
  },
  {
    name: 'utf8-mark.ini',
    bytes: Buffer.concat([mark(0xef, 0xbb, 0xbf), Buffer.from(INI)]),
    read: false,
    says: /^utf8-mark\.ini holds no \[Skelmir Arc\] section: it starts with a UTF-8 byte-order mark, which the module reads as part of the first line/,
  },
  {
    name: 'utf8-mark-comment.ini',
    bytes: Buffer.concat([mark(0xef, 0xbb, 0xbf), Buffer.from(`; my shapes\r\n${INI}`)]),
    read: true,
    says: /^Loaded utf8-mark-comment\.ini \(UTF-8 with a byte-order mark\): 2 of the \d+ keys \(W2, TESTSET\)/,
  },
  {
    name: 'no-section.ini',
    bytes: Buffer.from(SETS),
    read: false,
    says: /^no-section\.ini holds no \[Skelmir Arc\] section; the module reads keys only under that header\./,
  },
  {
    name: 'other-keys.ini',
    bytes: Buffer.from('[Skelmir Arc]\r\nColour=blue\r\n[Other]\r\nTESTSET=222222222\r\n'),
    read: false,
    says: /^other-keys\.ini has a \[Skelmir Arc\] section but none of its keys: every key has its default\.$/,
  },
];

// Pixels of the canvas that differ from the PNG at `url`.
function differingFromPng(url) {
  return (async () => {
    const image = await createImageBitmap(await (await fetch(url)).blob(), {
      colorSpaceConversion: 'none',
      premultiplyAlpha: 'none',
    });
    const scratch = new OffscreenCanvas(image.width, image.height);
    scratch.getContext('2d').drawImage(image, 0, 0);
    const expected = scratch.getContext('2d').getImageData(0, 0, image.width, image.height).data;
    const canvas = document.getElementById('picture');
    if (canvas.width !== image.width || canvas.height !== image.height) return -1;
    const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let differing = 0;
    for (let i = 0; i < got.length; i += 4) {
      if (got[i] !== expected[i] || got[i + 1] !== expected[i + 1] || got[i + 2] !== expected[i + 2]) ++differing;
    }
    return differing;
  })();
}

test('a loaded file the module cannot read says what it is, and draws what skelmir shape draws of it', async () => {
  const size = '160x120';
  const defaults = join(work, 'defaults.ini');
  runNative('skelmir', ['settings', defaults]);
  runNative('skelmir', ['shape', '--settings', defaults, '--size', size, '-o', join(work, 'defaults.png')]);
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=${size}`);
  await page.click('#tab-designer');
  const chooser = await page.$('#designer-load');
  for (const { name, bytes, read, says } of settingsFiles) {
    const file = join(work, name);
    writeFileSync(file, bytes);
    const png = `${name}.png`;
    runNative('skelmir', ['shape', '--settings', file, '--size', size, '-o', join(work, png)]);

    await page.evaluate(() => {
      document.getElementById('message').textContent = '';
    });
    await chooser.uploadFile(file);
    await page.waitForFunction(() => document.getElementById('message').textContent !== '');
    const message = await page.$eval('#message', (m) => ({ text: m.textContent, error: m.classList.contains('error') }));
    assert.match(message.text, says, name);
    assert.equal(message.error, !read, `${name}: shown as a problem`);
    assert.equal(await page.evaluate(differingFromPng, `/work/${png}`), 0, `${name}: pixels differ from skelmir shape's`);
    // Whether the file's keys were read shows in the shape, as natively.
    const asDefaults = await page.evaluate(differingFromPng, '/work/defaults.png');
    assert.equal(asDefaults === 0, !read, `${name}: ${read ? 'read' : 'not read'}, as skelmir shape reads it`);
  }
  await page.close();
  assert.deepEqual(problems, []);
});
