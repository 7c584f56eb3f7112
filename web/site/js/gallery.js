// The gallery of designs in the page: the repository's designs/, which the
// web build copies into the site's designs/ with their names in
// designs/index.json (a static site cannot list a folder). Each design is
// read with the module's own profile functions, as the native program
// reads it, and its thumbnail is drawn by the module: the test views of its
// five recipes, one colour a recipe, as `skelmir designs --sheet` shows
// them (the host's tile, host/designs/design_tile.h).
import { DECAY, DECAY_KEY, DESCRIPTION_KEY, DESIGN_SECTION, DESIGN_VIEW, RECIPE_KEYS } from './facts.js';
import { drawTestView, Picture } from './skelmir.js';

const INDEX = 'designs/index.json';
// Where the designs are kept in a module's file system.
export const GALLERY_FOLDER = '/designs';

export function galleryPath(name) {
  return `${GALLERY_FOLDER}/${name}.ini`;
}

// The design's own section of the file at `path` in skelmir's file
// system: { description, decay } (decay null where the file has none),
// or { problem } when its Decay is not a number from 0 to 1.
export function designFacts(skelmir, path, name) {
  const description = skelmir.getKey(path, DESCRIPTION_KEY, '', DESIGN_SECTION);
  const text = skelmir.getKey(path, DECAY_KEY, '', DESIGN_SECTION);
  if (text === '') return { description, decay: null };
  const decay = /^[0-9.]+$/.test(text) ? Number(text) : NaN;
  if (!(decay >= DECAY.min && decay <= DECAY.max)) {
    return { description, decay: null, problem: `design ${name}: its ${DECAY_KEY} "${text}" is not a number from ${DECAY.min} to ${DECAY.max}` };
  }
  return { description, decay };
}

// { designs: [{ name, bytes, description, decay }], problems: [text] },
// the designs in their index's order (by name). Each is also written into
// skelmir's file system at galleryPath(name).
export async function loadGallery(skelmir) {
  const problems = [];
  let names;
  try {
    const response = await fetch(INDEX);
    if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
    names = await response.json();
  } catch (e) {
    return { designs: [], problems: [`the gallery's ${INDEX} could not be read (${e.message || e})`] };
  }
  const files = await Promise.all(
    names.map(async (name) => {
      try {
        const response = await fetch(`designs/${encodeURIComponent(name)}.ini`);
        if (!response.ok) throw new Error(`${response.status} ${response.statusText}`);
        return new Uint8Array(await response.arrayBuffer());
      } catch (e) {
        problems.push(`design ${name} could not be read (${e.message || e})`);
        return null;
      }
    }),
  );
  const designs = [];
  names.forEach((name, i) => {
    if (!files[i]) return;
    const path = galleryPath(name);
    skelmir.writeFile(path, files[i]);
    const facts = designFacts(skelmir, path, name);
    if (facts.problem) problems.push(facts.problem);
    designs.push({ name, bytes: files[i], description: facts.description, decay: facts.decay });
  });
  return { designs, problems };
}

// Draws thumbnails with one module and a picture of the test views' size.
export class Thumbnails {
  constructor(skelmir) {
    this.skelmir = skelmir;
    this.picture = new Picture(skelmir, DESIGN_VIEW.width, DESIGN_VIEW.height);
    this.tile = skelmir.malloc(this.picture.count * 4);
    this.canvasPixels = skelmir.malloc(this.picture.count * 4);
  }

  // The tile of the settings file at `path` in the module's file system, as
  // ImageData.
  draw(path) {
    const { skelmir, picture } = this;
    const w = skelmir.wasm;
    const views = w._skelmir_views_new();
    try {
      RECIPE_KEYS.forEach((key, k) => {
        drawTestView(skelmir, picture, path, skelmir.getKey(path, key));
        w._skelmir_views_add(views, k, picture.pixels, picture.width, picture.height);
      });
      w._skelmir_views_tile(views, this.tile);
    } finally {
      w._skelmir_views_delete(views);
    }
    w._skelmir_to_canvas(this.tile, this.canvasPixels, picture.count);
    const bytes = new Uint8ClampedArray(skelmir.heap.buffer, this.canvasPixels, picture.count * 4).slice();
    return new ImageData(bytes, picture.width, picture.height);
  }
}

// A strip of the designs, each a button with its thumbnail, name and
// description, in `container`; onPick(index) when one is pressed.
export class GalleryStrip {
  constructor(container, designs, onPick) {
    this.container = container;
    this.buttons = designs.map((design, index) => {
      const button = document.createElement('button');
      button.className = 'design';
      button.dataset.name = design.name;
      button.title = design.description ? `${design.name}: ${design.description}` : design.name;
      button.setAttribute('aria-pressed', 'false');
      const canvas = document.createElement('canvas');
      canvas.width = DESIGN_VIEW.width;
      canvas.height = DESIGN_VIEW.height;
      canvas.setAttribute('aria-hidden', 'true');
      const name = document.createElement('span');
      name.className = 'name';
      name.textContent = design.name;
      const description = document.createElement('span');
      description.className = 'description';
      description.textContent = design.description;
      button.append(canvas, name, description);
      button.addEventListener('click', () => onPick(index));
      return button;
    });
    container.replaceChildren(...this.buttons);
  }

  show(index, image) {
    this.buttons[index].querySelector('canvas').getContext('2d').putImageData(image, 0, 0);
  }

  // Marks the design of that name as the one in use (none: null).
  mark(name) {
    for (const button of this.buttons) {
      const marked = button.dataset.name === name;
      if ((button.getAttribute('aria-pressed') === 'true') === marked) continue;
      button.setAttribute('aria-pressed', String(marked));
      if (marked) this.scrollTo(button);
    }
  }

  // Scrolls the strip alone (not the page) to show the button.
  scrollTo(button) {
    const strip = this.container;
    const left = button.offsetLeft - strip.offsetLeft;
    if (left < strip.scrollLeft) strip.scrollLeft = left;
    else if (left + button.offsetWidth > strip.scrollLeft + strip.clientWidth) {
      strip.scrollLeft = left + button.offsetWidth - strip.clientWidth;
    }
  }
}
