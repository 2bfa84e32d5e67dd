// The text of session log files: shown lines and sent commands in the html, plain and ansi forms,
// their timestamps, and the file names. Pure functions; any thread.

import { reconstructSgr } from './line-text.js';

const LOG_EXTENSIONS = { html: 'html', ansi: 'log', plain: 'txt' };
const LOG_HTML_ESCAPES = { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' };
const LOG_COLOR = /^#[0-9a-f]{6}$/;

function escapeLogHtml(text) {
  return String(text).replace(/[&<>"']/g, (c) => LOG_HTML_ESCAPES[c]);
}

// A colour goes into an html log only in the form #rrggbb.
function logColor(value) {
  const color = typeof value === 'string' ? value.toLowerCase() : '';
  return LOG_COLOR.test(color) ? color : null;
}

function twoDigits(n) {
  return String(n).padStart(2, '0');
}

// "[hh:mm:ss] " of the local time `now`.
export function logTimestamp(now = new Date()) {
  return `[${twoDigits(now.getHours())}:${twoDigits(now.getMinutes())}:${twoDigits(now.getSeconds())}] `;
}

function htmlLogSegment(seg) {
  const text = escapeLogHtml(seg.text ?? '');
  const styles = [];
  const fg = logColor(seg.fg);
  const bg = logColor(seg.bg);
  if (fg) styles.push(`color: ${fg}`);
  if (bg) styles.push(`background-color: ${bg}`);
  const classes = ['bold', 'italic', 'underline'].filter((flag) => seg[flag]);
  const attributes = [];
  if (styles.length > 0) attributes.push(`style="${escapeLogHtml(styles.join('; '))}"`);
  if (classes.length > 0) attributes.push(`class="${classes.join(' ')}"`);
  return attributes.length > 0 ? `<span ${attributes.join(' ')}>${text}</span>` : text;
}

function ansiLogSegment(seg) {
  const text = seg.text ?? '';
  const open = reconstructSgr(seg, true);
  return open ? `${open}${text}\x1b[0m` : text;
}

// One shown line in the given format; `stamp` is the timestamp text or empty.
export function formatLogLine(segments, format, stamp) {
  if (format === 'html') {
    const ts = stamp ? `<span class="ts">${escapeLogHtml(stamp)}</span>` : '';
    return ts + segments.map(htmlLogSegment).join('');
  }
  if (format === 'plain') return stamp + segments.map((seg) => seg.text ?? '').join('');
  return stamp + segments.map(ansiLogSegment).join('');
}

// One sent command in the given format; `stamp` is the timestamp text or empty.
export function formatSentCommand(command, format, stamp) {
  if (format === 'html') {
    const ts = stamp ? `<span class="ts">${escapeLogHtml(stamp)}</span>` : '';
    return `${ts}<span class="sent">&gt; ${escapeLogHtml(command)}</span>`;
  }
  return `${stamp}> ${command}`;
}

// The character part of a log file name: a name with a path separator or a control character
// would be refused as a file name, so those characters become "-".
function logFileCharacter(character) {
  return character.replace(/[/\\:\u0000-\u001f\u007f]/g, '-');
}

// "<character>_<yyyy-mm-dd>_<hh-mm>.<extension of the format>" at the local time `now`.
export function logFileName(character, format, now = new Date()) {
  const date = `${now.getFullYear()}-${twoDigits(now.getMonth() + 1)}-${twoDigits(now.getDate())}`;
  const time = `${twoDigits(now.getHours())}-${twoDigits(now.getMinutes())}`;
  return `${logFileCharacter(character)}_${date}_${time}.${LOG_EXTENSIONS[format] ?? 'log'}`;
}
