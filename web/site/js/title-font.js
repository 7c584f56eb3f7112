// The title font in the page: the native program's file (DejaVu Sans Bold,
// copied into the site from Debian's fonts-dejavu-core), loaded once, with
// what FreeType reads from its tables (units per em, the ascender and the
// line's height, which characters it has, the advance of the glyph it
// stands in with for the others) and FreeType's and HarfBuzz's rounding
// of them at a size, so that the page places lines and glyphs on the
// pixels the native layout does (host/outputs/title_layout.cpp).

export const FONT_FAMILY = 'Skelmir Title';
const FONT_URL = new URL('../fonts/DejaVuSans-Bold.ttf', import.meta.url);
let loading = null;

// Loads the font once: a TitleFontFile, or a rejection naming the file.
export function loadTitleFont() {
  if (!loading) {
    loading = (async () => {
      const response = await fetch(FONT_URL);
      if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
      const bytes = await response.arrayBuffer();
      const face = new FontFace(FONT_FAMILY, bytes);
      document.fonts.add(await face.load());
      return new TitleFontFile(bytes);
    })().catch((e) => {
      loading = null;
      throw new Error(`the title's font ${FONT_URL.pathname} could not be loaded (${e.message || e})`);
    });
  }
  return loading;
}

// FreeType's fixed-point products and quotients (ftcalc.c), rounded as it
// rounds them: halves away from zero.
function mulFix(a, b) {
  const p = Math.abs(a * b);
  return Math.sign(a * b) * Math.floor((p + 0x8000) / 0x10000);
}
function mulDiv(a, b, c) {
  const p = Math.abs(a * b);
  return Math.sign(a * b) * Math.sign(c) * Math.floor((p + Math.abs(c) / 2) / Math.abs(c));
}
function divFix(a, b) {
  return Math.sign(a) * Math.sign(b) * Math.floor((Math.abs(a) * 0x10000 + Math.floor(Math.abs(b) / 2)) / Math.abs(b));
}

class TitleFontFile {
  constructor(bytes) {
    const data = new DataView(bytes);
    const tables = new Map();
    for (let i = 0, count = data.getUint16(4); i < count; ++i) {
      const at = 12 + 16 * i;
      const tag = String.fromCharCode(...new Uint8Array(bytes, at, 4));
      tables.set(tag, { offset: data.getUint32(at + 8), length: data.getUint32(at + 12) });
    }
    const table = (tag) => {
      const t = tables.get(tag);
      if (!t) throw new Error(`the font has no ${tag} table`);
      return t.offset;
    };
    this.unitsPerEm = data.getUint16(table('head') + 18);
    // FreeType's ascender and height of a TrueType face: the hhea table's.
    const hhea = table('hhea');
    this.ascender = data.getInt16(hhea + 4);
    const descender = data.getInt16(hhea + 6);
    this.height = this.ascender - descender + data.getInt16(hhea + 8);
    // The glyph a character the font lacks is shaped to (glyph 0).
    this.missingAdvance = data.getUint16(table('hmtx'));
    this.ranges = characterRanges(data, table('cmap'));
  }

  // Whether the font has a glyph for code point `c`.
  has(c) {
    let low = 0;
    let high = this.ranges.length;
    while (low < high) {
      const mid = (low + high) >> 1;
      if (this.ranges[mid][1] < c) low = mid + 1;
      else high = mid;
    }
    return low < this.ranges.length && this.ranges[low][0] <= c;
  }

  // FT_Set_Pixel_Sizes's scale at `pixels`, 16.16 of a 26.6 pixel per unit.
  scale(pixels) {
    return divFix(pixels * 64, this.unitsPerEm);
  }

  // A line's height and its baseline below its top, in whole pixels, as
  // FreeType's size metrics give them: the ascender rounded up, the height
  // to the nearest.
  lineHeight(pixels) {
    return Math.floor((mulFix(this.height, this.scale(pixels)) + 32) / 64);
  }
  ascent(pixels) {
    return Math.ceil(mulFix(this.ascender, this.scale(pixels)) / 64);
  }

  // A glyph's advance of `units` at `pixels`, in 1/64 pixel: FreeType's
  // unhinted advance (16.16) as HarfBuzz's FreeType functions round it.
  advance(units, pixels) {
    return Math.floor((mulDiv(units, this.scale(pixels), 64) + 512) / 1024);
  }

  // A kerning of `units` at `pixels`, in 1/64 pixel: HarfBuzz's scaling of
  // the font's positioning values, at the scale its FreeType font takes.
  kerning(units, pixels) {
    const scale = Math.floor((this.scale(pixels) * this.unitsPerEm + 0x8000) / 0x10000);
    const mult = Math.trunc((scale * 0x10000) / this.unitsPerEm);
    return Math.floor((units * mult + 0x8000) / 0x10000);
  }
}

// The code points of a cmap table, as sorted [first, last] ranges: of its
// Unicode subtable of format 12 (every plane), else of format 4 (the BMP),
// as FreeType picks its Unicode charmap.
function characterRanges(data, cmap) {
  const subtables = [];
  for (let i = 0, count = data.getUint16(cmap + 2); i < count; ++i) {
    const at = cmap + 4 + 8 * i;
    const platform = data.getUint16(at);
    const encoding = data.getUint16(at + 2);
    const offset = cmap + data.getUint32(at + 4);
    if (platform === 0 || (platform === 3 && (encoding === 1 || encoding === 10))) {
      subtables.push({ format: data.getUint16(offset), offset });
    }
  }
  const ranges = [];
  const full = subtables.find((s) => s.format === 12);
  const bmp = subtables.find((s) => s.format === 4);
  if (full) {
    const groups = data.getUint32(full.offset + 12);
    for (let g = 0; g < groups; ++g) {
      const at = full.offset + 16 + 12 * g;
      // Glyphs are numbered on from the first's; glyph 0 is no glyph.
      const first = data.getUint32(at) + (data.getUint32(at + 8) === 0 ? 1 : 0);
      if (first <= data.getUint32(at + 4)) ranges.push([first, data.getUint32(at + 4)]);
    }
  } else if (bmp) {
    const segments = data.getUint16(bmp.offset + 6) / 2;
    const ends = bmp.offset + 14;
    const starts = ends + 2 * segments + 2;
    const deltas = starts + 2 * segments;
    const rangeOffsets = deltas + 2 * segments;
    for (let s = 0; s < segments; ++s) {
      const start = data.getUint16(starts + 2 * s);
      const end = data.getUint16(ends + 2 * s);
      const delta = data.getUint16(deltas + 2 * s);
      const rangeOffset = data.getUint16(rangeOffsets + 2 * s);
      for (let c = start; c <= end && c !== 0xffff; ++c) {
        let glyph;
        if (rangeOffset === 0) {
          glyph = (c + delta) & 0xffff;
        } else {
          const at = rangeOffsets + 2 * s + rangeOffset + 2 * (c - start);
          glyph = data.getUint16(at);
          if (glyph !== 0) glyph = (glyph + delta) & 0xffff;
        }
        if (glyph === 0) continue;
        if (ranges.length && ranges.at(-1)[1] === c - 1) ranges.at(-1)[1] = c;
        else ranges.push([c, c]);
      }
    }
  }
  ranges.sort((a, b) => a[0] - b[0]);
  return ranges;
}
