// Puts the page together: two instances of the module (the player's and the
// designer's, each with its own state as two player processes would have),
// the one picture, and what the address asks for:
//   ?shape=RECIPE&size=WxH   the test view of RECIPE with default settings, once
//   ?audio=URL&size=WxH      plays URL
//   #W1=...&TESTSET=...      the designer with the shape of a link
//   &seed=N                  time() reads N in the module's initialize
//   &decay=F                 brightness kept from frame to frame (the host's default)
//   ?audio=URL&export=WxH@FPS  makes a video of URL and downloads it (export-dialog.js)
// Their ranges and defaults are the native host's (facts.js).
import { Designer, SHAPE_KEYS, shapeFromFragment } from './designer.js';
import { ExportDialog } from './export-dialog.js';
import { DECAY, SEED, SIDE, TEST_SET_KEY } from './facts.js';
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
  out.decay = number('decay') ?? DECAY.default;
  if (!(out.decay >= DECAY.min && out.decay <= DECAY.max)) {
    out.errors.push(`decay "${params.get('decay')}" is not a number from ${DECAY.min} to ${DECAY.max}`);
    out.decay = DECAY.default;
  }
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
  };
}

async function main() {
  const options = parameters();
  const stage = new Stage($('picture'), $('stage'));
  stage.fixed = options.size;
  sizeMenu(stage, options.size);

  const [playerModule, designerModule] = await Promise.all([
    loadSkelmir({ seed: options.seed }),
    loadSkelmir({ seed: options.seed }),
  ]);
  const player = new Player({ skelmir: playerModule, stage, ui: playerUi(), decay: options.decay, say });
  const designer = new Designer({ skelmir: designerModule, stage, ui: designerUi(), say });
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
      player.activate(designer.settingsBytes());
    }
  };
  $('tab-player').addEventListener('click', () => show('player'));
  $('tab-designer').addEventListener('click', () => show('designer'));

  document.addEventListener('keydown', (e) => {
    if (e.target.closest('input, select, textarea, button') || e.ctrlKey || e.metaKey || e.altKey) return;
    if (e.key === ' ' && document.body.dataset.view === 'player') {
      e.preventDefault();
      player.togglePlay();
    } else if (e.key === 'f' || e.key === 'F') {
      player.toggleFullscreen();
    }
  });

  // For tests and the console.
  window.skelmir = { player, designer, exporter, stage, show };

  const shape = options.params.get('shape');
  const linked = shapeFromFragment(location.hash);
  // What the designer's fields refuse (a line break in a value) they show,
  // and the message line repeats.
  const refusals = (values) => {
    for (const { key, problem } of designer.apply(values)) options.errors.push(`${key}: ${problem.replace(/\.$/, '')}`);
  };
  if (shape !== null) {
    refusals({ [TEST_SET_KEY]: shape });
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
  if (options.params.has('export') && options.params.has('audio')) await exporter.startFromAddress(options.params);
}

main().catch((e) => {
  say(`The page could not start: ${e.message || e}`, true);
  throw e;
});
