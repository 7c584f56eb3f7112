// Sound made in code for the browser tests: a short piece with a kick drum,
// a bass line, chords and hats (so that every band of the picture moves),
// written as a 16-bit PCM WAV.
import { writeFileSync } from 'node:fs';

// Interleaved stereo floats in -1..1, `seconds` long at `rate`.
export function piece(seconds, rate) {
  const n = Math.round(seconds * rate);
  const out = new Float32Array(n * 2);
  let noise = 12345;
  const random = () => {
    noise = (Math.imul(noise, 1103515245) + 12345) >>> 0;
    return noise / 2 ** 31 - 1;
  };
  const beat = 0.5; // seconds
  const chords = [
    [220, 277.18, 329.63],
    [196, 246.94, 293.66],
    [174.61, 220, 261.63],
    [196, 246.94, 311.13],
  ];
  for (let i = 0; i < n; ++i) {
    const t = i / rate;
    const inBeat = t % beat;
    const bar = Math.floor(t / (4 * beat)) % chords.length;
    // Kick: a falling sine with a fast decay, on every beat.
    const kickFrequency = 45 + 90 * Math.exp(-inBeat * 30);
    const kick = 0.9 * Math.exp(-inBeat * 9) * Math.sin(2 * Math.PI * kickFrequency * inBeat);
    const bass = 0.25 * Math.sin(2 * Math.PI * (chords[bar][0] / 4) * t);
    let chord = 0;
    for (const f of chords[bar]) chord += 0.08 * Math.sin(2 * Math.PI * f * t) + 0.03 * Math.sin(2 * Math.PI * 2 * f * t);
    // Hats on the off-beats: short bursts of noise.
    const off = (t + beat / 2) % beat;
    const hat = off < 0.04 ? 0.25 * random() * (1 - off / 0.04) : 0;
    const left = kick + bass + chord + hat * 0.7;
    const right = kick + bass + chord * 0.8 + hat;
    out[2 * i] = Math.max(-1, Math.min(1, left));
    out[2 * i + 1] = Math.max(-1, Math.min(1, right));
  }
  return out;
}

// samples: interleaved, `channels` to a frame; 16-bit PCM, or with float,
// 32-bit floats (which every decoder hands on as they are: the browser turns
// 16-bit samples into floats a little differently from libsndfile).
export function writeWav(path, samples, rate, channels = 2, { float = false } = {}) {
  const bytesPerSample = float ? 4 : 2;
  const dataBytes = samples.length * bytesPerSample;
  const bytes = Buffer.alloc(44 + dataBytes);
  bytes.write('RIFF', 0, 'ascii');
  bytes.writeUInt32LE(36 + dataBytes, 4);
  bytes.write('WAVE', 8, 'ascii');
  bytes.write('fmt ', 12, 'ascii');
  bytes.writeUInt32LE(16, 16);
  bytes.writeUInt16LE(float ? 3 : 1, 20); // IEEE float or PCM
  bytes.writeUInt16LE(channels, 22);
  bytes.writeUInt32LE(rate, 24);
  bytes.writeUInt32LE(rate * channels * bytesPerSample, 28);
  bytes.writeUInt16LE(channels * bytesPerSample, 32);
  bytes.writeUInt16LE(8 * bytesPerSample, 34);
  bytes.write('data', 36, 'ascii');
  bytes.writeUInt32LE(dataBytes, 40);
  for (let i = 0; i < samples.length; ++i) {
    if (float) bytes.writeFloatLE(samples[i], 44 + 4 * i);
    else bytes.writeInt16LE(Math.max(-32768, Math.min(32767, Math.round(samples[i] * 32767))), 44 + 2 * i);
  }
  writeFileSync(path, bytes);
}
