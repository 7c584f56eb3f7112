// Sound for the picture: decoding a file as the native host reads it
// (stereo, at the file's own rate) and the host's analysis of the samples
// around a moment, compiled from host/analysis into the module's
// WebAssembly, so that the page's AudioFrame is the native one. The
// browser's AnalyserNode is not used: it applies its own window and
// smoothing.
import { AUDIO_FRAME_BYTES, DOWN_MIX } from './facts.js';
import { sampleRateOf } from './sample-rate.js';

const FALLBACK_RATE = 48000;
const LOWEST_RATE = 3000;
const HIGHEST_RATE = 768000;

export class Track {
  constructor(name, sampleRate, left, right, sourceChannels) {
    this.name = name;
    this.sampleRate = sampleRate;
    this.left = left;
    this.right = right;
    this.length = left.length;
    this.sourceChannels = sourceChannels;
    this.duration = this.length / sampleRate;
  }
}

// The stereo of the browser's channels (the WAV order: L, R, C, LFE, then
// surrounds) by the host's down-mix; two channels stay as they are, as the
// native decoder reads them.
function stereoOf(name, buffer) {
  const n = buffer.numberOfChannels;
  if (n === 2) return [buffer.getChannelData(0), buffer.getChannelData(1)];
  const mix = DOWN_MIX[n];
  if (!mix) throw new Error(`${name}: ${n} channels, more than this page mixes down`);
  const left = new Float32Array(buffer.length);
  const right = new Float32Array(buffer.length);
  for (let c = 0; c < n; ++c) {
    const toLeft = Math.fround(mix.left[c]);
    const toRight = Math.fround(mix.right[c]);
    const data = buffer.getChannelData(c);
    for (let i = 0; i < data.length; ++i) {
      left[i] = Math.fround(left[i] + Math.fround(toLeft * data[i]));
      right[i] = Math.fround(right[i] + Math.fround(toRight * data[i]));
    }
  }
  return [left, right];
}

// Decodes a whole file. Throws an Error whose message says what is wrong.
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
  const [left, right] = stereoOf(name, buffer);
  return new Track(name, buffer.sampleRate, left, right, buffer.numberOfChannels);
}

// The host's analyser for one sample rate, and a window of samples in the
// module's memory.
export class FrameAnalysis {
  constructor(skelmir, sampleRate) {
    this.skelmir = skelmir;
    this.sampleRate = sampleRate;
    this.analyzer = skelmir.wasm._skelmir_analyzer_new(sampleRate);
    this.half = skelmir.wasm._skelmir_half_window(this.analyzer);
    this.window = skelmir.malloc(this.half * 2 * 2 * 4);
  }

  dispose() {
    this.skelmir.wasm._skelmir_analyzer_delete(this.analyzer);
    this.skelmir.free(this.window);
  }

  // Fills the AudioFrame at `frame` for the moment of sample `centre` of
  // the channels, which hold `length` samples; samples outside read as
  // silence, as the host reads them.
  fill(left, right, length, centre, positionMs, frame) {
    const count = this.half * 2;
    const samples = new Float32Array(this.skelmir.heap.buffer, this.window, count * 2);
    const start = centre - this.half;
    for (let i = 0; i < count; ++i) {
      const k = start + i;
      const inside = k >= 0 && k < length;
      samples[2 * i] = inside ? left[k] : 0;
      samples[2 * i + 1] = inside ? right[k] : 0;
    }
    this.skelmir.wasm._skelmir_fill_audio_frame(this.window, count, this.half, positionMs >>> 0, this.analyzer, frame);
  }

  // Frame n of a render at `fps`: the centre sample and its position in ms,
  // by the host's frame clock.
  clockOf(n, fps) {
    const w = this.skelmir.wasm;
    return { centre: w._skelmir_center_sample(n, this.sampleRate, fps), positionMs: w._skelmir_position_ms(n, this.sampleRate, fps) };
  }
}

// The AudioFrame records of a whole track at `fps`, as `skelmir analyze
// --dump` writes them.
export function analyzeTrack(skelmir, track, fps) {
  const analysis = new FrameAnalysis(skelmir, track.sampleRate);
  const frames = skelmir.wasm._skelmir_frame_count(track.length, track.sampleRate, fps);
  const frame = skelmir.malloc(AUDIO_FRAME_BYTES);
  const out = new Uint8Array(frames * AUDIO_FRAME_BYTES);
  try {
    for (let n = 0; n < frames; ++n) {
      const { centre, positionMs } = analysis.clockOf(n, fps);
      analysis.fill(track.left, track.right, track.length, centre, positionMs, frame);
      out.set(skelmir.heap.subarray(frame, frame + AUDIO_FRAME_BYTES), n * AUDIO_FRAME_BYTES);
    }
  } finally {
    skelmir.free(frame);
    analysis.dispose();
  }
  return out;
}
