// The trigger wizard's patterns: a game text, a text with "*" wildcards or a list of words made
// into a regular expression, and the plain-language preview of what it will match. Pure; any
// thread.

import { escapeRegExp } from '../line-text.js';

// The line may begin with the game's prompt "> ".
const PROMPT_PREFIX = '^(?:> )?';
const NAME_LIMIT = 30;

// Lines holding any (mode "any") or all (mode "all") of `words`, and none of `excluded`; null
// when there are no words.
export function buildWordlistPattern(words, mode, excluded = []) {
  if (words.length === 0) return null;
  const escaped = words.map(escapeRegExp);
  const exclusion = excluded.length > 0 ? `^(?!.*(?:${excluded.map(escapeRegExp).join('|')}))` : '';
  const inclusion = mode === 'all'
    ? `${escaped.map((word) => `(?=.*${word})`).join('')}.*`
    : `.*(?:${escaped.join('|')})`;
  return exclusion + inclusion;
}

// The pattern of a match type ("exact", "contains", "starts", "variable") for a trimmed text, or
// of "wordlist" for { words, mode, excluded }.
export function buildPattern(type, text, wordlist = { words: [], mode: 'any', excluded: [] }) {
  switch (type) {
    case 'exact': return `${PROMPT_PREFIX}${escapeRegExp(text)}$`;
    case 'contains': return escapeRegExp(text);
    case 'starts': return PROMPT_PREFIX + escapeRegExp(text);
    case 'variable': return `${PROMPT_PREFIX}${text.split('*').map(escapeRegExp).join('.+')}$`;
    case 'wordlist': return buildWordlistPattern(wordlist.words, wordlist.mode, wordlist.excluded);
    default: throw new RangeError(`unknown match type ${type}`);
  }
}

const quoted = (text) => `"${text}"`;

// What the pattern will match, in words, for the step's preview.
export function describeMatch(type, text, wordlist = { words: [], mode: 'any', excluded: [] }) {
  if (type === 'wordlist') {
    if (wordlist.words.length === 0) return 'Add words above to see a preview';
    const which = wordlist.mode === 'all' ? 'all of: ' : 'any of: ';
    const excluding = wordlist.excluded.length > 0 ? ` \u2014 excluding: ${wordlist.excluded.map(quoted).join(', ')}` : '';
    return `Lines containing ${which}${wordlist.words.map(quoted).join(', ')}${excluding}`;
  }
  if (text === '') return 'Enter text above to see a preview';
  switch (type) {
    case 'contains': return `Any line containing ${quoted(text)}`;
    case 'starts': return `Any line starting with ${quoted(text)}`;
    case 'variable': return quoted(text.replaceAll('*', '(anything)'));
    default: return quoted(text);
  }
}

// The name offered for a trigger: the match text, cut to 30 characters and "..." when longer.
export function suggestedTriggerName(matchText) {
  return matchText.length > NAME_LIMIT ? `${matchText.slice(0, NAME_LIMIT)}...` : matchText;
}
