// The shape designer: the seven map pairs and the recipes of a settings file
// as fields, and the module's test view of TESTSET redrawn as you type. The
// file lives in the module's in-memory file system and every field is
// written into it with the module's own profile functions, so it loads and
// saves as the same INI text the native host reads; the test view is drawn
// from a private copy with TESTMODE=1, as `skelmir shape` draws it. A
// design of the gallery opens in it; what it holds is saved as a settings
// file or, with a name and a description, as a design file that the
// native program opens (`skelmir shape --design FILE`).
import { DESCRIPTION_KEY, DESIGN_SECTION, MAP_PAIR_KEYS, RECIPE_KEYS, SETTINGS_KEYS, TEST_SET_KEY } from './facts.js';
import { checkPair, checkRecipe, refusedValue } from './pair-check.js';
import { describeSettingsFile } from './settings-file.js';
import { drawTestView, Picture } from './skelmir.js';

const FILE = '/settings/Skelmir.ini';
// Browsers that cannot size a field to its text (CSS field-sizing) get
// the pairs' heights set here.
const FIELDS_FIT_THEMSELVES = CSS.supports('field-sizing', 'content');
// The keys the designer shows, each a field.
export const SHAPE_KEYS = [...MAP_PAIR_KEYS, ...RECIPE_KEYS, TEST_SET_KEY];

// The shape carried in a link: #KEY=value&... for the keys that differ
// from the defaults, and TESTSET always.
export function shapeFromFragment(hash) {
  const params = new URLSearchParams(hash.replace(/^#/, ''));
  const values = {};
  for (const key of SHAPE_KEYS) if (params.has(key)) values[key] = params.get(key);
  return Object.keys(values).length > 0 ? values : null;
}

function download(bytes, name) {
  const blob = new Blob([bytes], { type: 'text/plain' });
  const a = document.createElement('a');
  a.href = URL.createObjectURL(blob);
  a.download = name;
  document.body.append(a);
  a.click();
  a.remove();
  setTimeout(() => URL.revokeObjectURL(a.href), 1000);
}

function problemLine(text) {
  const line = document.createElement('div');
  line.className = 'problem';
  line.textContent = text;
  return line;
}

// The text with the characters that cannot be in a value marked.
function markedText(text) {
  const where = document.createElement('div');
  where.className = 'where';
  for (const piece of text.split(/([\r\n\0])/)) {
    if (piece === '') continue;
    const shown = { '\r': '\u23ce', '\n': '\u23ce', '\0': '\u2400' }[piece];
    const span = document.createElement(shown ? 'mark' : 'span');
    span.textContent = shown || piece;
    where.append(span);
  }
  return where;
}

export class Designer {
  constructor({ skelmir, stage, ui, say }) {
    this.skelmir = skelmir;
    this.stage = stage;
    this.ui = ui;
    this.say = say;
    this.active = false;
    this.picture = null;
    this.refused = new Map(); // key: the text the module would not write
    this.defaultsText = skelmir.defaultSettingsText();
    skelmir.writeFile(FILE, this.defaultsText);
    this.defaults = {};
    for (const key of SETTINGS_KEYS) this.defaults[key] = skelmir.getKey(FILE, key);
    this.fillFields();
    this.handed = this.settingsBytes(); // what the player last took
    this.bindControls();
    stage.onResize(() => this.active && this.redraw());
    window.addEventListener('resize', () => this.fitHeights());
  }

  bindControls() {
    const ui = this.ui;
    for (const key of SHAPE_KEYS) {
      ui.fields[key].addEventListener('input', () => this.edit(key, ui.fields[key].value));
      // A value is one line of the file.
      ui.fields[key].addEventListener('keydown', (e) => {
        if (e.key === 'Enter') e.preventDefault();
      });
    }
    ui.load.addEventListener('change', async () => {
      const file = ui.load.files[0];
      ui.load.value = '';
      if (file) this.loadText(file.name, new Uint8Array(await file.arrayBuffer()));
    });
    ui.save.addEventListener('click', () => this.save());
    ui.saveDesign.addEventListener('click', () => this.saveDesign());
    ui.name.addEventListener('input', () => this.checkName());
    ui.description.addEventListener('input', () => this.writeDescription(ui.description.value));
    ui.link.addEventListener('click', () => this.makeLink());
    ui.defaults.addEventListener('click', () => {
      this.reset();
      this.redraw();
    });
  }

  // A file holding every key at its default.
  reset() {
    this.skelmir.writeFile(FILE, this.defaultsText);
    this.refused.clear();
    this.ui.name.value = '';
    this.fillFields();
  }

  // A design of the gallery ({ name, bytes }), its file as it is. With
  // `handed`, the player shows it already.
  loadDesign({ name, bytes }, { handed = false } = {}) {
    this.skelmir.writeFile(FILE, bytes);
    this.refused.clear();
    this.ui.name.value = name;
    this.fillFields();
    if (handed) this.handed = this.settingsBytes();
    this.redraw();
    const description = this.ui.description.value;
    this.say(description ? `Design ${name}: ${description}` : `Design ${name}.`);
  }

  // Sets keys of the file (from a link or ?shape=) and shows them; returns
  // the refusals, each { key, problem }, which the fields show too.
  apply(values) {
    for (const [key, value] of Object.entries(values)) this.write(key, value);
    this.fillFields();
    return Object.keys(values)
      .filter((key) => this.refused.has(key))
      .map((key) => ({ key, problem: this.refusal(key) }));
  }

  loadText(name, bytes) {
    this.skelmir.writeFile(FILE, bytes);
    this.refused.clear();
    // A file named as a design is one is that design.
    const stem = name.replace(/\.ini$/i, '');
    if (stem !== name && this.skelmir.isDesignName(stem)) this.ui.name.value = stem;
    this.fillFields();
    this.redraw();
    const { text, isError } = describeSettingsFile(this.skelmir, name, bytes, FILE);
    this.say(text, isError);
  }

  // The fields show what the module reads from the file, or a text it
  // would not write.
  fillFields() {
    for (const key of SHAPE_KEYS) {
      const refused = this.refused.get(key);
      this.ui.fields[key].value = refused ?? this.skelmir.getKey(FILE, key, this.defaults[key]);
      this.check(key);
    }
    this.ui.description.value = this.skelmir.getKey(FILE, DESCRIPTION_KEY, '', DESIGN_SECTION);
    this.ui.description.removeAttribute('aria-invalid');
    this.checkName();
  }

  // The name a design is saved under: its file's, lower-case letters,
  // digits and single hyphens (the native rule, host/designs/design.h).
  checkName() {
    const name = this.ui.name.value;
    const good = name === '' || this.skelmir.isDesignName(name);
    this.ui.name.setAttribute('aria-invalid', String(!good));
    this.ui.name.classList.toggle('bad', !good);
    return good && name !== '';
  }

  // The design's description, one line of its own section of the file.
  writeDescription(value) {
    const written = !value.includes('\0') && this.skelmir.setKey(FILE, DESCRIPTION_KEY, value, DESIGN_SECTION);
    this.ui.description.setAttribute('aria-invalid', String(!written));
    this.ui.description.classList.toggle('bad', !written);
    if (!written) this.say(`${DESCRIPTION_KEY}: the module would not write that text (a line break?); the file keeps "${this.skelmir.getKey(FILE, DESCRIPTION_KEY, '', DESIGN_SECTION)}".`, true);
  }

  edit(key, value) {
    this.write(key, value);
    this.redraw();
  }

  // Writes one key with the module's profile functions. A text it refuses
  // leaves the file as it was, and the field says why. A NUL would end the
  // text where the module reads it, so the page does not pass one on.
  write(key, value) {
    const written = !value.includes('\0') && this.skelmir.setKey(FILE, key, value);
    if (written) this.refused.delete(key);
    else this.refused.set(key, value);
    this.check(key);
  }

  refusal(key) {
    return refusedValue(key, this.refused.get(key), this.skelmir.getKey(FILE, key, this.defaults[key]));
  }

  fitHeights() {
    for (const key of SHAPE_KEYS) this.fitHeight(this.ui.fields[key]);
  }

  fitHeight(field) {
    if (FIELDS_FIT_THEMSELVES || field.tagName !== 'TEXTAREA' || !this.active) return;
    field.style.height = 'auto';
    field.style.height = `${field.scrollHeight + field.offsetHeight - field.clientHeight}px`;
  }

  // Marks what is wrong with one field, where it is wrong.
  check(key) {
    const field = this.ui.fields[key];
    const note = this.ui.notes[key];
    note.replaceChildren();
    this.fitHeight(field);
    const refused = this.refused.get(key);
    field.classList.toggle('bad', refused !== undefined);
    field.setAttribute('aria-invalid', refused !== undefined ? 'true' : 'false');
    if (refused !== undefined) {
      note.append(markedText(refused), problemLine(this.refusal(key)));
      return;
    }
    if (MAP_PAIR_KEYS.includes(key)) {
      const { tokens, problems } = checkPair(this.skelmir, field.value);
      field.classList.toggle('bad', problems.length > 0);
      field.setAttribute('aria-invalid', problems.length > 0 ? 'true' : 'false');
      if (problems.length === 0) return;
      const where = document.createElement('div');
      where.className = 'where';
      tokens.forEach((token, i) => {
        if (i > 0) where.append(',');
        const span = document.createElement(token.bad ? 'mark' : 'span');
        span.textContent = token.text === '' ? '\u2423' : token.text;
        where.append(span);
      });
      note.append(where);
      for (const problem of problems) note.append(problemLine(problem));
    } else {
      for (const problem of checkRecipe(field.value)) {
        const line = document.createElement('div');
        line.className = 'info';
        line.textContent = problem;
        note.append(line);
      }
    }
  }

  redraw() {
    if (!this.active) return;
    // Drawn where the native windows draw one of the stage's size, and
    // stretched by the browser.
    const { width, height } = this.skelmir.drawSizeFor(this.stage.size());
    if (!this.picture || this.picture.width !== width || this.picture.height !== height) {
      if (this.picture) this.picture.dispose();
      this.picture = new Picture(this.skelmir, width, height);
    }
    drawTestView(this.skelmir, this.picture, FILE, null);
    this.stage.show(this.picture);
  }

  activate() {
    this.active = true;
    this.fitHeights();
    this.redraw();
  }

  deactivate() {
    this.active = false;
  }

  // The settings file's bytes, as saved.
  settingsBytes() {
    return this.skelmir.readFile(FILE);
  }

  // Whether the module reads the settings file `bytes` as the defaults,
  // key for key.
  readsAsDefaults(bytes) {
    const path = '/settings/compare.ini';
    this.skelmir.writeFile(path, bytes);
    return SETTINGS_KEYS.every((key) => this.skelmir.getKey(path, key, '\u0001') === this.defaults[key]);
  }

  // The designer's design, when it changed since the player last took
  // it: { name, bytes } (named `designer` where it has no name).
  handOver() {
    const bytes = this.settingsBytes();
    const same = this.handed && bytes.length === this.handed.length && bytes.every((b, i) => b === this.handed[i]);
    if (same) return null;
    this.handed = bytes;
    return { name: this.checkName() ? this.ui.name.value : 'designer', bytes };
  }

  save() {
    download(this.settingsBytes(), 'Skelmir.ini');
  }

  // The file as a design, NAME.ini, which `skelmir shape --design` and the
  // others open, and which in the user's designs folder is found by name.
  saveDesign() {
    if (!this.checkName()) {
      const name = this.ui.name.value;
      this.say(
        `${name ? `"${name}" cannot name a design` : 'Give the design a name'}: lower-case letters, digits and single hyphens, at most 40 characters.`,
        true,
      );
      this.ui.name.focus();
      return;
    }
    const name = this.ui.name.value;
    download(this.settingsBytes(), `${name}.ini`);
    this.say(`Saved ${name}.ini: in your designs folder (~/.local/share/skelmir/designs), skelmir --design ${name} finds it.`);
  }

  makeLink() {
    const params = new URLSearchParams();
    for (const key of SHAPE_KEYS) {
      const value = this.ui.fields[key].value;
      if (key === TEST_SET_KEY || value !== this.defaults[key]) params.set(key, value);
    }
    const url = new URL(location.href);
    url.search = '';
    url.hash = params.toString();
    history.replaceState(null, '', url);
    this.ui.linkText.value = url.href;
    this.ui.linkText.hidden = false;
    this.ui.linkText.select();
    if (navigator.clipboard) navigator.clipboard.writeText(url.href).then(() => this.say('Link copied.'), () => {});
  }
}
