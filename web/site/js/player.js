// The player: a sound file (chosen, dropped or named by ?audio=URL), the
// demo's music or live input drives the module, frame by frame, as
// `skelmir play` and `skelmir live` do: each frame hands the sound around
// the sample being heard (or the newest samples) to the host's engine
// (engine.js), which analyses it and draws over the last picture, faded,
// and the stage shows the picture. The engine draws a show of designs
// (design-show.js), as `skelmir play --design NAME` does: the design
// chosen, the next and previous, a random one, or a change every so often,
// each blended into the next by two copies of the module.
import { decodeTrack, soundAt, trackOfSamples } from './analysis.js';
import { DesignShow } from './design-show.js';
import { FrameEngine } from './engine.js';
import { AUDIO_FRAME_BYTES, SEED } from './facts.js';
import { designFacts, galleryPath } from './gallery.js';
import { LiveInput } from './live-input.js';
import { Picture } from './skelmir.js';
import { lengthOf, tooLong } from './track-length.js';

const SETTINGS = '/settings/player.ini';
// The frames a second a show counts in, the native windows' (play and
// live): what the page draws at on a screen of 60 Hz.
const SHOW_FPS = 60;
// How long a design's name shows over the picture as it starts.
const NAME_SECONDS = 3;
const DEMO_NAME = 'The demo';
// Records come analysed: the engine's analysis, and with it its rate, goes
// unused for them.
const RECORDS_RATE = 48000;

function sameBytes(a, b) {
  return a && b && a.length === b.length && a.every((x, i) => x === b[i]);
}

// Changes the text only when it differs, so frames do not touch the page's layout.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

// A seed for a show's order where the address gives none.
function clockSeed() {
  return Math.floor(Date.now() / 1000) % (SEED.max + 1);
}

export class Player {
  // skelmir: the module the player draws with; other: a second instance,
  // the show's second copy. designs: the gallery's, [{ name, bytes,
  // description, decay }]; start: the name of the one shown first (the
  // gallery's defaults where none is given). decay: the address's, over
  // every design's (null: each design's). seed: the address's (undefined:
  // the clock).
  constructor({ skelmir, other, stage, ui, decay = null, seed, designs = [], start = 'defaults', say }) {
    this.skelmir = skelmir;
    this.other = other;
    this.stage = stage;
    this.ui = ui;
    this.userDecay = decay;
    this.seed = seed;
    this.say = say; // say(text, isError)
    this.gallery = designs;
    this.showDesigns = designs.map((d) => ({ name: d.name, path: galleryPath(d.name), decay: d.decay }));
    for (const d of designs) skelmir.writeFile(galleryPath(d.name), d.bytes);
    this.show = null;
    this.changeEvery = 0;
    this.handed = 0; // designs the designer has handed over
    this.onDesign = null; // called with the design's name whenever another starts
    this.active = true;
    this.track = null;
    this.engine = null; // the host's engine for the picture and the sound's rate
    this.context = null;
    this.source = null;
    this.playing = false;
    this.offset = 0; // where play starts or was paused, seconds
    this.live = null;
    this.picture = null;
    this.looping = false;
    this.onState = null; // called whenever what is shown changes
    this.demo = null; // the demo's track, made when first asked for

    // Where the gallery has no such design: the module's defaults.
    this.startShow(this.showDesigns.find((d) => d.name === start) ?? { name: 'defaults', path: '', decay: null });
    stage.onResize(() => this.active && this.newPicture());
    this.bindControls();
    this.showState();
  }

  bindControls() {
    const ui = this.ui;
    ui.file.addEventListener('change', () => {
      if (ui.file.files.length > 0) this.openFile(ui.file.files[0]);
      ui.file.value = '';
    });
    ui.demo.addEventListener('click', () => this.openDemo());
    ui.play.addEventListener('click', () => this.togglePlay());
    ui.seek.addEventListener('input', () => this.seek(Number(ui.seek.value)));
    ui.fullscreen.addEventListener('click', () => this.toggleFullscreen());
    ui.microphone.addEventListener('click', () => this.openLive('microphone'));
    ui.tab.addEventListener('click', () => this.openLive('tab'));
    ui.next.addEventListener('click', () => this.next());
    ui.previous.addEventListener('click', () => this.previous());
    ui.random.addEventListener('click', () => this.random());
    ui.changeEvery.addEventListener('change', () => this.setChangeEvery(Number(ui.changeEvery.value)));
    const box = this.stage.box;
    box.addEventListener('dragover', (e) => {
      e.preventDefault();
      box.classList.add('dropping');
    });
    box.addEventListener('dragleave', () => box.classList.remove('dropping'));
    box.addEventListener('drop', (e) => {
      e.preventDefault();
      box.classList.remove('dropping');
      if (e.dataTransfer.files.length > 0) this.openFile(e.dataTransfer.files[0]);
    });
  }

  // --- What is shown --------------------------------------------------------

  // The picture is drawn where the native windows draw one of the stage's
  // size (720 rows for 750 and more), and the browser stretches it.
  newPicture() {
    const { width, height } = this.skelmir.drawSizeFor(this.stage.size());
    if (this.picture && this.picture.width === width && this.picture.height === height) return;
    if (this.picture) this.picture.dispose();
    this.picture = new Picture(this.skelmir, width, height);
    this.stage.show(this.picture);
  }

  // The player shows the picture again (after the designer had it), with
  // the designer's design where it handed one over ({ name, bytes }).
  activate(design) {
    this.active = true;
    if (design) this.showDesignerDesign(design);
    this.newPicture();
    this.stage.show(this.picture);
    this.loop();
  }

  deactivate() {
    this.active = false;
    this.ui.caption.hidden = true;
  }

  // The settings file of the design shown (null: none, the defaults).
  settingsBytes() {
    const { path } = this.show.current;
    return path ? this.skelmir.readFile(path) : null;
  }

  // The decay the design shown is drawn with: the address's, else the
  // design's, else the host's default.
  get decay() {
    return this.show.decay;
  }

  // The design shown: { name, bytes, decay, ownDecay, gallery }: decay
  // the one it is drawn with, ownDecay its file's (null: none), gallery
  // true where it is the gallery's of that name, as it is there.
  design() {
    const { name, path } = this.show.current;
    const bytes = path ? this.skelmir.readFile(path) : null;
    const ownDecay = this.designDecay(path, name);
    return { name, bytes, decay: this.show.decay, ownDecay, gallery: path === galleryPath(name) };
  }

  // The settings the module draws with, as a settings file's bytes: the
  // show starts again with them, the module as loaded afresh.
  useSettings(bytes) {
    this.skelmir.writeFile(SETTINGS, bytes);
    this.startShow({ name: 'settings', path: SETTINGS, decay: designFacts(this.skelmir, SETTINGS, 'settings').decay });
  }

  // --- Designs ----------------------------------------------------------------

  // A new show from `start`, with both copies loaded afresh: through the
  // gallery in its order, or with a change every so often, in an order of
  // the seed.
  startShow(start) {
    if (this.engine) this.engine.dispose();
    this.engine = null;
    if (this.show) this.show.dispose();
    this.show = new DesignShow({
      skelmir: this.skelmir,
      other: this.other,
      designs: this.showDesigns,
      start,
      changeEvery: this.changeEvery,
      seed: this.seed ?? clockSeed(),
      fps: SHOW_FPS,
      decay: this.userDecay,
    });
    this.designStarted(false);
  }

  get drawing() {
    return this.playing || Boolean(this.live);
  }

  next() {
    this.show.next();
    this.asked();
  }

  previous() {
    this.show.previous();
    this.asked();
  }

  // Design `index` of the gallery.
  pick(index) {
    this.show.pick(index);
    this.asked();
  }

  random() {
    if (this.show.random() < 0) this.say('There is no other design.');
    else this.asked();
  }

  // A design asked for blends in at the next frame; where no frames are
  // drawn, the show moves to it at once.
  asked() {
    if (this.drawing) return;
    this.show.settle();
    if (this.show.changed()) this.designStarted(false);
  }

  toggleHold() {
    this.show.held = !this.show.held;
    const { name } = this.show.current;
    this.say(this.show.held ? `Holding ${name}: no change by itself until L again.` : `${name} is no longer held.`);
  }

  // Seconds between changes (0: only when asked): the show starts again
  // from the design shown, the others in an order of the seed.
  setChangeEvery(seconds) {
    this.changeEvery = seconds;
    const { name, path } = this.show.current;
    const start = this.showDesigns.find((d) => d.path === path) ?? { name, path, decay: this.designDecay(path, name) };
    this.startShow(start);
  }

  designDecay(path, name) {
    return path ? designFacts(this.skelmir, path, name).decay : null;
  }

  // The designer's design, shown next (the gallery's, where it is one as
  // it is there): each in a file of its own, since the show tells designs
  // by their files.
  showDesignerDesign({ name, bytes }) {
    const index = this.gallery.findIndex((d) => d.name === name && sameBytes(d.bytes, bytes));
    if (index >= 0) {
      this.pick(index);
      return;
    }
    const path = `/settings/designer-${++this.handed}.ini`;
    this.skelmir.writeFile(path, bytes);
    this.show.showDesign({ name, path, decay: this.designDecay(path, name) });
    this.asked();
  }

  // After the show started another design: the page says which, and with
  // `caption` shows its name over the picture for a moment.
  designStarted(caption) {
    const { name, path } = this.show.current;
    const description = path ? designFacts(this.skelmir, path, name).description : '';
    setText(this.ui.design, description ? `${name}: ${description}` : name);
    if (caption) {
      const box = this.ui.caption;
      setText(box, name);
      box.hidden = false;
      clearTimeout(this.captionTimer);
      this.captionTimer = setTimeout(() => {
        box.hidden = true;
      }, NAME_SECONDS * 1000);
    }
    this.onDesign?.(name);
  }

  showState() {
    const ui = this.ui;
    const track = this.track;
    ui.play.disabled = !track;
    ui.seek.disabled = !track;
    setText(ui.play, this.playing ? 'Pause' : 'Play');
    ui.seek.max = track ? String(track.duration) : '0';
    const now = this.position();
    if (document.activeElement !== ui.seek) ui.seek.value = String(now);
    setText(ui.time, track ? `${clock(now)} / ${clock(track.duration)}` : '');
    let title = '';
    if (this.live) title = this.live.kind === 'microphone' ? 'Microphone' : "A tab's sound";
    else if (track) title = `${track.name} (${track.sampleRate} Hz, ${track.sourceChannels} ch)`;
    setText(ui.title, title);
    this.stage.box.classList.toggle('empty', !track && !this.live);
    this.onState?.();
  }

  // --- Sources ---------------------------------------------------------------

  async openFile(file) {
    await this.openSound(file.name, async () => file);
  }

  // Messages name the address as it was given.
  async openUrl(url) {
    await this.openSound(url, async () => {
      let response;
      try {
        response = await fetch(url);
      } catch (e) {
        throw new Error(
          `${url}: could not be fetched (${e.message || e}): no server answers at that address, ` +
            'or it does not let this page read the file',
        );
      }
      if (!response.ok) throw new Error(`${url}: ${response.status} ${response.statusText || 'could not be fetched'}`);
      return response.blob();
    });
  }

  // read() gives the file as a Blob. Its length is asked before it is
  // decoded, so that a track too long for the page is refused before it
  // takes the memory.
  async openSound(name, read) {
    this.stopSound();
    this.say(`Reading ${name}…`);
    try {
      const blob = await read();
      const refusal = blob.size > 0 ? tooLong(name, await lengthOf(blob)) : null;
      if (refusal) throw refusal;
      const track = await decodeTrack(name, new Uint8Array(await blob.arrayBuffer()));
      this.setTrack(track);
      this.say('');
      await this.play();
    } catch (e) {
      this.say(e.message || String(e), true);
      this.showState();
    }
  }

  // skelmir demo's music, made in the page by the same code, once.
  async openDemo() {
    this.stopSound();
    if (!this.demo) {
      const { sampleRate, samples } = this.skelmir.demoSong();
      this.demo = trackOfSamples(DEMO_NAME, sampleRate, samples);
    }
    this.setTrack(this.demo);
    this.say('');
    await this.play();
  }

  setTrack(track) {
    this.track = track;
    this.offset = 0;
    this.showState();
  }

  async openLive(kind) {
    this.stopSound();
    try {
      this.live = await LiveInput.open(kind);
      this.track = null;
      this.say('');
      this.showState();
      this.loop();
    } catch (e) {
      this.live = null;
      this.say(`${kind === 'microphone' ? 'Microphone' : "Tab's sound"}: ${e.message || e.name || e}`, true);
      this.showState();
    }
  }

  // Stops whatever sound plays or is captured.
  stopSound() {
    if (this.playing) this.pause();
    if (this.live) {
      this.live.close();
      this.live = null;
    }
  }

  // --- Playing a track ---------------------------------------------------------

  async play() {
    if (!this.track) return;
    const rate = this.track.sampleRate;
    if (!this.context || this.context.sampleRate !== rate) {
      if (this.context) this.context.close();
      this.context = new AudioContext({ sampleRate: rate });
    }
    // Without a gesture on the page the browser may hold the sound back.
    await Promise.race([this.context.resume(), new Promise((resolve) => setTimeout(resolve, 500))]);
    if (this.context.state !== 'running') {
      this.say('The browser holds the sound back until you press Play.');
      this.showState();
      return;
    }
    if (this.offset >= this.track.duration) this.offset = 0;
    this.startSource();
    this.playing = true;
    this.showState();
    this.loop();
  }

  startSource() {
    const source = this.context.createBufferSource();
    source.buffer = this.track.buffer;
    source.connect(this.context.destination);
    source.start(0, this.offset);
    this.startedAt = this.context.currentTime - this.offset;
    this.source = source;
  }

  pause() {
    if (!this.playing) return;
    this.offset = this.position();
    this.playing = false;
    this.source.stop();
    this.source = null;
    this.showState();
  }

  togglePlay() {
    if (this.playing) this.pause();
    else this.play();
  }

  seek(seconds) {
    if (!this.track) return;
    this.offset = Math.min(Math.max(0, seconds), this.track.duration);
    if (this.playing) {
      this.source.stop();
      this.startSource();
    }
    this.showState();
  }

  // The moment of the track being heard: what the output device plays now,
  // not what was last handed to it.
  position() {
    if (!this.track) return 0;
    if (!this.playing) return this.offset;
    const stamp = this.context.getOutputTimestamp ? this.context.getOutputTimestamp() : null;
    const heard =
      stamp && stamp.contextTime > 0
        ? stamp.contextTime
        : this.context.currentTime - (this.context.outputLatency || this.context.baseLatency || 0);
    return Math.min(Math.max(0, heard - this.startedAt), this.track.duration);
  }

  toggleFullscreen() {
    if (document.fullscreenElement) document.exitFullscreen();
    else this.stage.box.requestFullscreen().catch((e) => this.say(`Full screen: ${e.message}`, true));
  }

  // --- Frames ---------------------------------------------------------------------

  loop() {
    if (this.looping) return;
    this.looping = true;
    const tick = () => {
      if (!this.active || (!this.playing && !this.live)) {
        this.looping = false;
        this.showState();
        return;
      }
      this.drawNow();
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }

  // The engine that draws the picture shown from sound at `rate`, made
  // anew when either changes.
  engineFor(rate) {
    if (!this.picture) this.newPicture();
    const current = this.engine;
    if (current && current.picture === this.picture && current.sampleRate === rate) return current;
    if (current) current.dispose();
    this.engine = new FrameEngine(this.skelmir, this.picture, rate, null, this.show);
    return this.engine;
  }

  // One frame from the sound of this moment: the sample being heard, or
  // live, the newest samples.
  drawNow() {
    const engine = this.engineFor((this.live || this.track).sampleRate);
    const now = this.position();
    engine.draw(this.live ? this.live.soundNow(engine.reach) : soundAt(this.track, now));
    this.stage.show(this.picture);
    if (this.show.changed()) this.designStarted(true);
    if (this.live) {
      if (this.live.ended) this.stopSound();
    } else if (now >= this.track.duration) {
      this.playing = false;
      this.offset = 0;
      this.source = null;
    }
    this.showState();
  }

  // Draws recorded AudioFrame records (as `skelmir analyze --dump` writes
  // them) one after another through the engine, as live frames are drawn;
  // returns each frame's hash.
  showRecords(records) {
    this.newPicture();
    const engine = this.engineFor(this.engine ? this.engine.sampleRate : RECORDS_RATE);
    const hashes = [];
    for (let at = 0; at + AUDIO_FRAME_BYTES <= records.length; at += AUDIO_FRAME_BYTES) {
      engine.drawRecord(records.subarray(at, at + AUDIO_FRAME_BYTES));
      this.stage.show(this.picture);
      if (this.show.changed()) this.designStarted(true);
      hashes.push(this.picture.hash());
    }
    return hashes;
  }
}
