// A readable sample line derived from a trigger pattern, for catalogue entries that carry no
// example of their own. Pure; any thread.

// Each step replaces every occurrence, in this order.
const STEPS = [
  [/^\^/, ''],
  [/\$$/, ''],
  [/^\(\?:> \)\?\s*/, ''],
  [/\\([.!$?*+{}()[\]|^\\/'"])/g, '$1'],
  [/\(\?![^)]*\)/g, ''],
];
const LATER_STEPS = [
  [/\(\?P<[^>]*>/g, '('],
  [/\\s[+*]?/g, ' '],
  [/\\w[+*]?/g, 'x'],
  [/\\W[*+]?\??/g, ' '],
  [/\\b/g, ''],
  [/\\d[+*]?/g, '0'],
  [/\{[\d,]+\}/g, ''],
  [/([^.])[+*?]/g, '$1'],
  [/[()]/g, ''],
  [/\[[^\]]*\]/g, ''],
  [/\.{2,}/g, '...'],
  [/ {2,}/g, ' '],
];
// A non-capturing group holding no parenthesis, optionally followed by "?": its first
// alternative stands for it.
const SIMPLE_GROUP = /\(\?:([^()]*)\)\??/g;

export function patternToExample(pattern) {
  let text = pattern;
  for (const [find, replace] of STEPS) text = text.replace(find, replace);
  for (let pass = 0; pass < 5; pass += 1) text = text.replace(SIMPLE_GROUP, (_, inner) => inner.split('|')[0]);
  for (const [find, replace] of LATER_STEPS) text = text.replace(find, replace);
  text = text.trim();
  return text === '' ? pattern : text;
}
