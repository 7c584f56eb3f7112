// A show of designs in the page: host/engine/design_show.h's DesignShow,
// compiled into the module's WebAssembly (web/show_exports.cpp), with two
// copies of the module: `skelmir`'s own and `other`, a second instance with
// a state of its own, so that a change cross-fades two pictures as the
// native show cross-fades two copies of the plug-in. The order (from the
// start, then the others in an order of the seed when the design changes
// every so often), the timing and the blend are the C++'s.
//
//   const show = new DesignShow({ skelmir, other, designs, start, changeEvery, seed, fps, decay });
//   const engine = new FrameEngine(skelmir, picture, rate, null, show);   // engine.js
//   show.next(); show.random(); show.pick(i); show.current   // { name, path }
//
// designs: [{ name, path, decay }], path a settings file in skelmir's file
// system, decay the design's (null: none); start: one of them or another
// design; decay: the user's over every design's (null: none).
import { DECAY } from './facts.js';

const none = (value) => (value === null || value === undefined ? NaN : value);

export class DesignShow {
  constructor({ skelmir, other, designs, start, changeEvery = 0, seed, fps, decay = null }) {
    this.skelmir = skelmir;
    this.other = other;
    this.designs = designs;
    this.changeEvery = changeEvery;
    this.seed = seed;
    const w = skelmir.wasm;
    skelmir.pairWith(other);
    // Both copies as loaded afresh: the show starts each as a first load.
    w._skelmir_unload();
    other.wasm._skelmir_unload();
    const setup = w._skelmir_show_setup_new();
    for (const d of designs) {
      skelmir.withStrings([d.name, d.path], (n, p) => w._skelmir_show_setup_add(setup, n, p, none(d.decay)));
    }
    this.address = skelmir.withStrings([start.name, start.path], (n, p) =>
      w._skelmir_show_new(skelmir.plugin.address, setup, n, p, none(start.decay), changeEvery, seed, fps, none(decay),
        DECAY.default),
    );
    this.seen = 0; // changes seen by changed()
  }

  dispose() {
    this.skelmir.wasm._skelmir_show_delete(this.address);
    this.address = 0;
  }

  // Asked for; each is carried out at the next frame, after the blend under
  // way.
  next() {
    this.skelmir.wasm._skelmir_show_next(this.address);
  }

  previous() {
    this.skelmir.wasm._skelmir_show_previous(this.address);
  }

  // designs[index].
  pick(index) {
    this.skelmir.wasm._skelmir_show_pick(this.address, index);
  }

  // A random design other than the one shown, as R picks it in the
  // windows: its index in designs, or -1 when there is no other.
  random() {
    return this.skelmir.wasm._skelmir_show_random(this.address);
  }

  // A design of no file of the show's (the designer's), shown next.
  showDesign({ name, path, decay }) {
    this.skelmir.withStrings([name, path], (n, p) => this.skelmir.wasm._skelmir_show_design(this.address, n, p, none(decay)));
  }

  // Carries out what was asked at once, each change over before its first
  // frame is drawn: for a show whose picture no one sees (nothing plays).
  settle() {
    this.skelmir.wasm._skelmir_show_settle(this.address);
  }

  set held(held) {
    this.skelmir.wasm._skelmir_show_hold(this.address, held ? 1 : 0);
    this.isHeld = held;
  }

  get held() {
    return Boolean(this.isHeld);
  }

  set decay(decay) {
    this.skelmir.wasm._skelmir_show_set_decay(this.address, decay);
  }

  // The decay the design shown is drawn with.
  get decay() {
    return this.skelmir.wasm._skelmir_show_decay(this.address);
  }

  // The design shown (the incoming one while a change blends).
  get current() {
    const w = this.skelmir.wasm;
    return { name: w.UTF8ToString(w._skelmir_show_name(this.address)), path: w.UTF8ToString(w._skelmir_show_settings(this.address)) };
  }

  // The show's designs in its order, by name.
  get order() {
    const w = this.skelmir.wasm;
    return w.UTF8ToString(w._skelmir_show_order(this.address)).split('\n').filter(Boolean);
  }

  // Whether another design has started to show since the last call.
  changed() {
    const changes = this.skelmir.wasm._skelmir_show_changes(this.address);
    const changed = changes !== this.seen;
    this.seen = changes;
    return changed;
  }
}
