// The one picture on the page, <canvas id="picture">, and its size: the
// size chosen (`?size=WxH` or the size menu) or, by default, the size of the
// space it is shown in, in device pixels. Whatever draws into it counts its
// frames in the canvas's data-frames, for tests and the curious.
import { SIDE } from './facts.js';

// "WxH" to { width, height }; null for anything else or a side out of range.
export function parseSize(text) {
  const m = /^(\d{1,5})x(\d{1,5})$/.exec(text || '');
  if (!m) return null;
  const width = Number(m[1]);
  const height = Number(m[2]);
  const fits = (side) => side >= SIDE.min && side <= SIDE.max;
  return fits(width) && fits(height) ? { width, height } : null;
}

export class Stage {
  constructor(canvas, box) {
    this.canvas = canvas;
    this.box = box;
    this.context = canvas.getContext('2d', { alpha: false });
    this.fixed = null;
    this.frames = 0;
    this.listeners = [];
    new ResizeObserver(() => {
      if (!this.fixed) this.changed();
    }).observe(box);
  }

  // A fixed size, or null to follow the space the picture is shown in.
  setFixedSize(size) {
    this.fixed = size;
    this.changed();
  }

  size() {
    if (this.fixed) return this.fixed;
    const box = this.box.getBoundingClientRect();
    const ratio = Math.min(window.devicePixelRatio || 1, 2);
    const side = (css) => Math.min(SIDE.max, Math.max(SIDE.min, Math.round(css * ratio)));
    return { width: side(box.width), height: side(box.height) };
  }

  // Calls fn() whenever size() may have changed.
  onResize(fn) {
    this.listeners.push(fn);
  }

  changed() {
    for (const fn of this.listeners) fn();
  }

  // Makes the canvas width x height (which clears it) unless it is already.
  fit(width, height) {
    if (this.canvas.width !== width) this.canvas.width = width;
    if (this.canvas.height !== height) this.canvas.height = height;
  }

  show(picture) {
    this.fit(picture.width, picture.height);
    picture.show(this.context);
    this.canvas.dataset.frames = String(++this.frames);
  }
}
