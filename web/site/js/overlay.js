// What a video lays under and over the picture, made by the browser where
// the native program uses FreeType and libavcodec (host/outputs/overlay.cpp):
//
// - the title and subtitle: white text in the native program's font file,
//   laid out by the native rules (js/title-layout.js) and drawn by the
//   canvas. Only the text's coverage comes from here; the layer with its
//   shadow and how it is laid on are the host's own code
//   (host/picture/layers.h), in the module's WebAssembly. The browser's
//   rasteriser is not FreeType's: the edges of the letters differ a little
//   (docs/web.md says how much).
// - the background: a PNG or JPEG scaled to cover the frame, cropped about
//   the middle, the crop worked out as natively; the browser decodes and
//   scales it where the native program uses libswscale's Lanczos filter, so
//   an image of the video's own size is laid on exactly and others within a
//   small difference.
import { FONT_FAMILY, loadTitleFont } from './title-font.js';
import { layoutTitle } from './title-layout.js';

export { loadTitleFont };

// The title and subtitle of a width x height frame as the native program
// lays them out (title-layout.js's layoutTitle); null when both are empty.
export async function titleLayout(title, subtitle, width, height) {
  if (!title && !subtitle) return null;
  return layoutTitle(await loadTitleFont(), title, subtitle, width, height);
}

// The coverage (0..255, width x height bytes) of the title and subtitle
// where the native program draws them, the shadow's offset, the layout
// and what it had to cut or leave out ({ coverage, shadow, layout,
// warnings }); null when both are empty.
export async function titleCoverage(title, subtitle, width, height) {
  const layout = await titleLayout(title, subtitle, width, height);
  if (!layout) return null;
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = '#fff';
  context.textBaseline = 'alphabetic';
  context.textAlign = 'left';
  // Closer to FreeType's glyphs than the browser's default hinting.
  context.textRendering = 'geometricPrecision';
  // Nothing outside the area, less the shadow's offset right and below.
  const { area, shadow } = layout;
  context.beginPath();
  context.rect(area.left, area.top, area.maxWidth - shadow, area.maxHeight - shadow);
  context.clip();
  for (const line of layout.lines) {
    context.font = `${line.pixels}px "${FONT_FAMILY}"`;
    if (line.whole) {
      // One run, laid out by the canvas from the line's start.
      context.direction = line.rightToLeft ? 'rtl' : 'ltr';
      for (const piece of line.pieces) context.fillText(piece.text, line.left / 64, line.baseline);
    } else {
      // Each glyph from the whole pixel the native layout draws it from.
      context.direction = 'ltr';
      for (const piece of line.pieces) {
        context.fillText(piece.text, Math.floor((line.left + piece.x + 32) / 64), line.baseline);
      }
    }
  }
  // White on transparent: the alpha is the coverage.
  const rgba = context.getImageData(0, 0, width, height).data;
  const coverage = new Uint8Array(width * height);
  for (let i = 0; i < coverage.length; ++i) coverage[i] = rgba[4 * i + 3];
  return { coverage, shadow, layout, warnings: layout.warnings };
}

// PNG and JPEG, as the native program takes, known by their first bytes.
function imageKind(bytes) {
  if (bytes.length >= 8 && bytes[0] === 0x89 && bytes[1] === 0x50 && bytes[2] === 0x4e && bytes[3] === 0x47) return 'PNG';
  if (bytes.length >= 3 && bytes[0] === 0xff && bytes[1] === 0xd8 && bytes[2] === 0xff) return 'JPEG';
  return null;
}

// The image of `blob` (named `name` in messages) scaled to cover width x
// height, as 0x00RRGGBB pixels. Throws an Error naming the file when it is
// not a PNG or JPEG image the browser decodes.
export async function backgroundPixels(name, blob, width, height) {
  const head = new Uint8Array(await blob.slice(0, 8).arrayBuffer());
  if (!imageKind(head)) throw new Error(`background ${name}: not a PNG or JPEG image`);
  let image;
  try {
    image = await createImageBitmap(blob, { colorSpaceConversion: 'none', premultiplyAlpha: 'none' });
  } catch (e) {
    throw new Error(`background ${name}: the image could not be decoded (${e.message || e.name || e})`);
  }
  // Cover: scaled so that both sides are at least the frame's, the middle
  // of the longer one kept (overlay.cpp's loadBackground).
  const scale = Math.max(width / image.width, height / image.height);
  const clamp = (v, hi) => Math.min(Math.max(v, 1), hi);
  const cropW = clamp(Math.round(width / scale), image.width);
  const cropH = clamp(Math.round(height / scale), image.height);
  const x0 = Math.floor((image.width - cropW) / 2);
  const y0 = Math.floor((image.height - cropH) / 2);
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  context.drawImage(image, x0, y0, cropW, cropH, 0, 0, width, height);
  image.close();
  const rgba = context.getImageData(0, 0, width, height).data;
  const pixels = new Uint32Array(width * height);
  for (let i = 0; i < pixels.length; ++i) {
    pixels[i] = (rgba[4 * i] << 16) | (rgba[4 * i + 1] << 8) | rgba[4 * i + 2];
  }
  return pixels;
}
