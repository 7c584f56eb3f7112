// Live sound: the microphone or a shared tab's sound, captured sample for
// sample by an AudioWorklet (never through an AnalyserNode) and kept for
// the host's analysis, which looks at the newest samples each frame.

const HISTORY = 1 << 16; // samples kept per channel, a power of two

export class LiveInput {
  // kind: 'microphone' or 'tab'. Throws an Error saying what went wrong.
  static async open(kind) {
    const media = navigator.mediaDevices;
    if (!media) throw new Error('this page cannot reach sound input here (it needs https or localhost)');
    let stream;
    if (kind === 'microphone') {
      if (!media.getUserMedia) throw new Error('this browser offers no microphone to pages');
      stream = await media.getUserMedia({
        audio: { echoCancellation: false, noiseSuppression: false, autoGainControl: false },
      });
    } else {
      if (!media.getDisplayMedia) throw new Error("this browser cannot share a tab's sound");
      stream = await media.getDisplayMedia({ video: true, audio: true });
      if (stream.getAudioTracks().length === 0) {
        for (const track of stream.getTracks()) track.stop();
        throw new Error("no sound was shared: choose a tab and tick its 'share audio' box");
      }
    }
    const input = new LiveInput(stream, kind);
    await input.start();
    return input;
  }

  constructor(stream, kind) {
    this.stream = stream;
    this.kind = kind;
    this.left = new Float32Array(HISTORY);
    this.right = new Float32Array(HISTORY);
    this.total = 0; // samples received so far
    this.ended = false;
  }

  async start() {
    this.context = new AudioContext();
    this.sampleRate = this.context.sampleRate;
    await this.context.audioWorklet.addModule(new URL('./capture-worklet.js', import.meta.url));
    const source = this.context.createMediaStreamSource(new MediaStream(this.stream.getAudioTracks()));
    this.node = new AudioWorkletNode(this.context, 'skelmir-capture', { numberOfInputs: 1, numberOfOutputs: 1 });
    this.node.port.onmessage = (e) => this.receive(e.data.left, e.data.right);
    source.connect(this.node);
    // Pulled by the output so that it runs; it writes nothing there.
    this.node.connect(this.context.destination);
    for (const track of this.stream.getTracks()) track.addEventListener('ended', () => (this.ended = true));
    await this.context.resume();
  }

  receive(left, right) {
    for (let i = 0; i < left.length; ++i) {
      const k = (this.total + i) & (HISTORY - 1);
      this.left[k] = left[i];
      this.right[k] = right[i];
    }
    this.total += left.length;
  }

  // The newest `count` samples of each channel, oldest first (silence
  // before the first).
  latest(count) {
    const left = new Float32Array(count);
    const right = new Float32Array(count);
    for (let i = 0; i < count; ++i) {
      const n = this.total - count + i;
      if (n < 0) continue;
      left[i] = this.left[n & (HISTORY - 1)];
      right[i] = this.right[n & (HISTORY - 1)];
    }
    return { left, right };
  }

  // Milliseconds since the input started, for the AudioFrame.
  positionMs() {
    return Math.floor((this.total * 1000) / this.sampleRate);
  }

  // The sound of now (analysis.js): the newest 2 * reach samples, the
  // moment in their middle.
  soundNow(reach) {
    const { left, right } = this.latest(2 * reach);
    return { left, right, length: 2 * reach, centre: reach, positionMs: this.positionMs() };
  }

  close() {
    for (const track of this.stream.getTracks()) track.stop();
    this.context.close();
  }
}
