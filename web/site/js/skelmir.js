// The module in the page: one WebAssembly instance holding the module (one
// state, as a player's process has), the host's engine and analysis, and an
// in-memory file system for settings files. The module's four entry points
// are reached through QueryModule's descriptor, as a player reaches them;
// everything else goes to the C functions of web/web_exports.cpp.
import { AUDIO_FRAME_BYTES, TEST_MODE_KEY, TEST_SET_KEY } from './facts.js';
import { readDescriptor } from './descriptor.js';
import createSkelmirWasm from './skelmir-wasm.js';

// A new instance. `seed`, when given, is what time() tells the module's
// initialize, which seeds its random generator from it.
export async function loadSkelmir({ seed } = {}) {
  const options = {};
  if (seed !== undefined) options.clockSeconds = seed;
  const wasm = await createSkelmirWasm(options);
  return new Skelmir(wasm);
}

export class Skelmir {
  constructor(wasm) {
    this.wasm = wasm;
    this.plugin = readDescriptor(wasm, 'js/skelmir-wasm.wasm');
    this.name = this.plugin.name;
    wasm.FS.mkdirTree('/settings');
    // A silent AudioFrame, which the test view is drawn from, as `skelmir
    // shape` draws it.
    this.silence = this.malloc(AUDIO_FRAME_BYTES);
    this.heap.fill(0, this.silence, this.silence + AUDIO_FRAME_BYTES);
  }

  // --- Strings and memory -------------------------------------------------

  // Runs fn with each string as a NUL-terminated copy in the module's memory.
  withStrings(strings, fn) {
    const w = this.wasm;
    const pointers = strings.map((s) => {
      if (s === null) return 0;
      const size = w.lengthBytesUTF8(s) + 1;
      const p = w._malloc(size);
      w.stringToUTF8(s, p, size);
      return p;
    });
    try {
      return fn(...pointers);
    } finally {
      for (const p of pointers) if (p) w._free(p);
    }
  }

  malloc(bytes) {
    const p = this.wasm._malloc(bytes);
    if (!p) throw new Error(`out of memory for ${bytes} bytes`);
    return p;
  }

  free(p) {
    this.wasm._free(p);
  }

  get heap() {
    return this.wasm.HEAPU8;
  }

  // --- The descriptor's entry points --------------------------------------

  // Seeds the module's generator from time(), which the page may set
  // (clock_seam.js).
  initialize() {
    this.plugin.initialize();
  }

  // The module as a host starts it: loaded afresh, initialized, the
  // settings file read. The same file then gives the same clouds as in any
  // other program that starts the module so.
  start(settingsPath) {
    this.wasm._skelmir_unload();
    this.initialize();
    this.loadSettings(settingsPath);
  }

  loadSettings(path) {
    this.withStrings([path], (p) => this.plugin.loadSettings(p));
  }

  saveSettings(path) {
    this.withStrings([path], (p) => this.plugin.saveSettings(p));
  }

  // For the test view, drawn once; the player's frames are the engine's
  // (engine.js), which calls render through the same descriptor.
  render(pixels, width, height, audioFrame) {
    this.plugin.render(pixels, width, height, width, audioFrame);
  }

  // --- Settings files, through the module's own profile functions ---------

  // `section`: the module's by default; a design's own is DESIGN_SECTION.
  getKey(path, key, fallback = '', section = this.name) {
    const size = 4096;
    const buffer = this.malloc(size);
    try {
      this.withStrings([section, key, fallback, path], (s, k, d, p) =>
        this.wasm._skelmir_profile_get(s, k, d, buffer, size, p),
      );
      return this.wasm.UTF8ToString(buffer);
    } finally {
      this.free(buffer);
    }
  }

  // Whether the file has the key in the module's section: the module's
  // reading gives the same text whatever the default only then.
  hasKey(path, key) {
    return this.getKey(path, key, '\u0001') === this.getKey(path, key, '\u0002');
  }

  // Whether the file has the module's section, found as the profile
  // functions find one.
  hasSection(path) {
    return this.withStrings([this.name, path], (s, p) => this.wasm._skelmir_profile_has_section(s, p)) === 1;
  }

  // Whether the module wrote it: it refuses a value it could not read back
  // as written (a line break in it, or text a UTF-16 file cannot hold).
  setKey(path, key, value, section = this.name) {
    return (
      this.withStrings([section, key, value, path], (s, k, v, p) => this.wasm._skelmir_profile_set(s, k, v, p)) !== 0
    );
  }

  // Folders on the way are made.
  writeFile(path, data) {
    const folder = path.replace(/\/[^/]*$/, '');
    if (folder) this.wasm.FS.mkdirTree(folder);
    this.wasm.FS.writeFile(path, data);
  }

  // The file's bytes, or null when there is none.
  readFile(path) {
    try {
      return this.wasm.FS.readFile(path);
    } catch {
      return null;
    }
  }

  removeFile(path) {
    try {
      this.wasm.FS.unlink(path);
    } catch {
      // not there: nothing to remove
    }
  }

  // A settings file holding every key at its default, as the module writes it.
  defaultSettingsText() {
    const path = '/settings/defaults.ini';
    this.removeFile(path);
    this.start('/settings/none.ini');
    this.saveSettings(path);
    return this.readFile(path);
  }

  // --- A second copy ---------------------------------------------------------

  // Makes `other`, another instance of the module, the second copy that
  // this instance's show of designs draws with (show_exports.cpp): each
  // call of its entry points from here is handed on to it through its own
  // descriptor, with the pixels, the AudioFrame and the settings file
  // copied between the two memories and file systems.
  pairWith(other) {
    const here = this;
    let pixels = 0;
    let pixelBytes = 0;
    const audio = other.malloc(AUDIO_FRAME_BYTES);
    const pathOf = (p) => here.wasm.UTF8ToString(p);
    this.wasm.otherCopy = {
      initialize: () => other.initialize(),
      loadSettings(p) {
        const path = pathOf(p);
        const bytes = here.readFile(path);
        if (bytes) other.writeFile(path, bytes);
        else other.removeFile(path);
        other.loadSettings(path);
        return 1;
      },
      saveSettings(p) {
        const path = pathOf(p);
        other.saveSettings(path);
        const bytes = other.readFile(path);
        if (bytes) here.writeFile(path, bytes);
        return 1;
      },
      render(at, width, height, pitch, frame) {
        const bytes = pitch * height * 4;
        if (bytes > pixelBytes) {
          if (pixels) other.free(pixels);
          pixels = other.malloc(bytes);
          pixelBytes = bytes;
        }
        other.heap.set(here.heap.subarray(at, at + bytes), pixels);
        other.heap.set(here.heap.subarray(frame, frame + AUDIO_FRAME_BYTES), audio);
        other.plugin.render(pixels, width, height, pitch, audio);
        here.heap.set(other.heap.subarray(pixels, pixels + bytes), at);
        return 1;
      },
    };
  }

  // --- Designs ----------------------------------------------------------------

  // Whether `name` can name a design (host/designs/design.h).
  isDesignName(name) {
    return this.withStrings([name], (n) => this.wasm._skelmir_is_design_name(n)) === 1;
  }

  // --- The host's picture sizes and the demo's music ----------------------

  // Where a picture of `size` is drawn (host/picture/picture_size.h): as
  // the native windows draw it, 720 rows high from 750 rows on.
  drawSizeFor({ width, height }) {
    const out = this.malloc(8);
    try {
      this.wasm._skelmir_draw_size(width, height, out);
      const [w, h] = new Int32Array(this.heap.buffer, out, 2);
      return { width: w, height: h };
    } finally {
      this.free(out);
    }
  }

  // `skelmir demo`'s music (host/music/demo_song.h): { sampleRate, samples },
  // interleaved stereo.
  demoSong() {
    const out = this.malloc(8);
    try {
      const song = this.wasm._skelmir_demo_song(out, out + 4);
      if (!song) throw new Error('no memory for the demo');
      const [frames, sampleRate] = new Int32Array(this.heap.buffer, out, 2);
      const samples = new Float32Array(this.heap.buffer, song, frames * 2).slice();
      this.free(song);
      return { sampleRate, samples };
    } finally {
      this.free(out);
    }
  }

  // --- What the module makes of a map pair's text -------------------------

  // { accepted, values }: accepted when the module takes the text, values
  // then the twelve numbers it reads.
  parsePair(text) {
    const out = this.malloc(12 * 8);
    try {
      const accepted = this.withStrings([text], (t) => this.wasm._skelmir_parse_pair(t, out)) === 1;
      const values = accepted ? Array.from(new Float64Array(this.heap.buffer, out, 12)) : null;
      return { accepted, values };
    } finally {
      this.free(out);
    }
  }

  readNumber(text) {
    return this.withStrings([text], (t) => this.wasm._skelmir_read_number(t));
  }
}

// A picture of the module's: its pixel buffer (0xTTRRGGBB) in the module's
// memory, which the host's engine draws into (engine.js), and the change to
// the canvas's pixels.
export class Picture {
  constructor(skelmir, width, height) {
    this.skelmir = skelmir;
    this.width = width;
    this.height = height;
    this.count = width * height;
    this.pixels = skelmir.malloc(this.count * 4);
    this.canvasPixels = skelmir.malloc(this.count * 4);
    this.clear();
    this.imageData = null;
  }

  dispose() {
    this.skelmir.free(this.pixels);
    this.skelmir.free(this.canvasPixels);
  }

  // Black, as the first frame fades from.
  clear() {
    this.skelmir.heap.fill(0, this.pixels, this.pixels + this.count * 4);
  }

  hash() {
    return this.skelmir.wasm.UTF8ToString(this.skelmir.wasm._skelmir_frame_hash(this.pixels, this.count));
  }

  // Copies the pixels into the canvas's 2D context.
  show(context) {
    const w = this.skelmir.wasm;
    w._skelmir_to_canvas(this.pixels, this.canvasPixels, this.count);
    // A view of the module's memory, made again when that memory grows.
    if (!this.imageData || this.imageData.data.buffer !== w.HEAPU8.buffer) {
      const view = new Uint8ClampedArray(w.HEAPU8.buffer, this.canvasPixels, this.count * 4);
      this.imageData = new ImageData(view, this.width, this.height);
    }
    context.putImageData(this.imageData, 0, 0);
  }
}

// The test view of the settings file at `source` (none: the defaults) with
// TESTMODE=1 and, when given (not null), TESTSET=recipe, set in a private copy as
// `skelmir shape` does, so the source never changes; drawn once on black.
export function drawTestView(skelmir, picture, source, recipe) {
  const copy = '/settings/testview.ini';
  const bytes = source ? skelmir.readFile(source) : null;
  if (bytes) skelmir.writeFile(copy, bytes);
  else skelmir.removeFile(copy);
  skelmir.setKey(copy, TEST_MODE_KEY, '1');
  if (recipe !== null && recipe !== undefined) skelmir.setKey(copy, TEST_SET_KEY, recipe);
  skelmir.start(copy);
  picture.clear();
  skelmir.render(picture.pixels, picture.width, picture.height, skelmir.silence);
}
