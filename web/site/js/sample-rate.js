// The sample rate a sound file was made at, read from its first bytes. The
// page decodes at that rate, so that the analysis sees the same samples as
// the native host's (the browser would otherwise resample to its own rate,
// and the spectrum's bins would fall on other frequencies). Null where the
// kind of file is not known here.

const MP3_RATES = {
  3: [44100, 48000, 32000], // MPEG 1
  2: [22050, 24000, 16000], // MPEG 2
  0: [11025, 12000, 8000], // MPEG 2.5
};

function ascii(bytes, at, length) {
  return String.fromCharCode(...bytes.subarray(at, at + length));
}

function u32le(bytes, at) {
  return (bytes[at] | (bytes[at + 1] << 8) | (bytes[at + 2] << 16) | (bytes[at + 3] << 24)) >>> 0;
}

function wavRate(bytes) {
  let at = 12;
  while (at + 8 <= bytes.length) {
    const size = u32le(bytes, at + 4);
    if (ascii(bytes, at, 4) === 'fmt ' && at + 16 <= bytes.length) return u32le(bytes, at + 12);
    at += 8 + size + (size & 1);
  }
  return null;
}

function flacRate(bytes) {
  // STREAMINFO is always the first metadata block: 20 bits of rate at byte 18.
  if (bytes.length < 21) return null;
  return (bytes[18] << 12) | (bytes[19] << 4) | (bytes[20] >> 4);
}

function oggRate(bytes) {
  if (bytes.length < 28) return null;
  const packet = 27 + bytes[26];
  if (ascii(bytes, packet, 7) === '\x01vorbis' && packet + 16 <= bytes.length) return u32le(bytes, packet + 12);
  if (ascii(bytes, packet, 8) === 'OpusHead') return 48000; // Opus always decodes at 48 kHz
  return null;
}

function mp3Rate(bytes) {
  let at = 0;
  if (ascii(bytes, 0, 3) === 'ID3' && bytes.length >= 10) {
    at = 10 + ((bytes[6] << 21) | (bytes[7] << 14) | (bytes[8] << 7) | bytes[9]);
  }
  for (const end = Math.min(bytes.length - 3, at + 65536); at < end; ++at) {
    if (bytes[at] !== 0xff || (bytes[at + 1] & 0xe0) !== 0xe0) continue;
    const version = (bytes[at + 1] >> 3) & 3;
    const layer = (bytes[at + 1] >> 1) & 3;
    const index = (bytes[at + 2] >> 2) & 3;
    if (version === 1 || layer === 0 || index === 3) continue;
    return MP3_RATES[version][index];
  }
  return null;
}

export function sampleRateOf(bytes) {
  if (ascii(bytes, 0, 4) === 'RIFF' && ascii(bytes, 8, 4) === 'WAVE') return wavRate(bytes);
  if (ascii(bytes, 0, 4) === 'fLaC') return flacRate(bytes);
  if (ascii(bytes, 0, 4) === 'OggS') return oggRate(bytes);
  if (ascii(bytes, 0, 3) === 'ID3' || (bytes[0] === 0xff && (bytes[1] & 0xe0) === 0xe0)) return mp3Rate(bytes);
  return null;
}
