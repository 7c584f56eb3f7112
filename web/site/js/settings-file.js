// What a loaded settings file gave the designer, in words: the module's own
// profile functions read it (skelmir.js), as the native program reads it,
// and this says what they found, and where they found nothing, what kind
// of file it is that they could not read.
import { SETTINGS_KEYS } from './facts.js';

// The kind of text the bytes hold, as far as it matters to the module,
// which reads bytes (ASCII as UTF-8 or a code page) and UTF-16
// little-endian behind its mark.
function kindOf(bytes) {
  const starts = (...marks) => marks.every((b, i) => bytes[i] === b);
  if (starts(0xff, 0xfe)) return { name: 'UTF-16 little-endian', read: true };
  if (starts(0xfe, 0xff)) {
    return {
      name: 'UTF-16 big-endian',
      why: 'it is UTF-16 big-endian, which the module does not read (save it as UTF-8, or as UTF-16 little-endian with its byte-order mark)',
    };
  }
  if (starts(0xef, 0xbb, 0xbf)) {
    return {
      name: 'UTF-8 with a byte-order mark',
      read: true,
      why: 'it starts with a UTF-8 byte-order mark, which the module reads as part of the first line, so a section header on that line is not seen (save it without the mark)',
    };
  }
  // Text in UTF-16 without its mark: every other byte of ASCII is zero.
  const sample = bytes.subarray(0, 4096);
  let zeros = 0;
  let controls = 0;
  for (const b of sample) {
    if (b === 0) ++zeros;
    else if (b < 0x20 && b !== 0x09 && b !== 0x0a && b !== 0x0d) ++controls;
  }
  const pairs = Math.floor(sample.length / 2);
  let zeroHalves = 0;
  for (let i = 0; i < pairs; ++i) if ((sample[2 * i] === 0) !== (sample[2 * i + 1] === 0)) ++zeroHalves;
  if (pairs > 0 && zeros > 0 && zeroHalves > 0.8 * pairs) {
    return {
      name: 'UTF-16 without a byte-order mark',
      why: 'it looks like UTF-16 without a byte-order mark, which the module reads as bytes (save it as UTF-8, or as UTF-16 little-endian with its mark)',
    };
  }
  if (zeros > 0 || controls > 0) return { name: 'not text', why: 'it is not a text file' };
  return { name: 'text', read: true };
}

// { text, isError } for the file `name` of `bytes`, now at `path`.
export function describeSettingsFile(skelmir, name, bytes, path) {
  const section = `[${skelmir.name}]`;
  if (bytes.length === 0) return { text: `${name} is empty: every key has its default.`, isError: true };
  const kind = kindOf(bytes);
  const found = SETTINGS_KEYS.filter((key) => skelmir.hasKey(path, key));
  if (found.length > 0) {
    const as = kind.name === 'text' ? '' : ` (${kind.name})`;
    if (found.length === SETTINGS_KEYS.length) return { text: `Loaded ${name}${as}: all ${found.length} keys.`, isError: false };
    return {
      text: `Loaded ${name}${as}: ${found.length} of the ${SETTINGS_KEYS.length} keys (${found.join(', ')}); the others have their defaults.`,
      isError: false,
    };
  }
  if (skelmir.hasSection(path)) {
    return { text: `${name} has a ${section} section but none of its keys: every key has its default.`, isError: true };
  }
  const why = kind.why ? `: ${kind.why}` : `; the module reads keys only under that header`;
  return { text: `${name} holds no ${section} section${why}. Every key has its default.`, isError: true };
}
