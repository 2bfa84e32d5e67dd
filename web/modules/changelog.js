// The change log as the About section shows it. The file is read line by line in a small
// Markdown subset: version headings "## [version] - date", section headings "### ", bullets
// "- " (indented lines continue the bullet above) with **bold** and `code` inside. Every other
// line is left out. The result is built from text nodes, so nothing in the file becomes markup.
// parseChangelog is pure; renderChangelogMarkdown builds elements on the page's script thread.

import { el } from './core/dom.js';

const SKIPPED_PREFIXES = ['# ', 'All notable', 'Format follows', 'Versioning follows'];
const VERSION_HEADING = /^## \[(.+?)\]\s*-\s*(.+)$/;
const CONTINUATION = /^\s{2,}/;
const BOLD = /\*\*(.+?)\*\*/g;
// What "." of a pattern does not match: a code span never crosses one.
const LINE_TERMINATORS = new Set(['\n', '\r', '\u2028', '\u2029']);

// Inline text is a list of runs: a string, or {tag: 'strong' | 'code', children: runs}.

// Appends runs to `target`, joining neighbouring strings.
function appendRuns(target, runs) {
  for (const run of runs) {
    if (typeof run === 'string' && typeof target[target.length - 1] === 'string') target[target.length - 1] += run;
    else if (run !== '') target.push(run);
  }
  return target;
}

// The text as characters with the bold delimiters replaced by open and close marks.
function boldUnits(text) {
  const units = [];
  let last = 0;
  for (const match of text.matchAll(BOLD)) {
    units.push(...text.slice(last, match.index));
    units.push({ open: 'strong' }, ...match[1], { close: 'strong' });
    last = match.index + match[0].length;
  }
  units.push(...text.slice(last));
  return units;
}

// Each shortest `...` becomes a code span; a bold mark inside counts as a character, so a code
// span may hold bold text and bold text a code span.
function codeUnits(units) {
  const out = [];
  let i = 0;
  while (i < units.length) {
    let end = -1;
    if (units[i] === '`') {
      for (let j = i + 1; j < units.length && !LINE_TERMINATORS.has(units[j]); j += 1) {
        if (units[j] === '`' && j > i + 1) {
          end = j;
          break;
        }
      }
    }
    if (end < 0) {
      out.push(units[i]);
      i += 1;
      continue;
    }
    out.push({ open: 'code' }, ...units.slice(i + 1, end), { close: 'code' });
    i = end + 1;
  }
  return out;
}

// Nests the marked characters into runs. A span closed while a later one is still open ends
// that one too, which is then opened again after it, so the nesting stays whole.
function nestUnits(units) {
  const root = { children: [] };
  const stack = [root];
  const top = () => stack[stack.length - 1];
  const open = (tag) => {
    const node = { tag, children: [] };
    top().children.push(node);
    stack.push(node);
  };
  for (const unit of units) {
    if (typeof unit === 'string') appendRuns(top().children, [unit]);
    else if (unit.open) open(unit.open);
    else {
      const at = stack.findLastIndex((node) => node.tag === unit.close);
      const reopened = stack.splice(at).slice(1).map((node) => node.tag);
      for (const tag of reopened) open(tag);
    }
  }
  return root.children;
}

function parseInline(text) {
  return nestUnits(codeUnits(boldUnits(text)));
}

// The change log's text as blocks: {kind: 'version', version, date}, {kind: 'section', text}
// and {kind: 'list', items: [runs, ...]}.
export function parseChangelog(text) {
  const blocks = [];
  let list = null;
  for (const raw of String(text).split('\n')) {
    const line = raw.endsWith('\r') ? raw.slice(0, -1) : raw;
    if (SKIPPED_PREFIXES.some((prefix) => line.startsWith(prefix))) continue;
    if (line.trim() === '') {
      list = null;
      continue;
    }
    const heading = VERSION_HEADING.exec(line);
    if (heading) {
      list = null;
      blocks.push({ kind: 'version', version: heading[1], date: heading[2] });
    } else if (line.startsWith('### ')) {
      list = null;
      blocks.push({ kind: 'section', text: line.slice(4) });
    } else if (line.startsWith('- ')) {
      if (!list) {
        list = { kind: 'list', items: [] };
        blocks.push(list);
      }
      list.items.push(parseInline(line.slice(2)));
    } else if (list && CONTINUATION.test(line)) {
      appendRuns(list.items[list.items.length - 1], [' ', ...parseInline(line.trim())]);
    }
  }
  return blocks;
}

function runNodes(runs) {
  return runs.map((run) => (typeof run === 'string' ? run : el(run.tag, {}, ...runNodes(run.children))));
}

function blockElement(block) {
  if (block.kind === 'version') {
    return el('h2', {}, `${block.version} `, el('span', { className: 'changelog-date' }, `\u2014 ${block.date}`));
  }
  if (block.kind === 'section') return el('h3', {}, block.text);
  return el('ul', {}, ...block.items.map((runs) => el('li', {}, ...runNodes(runs))));
}

// The change log's text as a fragment of elements.
export function renderChangelogMarkdown(text) {
  const fragment = document.createDocumentFragment();
  fragment.append(...parseChangelog(text).map(blockElement));
  return fragment;
}
