// What keeps a rule from running: a regular-expression pattern that doesn't compile, or a
// trigger with an empty pattern that sends a command (it would match every line, its own replies
// included, and the back end never runs it). Patterns are checked by the back end's own engine,
// the one the trigger and alias engines use, so a pattern means here what it means in play.
// The page's single script thread.

import { invoke } from '../core/shell.js';

const SENDS_ON_EVERY_LINE =
  'An empty pattern matches every line, the replies to this trigger included: give it a pattern before it sends a command.';

function sendsOnEveryLine(rule) {
  return rule.pattern === '' && Array.isArray(rule.actions) && rule.actions.some((a) => a?.type === 'SendCommand');
}

const patternErrorText = (error) => `Pattern error: ${error}`;

// The problem of each rule (trigger or alias), in order: its text, or null for a rule that runs.
// Fails with the back end's error when the patterns cannot be checked.
export async function ruleProblems(rules) {
  const problems = rules.map((rule) => (sendsOnEveryLine(rule) ? SENDS_ON_EVERY_LINE : null));
  const checked = rules.map((rule, at) => (problems[at] === null && rule.is_regex ? at : -1)).filter((at) => at >= 0);
  if (checked.length === 0) return problems;
  const errors = await invoke('check_patterns', { patterns: checked.map((at) => String(rules[at].pattern ?? '')) });
  checked.forEach((at, n) => {
    if (errors[n] !== null) problems[at] = patternErrorText(errors[n]);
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
