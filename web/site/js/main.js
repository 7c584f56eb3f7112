// Puts the page together: three instances of the module (the player's two
// copies, which a change of design cross-fades, and the designer's, each
// with its own state as player processes would have), the gallery of
// designs, the one picture, and what the address asks for:
//   ?shape=RECIPE&size=WxH   the test view of RECIPE with default settings, once
//   ?design=NAME&size=WxH    the test view of the gallery's design NAME, once
//                            (&shape=RECIPE: of that recipe), which the player
//                            then draws with; with audio=, the player plays it
//   ?audio=URL&size=WxH      plays URL
//   #W1=...&TESTSET=...      the designer with the shape of a link
//   &change-every=S          the player changes design every S seconds
//   &seed=N                  time() reads N in the module's initialize, and
//                            the designs' order follows N
//   &decay=F                 brightness kept from frame to frame (default: the
//                            design's, else the host's)
//   ?audio=URL&export=WxH@FPS  makes a video of URL and downloads it (export-dialog.js)
// Their ranges and defaults are the native host's (facts.js).
import { Designer, SHAPE_KEYS, shapeFromFragment } from './designer.js';
import { ExportDialog } from './export-dialog.js';
import { CHANGE_EVERY, DECAY, SEED, SIDE, TEST_SET_KEY } from './facts.js';
import { GalleryStrip, galleryPath, loadGallery, Thumbnails } from './gallery.js';
import { Player } from './player.js';
import { loadSkelmir } from './skelmir.js';
import { parseSize, Stage } from './stage.js';

const $ = (id) => document.getElementById(id);

function say(text, isError = false) {
  const box = $('message');
  box.textContent = text;
  box.classList.toggle('error', isError && text !== '');
}

function parameters() {
  const params = new URLSearchParams(location.search);
  const number = (name) => (params.has(name) && params.get(name) !== '' ? Number(params.get(name)) : undefined);
  const out = { params, errors: [] };
  out.size = params.has('size') ? parseSize(params.get('size')) : null;
  if (params.has('size') && !out.size) {
    out.errors.push(`size "${params.get('size')}" is not WxH with sides ${SIDE.min} to ${SIDE.max}`);
  }
  out.seed = number('seed');
  if (out.seed !== undefined && !(Number.isInteger(out.seed) && out.seed >= SEED.min && out.seed <= SEED.max)) {
    out.errors.push(`seed "${params.get('seed')}" is not a whole number from ${SEED.min} to ${SEED.max}`);
    out.seed = undefined;
  }
  if (params.get('audio') === '') out.errors.push('audio= is empty: give it the address of a sound file, as in ?audio=song.ogg');
  // Unset: each design's own, else the host's default.
  out.decay = number('decay') ?? null;
  if (out.decay !== null && !(out.decay >= DECAY.min && out.decay <= DECAY.max)) {
    out.errors.push(`decay "${params.get('decay')}" is not a number from ${DECAY.min} to ${DECAY.max}`);
    out.decay = null;
  }
  out.changeEvery = number('change-every') ?? 0;
  if (params.has('change-every') && !(out.changeEvery >= CHANGE_EVERY.min && out.changeEvery <= CHANGE_EVERY.max)) {
    out.errors.push(
      `change-every "${params.get('change-every')}" is not a number of seconds from ${CHANGE_EVERY.min} to ${CHANGE_EVERY.max}`,
    );
    out.changeEvery = 0;
  }
  out.design = params.get('design');
  return out;
}

function sizeMenu(stage, chosen) {
  const menu = $('size');
  if (chosen) {
    const text = `${chosen.width}x${chosen.height}`;
    if (![...menu.options].some((o) => o.value === text)) menu.add(new Option(text.replace('x', '×'), text));
    menu.value = text;
  }
  menu.addEventListener('change', () => stage.setFixedSize(parseSize(menu.value)));
}

// The menu of times between changes, with the address's where it is not
// among them.
function changeMenu(seconds) {
  const menu = $('player-change-every');
  if (![...menu.options].some((o) => Number(o.value) === seconds)) menu.add(new Option(`${seconds} s`, String(seconds)));
  menu.value = [...menu.options].find((o) => Number(o.value) === seconds).value;
}

// Draws the gallery's thumbnails with the designer's module, one design at
// a time so that the page answers in between; body's data-gallery says
// when they are all there.
async function drawThumbnails(skelmir, designs, strips) {
  const thumbnails = new Thumbnails(skelmir);
  for (const [i, design] of designs.entries()) {
    const image = thumbnails.draw(galleryPath(design.name));
    for (const strip of strips) strip.show(i, image);
    await new Promise((resolve) => setTimeout(resolve, 0));
  }
  document.body.dataset.gallery = 'ready';
}

function designerUi() {
  const fields = {};
  const notes = {};
  for (const key of SHAPE_KEYS) {
    fields[key] = $(`field-${key}`);
    notes[key] = $(`note-${key}`);
  }
  return {
    fields,
    notes,
    load: $('designer-load'),
    save: $('designer-save'),
    link: $('designer-link'),
    linkText: $('designer-link-text'),
    defaults: $('designer-defaults'),
    name: $('designer-name'),
    description: $('designer-description'),
    saveDesign: $('designer-save-design'),
  };
}

function playerUi() {
  return {
    file: $('player-file'),
    demo: $('player-demo'),
    play: $('player-play'),
    seek: $('player-seek'),
    time: $('player-time'),
    title: $('player-title'),
    fullscreen: $('player-fullscreen'),
    microphone: $('player-microphone'),
    tab: $('player-tab'),
    next: $('player-next'),
    previous: $('player-previous'),
    random: $('player-random'),
    changeEvery: $('player-change-every'),
    design: $('player-design'),
    caption: $('stage-caption'),
  };
}

async function main() {
  const options = parameters();
  const stage = new Stage($('picture'), $('stage'));
  stage.fixed = options.size;
  sizeMenu(stage, options.size);

  const [playerModule, otherModule, designerModule] = await Promise.all([
    loadSkelmir({ seed: options.seed }),
    loadSkelmir({ seed: options.seed }),
    loadSkelmir({ seed: options.seed }),
  ]);
  const gallery = await loadGallery(designerModule);
  options.errors.push(...gallery.problems);
  const designs = gallery.designs;
  const linkedDesign = options.design === null ? null : designs.find((d) => d.name === options.design);
  if (options.design !== null && !linkedDesign) {
    options.errors.push(`design "${options.design}": the gallery has no design of that name`);
  }
  const player = new Player({
    skelmir: playerModule,
    other: otherModule,
    stage,
    ui: playerUi(),
    decay: options.decay,
    seed: options.seed,
    designs,
    start: linkedDesign?.name,
    say,
  });
  const designer = new Designer({ skelmir: designerModule, stage, ui: designerUi(), say });
  if (options.changeEvery > 0) {
    changeMenu(options.changeEvery);
    player.setChangeEvery(options.changeEvery);
  }
  const exporter = new ExportDialog({ player, designer, button: $('player-export'), say, seed: options.seed });

  const show = (which) => {
    const designing = which === 'designer';
    $('tab-player').setAttribute('aria-selected', String(!designing));
    $('tab-designer').setAttribute('aria-selected', String(designing));
    $('player-panel').hidden = designing;
    $('designer-panel').hidden = !designing;
    document.body.dataset.view = which;
    if (designing) {
      player.deactivate();
      player.stopSound();
      designer.activate();
    } else {
      designer.deactivate();
      player.activate(designer.handOver());
    }
  };
  const strips = [
    new GalleryStrip($('player-gallery'), designs, (i) => player.pick(i)),
    new GalleryStrip($('designer-gallery'), designs, (i) => designer.loadDesign(designs[i])),
  ];
  player.onDesign = (name) => strips[0].mark(name);
  strips[0].mark(player.show.current.name);
  $('tab-player').addEventListener('click', () => show('player'));
  $('tab-designer').addEventListener('click', () => show('designer'));

  // The keys of the native windows that the page has: → ← R L for the
  // designs, F, and Space, which plays and pauses as in `skelmir play`.
  // Where a field or a menu has the focus the keys are its own; a button
  // keeps Space and Enter.
  const designKeys = {
    ArrowRight: () => player.next(),
    ArrowLeft: () => player.previous(),
    r: () => player.random(),
    R: () => player.random(),
    l: () => player.toggleHold(),
    L: () => player.toggleHold(),
  };
  document.addEventListener('keydown', (e) => {
    if (e.target.closest('input, select, textarea') || e.ctrlKey || e.metaKey || e.altKey) return;
    const inPlayer = document.body.dataset.view === 'player';
    if (inPlayer && designKeys[e.key]) {
      e.preventDefault();
      designKeys[e.key]();
      return;
    }
    if (e.target.closest('button')) return;
    if (e.key === ' ' && inPlayer) {
      e.preventDefault();
      player.togglePlay();
    } else if (e.key === 'f' || e.key === 'F') {
      player.toggleFullscreen();
    }
  });

  // For tests and the console.
  window.skelmir = { player, designer, exporter, stage, show, designs };

  const shape = options.params.get('shape');
  const linked = shapeFromFragment(location.hash);
  // What the designer's fields refuse (a line break in a value) they show,
  // and the message line repeats.
  const refusals = (values) => {
    for (const { key, problem } of designer.apply(values)) options.errors.push(`${key}: ${problem.replace(/\.$/, '')}`);
  };
  if (linkedDesign) designer.loadDesign(linkedDesign, { handed: true });
  if (shape !== null) {
    refusals({ [TEST_SET_KEY]: shape });
    show('designer');
  } else if (linkedDesign && !options.params.get('audio')) {
    show('designer');
  } else if (linked) {
    refusals(linked);
    show('designer');
  } else {
    show('player');
    if (options.params.get('audio')) await player.openUrl(options.params.get('audio'));
  }
  if (options.errors.length > 0) say(`In the address: ${options.errors.join('; ')}.`, true);
  document.body.dataset.ready = 'true';
  drawThumbnails(designerModule, designs, strips);
  if (options.params.has('export') && options.params.has('audio')) await exporter.startFromAddress(options.params);
}

main().catch((e) => {
  say(`The page could not start: ${e.message || e}`, true);
  throw e;
});
