// How long a sound file plays, asked of the browser's media element before
// the file is decoded. The page holds a decoded track in memory as stereo
// floats, 8 bytes a sample frame (an hour at 48 kHz would be 1.4 GB, and
// decoding it takes as much again), so it takes tracks of up to
// LONGEST_TRACK_SECONDS and refuses longer ones with their length, before
// it decodes them.
export const LONGEST_TRACK_SECONDS = 30 * 60;

// "1:02:03", or "2:03" under an hour.
export function duration(seconds) {
  const s = Math.round(seconds);
  const two = (n) => String(n).padStart(2, '0');
  const hours = Math.floor(s / 3600);
  const minutes = Math.floor((s % 3600) / 60);
  return hours > 0 ? `${hours}:${two(minutes)}:${two(s % 60)}` : `${minutes}:${two(s % 60)}`;
}

// The length in seconds of the sound at `source` (a Blob, or an address the
// media element reads itself, a little of it), or null where the browser
// cannot tell: not sound it knows, a stream of unknown length, or no answer
// within `waitMs`.
export function lengthOf(source, waitMs = 10000) {
  return new Promise((resolve) => {
    const audio = document.createElement('audio');
    const url = source instanceof Blob ? URL.createObjectURL(source) : source;
    let timer = 0;
    const done = (seconds) => {
      clearTimeout(timer);
      audio.onloadedmetadata = audio.onerror = null;
      audio.removeAttribute('src');
      audio.load();
      if (url !== source) URL.revokeObjectURL(url);
      resolve(Number.isFinite(seconds) && seconds > 0 ? seconds : null);
    };
    audio.preload = 'metadata';
    audio.muted = true;
    audio.onloadedmetadata = () => done(audio.duration);
    audio.onerror = () => done(null);
    timer = setTimeout(() => done(null), waitMs);
    audio.src = url;
  });
}

// The Error that refuses a track of `seconds` named `name`, or null for
// one the page takes.
export function tooLong(name, seconds) {
  if (!(seconds > LONGEST_TRACK_SECONDS)) return null;
  return new Error(
    `${name} is ${duration(seconds)} long, and this page plays tracks of up to ${duration(LONGEST_TRACK_SECONDS)}: ` +
      'it holds the whole decoded track in memory. skelmir render and play take any length.',
  );
}
