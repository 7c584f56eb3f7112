// "Make a video": the dialog where a visitor chooses the video's size, frame
// rate, title, subtitle, background and seed, sees the `skelmir render`
// command that makes the same video, follows the progress and cancels; and
// the address's way to the same (for tests):
//
//   ?audio=URL&export=WxH@FPS   starts the export once URL is loaded and
//                               downloads the file when it is done; also
//                               &title=T &subtitle=S &background=URL
//                               &hashes=1 (record each frame's hash), and
//                               the page's seed= and decay=
//
// The page's body says how it went in data-export (running, done,
// cancelled, failed), and window.skelmir.exported holds the last video's
// { name, bytes, frames, format, encoder, seconds, hashes, timing, command }.
import { Cancelled, evenSize, fileNameOf, VideoExport, videoName } from './export.js';
import { DECAY, SEED, SIZE_NAMES } from './facts.js';
import { renderCommand, sizeArgument } from './render-command.js';
import { parseSize } from './stage.js';
import { availableFormats, videoBitrate } from './video-format.js';

// The sizes offered: the 720p and 1080p forms, wide, vertical and square.
const OFFERED_SIZES = ['720p', '1080p', '720p-vertical', '1080p-vertical', '720p-square', '1080p-square'];
const FPS_CHOICES = [30, 60];
// The name the shape designer saves its settings file under.
const SETTINGS_FILE = 'Skelmir.ini';

function element(tag, attributes = {}, children = []) {
  const e = document.createElement(tag);
  for (const [k, v] of Object.entries(attributes)) {
    if (k === 'text') e.textContent = v;
    else e.setAttribute(k, v);
  }
  e.append(...children);
  return e;
}

function megabytes(bytes) {
  return `${(bytes / 1e6).toFixed(bytes < 1e7 ? 1 : 0)} MB`;
}

// "WxH@FPS" to { size, fps }, or null.
export function parseExport(text) {
  const m = /^(\d+x\d+)@(\d{1,3})$/.exec(text || '');
  if (!m) return null;
  const size = parseSize(m[1]);
  const fps = Number(m[2]);
  return size && fps >= 1 && fps <= 240 ? { size, fps } : null;
}

export class ExportDialog {
  // player, designer: the page's; button: what opens the dialog; say(text,
  // isError): the page's message line; seed: the address's, if any.
  constructor({ player, designer, button, say, seed }) {
    Object.assign(this, { player, designer, button, say });
    this.job = null;
    this.download = null; // the last video's object URL
    this.background = null; // { name, blob }
    this.build();
    this.ui.seed.value = String(seed ?? this.clockSeed());
    button.addEventListener('click', () => this.open());
    player.onState = () => {
      const disabled = !player.track;
      if (button.disabled !== disabled) button.disabled = disabled;
    };
    player.onState();
  }

  // What time() would tell the module now: the seed a player would use.
  clockSeed() {
    return Math.min(SEED.max, Math.max(SEED.min, Math.floor(Date.now() / 1000)));
  }

  build() {
    const ui = {};
    ui.size = element('select', { id: 'export-size' });
    for (const name of OFFERED_SIZES) {
      const { width, height } = SIZE_NAMES[name];
      ui.size.add(new Option(`${name} (${width}×${height})`, `${width}x${height}`));
    }
    ui.fps = element('select', { id: 'export-fps' });
    for (const fps of FPS_CHOICES) ui.fps.add(new Option(`${fps} fps`, String(fps)));
    ui.title = element('input', { id: 'export-title', type: 'text', autocomplete: 'off' });
    ui.subtitle = element('input', { id: 'export-subtitle', type: 'text', autocomplete: 'off' });
    ui.background = element('input', { id: 'export-background', type: 'file', accept: 'image/png,image/jpeg,.png,.jpg,.jpeg' });
    ui.backgroundName = element('span', { class: 'export-file', text: 'none' });
    ui.backgroundClear = element('button', { type: 'button', id: 'export-background-clear', text: 'None' });
    ui.seed = element('input', { id: 'export-seed', type: 'number', min: String(SEED.min), max: String(SEED.max), step: '1' });
    ui.newSeed = element('button', { type: 'button', id: 'export-new-seed', text: 'New seed' });
    ui.format = element('select', { id: 'export-format' });
    ui.command = element('code', { id: 'export-command' });
    ui.progress = element('progress', { id: 'export-progress', max: '1', value: '0' });
    ui.status = element('span', { id: 'export-status', role: 'status', 'aria-live': 'polite' });
    ui.start = element('button', { type: 'button', id: 'export-start', text: 'Make the video' });
    ui.cancel = element('button', { type: 'button', id: 'export-cancel', text: 'Cancel', disabled: '' });
    ui.close = element('button', { type: 'button', id: 'export-close', text: 'Close' });
    ui.download = element('a', { id: 'export-download', hidden: '' });
    const row = (label, ...controls) => element('label', { class: 'export-row' }, [element('span', { text: label }), ...controls]);
    ui.dialog = element('dialog', { id: 'export-dialog', 'aria-labelledby': 'export-heading' }, [
      element('h2', { id: 'export-heading', text: 'Make a video' }),
      row('Size', ui.size),
      row('Frame rate', ui.fps),
      row('Title', ui.title),
      row('Subtitle', ui.subtitle),
      element('div', { class: 'export-row' }, [
        element('span', { text: 'Background' }),
        element('label', { class: 'button' }, ['Choose image…', ui.background]),
        ui.backgroundName,
        ui.backgroundClear,
      ]),
      element('div', { class: 'export-row' }, [element('label', { for: 'export-seed', text: 'Seed' }), ui.seed, ui.newSeed]),
      row('Format', ui.format),
      element('p', { class: 'export-command' }, [
        element('span', { text: 'The same video with the skelmir program:' }),
        ui.command,
      ]),
      element('div', { class: 'export-progress' }, [ui.progress, ui.status]),
      element('div', { class: 'export-actions' }, [ui.start, ui.cancel, ui.download, ui.close]),
    ]);
    ui.background.hidden = true;
    document.body.append(ui.dialog);
    this.ui = ui;

    const changed = () => this.refresh();
    for (const control of [ui.size, ui.fps, ui.title, ui.subtitle, ui.seed, ui.format]) {
      control.addEventListener('input', changed);
    }
    ui.size.addEventListener('change', () => this.refreshFormats());
    ui.fps.addEventListener('change', () => this.refreshFormats());
    ui.background.addEventListener('change', () => {
      const file = ui.background.files[0];
      this.background = file ? { name: file.name, blob: file } : null;
      ui.background.value = '';
      this.refresh();
    });
    ui.backgroundClear.addEventListener('click', () => {
      this.background = null;
      this.refresh();
    });
    ui.newSeed.addEventListener('click', () => {
      ui.seed.value = String(Math.floor(Math.random() * (SEED.max + 1)));
      this.refresh();
    });
    ui.start.addEventListener('click', () => this.start(this.choices()));
    ui.cancel.addEventListener('click', () => this.cancel());
    ui.close.addEventListener('click', () => ui.dialog.close());
    ui.dialog.addEventListener('cancel', (e) => {
      // Escape closes the dialog, and leaves a running export running.
      if (this.job) e.preventDefault();
    });
  }

  // Sets a menu to `value`, adding it where the menu lacks it.
  choose(menu, value, label) {
    if (![...menu.options].some((o) => o.value === value)) menu.add(new Option(label, value));
    menu.value = value;
  }

  open() {
    this.player.stopSound();
    if (!this.ui.dialog.open) this.ui.dialog.showModal();
    return this.refreshFormats();
  }

  // --- What is chosen ----------------------------------------------------------

  choices() {
    const ui = this.ui;
    const seed = Number(ui.seed.value);
    return {
      size: parseSize(ui.size.value),
      fps: Number(ui.fps.value),
      title: ui.title.value,
      subtitle: ui.subtitle.value,
      background: this.background,
      seed,
      format: ui.format.value || null,
    };
  }

  seedProblem(seed) {
    return Number.isInteger(seed) && seed >= SEED.min && seed <= SEED.max
      ? null
      : `the seed must be a whole number from ${SEED.min} to ${SEED.max}`;
  }

  // What the player draws with and how the command names it: a design of
  // the gallery by its name, the defaults by nothing, anything else as the
  // settings file the designer saves. { bytes, design, custom, decay,
  // impliedDecay }.
  settings() {
    const shown = this.player.design();
    const defaults = !shown.bytes || this.designer.readsAsDefaults(shown.bytes);
    return {
      bytes: shown.bytes,
      design: shown.gallery && !defaults ? shown.name : null,
      custom: !defaults && !shown.gallery,
      decay: shown.decay,
      impliedDecay: shown.ownDecay ?? DECAY.default,
    };
  }

  command(choices, extension) {
    const track = this.player.track;
    const look = this.settings();
    return renderCommand({
      track: fileNameOf(track.name),
      video: videoName(track.name, extension),
      size: choices.size,
      fps: choices.fps,
      seed: choices.seed,
      decay: look.decay,
      design: look.design,
      settings: look.custom ? SETTINGS_FILE : null,
      impliedDecay: look.impliedDecay,
      title: choices.title,
      subtitle: choices.subtitle,
      background: choices.background?.name ?? null,
    });
  }

  async refreshFormats() {
    const track = this.player.track;
    if (!track) return;
    const { size, fps } = this.choices();
    const { width, height } = size;
    const bitrate = videoBitrate(this.player.skelmir, width, height, fps);
    const formats = await availableFormats({ width, height, fps, sampleRate: track.sampleRate, bitrate });
    const menu = this.ui.format;
    const chosen = menu.value;
    menu.replaceChildren(...formats.map((f) => new Option(f.describe, f.name)));
    if (formats.some((f) => f.name === chosen)) menu.value = chosen;
    this.formats = formats;
    this.refresh();
  }

  refresh() {
    const ui = this.ui;
    const track = this.player.track;
    ui.backgroundName.textContent = this.background ? this.background.name : 'none';
    if (!track) return;
    const choices = this.choices();
    const format = this.formats?.find((f) => f.name === choices.format);
    const problem = this.seedProblem(choices.seed);
    ui.command.textContent = problem ? `(${problem})` : this.command(choices, format ? format.extension : '.webm');
    if (this.settings().custom) {
      ui.command.title = `with the settings of the shape designer, saved as ${SETTINGS_FILE} (Save settings file)`;
    } else {
      ui.command.removeAttribute('title');
    }
    ui.start.disabled = Boolean(this.job) || Boolean(problem) || !format;
    if (!this.job && this.formats && this.formats.length === 0) {
      ui.status.textContent = 'This browser cannot encode a video of this size.';
    }
  }

  // --- Making it ---------------------------------------------------------------

  // choices: as choices() gives them; hashes: record the frames' hashes.
  async start(choices, { hashes = false } = {}) {
    const track = this.player.track;
    if (this.job || !track) return;
    const problem = this.seedProblem(choices.seed);
    if (problem) {
      this.say(`Make a video: ${problem}.`, true);
      return;
    }
    this.player.stopSound();
    const ui = this.ui;
    const size = evenSize(choices.size);
    if (size.width !== choices.size.width || size.height !== choices.size.height) {
      this.say(`${choices.size.width}x${choices.size.height} rounded up to ${sizeArgument(size)} (video needs even sizes).`);
    }
    const job = new VideoExport({
      track,
      size,
      fps: choices.fps,
      seed: choices.seed,
      settings: this.settings().bytes,
      decay: this.settings().decay,
      title: choices.title,
      subtitle: choices.subtitle,
      background: choices.background,
      format: choices.format,
      hashes,
    });
    this.job = job;
    document.body.dataset.export = 'running';
    ui.download.hidden = true;
    ui.cancel.disabled = false;
    ui.start.disabled = true;
    ui.progress.value = 0;
    ui.status.textContent = 'Starting…';
    const began = performance.now();
    let shown = 0;
    job.onWarnings = (texts) => this.say(`Make a video: ${texts.join(' ')}`);
    job.onProgress = (done, frames) => {
      const now = performance.now();
      if (done < frames && now - shown < 100) return;
      shown = now;
      ui.progress.max = frames;
      ui.progress.value = done;
      const made = done / choices.fps;
      const speed = made / ((now - began) / 1000);
      ui.status.textContent = `Frame ${done} of ${frames}, ${speed.toFixed(1)}× real time`;
    };
    try {
      const video = await job.run();
      this.finished(video, choices);
    } catch (e) {
      if (e instanceof Cancelled) {
        ui.status.textContent = 'Cancelled: nothing was saved.';
        document.body.dataset.export = 'cancelled';
      } else {
        ui.status.textContent = '';
        this.say(`Make a video: ${e.message || e}`, true);
        document.body.dataset.export = 'failed';
      }
    } finally {
      this.job = null;
      ui.cancel.disabled = true;
      this.refresh();
    }
  }

  finished(video, choices) {
    const ui = this.ui;
    if (this.download) URL.revokeObjectURL(this.download);
    this.download = URL.createObjectURL(video.blob);
    ui.download.href = this.download;
    ui.download.download = video.name;
    ui.download.textContent = `Download ${video.name} again (${megabytes(video.blob.size)})`;
    ui.download.hidden = false;
    ui.progress.max = 1;
    ui.progress.value = 1;
    const speed = video.frames / choices.fps / video.seconds;
    ui.status.textContent = `Done: ${video.frames} frames in ${video.seconds.toFixed(1)} s (${speed.toFixed(1)}× real time), ${video.format}.`;
    window.skelmir.exported = {
      name: video.name,
      bytes: video.blob.size,
      frames: video.frames,
      format: video.format,
      encoder: video.encoder,
      seconds: video.seconds,
      hashes: video.hashes,
      timing: video.timing,
      command: this.command(choices, video.name.slice(video.name.lastIndexOf('.'))),
    };
    document.body.dataset.export = 'done';
    // The download itself.
    const a = element('a', { href: this.download, download: video.name });
    document.body.append(a);
    a.click();
    a.remove();
  }

  cancel() {
    if (!this.job) return;
    this.job.cancel();
    this.ui.status.textContent = 'Cancelling…';
  }

  // The address's export: ?export=WxH@FPS with the track loaded.
  async startFromAddress(params) {
    const asked = parseExport(params.get('export'));
    if (!asked) {
      this.say(`In the address: export "${params.get('export')}" is not WxH@FPS (sides 16 to 8192, 1 to 240 fps).`, true);
      document.body.dataset.export = 'failed';
      return;
    }
    if (!this.player.track) {
      document.body.dataset.export = 'failed';
      return;
    }
    let background = null;
    if (params.get('background')) {
      const url = params.get('background');
      const name = decodeURIComponent(url.split('/').pop() || url);
      const response = await fetch(url);
      if (!response.ok) {
        this.say(`background ${name}: ${response.status} ${response.statusText || 'could not be fetched'}`, true);
        document.body.dataset.export = 'failed';
        return;
      }
      background = { name, blob: await response.blob() };
    }
    const ui = this.ui;
    this.choose(ui.size, `${asked.size.width}x${asked.size.height}`, `${asked.size.width}×${asked.size.height}`);
    this.choose(ui.fps, String(asked.fps), `${asked.fps} fps`);
    ui.title.value = params.get('title') ?? '';
    ui.subtitle.value = params.get('subtitle') ?? '';
    this.background = background;
    await this.open();
    const format = params.get('format');
    if (format) {
      if (!this.formats.some((f) => f.name === format)) {
        this.say(`In the address: format "${format}" is not one this browser can make here (${this.formats.map((f) => f.name).join(', ') || 'none'}).`, true);
        document.body.dataset.export = 'failed';
        return;
      }
      ui.format.value = format;
    }
    await this.start(this.choices(), { hashes: params.get('hashes') === '1' });
  }
}
