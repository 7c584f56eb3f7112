// The page lays titles out as `render` does: for a table of titles (short,
// wrapped, lines within 1/64 pixel of their room, shrunk, cut with an ellipsis, broken inside a long word, with
// kerning and ligatures, newlines, characters the font lacks, Hebrew,
// Arabic, the two mixed with English), the page's lines (their text, size,
// direction and baseline) and shadow are those of host/outputs/title_layout
// (tests/web/title_layouts.cpp prints them), as are the warnings of what was
// cut; the glyphs of left-to-right lines are drawn from the native layout's
// pixels, and right-to-left or joined lines, which the canvas lays out as a
// run, start within a pixel of the native layout's.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { launchChromium, openPage, serveSite } from './chromium.mjs';
import { runNative } from './native.mjs';

let chrome;
let server;

before(async () => {
  server = await serveSite({});
  chrome = await launchChromium();
});

after(async () => {
  await chrome?.close();
  await server?.close();
});

const repeated = (word, length) => word.repeat(Math.ceil(length / word.length)).slice(0, length);
const words = 'Skelmir plays a long night of music ';

const cases = [
  { what: 'a title and subtitle on a line each', size: [1280, 720], title: 'Skelmir Nights', subtitle: 'Live at the Arc' },
  { what: 'a title wrapped and shrunk', size: [720, 1280], title: 'A rather long title that will not fit at first', subtitle: 'Ünïcödé, and a dash — here' },
  // Lines whose width is within 1/8 pixel of the room: the advances
  // unrounded would break the first after "under", the second after
  // "long".
  { what: 'a line 7/64 pixel too wide', size: [627, 400], title: 'Skelmir plays a long night of music under the sky', subtitle: '' },
  { what: 'a line exactly as wide as the room', size: [450, 417], title: 'Skelmir plays a long night of music', subtitle: '' },
  { what: 'kerning', size: [640, 360], title: 'AVATAR Tower: WAVY Yachts', subtitle: 'To Vào, \u201cLT\u201d Ty' },
  { what: 'ligatures', size: [1280, 720], title: 'fifty fluffy affairs of the office', subtitle: 'ffi ffl fi fl' },
  { what: '150 characters', size: [640, 360], title: repeated(words, 150), subtitle: '' },
  { what: '200 characters, cut', size: [1080, 1920], title: repeated(words, 200), subtitle: '' },
  { what: 'a long title and subtitle, both cut', size: [1280, 720], title: repeated(words, 300), subtitle: repeated(words, 400) },
  { what: 'a long subtitle', size: [640, 360], title: 'Title', subtitle: repeated(words, 150) },
  { what: 'one word of 150 letters, broken', size: [640, 360], title: repeated('abcdefghij', 150), subtitle: '' },
  { what: 'one word of 300 letters, cut', size: [640, 360], title: repeated('abcdefghij', 300), subtitle: '' },
  { what: 'newlines', size: [640, 360], title: 'One\nTwo\nThree', subtitle: 'a\n\nb' },
  { what: 'spaces before, between and after', size: [640, 360], title: '  Two  spaces  ', subtitle: ' ' },
  { what: 'a character the font lacks', size: [640, 360], title: 'Go \u{1FAE0} now', subtitle: 'Zero\u200Bwidth' },
  { what: 'a frame too low for any line', size: [4096, 16], title: 'Title', subtitle: '' },
  { what: 'a small frame', size: [64, 64], title: 'Tiny title here', subtitle: 'sub' },
  { runs: true, what: 'Hebrew', size: [640, 360], title: '\u05e9\u05dc\u05d5\u05dd \u05e2\u05d5\u05dc\u05dd', subtitle: 'Hello \u05e9\u05dc\u05d5\u05dd' },
  { runs: true, what: 'Arabic', size: [1280, 720], title: '\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645', subtitle: '' },
  { runs: true, what: 'Arabic, 150 characters', size: [640, 360], title: repeated('\u0633\u0644\u0627\u0645 \u0639\u0644\u064a\u0643\u0645 ', 150), subtitle: '' },
];

// The page's layouts of `cases`, with the pixel each glyph of a line drawn
// glyph by glyph is drawn from.
async function pageLayouts() {
  const { page, problems } = await openPage(chrome.browser, `${server.url}/index.html?size=64x64`);
  const layouts = await page.evaluate(async (cases) => {
    const { titleLayout } = await import('/js/overlay.js');
    const out = [];
    for (const c of cases) {
      const l = await titleLayout(c.title, c.subtitle, ...c.size);
      out.push({
        shadow: l.shadow,
        warnings: l.warnings,
        lines: l.lines.map((line) => ({
          text: line.text,
          pixels: line.pixels,
          subtitle: line.subtitle,
          rightToLeft: line.rightToLeft,
          baseline: line.baseline,
          whole: line.whole,
          start: line.left / 64,
          x: line.pieces.map((p) => Math.floor((line.left + p.x + 32) / 64)),
        })),
      });
    }
    return out;
  }, cases);
  await page.close();
  assert.deepEqual(problems, []);
  return layouts;
}

test('the page lays titles out as render does', async () => {
  const layouts = await pageLayouts();
  cases.forEach((c, i) => {
    const native = JSON.parse(runNative('skelmir_title_layouts', [...c.size.map(String), c.title, c.subtitle]));
    const web = layouts[i];
    const what = `${c.what} (${c.size.join('x')})`;
    const facts = (lines) => lines.map(({ text, pixels, subtitle, rightToLeft, baseline }) => ({ text, pixels, subtitle, rightToLeft, baseline }));
    assert.deepEqual(facts(web.lines), facts(native.lines), `${what}: the lines`);
    assert.equal(web.shadow, native.shadow, `${what}: the shadow`);
    const cuts = (warnings) => warnings.filter((w) => w.includes('does not fit'));
    assert.deepEqual(cuts(web.warnings), cuts(native.warnings), `${what}: what was cut`);
    const lacking = (warnings) => warnings.flatMap((w) => [...w.matchAll(/U\+[0-9A-F]{4,6}/g)].map((m) => m[0]));
    assert.deepEqual(lacking(web.warnings), lacking(native.warnings), `${what}: what the font lacks`);
    web.lines.forEach((line, n) => {
      const { x } = native.lines[n];
      assert.equal(line.whole, Boolean(c.runs), `${what}: line ${n} ${line.whole ? 'is' : 'is not'} drawn as a run`);
      if (!line.whole) {
        assert.deepEqual(line.x, x, `${what}: where the glyphs of line ${n} are drawn`);
      } else if (x.length) {
        assert.ok(Math.abs(line.start - x[0]) <= 1, `${what}: line ${n} starts at ${line.start}, natively at ${x[0]}`);
      }
    });
  });
});
