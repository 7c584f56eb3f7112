// The player: a sound file (chosen, dropped or named by ?audio=URL), the
// demo's music or live input drives the module, frame by frame, as
// `skelmir play` and `skelmir live` do: each frame hands the sound around
// the sample being heard (or the newest samples) to the host's engine
// (engine.js), which analyses it and draws over the last picture, faded,
// and the stage shows the picture.
import { decodeTrack, soundAt, trackOfSamples } from './analysis.js';
import { FrameEngine } from './engine.js';
import { AUDIO_FRAME_BYTES } from './facts.js';
import { LiveInput } from './live-input.js';
import { Picture } from './skelmir.js';
import { lengthOf, tooLong } from './track-length.js';

const SETTINGS = '/settings/player.ini';
const DEMO_NAME = 'The demo';
// Records come analysed: the engine's analysis, and with it its rate, goes
// unused for them.
const RECORDS_RATE = 48000;

// Changes the text only when it differs, so frames do not touch the page's layout.
function setText(element, text) {
  if (element.textContent !== text) element.textContent = text;
}

function clock(seconds) {
  const s = Math.max(0, Math.floor(seconds));
  return `${Math.floor(s / 60)}:${String(s % 60).padStart(2, '0')}`;
}

export class Player {
  constructor({ skelmir, stage, ui, decay, say }) {
    this.skelmir = skelmir;
    this.stage = stage;
    this.ui = ui;
    this.decay = decay;
    this.say = say; // say(text, isError)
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

    skelmir.start(SETTINGS);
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

  // The player shows the picture again (after the designer had it).
  activate(settingsBytes) {
    this.active = true;
    if (settingsBytes) this.useSettings(settingsBytes);
    this.newPicture();
    this.stage.show(this.picture);
    this.loop();
  }

  deactivate() {
    this.active = false;
  }

  // The settings file the module draws with (null: none, the defaults).
  settingsBytes() {
    return this.skelmir.readFile(SETTINGS);
  }

  // The settings the module draws with, as a settings file's bytes: the
  // module starts again with them.
  useSettings(bytes) {
    this.skelmir.writeFile(SETTINGS, bytes);
    this.skelmir.start(SETTINGS);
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
    this.engine = new FrameEngine(this.skelmir, this.picture, rate, this.decay);
    return this.engine;
  }

  // One frame from the sound of this moment: the sample being heard, or
  // live, the newest samples.
  drawNow() {
    const engine = this.engineFor((this.live || this.track).sampleRate);
    const now = this.position();
    engine.draw(this.live ? this.live.soundNow(engine.reach) : soundAt(this.track, now));
    this.stage.show(this.picture);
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
      hashes.push(this.picture.hash());
    }
    return hashes;
  }
}
