// Sound for the picture: decoding a file as the native host reads it
// (stereo, at the file's own rate, more channels mixed down by the host's
// table), the windows of samples the host's analysis reads, and that
// analysis alone, as `skelmir analyze --dump` runs it. The analysis is the
// host's, compiled into the module's WebAssembly, so that the page's
// AudioFrame is the native one. The browser's AnalyserNode is not used: it
// applies its own window and smoothing.
import { AUDIO_FRAME_BYTES, DOWN_MIX } from './facts.js';
import { sampleRateOf } from './sample-rate.js';
import { tooLong } from './track-length.js';

const FALLBACK_RATE = 48000;
const LOWEST_RATE = 3000;
const HIGHEST_RATE = 768000;

// A track: `buffer`, an AudioBuffer of two channels, plays it, and its
// channels are the samples the analysis reads (one copy of the track).
export class Track {
  constructor(name, buffer, sourceChannels) {
    this.name = name;
    this.buffer = buffer;
    this.sampleRate = buffer.sampleRate;
    this.left = buffer.getChannelData(0);
    this.right = buffer.getChannelData(1);
    this.length = buffer.length;
    this.sourceChannels = sourceChannels;
    this.duration = this.length / this.sampleRate;
  }
}

// A track of interleaved stereo samples made in the page.
export function trackOfSamples(name, sampleRate, interleaved) {
  const length = interleaved.length / 2;
  const buffer = new AudioBuffer({ numberOfChannels: 2, length, sampleRate });
  const left = buffer.getChannelData(0);
  const right = buffer.getChannelData(1);
  for (let i = 0; i < length; ++i) {
    left[i] = interleaved[2 * i];
    right[i] = interleaved[2 * i + 1];
  }
  return new Track(name, buffer, 2);
}

// The stereo of the browser's channels (the WAV order: L, R, C, LFE, then
// surrounds) by the host's down-mix, as an AudioBuffer; two channels stay
// as they are, as the native decoder reads them.
function stereoOf(name, buffer) {
  const n = buffer.numberOfChannels;
  if (n === 2) return buffer;
  const mix = DOWN_MIX[n];
  if (!mix) throw new Error(`${name}: ${n} channels, more than this page mixes down`);
  const stereo = new AudioBuffer({ numberOfChannels: 2, length: buffer.length, sampleRate: buffer.sampleRate });
  const left = stereo.getChannelData(0);
  const right = stereo.getChannelData(1);
  for (let c = 0; c < n; ++c) {
    const toLeft = Math.fround(mix.left[c]);
    const toRight = Math.fround(mix.right[c]);
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) {
      left[i] = Math.fround(left[i] + Math.fround(toLeft * data[i]));
      right[i] = Math.fround(right[i] + Math.fround(toRight * data[i]));
    }
  }
  return stereo;
}

// Decodes a whole file. Throws an Error whose message says what is wrong;
// `name` names the file in it. A track longer than the page takes
// (track-length.js) is refused here too, where its length could not be
// known before decoding.
export async function decodeTrack(name, bytes) {
  if (bytes.length === 0) throw new Error(`${name}: empty file, not audio`);
  const sniffed = sampleRateOf(bytes);
  const rate = sniffed && sniffed >= LOWEST_RATE && sniffed <= HIGHEST_RATE ? sniffed : FALLBACK_RATE;
  const context = new OfflineAudioContext({ numberOfChannels: 2, length: 1, sampleRate: rate });
  let buffer;
  try {
    // decodeAudioData takes the bytes over; give it a copy.
    buffer = await context.decodeAudioData(bytes.slice().buffer);
  } catch (e) {
    throw new Error(`${name}: not a sound file this browser can decode (${e.message || e.name || e})`);
  }
  if (buffer.length === 0) throw new Error(`${name}: the track is empty (zero length)`);
  const refusal = tooLong(name, buffer.duration);
  if (refusal) throw refusal;
  return new Track(name, stereoOf(name, buffer), buffer.numberOfChannels);
}

// The sound of a frame, as the page hands it to the host's engine or
// analysis: { left, right, length, centre, positionMs }, channels of
// `length` samples with the frame's moment at sample `centre` (samples
// outside read as silence) and `positionMs` its time in the track.

// The sound of the moment `seconds` into the track, as `skelmir play` takes
// the sample being heard.
export function soundAt(track, seconds) {
  const centre = Math.floor(seconds * track.sampleRate);
  const positionMs = Math.floor((centre * 1000) / track.sampleRate);
  return { left: track.left, right: track.right, length: track.length, centre, positionMs };
}

// Frames of a render of the track at `fps`, and the sound of frame n, by
// the host's frame clock, as `skelmir render` and `analyze --dump` count
// them.
export function frameCount(skelmir, track, fps) {
  return skelmir.wasm._skelmir_frame_count(track.length, track.sampleRate, fps);
}

export function soundOfFrame(skelmir, track, n, fps) {
  const w = skelmir.wasm;
  const centre = w._skelmir_center_sample(n, track.sampleRate, fps);
  const positionMs = w._skelmir_position_ms(n, track.sampleRate, fps);
  return { left: track.left, right: track.right, length: track.length, centre, positionMs };
}

// What the host's analysis reads of a frame's sound: 2 * reach interleaved
// stereo samples in the module's memory, the moment in the middle
// (host/analysis/sound_window.h).
export class SoundWindow {
  constructor(skelmir, reach) {
    this.skelmir = skelmir;
    this.count = 2 * reach;
    this.centre = reach;
    this.address = skelmir.malloc(this.count * 2 * 4);
  }

  dispose() {
    this.skelmir.free(this.address);
  }

  // Copies in the samples around the sound's moment; returns its positionMs.
  fill({ left, right, length, centre, positionMs }) {
    const samples = new Float32Array(this.skelmir.heap.buffer, this.address, this.count * 2);
    const start = centre - this.centre;
    for (let i = 0; i < this.count; ++i) {
      const k = start + i;
      const inside = k >= 0 && k < length;
      samples[2 * i] = inside ? left[k] : 0;
      samples[2 * i + 1] = inside ? right[k] : 0;
    }
    return positionMs >>> 0;
  }
}

// The host's analysis alone (host/analysis/frame_analysis.h) for one sample
// rate: a frame's sound to its AudioFrame, without drawing.
export class FrameAnalysis {
  constructor(skelmir, sampleRate) {
    this.skelmir = skelmir;
    this.sampleRate = sampleRate;
    this.analysis = skelmir.wasm._skelmir_analysis_new(sampleRate);
    this.window = new SoundWindow(skelmir, skelmir.wasm._skelmir_analysis_reach(this.analysis));
  }

  dispose() {
    this.skelmir.wasm._skelmir_analysis_delete(this.analysis);
    this.window.dispose();
  }

  // Fills the AudioFrame at address `frame`.
  fill(sound, frame) {
    const positionMs = this.window.fill(sound);
    const { address, count, centre } = this.window;
    this.skelmir.wasm._skelmir_analysis_fill(this.analysis, address, count, centre, positionMs, frame);
  }
}

// The AudioFrame records of a whole track at `fps`, as `skelmir analyze
// --dump` writes them.
export function analyzeTrack(skelmir, track, fps) {
  const analysis = new FrameAnalysis(skelmir, track.sampleRate);
  const frames = frameCount(skelmir, track, fps);
  const frame = skelmir.malloc(AUDIO_FRAME_BYTES);
  const out = new Uint8Array(frames * AUDIO_FRAME_BYTES);
  try {
    for (let n = 0; n < frames; ++n) {
      analysis.fill(soundOfFrame(skelmir, track, n, fps), frame);
      out.set(skelmir.heap.subarray(frame, frame + AUDIO_FRAME_BYTES), n * AUDIO_FRAME_BYTES);
    }
  } finally {
    skelmir.free(frame);
    analysis.dispose();
  }
  return out;
}
