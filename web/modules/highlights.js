// Trigger highlights: the Highlight actions of the rules a received line matched restyle the
// matched text, or the whole line, once that line is built. The page's single script thread.

import { withLineById } from './output-view.js';

function applyHighlightStyle(element, action) {
  if (action.fg) element.style.color = action.fg;
  if (action.bg) element.style.backgroundColor = action.bg;
  if (action.bold) element.style.fontWeight = 'bold';
  if (action.italic) element.style.fontStyle = 'italic';
}

// Replaces a span by copies of itself holding the given pieces; highlighted pieces get the style.
// Copies keep the span's attributes and its clickable part.
function splitSpan(span, pieces, action) {
  const copies = [];
  for (const { text, highlighted } of pieces) {
    if (text === '') continue;
    const copy = span.cloneNode(false);
    copy.__interactable = span.__interactable;
    copy.textContent = text;
    if (highlighted) applyHighlightStyle(copy, action);
    copies.push(copy);
  }
  span.replaceWith(...copies);
}

// Highlights the first occurrence of `matched` that starts inside one span; a match that starts
// at a span's beginning may run on into the following spans.
function highlightMatchInLine(line, matched, action) {
  if (!matched) return;
  const spans = [...line.querySelectorAll('span:not(.ansi-debug, .line-omitted)')];
  let remaining = matched;
  let found = false;
  for (const span of spans) {
    if (remaining === '') break;
    const t = span.textContent;
    if (t === '') continue;
    if (!found) {
      const probe = matched.slice(0, Math.min(matched.length, t.length));
      const start = t.indexOf(probe);
      if (start < 0) continue;
      found = true;
      const end = start + matched.length;
      if (end <= t.length) {
        splitSpan(span, [
          { text: t.slice(0, start), highlighted: false },
          { text: t.slice(start, end), highlighted: true },
          { text: t.slice(end), highlighted: false },
        ], action);
        remaining = '';
      } else {
        splitSpan(span, [{ text: t, highlighted: true }], action);
        remaining = matched.slice(t.length);
      }
    } else if (remaining.length <= t.length) {
      splitSpan(span, [
        { text: t.slice(0, remaining.length), highlighted: true },
        { text: t.slice(remaining.length), highlighted: false },
      ], action);
      remaining = '';
    } else {
      applyHighlightStyle(span, action);
      remaining = remaining.slice(t.length);
    }
  }
}

function highlightEntireLine(line, action) {
  if (!action.fg && !action.bg && !action.bold && !action.italic) return;
  line.removeAttribute('style');
  applyHighlightStyle(line, action);
}

function applyTriggerMatches(line, results) {
  for (const result of results) {
    for (const action of Array.isArray(result.actions) ? result.actions : []) {
      if (action?.type !== 'Highlight') continue;
      if (action.highlight_entire_line) highlightEntireLine(line, action);
      else highlightMatchInLine(line, result.matched_text, action);
    }
  }
}

// Line numbers restart with every connection, so the newest line with the number is meant.
export function showTriggerMatches(payload) {
  const results = Array.isArray(payload?.results) ? payload.results : [];
  if (results.length > 0) withLineById(payload.line_id, (line) => applyTriggerMatches(line, results));
}
