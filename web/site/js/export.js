// Making a video of a track in the page, as `skelmir render TRACK -o
// VIDEO` makes it: every frame drawn by the host's engine from the sound of
// frame n at the frame rate (the frame clock's, soundOfFrame), by a module
// loaded afresh with the seed and the player's settings; made into the
// video's yuv420p frame by the host's own passes (web/video_frames.cpp: the
// upscaler for large sizes, the background and the title laid on, BT.709);
// encoded by the browser's WebCodecs encoders as fast as they take frames,
// never paced by a clock; and muxed (mediabunny) into a file kept in Blobs
// (file-parts.js), so that the page's memory stays flat however long the
// song. The sound is the track's, padded with silence to the picture's
// length.
//
//   const job = new VideoExport({ track, size, fps, seed, ... });
//   job.onProgress = (done, frames) => ...;
//   job.onWarnings = (texts) => ...;            // what the title had to cut or leave out
//   const { blob, name } = await job.run();     // job.cancel() stops it: run() rejects with a Cancelled
import { frameCount, soundOfFrame } from './analysis.js';
import { FrameEngine } from './engine.js';
import { FileParts } from './file-parts.js';
import { Output, StreamTarget, EncodedPacket } from './mediabunny.js';
import { backgroundPixels, titleCoverage } from './overlay.js';
import { loadSkelmir, Picture } from './skelmir.js';
import { availableFormats, noFormatReason, videoBitrate } from './video-format.js';

const SETTINGS = '/settings/export.ini';
// Frames waiting in the encoder before drawing waits for it: enough to keep
// it busy while the next frame is drawn.
const QUEUED_FRAMES = 3;
// The sound is encoded this far ahead of the picture, in seconds, so that
// the muxer always has both to interleave.
const SOUND_AHEAD = 1;
// A keyframe every this many seconds, for seeking.
const KEYFRAME_SECONDS = 2;
// The muxer hands the file on in chunks of this size.
const CHUNK_BYTES = 4 << 20;
// How long drawing may keep the page from answering (the cancel button).
const LONGEST_BUSY_MS = 50;

export class Cancelled extends Error {
  constructor() {
    super('the video was cancelled');
    this.name = 'Cancelled';
  }
}

// Rounds odd sides up, as `render` does for video (yuv420p halves the
// colour planes).
export function evenSize({ width, height }) {
  return { width: width + (width & 1), height: height + (height & 1) };
}

// The file a track's name (a file's name, or the address it came from)
// names: its last part, without a query or fragment.
export function fileNameOf(trackName) {
  const last = trackName.replace(/[?#].*$/, '').split(/[/\\]/).pop() || '';
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

// The name of the video of `trackName`: its file's base with the extension.
export function videoName(trackName, extension) {
  const base = fileNameOf(trackName).replace(/\.[^.]*$/, '') || 'skelmir';
  return base + extension;
}

const yieldToPage = () =>
  globalThis.scheduler?.yield
    ? globalThis.scheduler.yield()
    : new Promise((resolve) => {
        const channel = new MessageChannel();
        channel.port1.onmessage = resolve;
        channel.port2.postMessage(0);
      });

export class VideoExport {
  // track: analysis.js's Track. size: { width, height } (even). fps: 1 to
  // 240. seed: what time() tells initialize. settings: the settings file's
  // bytes (null: the defaults). decay: as the player's. title, subtitle:
  // text ('' for none). background: null or { name, blob }. format: a name
  // of availableFormats' (default the first). hashes: record each frame's
  // hash, drawn and converted.
  constructor({ track, size, fps, seed, settings = null, decay, title = '', subtitle = '', background = null,
                format = null, hashes = false }) {
    Object.assign(this, { track, size, fps, seed, settings, decay, title, subtitle, background, hashes });
    this.formatName = format;
    this.onProgress = () => {};
    // What the title's layout had to cut or leave out, as `render` warns.
    this.onWarnings = () => {};
    // For tests and tools: onFrame(n, yuv) sees each frame's yuv420p bytes
    // (a view, valid during the call) before it is encoded.
    this.onFrame = null;
    this.cancelled = false;
    this.frames = 0;
    this.hashList = { drawn: [], video: [] };
    // Seconds spent on each step of the frames, for the curious and the bench.
    this.timing = { drawing: 0, converting: 0, handing: 0, waiting: 0 };
  }

  cancel() {
    this.cancelled = true;
    this.wake?.();
  }

  checkCancelled() {
    if (this.cancelled) throw new Cancelled();
    if (this.failure) throw this.failure;
  }

  async run() {
    const started = performance.now();
    try {
      await this.startModule();
      await this.chooseFormat();
      await this.prepareFrames();
      this.openOutput();
      this.openEncoders();
      await this.output.start();
      await this.encodeAll();
      await this.finish();
      const blob = await this.file.blob(this.format.mimeType);
      return {
        blob,
        name: videoName(this.track.name, this.format.extension),
        frames: this.frames,
        format: this.format.describe,
        encoder: this.encoderInfo(),
        seconds: (performance.now() - started) / 1000,
        hashes: this.hashes ? this.hashList : null,
        timing: Object.fromEntries(Object.entries(this.timing).map(([k, ms]) => [k, ms / 1000])),
      };
    } catch (e) {
      await this.abandon();
      throw e;
    } finally {
      this.release();
    }
  }

  // --- Steps ---------------------------------------------------------------

  async chooseFormat() {
    const { width, height } = this.size;
    const formats = await availableFormats({
      width,
      height,
      fps: this.fps,
      sampleRate: this.track.sampleRate,
      bitrate: videoBitrate(this.skelmir, width, height, this.fps),
    });
    this.format = (this.formatName && formats.find((f) => f.name === this.formatName)) || formats[0];
    if (!this.format) throw new Error(`No video can be made: ${noFormatReason()}.`);
  }

  // A module of its own, loaded afresh with the seed and the settings, as
  // `render` loads the plug-in: the player's goes on as it was.
  async startModule() {
    this.skelmir = await loadSkelmir({ seed: this.seed });
    if (this.settings) this.skelmir.writeFile(SETTINGS, this.settings);
    this.skelmir.start(SETTINGS);
    this.checkCancelled();
  }

  async prepareFrames() {
    const { width, height } = this.size;
    const w = this.skelmir.wasm;
    const drawSize = this.skelmir.malloc(8);
    w._skelmir_draw_size(width, height, drawSize);
    const [drawWidth, drawHeight] = new Int32Array(this.skelmir.heap.buffer, drawSize, 2);
    this.skelmir.free(drawSize);
    this.drawSize = { width: drawWidth, height: drawHeight };

    const under = this.background ? await backgroundPixels(this.background.name, this.background.blob, width, height) : null;
    const over = await titleCoverage(this.title, this.subtitle, width, height);
    this.checkCancelled();
    if (over?.warnings.length) this.onWarnings(over.warnings);
    const count = width * height;
    const background = under ? this.skelmir.malloc(count * 4) : 0;
    if (under) new Uint32Array(this.skelmir.heap.buffer, background, count).set(under);
    const coverage = over ? this.skelmir.malloc(count) : 0;
    if (over) this.skelmir.heap.set(over.coverage, coverage);
    this.videoFrames = w._skelmir_video_frames_new(drawWidth, drawHeight, width, height, background, coverage,
      over ? over.shadow : 0);
    if (background) this.skelmir.free(background);
    if (coverage) this.skelmir.free(coverage);
    this.yuvBytes = w._skelmir_video_frames_bytes(this.videoFrames);
    this.yuv = this.skelmir.malloc(this.yuvBytes);

    this.picture = new Picture(this.skelmir, drawWidth, drawHeight);
    this.engine = new FrameEngine(this.skelmir, this.picture, this.track.sampleRate, this.decay);
    this.frames = frameCount(this.skelmir, this.track, this.fps);
  }

  openOutput() {
    this.file = new FileParts();
    this.output = new Output({
      format: this.format.output(),
      target: new StreamTarget(this.file.writable, { chunked: true, chunkSize: CHUNK_BYTES }),
    });
    this.videoTrack = this.format.videoSource();
    this.audioTrack = this.format.audioSource();
    this.output.addVideoTrack(this.videoTrack, { frameRate: this.fps });
    this.output.addAudioTrack(this.audioTrack);
    // Packets go to the muxer one after another, in the order made.
    this.muxing = Promise.resolve();
  }

  mux(track, chunk, meta) {
    const packet = EncodedPacket.fromEncodedChunk(chunk);
    this.muxing = this.muxing.then(() => track.add(packet, meta));
    this.muxing.catch((e) => this.fail(e));
  }

  fail(e) {
    this.failure ??= e instanceof Error ? e : new Error(String(e));
    this.wake?.();
  }

  // Until the encoder takes a frame, or the job fails or is cancelled (an
  // encoder that has failed takes no more).
  waitForEncoder() {
    return new Promise((resolve) => {
      this.wake = resolve;
      this.videoEncoder.addEventListener('dequeue', resolve, { once: true });
    });
  }

  openEncoders() {
    const failed = (what) => (e) => this.fail(new Error(`The ${what} encoder failed: ${e.message || e}`));
    this.videoEncoder = new VideoEncoder({
      output: (chunk, meta) => this.mux(this.videoTrack, chunk, meta),
      error: failed('video'),
    });
    this.videoEncoder.configure(this.format.videoConfig);
    this.audioEncoder = new AudioEncoder({
      output: (chunk, meta) => this.mux(this.audioTrack, chunk, meta),
      error: failed('sound'),
    });
    this.audioEncoder.configure(this.format.audioConfig);
    // The sound in samples of the track's rate: the track, then silence to
    // the end of the last frame.
    this.soundSamples = Math.round((this.frames * this.track.sampleRate) / this.fps);
    this.soundDone = 0;
  }

  async encodeAll() {
    const { width, height } = this.size;
    const w = this.skelmir.wasm;
    const keyframeEvery = Math.max(1, Math.round(KEYFRAME_SECONDS * this.fps));
    let busySince = performance.now();
    for (let n = 0; n < this.frames; ++n) {
      this.checkCancelled();
      this.encodeSoundUntil(((n + 1) / this.fps + SOUND_AHEAD) * this.track.sampleRate);
      // The picture: drawn, then made into the video's frame.
      const t0 = performance.now();
      this.engine.draw(soundOfFrame(this.skelmir, this.track, n, this.fps));
      const t1 = performance.now();
      w._skelmir_video_frames_convert(this.videoFrames, this.picture.pixels, this.yuv);
      if (this.hashes) this.recordHashes();
      this.onFrame?.(n, this.skelmir.heap.subarray(this.yuv, this.yuv + this.yuvBytes));
      const t2 = performance.now();
      const frame = new VideoFrame(this.skelmir.heap.subarray(this.yuv, this.yuv + this.yuvBytes), {
        format: 'I420',
        codedWidth: width,
        codedHeight: height,
        timestamp: Math.round((n * 1e6) / this.fps),
        duration: Math.round(1e6 / this.fps),
        colorSpace: { primaries: 'bt709', transfer: 'bt709', matrix: 'bt709', fullRange: false },
      });
      this.videoEncoder.encode(frame, { keyFrame: n % keyframeEvery === 0 });
      frame.close();
      this.onProgress(n + 1, this.frames);
      const t3 = performance.now();
      // As fast as the encoder takes frames.
      while (this.videoEncoder.encodeQueueSize >= QUEUED_FRAMES && !this.failure && !this.cancelled) {
        await this.waitForEncoder();
        busySince = performance.now();
      }
      const t4 = performance.now();
      this.timing.drawing += t1 - t0;
      this.timing.converting += t2 - t1;
      this.timing.handing += t3 - t2;
      this.timing.waiting += t4 - t3;
      if (performance.now() - busySince > LONGEST_BUSY_MS) {
        await yieldToPage();
        busySince = performance.now();
      }
    }
    this.encodeSoundUntil(this.soundSamples);
  }

  // Sound up to sample `until` of the track's rate, in blocks of a second.
  encodeSoundUntil(until) {
    const { left, right, length, sampleRate } = this.track;
    const end = Math.min(Math.ceil(until), this.soundSamples);
    while (this.soundDone < end) {
      const from = this.soundDone;
      const count = Math.min(sampleRate, end - from);
      const planes = new Float32Array(2 * count); // silence past the track
      const inside = Math.max(0, Math.min(count, length - from));
      planes.set(left.subarray(from, from + inside), 0);
      planes.set(right.subarray(from, from + inside), count);
      const data = new AudioData({
        format: 'f32-planar',
        sampleRate,
        numberOfFrames: count,
        numberOfChannels: 2,
        timestamp: Math.round((from * 1e6) / sampleRate),
        data: planes,
      });
      this.audioEncoder.encode(data);
      data.close();
      this.soundDone += count;
    }
  }

  recordHashes() {
    const w = this.skelmir.wasm;
    const text = (p) => w.UTF8ToString(p);
    this.hashList.drawn.push(text(w._skelmir_rgb_frame_hash(this.picture.pixels, this.picture.count)));
    this.hashList.video.push(text(w._skelmir_bytes_hash(this.yuv, this.yuvBytes)));
  }

  async finish() {
    await Promise.all([this.videoEncoder.flush(), this.audioEncoder.flush()]);
    await this.muxing;
    this.checkCancelled();
    await this.output.finalize();
    this.checkCancelled();
  }

  // After a failure or a cancel: nothing of the file is kept.
  async abandon() {
    for (const encoder of [this.videoEncoder, this.audioEncoder]) {
      if (encoder && encoder.state !== 'closed') encoder.close();
    }
    if (this.output && this.output.state !== 'finalized' && this.output.state !== 'canceled') {
      await this.output.cancel().catch(() => {});
    }
    this.file?.discard();
  }

  release() {
    this.engine?.dispose();
    this.picture?.dispose();
    if (this.videoFrames) this.skelmir.wasm._skelmir_video_frames_delete(this.videoFrames);
    if (this.yuv) this.skelmir.free(this.yuv);
    this.engine = this.picture = this.videoFrames = this.yuv = null;
    // The module instance goes with the job.
    this.skelmir = null;
  }

  encoderInfo() {
    return { video: this.format.videoConfig, audio: this.format.audioConfig, drawSize: this.drawSize };
  }
}
