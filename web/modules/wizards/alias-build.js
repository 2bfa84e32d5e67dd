// The alias wizard's pure steps: command rows joined into one expansion, the sample line it
// suggests, and the warning for capture references that a regular-expression alias cannot fill.
// Pure; any thread.

const SAMPLE_WORDS = ['one', 'two', 'three', 'four', 'five', 'six', 'seven', 'eight', 'nine'];

// The rows' texts trimmed, empty ones left out, in order.
export function nonEmptyCommands(rows) {
  return rows.map((row) => row.trim()).filter((row) => row !== '');
}

// One command per row: a ";" inside a row is written "\;" so only row boundaries split commands.
export function buildExpansion(rows) {
  return nonEmptyCommands(rows).map((row) => row.replaceAll(';', '\\;')).join(';');
}

// The keyword followed by as many sample words as the commands use arguments ("$*" asks for two).
export function suggestSample(keyword, commands) {
  const joined = commands.join(';');
  let highest = 0;
  for (const match of joined.matchAll(/\$\{?(\d)/g)) highest = Math.max(highest, Number(match[1]));
  if (highest === 0 && (joined.includes('$*') || joined.includes('${*'))) highest = 2;
  const key = keyword.trim();
  return highest === 0 ? key : `${key} ${SAMPLE_WORDS.slice(0, highest).join(' ')}`;
}

// A regular-expression alias whose expansion uses $1..$9 (or ${1..9 / ${*) while its pattern has
// no capturing group: those references come out empty. The warning text, or null.
export function paramWarning(alias) {
  if (!alias.is_regex) return null;
  const usesArguments = /\$[1-9]|\$\{[1-9*]/.test(alias.expansion);
  const hasGroup = /\((?!\?)/.test(alias.pattern);
  if (!usesArguments || hasGroup) return null;
  return 'Regex mode: $1, $2\u2026 are capture groups, and your pattern has none \u2014 so they come out empty. '
    + 'For arguments you type (like "mmbop one two"), use keyword mode instead. ';
}
