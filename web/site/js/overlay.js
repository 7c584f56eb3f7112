// What a video lays under and over the picture, made by the browser where
// the native program uses FreeType and libavcodec (host/outputs/overlay.cpp):
//
// - the title and subtitle: white text in the native program's font file
//   (DejaVu Sans Bold, copied into the site from Debian's fonts-dejavu-core),
//   laid out by overlay.cpp's rules (the same area, sizes, shrinking to fit,
//   baselines and shadow), each character on its own at a whole pixel, its
//   advance rounded to a whole pixel, as FreeType's hinted glyphs are placed.
//   Only the text's coverage comes from here; the layer with its shadow and
//   how it is laid on are the host's own code (host/picture/layers.h), in
//   the module's WebAssembly. The browser's rasteriser is not FreeType's:
//   the edges of the letters differ a little (docs/web.md says how much).
// - the background: a PNG or JPEG scaled to cover the frame, cropped about
//   the middle, the crop worked out as natively; the browser decodes and
//   scales it where the native program uses libswscale's Lanczos filter, so
//   an image of the video's own size is laid on exactly and others within a
//   small difference.

const FONT_FAMILY = 'Skelmir Title';
const FONT_URL = new URL('../fonts/DejaVuSans-Bold.ttf', import.meta.url);
let fontLoading = null;

// Loads the font once; rejects with a message naming it.
export function loadTitleFont() {
  if (!fontLoading) {
    const face = new FontFace(FONT_FAMILY, `url(${FONT_URL.href})`);
    fontLoading = face.load().then(
      (loaded) => {
        document.fonts.add(loaded);
      },
      (e) => {
        fontLoading = null;
        throw new Error(`the title's font ${FONT_URL.pathname} could not be loaded (${e.message || e})`);
      },
    );
  }
  return fontLoading;
}

// Where titles go (overlay.cpp's titleArea): clear of the buttons and
// captions vertical-video sites lay over a vertical frame; a margin in from
// the edges of others.
export function titleArea(width, height) {
  if (height > width) {
    return { left: Math.trunc(width * 0.06), top: Math.trunc(height * 0.14), maxWidth: Math.trunc(width * 0.72) };
  }
  return { left: Math.trunc(width * 0.05), top: Math.trunc(height * 0.07), maxWidth: Math.trunc(width * 0.9) };
}

class TitleFont {
  constructor(context) {
    this.context = context;
    this.pixels = 0;
  }

  size(pixels) {
    if (this.pixels !== pixels) {
      this.context.font = `${pixels}px "${FONT_FAMILY}"`;
      this.pixels = pixels;
    }
  }

  // Each character's advance at `pixels`, rounded to a whole pixel.
  advances(text, pixels) {
    this.size(pixels);
    return [...text].map((c) => Math.round(this.context.measureText(c).width));
  }

  width(text, pixels) {
    return this.advances(text, pixels).reduce((a, b) => a + b, 0);
  }

  draw(text, pixels, left, baseline) {
    const advances = this.advances(text, pixels);
    let pen = left;
    [...text].forEach((c, i) => {
      this.context.fillText(c, pen, baseline);
      pen += advances[i];
    });
  }
}

// The coverage (0..255, width x height bytes) of the title and subtitle as
// the native program places them, the shadow's offset, and where they went
// ({ area, titlePx, subtitlePx, baseline }: the last line's baseline); null
// when both are empty.
export async function titleCoverage(title, subtitle, width, height) {
  if (!title && !subtitle) return null;
  await loadTitleFont();
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  const context = canvas.getContext('2d', { willReadFrequently: true });
  context.fillStyle = '#fff';
  context.textBaseline = 'alphabetic';
  context.textAlign = 'left';
  // Closer to FreeType's glyphs than the browser's default hinting.
  context.textRendering = 'geometricPrecision';
  const font = new TitleFont(context);
  const area = titleArea(width, height);
  const shorter = Math.min(width, height);
  const fitted = (text, pixels) => {
    while (pixels > 8 && font.width(text, pixels) > area.maxWidth) pixels = Math.floor((pixels * 9) / 10);
    return pixels;
  };
  const titlePx = title ? fitted(title, Math.max(8, Math.floor((shorter * 6) / 100))) : 0;
  const subtitlePx = subtitle ? fitted(subtitle, Math.max(8, Math.floor((shorter * 36) / 1000))) : 0;
  let baseline = area.top;
  if (titlePx > 0) {
    baseline += Math.floor((titlePx * 8) / 10);
    font.draw(title, titlePx, area.left, baseline);
  }
  if (subtitlePx > 0) {
    baseline += Math.floor((subtitlePx * 14) / 10);
    font.draw(subtitle, subtitlePx, area.left, baseline);
  }
  // White on transparent: the alpha is the coverage.
  const rgba = context.getImageData(0, 0, width, height).data;
  const coverage = new Uint8Array(width * height);
  for (let i = 0; i < coverage.length; ++i) coverage[i] = rgba[4 * i + 3];
  const shadow = Math.max(1, Math.floor(Math.max(titlePx, subtitlePx) / 16));
  return { coverage, shadow, layout: { area, titlePx, subtitlePx, baseline } };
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
