// The `skelmir render` command line that makes the same video as the page:
// the same size (by its name where it has one), frame rate, seed, decay,
// design or settings, title, subtitle and background, with the file names
// the visitor gave, quoted for a POSIX shell.
import { DECAY, SIZE_NAMES } from './facts.js';

// One word for the shell: as it is when it is plain, else in single quotes.
export function shellWord(text) {
  if (/^[A-Za-z0-9_@%+=:,./-]+$/.test(text)) return text;
  return `'${text.replace(/'/g, "'\\''")}'`;
}

// The name --size takes for a size, or WxH.
export function sizeArgument({ width, height }) {
  const named = Object.entries(SIZE_NAMES).find(([, s]) => s.width === width && s.height === height);
  return named ? named[0] : `${width}x${height}`;
}

// track, video: file names; size { width, height }; fps; seed; decay;
// design: a design's name or null; settings: the settings file's name or
// null (the defaults); impliedDecay: the decay render takes without
// --decay (the design's or the settings file's own, else the default);
// title, subtitle: text; background: the image's file name or null.
export function renderCommand({ track, video, size, fps, seed, decay, design = null, settings, impliedDecay = DECAY.default,
                                title, subtitle, background }) {
  const words = ['skelmir', 'render', track, '-o', video, '--size', sizeArgument(size), '--fps', String(fps)];
  words.push('--seed', String(seed));
  if (decay !== impliedDecay) words.push('--decay', String(decay));
  if (design) words.push('--design', design);
  else if (settings) words.push('--settings', settings);
  if (title) words.push('--title', title);
  if (subtitle) words.push('--subtitle', subtitle);
  if (background) words.push('--background', background);
  return words.map((w, i) => (i < 2 ? w : shellWord(w))).join(' ');
}
