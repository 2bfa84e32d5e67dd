// What keeps a rule from running: a regular-expression pattern that doesn't compile, or a
// trigger that sends a command with a pattern that matches an empty line (the empty pattern,
// "^", ".*" ...: it would match every line or the game's empty replies, its own replies
// included, and the back end never runs it). Patterns are checked by the back end's own
// engine, the one the trigger and alias engines use, so a pattern means here what it means in
// play. The page's single script thread.

import { invoke } from '../core/shell.js';

const SENDS_ON_EVERY_LINE =
  'An empty pattern matches every line, the replies to this trigger included: give it a pattern before it sends a command.';
const SENDS_ON_EMPTY_LINE =
  'This pattern matches an empty line, so it can match every line, the replies to this trigger included: make it need some text before it sends a command.';

const sendsCommand = (rule) => Array.isArray(rule.actions) && rule.actions.some((a) => a?.type === 'SendCommand');

const patternErrorText = (error) => `Pattern error: ${error}`;

// The problem of each rule (trigger or alias), in order: its text, or null for a rule that runs.
// Fails with the back end's error when the patterns cannot be checked.
export async function ruleProblems(rules) {
  const problems = rules.map((rule) => (rule.pattern === '' && sendsCommand(rule) ? SENDS_ON_EVERY_LINE : null));
  const patternOf = (at) => String(rules[at].pattern ?? '');
  const checked = rules.map((rule, at) => (problems[at] === null && rule.is_regex ? at : -1)).filter((at) => at >= 0);
  if (checked.length === 0) return problems;
  // Both asked at once: a pattern that doesn't compile matches no empty line, and its error wins.
  const sending = checked.filter((at) => sendsCommand(rules[at]));
  const [errors, matchesEmpty] = await Promise.all([
    invoke('check_patterns', { patterns: checked.map(patternOf) }),
    sending.length > 0 ? invoke('match_empty_line', { patterns: sending.map(patternOf) }) : [],
  ]);
  checked.forEach((at, n) => {
    if (errors[n] !== null) problems[at] = patternErrorText(errors[n]);
  });
  sending.forEach((at, n) => {
    if (problems[at] === null && matchesEmpty[n]) problems[at] = SENDS_ON_EMPTY_LINE;
  });
  return problems;
}

// Why `rule` must not be stored, or null when it may be.
export async function saveRefusal(rule) {
  try {
    return (await ruleProblems([rule]))[0];
  } catch (err) {
    return `Could not check the pattern: ${err}`;
  }
}
