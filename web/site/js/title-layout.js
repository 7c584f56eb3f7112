// Titles laid out as the native program lays them out
// (host/outputs/title_layout.cpp, whose steps this follows one for one):
// each paragraph in its own direction, broken at spaces and inside a word
// only between clusters, at most TITLE.lines lines a part (or as many as
// its newlines make), smaller step by step down to TITLE.shrinkLimit times
// smaller, then cut with an ellipsis; line under line from the area's top,
// nothing outside it. The sizes, shares and steps are the C++'s (facts.js).
//
// The canvas shapes (Chromium's HarfBuzz) and measures, in the font's units
// at a size of one em. A line of left-to-right text is measured and placed
// glyph by glyph as the native layout does: each glyph's advance and each
// kerning rounded to 1/64 pixel as FreeType and HarfBuzz round them
// (title-font.js), each glyph drawn from a whole pixel, so that its
// decisions and its pixels are the native ones. Right-to-left and joined
// scripts (Hebrew, Arabic) are shaped whole by the canvas at the size
// drawn, their width from its unrounded advances (within 1/128 pixel a
// glyph of the native width), and drawn as one run (docs/web.md).
import { TITLE } from './facts.js';
import { FONT_FAMILY } from './title-font.js';

const graphemes = new Intl.Segmenter(undefined, { granularity: 'grapheme' });
// The blocks Unicode keeps for right-to-left scripts (even their unassigned
// code points are right to left).
const RIGHT_TO_LEFT = /[\u0590-\u08FF\uFB1D-\uFDFF\uFE70-\uFEFF\u{10800}-\u{10FFF}\u{1E800}-\u{1EFFF}]/u;
// Characters shaping hides (joiners, variation selectors): never missing.
const IGNORABLE = /^\p{Default_Ignorable_Code_Point}$/u;

// The TitleArea of a width x height frame (host/picture/title_rules.h).
export function titleArea(width, height) {
  const s = height > width ? TITLE.verticalArea : TITLE.area;
  return {
    left: Math.trunc(width * s.left),
    top: Math.trunc(height * s.top),
    maxWidth: Math.trunc(width * s.width),
    maxHeight: Math.trunc(height * s.height),
  };
}

// The sizes the title and subtitle start from (title_rules.h's titlePixels).
export function titlePixels(width, height) {
  const shorter = Math.min(width, height);
  return {
    title: Math.trunc((shorter * TITLE.perMille.title) / 1000),
    subtitle: Math.trunc((shorter * TITLE.perMille.subtitle) / 1000),
  };
}

function utf8Bytes(c) {
  return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

function utf8Length(text) {
  let bytes = 0;
  for (const c of text) bytes += utf8Bytes(c.codePointAt(0));
  return bytes;
}

// Where the first `bytes` bytes of `text` as UTF-8 end, moved on to the end
// of the character they end in: the native layout's characterEnd, as an
// index into the JavaScript string.
function characterEnd(text, bytes) {
  let at = 0;
  let i = 0;
  while (i < text.length && at < bytes) {
    const c = text.codePointAt(i);
    at += utf8Bytes(c);
    i += c >= 0x10000 ? 2 : 1;
  }
  return i;
}

function trimEnd(text) {
  return text.replace(/ +$/, '');
}

// The text measured by the canvas, in the font's units (at one em) or in
// pixels at a size.
class Measure {
  constructor(font) {
    this.font = font;
    this.context = document.createElement('canvas').getContext('2d');
    this.cache = new Map();
    // A paragraph's direction is the browser's (dir="auto": its first
    // letter of a strong direction).
    this.probe = document.createElement('span');
    this.probe.dir = 'auto';
    this.probe.hidden = true;
  }

  width(text, { pixels = this.font.unitsPerEm, rightToLeft = false, kerning = true } = {}) {
    const key = `${pixels} ${rightToLeft ? 'r' : 'l'}${kerning ? 'k' : 'n'} ${text}`;
    let width = this.cache.get(key);
    if (width === undefined) {
      const c = this.context;
      c.font = `${pixels}px "${FONT_FAMILY}"`;
      c.direction = rightToLeft ? 'rtl' : 'ltr';
      c.fontKerning = kerning ? 'normal' : 'none';
      width = c.measureText(text).width;
      this.cache.set(key, width);
    }
    return width;
  }

  // Font units: at one em the canvas's advances are whole units.
  units(text, kerning = true) {
    return Math.round(this.width(text, { kerning }));
  }

  // Whether the font shapes `a` and `b` together (a ligature): apart from
  // kerning, the two are not as wide as each alone.
  joins(a, b) {
    return this.units(a + b, false) !== this.units(a, false) + this.units(b, false);
  }

  // FriBidi's paragraph direction: the first letter of a strong direction
  // outside any isolate (U+2066 to U+2069).
  isRightToLeft(paragraph) {
    let outside = '';
    let depth = 0;
    for (const c of paragraph) {
      if (c === '\u2069') depth = Math.max(0, depth - 1);
      else if (c >= '\u2066' && c <= '\u2068') ++depth;
      else if (depth === 0) outside += c;
    }
    this.probe.textContent = outside;
    document.body.append(this.probe);
    const rightToLeft = getComputedStyle(this.probe).direction === 'rtl';
    this.probe.remove();
    return rightToLeft;
  }
}

// Text shaped at one size: its width in 1/64 pixel, where it may be broken,
// and what is drawn where.
class Shaper {
  constructor(font, measure, pixels) {
    Object.assign(this, { font, measure, pixels });
    this.shaped = new Map();
  }

  // { width, boundaries (indices after 0, ascending, text.length last),
  //   pieces: [{ text, x (1/64 pixel from the line's start) }], whole }
  // where `whole` says the pieces are one run the canvas lays out.
  shape(text, rightToLeft) {
    const key = `${rightToLeft ? 'r' : 'l'}${text}`;
    let shaped = this.shaped.get(key);
    if (!shaped) {
      shaped = (!rightToLeft && !RIGHT_TO_LEFT.test(text) && this.byGlyphs(text)) || this.asRun(text, rightToLeft);
      this.shaped.set(key, shaped);
    }
    return shaped;
  }

  width(text, rightToLeft) {
    return this.shape(text, rightToLeft).width;
  }

  // Code points of `text` the font has no glyph for: shaped as its glyph 0,
  // which is not drawn.
  missing(text) {
    let count = 0;
    for (const c of text) if (!this.font.has(c.codePointAt(0)) && !IGNORABLE.test(c)) ++count;
    return count;
  }

  // Left-to-right text as clusters (graphemes, those the font joins into a
  // ligature taken together), each a glyph with its advance and its
  // kerning with the next; null when the canvas shapes the whole otherwise
  // than that (then it is shaped as a run).
  byGlyphs(text) {
    const m = this.measure;
    const clusters = [];
    for (const { segment, index } of graphemes.segment(text)) {
      const missing = this.missing(segment);
      const last = clusters.at(-1);
      if (last && !last.missing && !missing && m.joins(last.end, segment)) {
        last.text += segment;
        last.end = segment;
      } else {
        clusters.push({ text: segment, start: index, end: segment, missing });
      }
    }
    const missingAdvance = this.font.advance(this.font.missingAdvance, this.pixels);
    const pieces = [];
    let width = 0;
    let run = { text: '', units: 0 };
    const runs = [];
    clusters.forEach((c, i) => {
      if (c.missing) {
        width += c.missing * missingAdvance;
        if (run.text) runs.push(run);
        run = { text: '', units: 0 };
        return;
      }
      pieces.push({ text: c.text, x: width });
      const units = m.units(c.text);
      width += this.font.advance(units, this.pixels);
      run.text += c.text;
      run.units += units;
      const next = clusters[i + 1];
      if (next && !next.missing) {
        const kerning = m.units(c.text + next.text) - units - m.units(next.text);
        width += this.font.kerning(kerning, this.pixels);
        run.units += kerning;
      }
    });
    if (run.text) runs.push(run);
    if (runs.some((r) => m.units(r.text) !== r.units)) return null;
    const boundaries = clusters.map((c) => c.start).filter((at) => at > 0);
    boundaries.push(text.length);
    return { width, boundaries, pieces, whole: false };
  }

  asRun(text, rightToLeft) {
    let drawn = '';
    let missing = 0;
    for (const c of text) {
      if (this.missing(c)) ++missing;
      else drawn += c;
    }
    const width =
      Math.round(this.measure.width(drawn, { pixels: this.pixels, rightToLeft }) * 64) +
      missing * this.font.advance(this.font.missingAdvance, this.pixels);
    const boundaries = [...graphemes.segment(text)].map((s) => s.index).filter((at) => at > 0);
    boundaries.push(text.length);
    return { width, boundaries, pieces: drawn ? [{ text: drawn, x: 0 }] : [], whole: true };
  }

  // Whether `text` is no wider than `room`, told from starts twice as long
  // each time as the native layout does.
  fits(text, rightToLeft, room) {
    for (let span = 64; ; span *= 2) {
      const end = characterEnd(text, span);
      if (this.width(text.slice(0, end), rightToLeft) > room) return false;
      if (end === text.length) return true;
    }
  }

  // The longest start of `text` cut at a boundary that, with `tail`, is no
  // wider than `room`, as a length; at least one cluster.
  longestFitting(text, rightToLeft, room, tail = '') {
    let span = 64;
    const size = utf8Length(text);
    while (span < size && this.width(text.slice(0, characterEnd(text, span)), rightToLeft) <= room) span *= 2;
    const head = text.slice(0, characterEnd(text, span));
    const cuts = [...this.shape(head, rightToLeft).boundaries];
    if (head.length < text.length && cuts.length > 1) cuts.pop();
    let low = 0;
    let high = cuts.length;
    while (low < high) {
      const mid = Math.floor((low + high) / 2);
      if (this.width(trimEnd(text.slice(0, cuts[mid])) + tail, rightToLeft) <= room) low = mid + 1;
      else high = mid;
    }
    return low === 0 ? cuts[0] : cuts[low - 1];
  }

  lineHeight() {
    return this.font.lineHeight(this.pixels);
  }

  ascent() {
    return this.font.ascent(this.pixels);
  }
}

// Words with the spaces after them; leading spaces are a word of their own.
function wordsOf(paragraph) {
  const words = [];
  for (let start = 0; start < paragraph.length; ) {
    let end = paragraph.indexOf(' ', start);
    if (end < 0) end = paragraph.length;
    else {
      while (end < paragraph.length && paragraph[end] === ' ') ++end;
    }
    words.push(paragraph.slice(start, end));
    start = end;
  }
  return words;
}

function wrapParagraph(shaper, measure, paragraph, room, most, lines) {
  const rightToLeft = measure.isRightToLeft(paragraph);
  const first = lines.length;
  let line = '';
  for (const word of wordsOf(paragraph)) {
    if (lines.length > most) return;
    if (shaper.fits(trimEnd(line + word), rightToLeft, room)) {
      line += word;
      continue;
    }
    if (trimEnd(line)) lines.push({ text: trimEnd(line), rightToLeft });
    line = word;
    while (lines.length <= most && !shaper.fits(trimEnd(line), rightToLeft, room)) {
      const cut = shaper.longestFitting(line, rightToLeft, room);
      lines.push({ text: trimEnd(line.slice(0, cut)), rightToLeft });
      line = line.slice(cut);
    }
  }
  if (trimEnd(line) || lines.length === first) lines.push({ text: trimEnd(line), rightToLeft });
}

class Part {
  constructor(option, text, pixels) {
    this.option = option;
    this.text = text;
    this.startPixels = Math.max(TITLE.smallestPixels, pixels);
    this.pixels = this.startPixels;
    this.maxLines = Math.max(TITLE.lines, text.split('\n').length);
    this.lines = [];
    this.cut = false;
  }

  smallest() {
    return Math.max(TITLE.smallestPixels, Math.trunc(this.startPixels / TITLE.shrinkLimit));
  }

  fits() {
    return this.lines.length <= this.maxLines;
  }
}

// The title and subtitle of a width x height frame laid out:
// { area, shadow, lines: [{ text, pixels, rightToLeft, subtitle, baseline,
//   left (1/64 pixel), width (1/64 pixel), pieces, whole }], warnings }.
// `font` is loadTitleFont()'s.
export function layoutTitle(font, title, subtitle, width, height) {
  const measure = new Measure(font);
  const shapers = new Map();
  const shaperAt = (pixels) => {
    if (!shapers.has(pixels)) shapers.set(pixels, new Shaper(font, measure, pixels));
    return shapers.get(pixels);
  };
  const area = titleArea(width, height);
  const start = titlePixels(width, height);
  const parts = [new Part('--title', title, start.title), new Part('--subtitle', subtitle, start.subtitle)];
  // The shadow falls right of and below the text: room is left for it.
  const shadow = Math.max(1, Math.trunc(Math.max(parts[0].startPixels, parts[1].startPixels) / TITLE.shadowDivisor));
  const room = (area.maxWidth - shadow) * 64;
  const roomHeight = area.maxHeight - shadow;

  const wrapPart = (part) => {
    part.lines = [];
    part.cut = false;
    if (!part.text) return;
    const shaper = shaperAt(part.pixels);
    for (const paragraph of part.text.split('\n')) {
      if (part.lines.length > part.maxLines) break;
      wrapParagraph(shaper, measure, paragraph, room, part.maxLines, part.lines);
    }
  };
  const heightOf = () => parts.reduce((h, p) => h + p.lines.length * shaperAt(p.pixels).lineHeight(), 0);
  const endWithEllipsis = (part) => {
    if (!part.lines.length) return;
    const last = part.lines.at(-1);
    const shaper = shaperAt(part.pixels);
    const keep =
      shaper.width(last.text + TITLE.ellipsis, last.rightToLeft) <= room
        ? last.text.length
        : shaper.longestFitting(last.text, last.rightToLeft, room, TITLE.ellipsis);
    last.text = trimEnd(last.text.slice(0, keep)) + TITLE.ellipsis;
    part.cut = true;
  };

  // Wrapped, then smaller step by step, down to each part's smallest.
  for (let scale = 1.0; ; scale *= TITLE.shrinkStep) {
    let smallest = true;
    for (const part of parts) {
      part.pixels = Math.max(part.smallest(), Math.trunc(part.startPixels * scale));
      smallest = smallest && part.pixels === part.smallest();
      wrapPart(part);
    }
    if (parts.every((p) => p.fits()) && heightOf() <= roomHeight) break;
    if (!smallest) continue;
    // Still too much at the smallest size: each part to its lines, then
    // lines off the bottom until the block fits.
    for (const part of parts) {
      if (part.fits()) continue;
      part.lines.length = part.maxLines;
      endWithEllipsis(part);
    }
    while (heightOf() > roomHeight) {
      const last = parts[1].lines.length ? parts[1] : parts[0];
      if (!last.lines.length) break;
      last.lines.pop();
      endWithEllipsis(last);
      if (!last.lines.length) last.cut = true;
    }
    break;
  }

  // Placed: line under line from the area's top, each from the area's
  // left, or for a right-to-left paragraph ending at its right.
  const lines = [];
  const warnings = [];
  const missing = [new Set(), new Set()];
  let top = area.top;
  parts.forEach((part, p) => {
    if (part.cut) {
      const shown = part.lines.length ? part.lines.at(-1).text : '';
      warnings.push(
        `${part.option} does not fit a ${width}x${height} frame, even at ${part.pixels} pixels on ${part.maxLines} lines: ` +
          (part.lines.length ? `it is cut, its last line reads "${shown}"` : 'there is no room for it, and it is left out'),
      );
    }
    const shaper = shaperAt(part.pixels);
    for (const line of part.lines) {
      const shaped = shaper.shape(line.text, line.rightToLeft);
      for (const c of line.text) if (shaper.missing(c)) missing[p].add(c);
      lines.push({
        text: line.text,
        pixels: part.pixels,
        rightToLeft: line.rightToLeft,
        subtitle: p === 1,
        baseline: top + shaper.ascent(),
        left: area.left * 64 + (line.rightToLeft ? room - shaped.width : 0),
        width: shaped.width,
        pieces: shaped.pieces,
        whole: shaped.whole,
      });
      top += shaper.lineHeight();
    }
  });
  missing.forEach((set, p) => {
    if (!set.size) return;
    const named = [...set]
      .sort((a, b) => a.codePointAt(0) - b.codePointAt(0))
      .map((c) => `U+${c.codePointAt(0).toString(16).toUpperCase().padStart(4, '0')} "${c}"`);
    const list = named.length > 5 ? `${named.slice(0, 5).join(', ')} and ${named.length - 5} more` : named.join(', ');
    warnings.push(`${parts[p].option}: the title font has no glyph for ${list}; ${set.size === 1 ? 'it is' : 'they are'} left out`);
  });
  return { area, shadow, lines, warnings };
}
