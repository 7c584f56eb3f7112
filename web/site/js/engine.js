// The host's engine in the page: host/engine/frame_engine.h's FrameEngine,
// compiled into the module's WebAssembly and driving the module through
// QueryModule's descriptor, as the native commands drive the plug-in file.
// It is the page's one way to a frame: a frame's sound (analysis.js) in,
// the host's analysis into the AudioFrame, the picture's last frame faded
// by the decay, the module's drawing on top, into the Picture's pixels.
//
//   const engine = new FrameEngine(skelmir, picture, track.sampleRate, decay);
//   engine.draw(soundAt(track, seconds));     // or soundOfFrame(skelmir, track, n, fps)
//   stage.show(picture);                     // or hand picture.pixels to an encoder
//
// An engine draws pictures of one size from sound at one rate: make another
// for another picture or track. The module must be started (Skelmir.start)
// before the first frame. With a show of designs (design-show.js), the
// engine draws what the show says each frame, each design with its own
// decay, and `decay` is not used.
import { AUDIO_FRAME_BYTES } from './facts.js';
import { SoundWindow } from './analysis.js';

export class FrameEngine {
  constructor(skelmir, picture, sampleRate, decay, show = null) {
    this.skelmir = skelmir;
    this.picture = picture;
    this.sampleRate = sampleRate;
    this.decay = decay;
    this.show = show;
    const w = skelmir.wasm;
    this.engine = show
      ? w._skelmir_show_engine_new(show.address, sampleRate, picture.width, picture.height)
      : w._skelmir_engine_new(skelmir.plugin.address, sampleRate, picture.width, picture.height, decay);
    this.window = new SoundWindow(skelmir, w._skelmir_engine_reach(this.engine));
    this.record = 0; // room for an AudioFrame record, made when one is drawn
  }

  // Samples on either side of a frame's moment that the analysis reads.
  get reach() {
    return this.window.centre;
  }

  dispose() {
    this.skelmir.wasm._skelmir_engine_delete(this.engine);
    this.window.dispose();
    if (this.record) this.skelmir.free(this.record);
  }

  // The frame of a sound: { left, right, length, centre, positionMs }.
  draw(sound) {
    const positionMs = this.window.fill(sound);
    const { address, count, centre } = this.window;
    this.skelmir.wasm._skelmir_engine_draw(this.engine, address, count, centre, positionMs, this.picture.pixels);
  }

  // The frame of an AudioFrame record (as `skelmir analyze --dump` writes
  // them), given to the module as it is.
  drawRecord(bytes) {
    if (!this.record) this.record = this.skelmir.malloc(AUDIO_FRAME_BYTES);
    this.skelmir.heap.set(bytes.subarray(0, AUDIO_FRAME_BYTES), this.record);
    this.skelmir.wasm._skelmir_engine_draw_record(this.engine, this.record, this.picture.pixels);
  }
}
