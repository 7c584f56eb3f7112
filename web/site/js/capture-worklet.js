// Runs on the audio thread: hands the live input's samples to the page in
// small blocks, as they arrive, without changing them.
const BLOCK = 256;

class SkelmirCapture extends AudioWorkletProcessor {
  constructor() {
    super();
    this.fresh();
  }

  fresh() {
    this.left = new Float32Array(BLOCK);
    this.right = new Float32Array(BLOCK);
    this.filled = 0;
  }

  process(inputs) {
    const input = inputs[0];
    if (input && input.length > 0) {
      const left = input[0];
      const right = input.length > 1 ? input[1] : input[0];
      for (let i = 0; i < left.length; ++i) {
        this.left[this.filled] = left[i];
        this.right[this.filled] = right[i];
        if (++this.filled === BLOCK) {
          this.port.postMessage({ left: this.left, right: this.right }, [this.left.buffer, this.right.buffer]);
          this.fresh();
        }
      }
    }
    return true;
  }
}

registerProcessor('skelmir-capture', SkelmirCapture);
