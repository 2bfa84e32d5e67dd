// Building the elements of a game line from its segments: styles, the ANSI debug markers, and
// the links in it (the game's clickable parts, exits, player names, room links and web
// addresses). Text always goes into text nodes. What a click on a link does is link-actions.js.
// The page's single script thread.

import { isPlayerSegment, playerNameOf } from './player-settings.js';
import {
  KORVATH_LOC_RE, URL_RE, URL_TRAILING_RE, ansiPaletteIndex, enrichExits, escapeRegExp, isSafeColor,
  parseExitsFromLine, reconstructSgr,
} from './line-text.js';

// A palette colour on the output's own background is drawn as the theme's readable form of it;
// over a background of the game's own choosing it keeps its value.
function foregroundStyle(seg) {
  const index = seg.bg ? -1 : ansiPaletteIndex(seg.fg);
  return index >= 0 ? `color: var(--ansi-${index})` : `color: ${seg.fg}`;
}

function applySegStyle(span, seg) {
  const styles = [];
  if (seg.fg && isSafeColor(seg.fg)) styles.push(foregroundStyle(seg));
  if (seg.bg && isSafeColor(seg.bg)) styles.push(`background-color: ${seg.bg}`);
  if (styles.length > 0) span.setAttribute('style', styles.join('; '));
  if (seg.bold) span.classList.add('bold');
  if (seg.italic) span.classList.add('italic');
  if (seg.underline) span.classList.add('underline');
}

function makeSegSpan(text, seg) {
  const span = document.createElement('span');
  span.textContent = text;
  applySegStyle(span, seg);
  return span;
}

function isStyledSegment(seg) {
  return Boolean(seg.fg || seg.bg || seg.bold || seg.italic || seg.underline);
}

function makeDebugMarker(text) {
  const span = document.createElement('span');
  span.className = 'ansi-debug';
  span.textContent = text;
  return span;
}

// The game's menu entries ({label, command}) of a clickable part; the first is its default.
export function menuCommands(it) {
  return Array.isArray(it.menu) ? it.menu : [];
}

function makeInteractableSpan(seg) {
  const it = seg.interactable;
  const span = document.createElement('span');
  span.textContent = seg.text;
  span.className = `mxp-link mxp-${it.kind}`;
  applySegStyle(span, seg);
  span.__interactable = it;
  const menu = menuCommands(it);
  if (it.kind === 'exit') span.title = menu.length > 0 ? menu[0].command : it.name;
  else if (it.kind !== 'player' && menu.length > 0) span.title = menu.map((e) => e.command).join('\n');
  return span;
}

function makeLinkSpan(text, className, seg) {
  const span = document.createElement('span');
  span.textContent = text;
  span.className = className;
  applySegStyle(span, seg);
  return span;
}

// Splits text at the matches of a global expression into plain spans and the spans that
// makeLink builds; null when nothing matched.
function splitIntoLinks(text, seg, re, makeLink) {
  const nodes = [];
  let from = 0;
  re.lastIndex = 0;
  for (let match = re.exec(text); match; match = re.exec(text)) {
    const link = makeLink(match);
    if (match.index > from) nodes.push(makeSegSpan(text.slice(from, match.index), seg));
    nodes.push(link.span);
    from = match.index + link.length;
    re.lastIndex = from;
  }
  if (nodes.length === 0) return null;
  if (from < text.length) nodes.push(makeSegSpan(text.slice(from), seg));
  return nodes;
}

function renderExitSpan(text, exits, seg) {
  const longestFirst = [...exits].sort((a, b) => b.length - a.length);
  const re = new RegExp(`\\b(${longestFirst.map(escapeRegExp).join('|')})\\b`, 'gi');
  return splitIntoLinks(text, seg, re, (match) => {
    const span = makeLinkSpan(match[0], 'exit-link', seg);
    const exit = match[0].toLowerCase();
    span.title = `Go ${exit}`;
    span.dataset.exit = exit;
    return { span, length: match[0].length };
  });
}

function makePlayerLink(seg) {
  const name = playerNameOf(seg.text);
  const span = makeLinkSpan(seg.text, 'player-link', seg);
  span.title = name;
  span.dataset.player = name;
  return span;
}

function renderLocationSpan(text, seg) {
  return splitIntoLinks(text, seg, KORVATH_LOC_RE, (match) => {
    const span = makeLinkSpan(match[0], 'korvath-loc-link', seg);
    span.title = 'Click to show on map';
    span.dataset.roomPrefix = match[1];
    return { span, length: match[0].length };
  });
}

function renderUrlSpan(text, seg) {
  return splitIntoLinks(text, seg, URL_RE, (match) => {
    const url = match[0].replace(URL_TRAILING_RE, '');
    const span = makeLinkSpan(url, 'url-link', seg);
    span.title = url;
    span.dataset.url = url;
    return { span, length: url.length };
  });
}

// The nodes that stand for one segment: the first kind of link that applies, else a plain span.
function renderSegment(seg, exitNames, context) {
  if (seg.interactable) return [makeInteractableSpan(seg)];
  if (exitNames.length > 0) {
    const exitNodes = renderExitSpan(seg.text, exitNames, seg);
    if (exitNodes) return exitNodes;
  }
  if (context.connected && seg.text.trim() !== '' && isPlayerSegment(seg)) return [makePlayerLink(seg)];
  return renderLocationSpan(seg.text, seg) ?? renderUrlSpan(seg.text, seg) ?? [makeSegSpan(seg.text, seg)];
}

// `context` is what rendering depends on as it was when the line arrived: exit and player links
// only while connected, the debug markers only while switched on.
export function renderSegments(line, segments, text, context) {
  const parsedExits = context.connected ? parseExitsFromLine(text) : null;
  const exitNames = parsedExits ? enrichExits(parsedExits, context.exits) : [];
  let previousStyled = false;
  for (const seg of segments) {
    if (context.showAnsiDebug) {
      const styled = isStyledSegment(seg);
      if (styled) {
        const sgr = reconstructSgr(seg);
        if (sgr) line.appendChild(makeDebugMarker(sgr));
      } else if (previousStyled) {
        line.appendChild(makeDebugMarker('\\e[0m'));
      }
      previousStyled = styled;
    }
    for (const node of renderSegment(seg, exitNames, context)) line.appendChild(node);
  }
}
