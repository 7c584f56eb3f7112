// What is wrong with a map pair's or a recipe's text, for the designer. The
// module's own parse decides what a pair means (whether it takes the text,
// and each number's value); this only finds the places to point at.
import { RECIPE_LENGTH } from './facts.js';

// A number as a person would write one; anything else the module still
// reads, as the start of it that looks like a number, or 0.
const PLAIN_NUMBER = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;
// Characters of a number the module looks at (fractal/map_pair_text.cpp,
// where no header of the module's shows it).
const TOKEN_LENGTH = 9;

// { accepted, values, tokens, problems }: tokens as the module splits the
// text (up to the first ';', at each ','), each { text, bad }; problems
// sentences for the person.
export function checkPair(skelmir, text) {
  const { accepted, values } = skelmir.parsePair(text);
  const body = text.split(';')[0];
  const pieces = body.split(',');
  const problems = [];
  if (!accepted) {
    problems.push(
      `The module ignores this text: a pair is twelve numbers separated by commas and ended by ';', ` +
        `and this has ${pieces.length}. A module that starts with this file leaves the pair all zeros.`,
    );
  }
  const tokens = pieces.map((piece, i) => {
    const compact = piece.replace(/ /g, ''); // blanks mean nothing to the module
    const counted = compact.slice(0, TOKEN_LENGTH);
    const read = skelmir.readNumber(counted);
    let bad = false;
    const label = `Number ${i + 1}`;
    if (compact === '') {
      if (pieces.length > 1) {
        problems.push(`${label} is empty; it reads as 0.`);
        bad = true;
      }
    } else if (!PLAIN_NUMBER.test(compact)) {
      problems.push(`${label}, "${piece.trim()}", is not a number; the module reads it as ${read}.`);
      bad = true;
    } else if (compact.length > TOKEN_LENGTH) {
      problems.push(`${label}, "${compact}", is longer than ${TOKEN_LENGTH} characters; only "${counted}" counts (${read}).`);
      bad = true;
    }
    return { text: piece, bad };
  });
  return { accepted, values, tokens, problems };
}

// Notes on a recipe, by the module's rule: character i picks the pair of
// level i + 1, '1' to '6' pick W1 to W6 and anything else W7.
export function checkRecipe(text) {
  const problems = [];
  if (text.length > RECIPE_LENGTH) {
    problems.push(`Only the first ${RECIPE_LENGTH} characters count: "${text.slice(0, RECIPE_LENGTH)}".`);
  }
  const odd = [...new Set(text.slice(0, RECIPE_LENGTH).replace(/[1-7]/g, ''))];
  if (odd.length > 0) problems.push(`${odd.map((c) => `'${c}'`).join(', ')} pick${odd.length === 1 ? 's' : ''} W7, as '7' does.`);
  if (text.length < RECIPE_LENGTH) problems.push(`The last ${RECIPE_LENGTH - text.length} levels use W7.`);
  return problems;
}

// Why the module would not take `text` as `key`'s value, which stays `kept`.
export function refusedValue(key, text, kept) {
  const stays = `${key} stays "${kept}".`;
  if (/[\r\n]/.test(text)) {
    return `A value is one line of the settings file, and this text holds a line break (\u23ce): the module does not write it, and ${stays}`;
  }
  if (text.includes('\0')) return `This text holds a NUL character (\u2400), which no value can: ${stays}`;
  return `The module does not write this text into the settings file (a UTF-16 file holds only text it gives back as written): ${stays}`;
}
