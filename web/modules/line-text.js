// What the page reads in the text and style of a game line: the exits a room line lists, the
// player name in a coloured name with its titles, room links and web addresses, safe colour
// values, the SGR form of a segment's style and the part of a long line that is drawn. Pure
// functions; any thread.

const BUILTIN_MULTI_TITLES = [
  'the amazing', 'the civic-minded', 'the elegant', 'the eloquent', 'the helpful citizen',
  'the helpful', 'the stylish', 'the upstanding citizen', 'the utterly fluffy', 'the wonderful',
  'appallingly filthy', 'corpse looter', 'i got punished', 'kill stealer', 'lying malingering',
  'naughty spawn', 'silly spammy git', 'sitting in the corner', 'tantrum thrower',
  'too stupid to live', 'waste of space', 'very very sorry', 'very sorry', 'cat defender',
  'cat protector', 'cat worshipful', 'cat hating', 'camel killer', 'crocodile killer',
  'desert dust', 'foreign dog', 'priest killer', 'ridiculous spammer', 'water waster', 'old woman',
  'old man', 'kung fu master', 'well travelled', 'erratic mechanic', 'mostly reverend',
  'player of games'
];

const BUILTIN_SINGLE_TITLES = new Set([
  'miss', 'mr', 'mrs', 'ms', 'mx', 'alim', 'darvish', 'mahir', 'sayyid', 'wadi', 'fateen',
  'fudail', 'kareen', 'mujahid', 'murshid', 'asim', 'fedayeen', 'hussam', 'mukhtar', 'nasir',
  'genin', 'chunin', 'jounin', 'chojin', 'karuma', 'osa', 'brother', 'sister', 'reverend',
  'blessed', 'beatus', 'saint', 'holy', 'butterfingers', 'crafty', 'crooked', 'dastardly',
  'dishonest', 'dodgy', 'elusive', 'evasive', 'fingers', 'furtive', 'greased', 'honest', 'latent',
  'light-fingered', 'quick-fingered', 'quiet', 'shady', 'shifty', 'silent', 'slick', 'sly',
  'tricky', 'aunty', 'biddy', 'black', 'gammer', 'goodie', 'goody', 'gramma', 'granny', 'mama',
  'mistress', 'mother', 'mss', 'nanna', 'nanny', 'old', 'wee', 'wicked', 'young', 'fat', 'stuffed',
  'over-fed', 'overfed', 'gimlet-eyed', 'robust', 'bearded', 'burly', 'plump', 'rotund', 'thin',
  'tiny', 'mystic', 'obscure', 'complex', 'learned', 'potent', 'wise', 'grumpy', 'cryptic', 'dark',
  'scholarly', 'grey-haired', 'greybeard', 'master', 'adroit', 'dire', 'maven', 'quantum',
  'savant', 'unseen', 'archmaster', 'archmistress', 'archmage', 'dame', 'lady', 'lord', 'sir',
  'magistrate', 'sultan', 'sultana', 'nawab', 'm', 'mlle', 'mme', 'archaic', 'saviour', 'mythical',
  'decrepit', 'skyborne', 'opulent', 'lethal', 'ponderous', 'enlightened', 'saintly', 'mysterious',
  'crimewave', 'fossilised', 'legendary', 'golden', 'venerable', 'exterminator', 'gifted',
  'impaler', 'antiquated', 'treacherous', 'rock-hard', 'pulveriser', 'senile', 'stormrider',
  'headmistress', 'headmaster', 'venomous', 'champion', 'centurion', 'templar', 'paranoid',
  'arcana', 'masterful', 'destined', 'unburiable', 'prehistoric', 'terrible', 'ruinous',
  'octograver', 'unexpected', 'captain', 'contender', 'healer', 'elementalist', 'potty', 'chef',
  'bloodthirsty', 'deckhand', 'nasty', 'obsolete', 'unlucky', 'literate', 'wealthy', 'ancient',
  'rouge', 'axe-master', 'flatulent', 'cultured', 'cutthroat', 'knifey', 'energetic', 'festive',
  'airborne', 'crusher', 'miner', 'diplomatic', 'duelist', 'perverse', 'medical', 'nimble',
  'pious', 'staffmistress', 'staffmaster', 'bruiser', 'shieldmistress', 'shieldmaster', 'filthy',
  'swordmistress', 'swordmaster', 'multilingual', 'unstoppable', 'versatile', 'virtuoso', 'nurse',
  'murse', 'competent', 'decisive', 'bloodspattered', 'decorated', 'dizzy', 'persistent',
  'uncreative', 'akramiyya', 'elder', 'effendi', 'helpful', 'humble', 'respected', 'respectful',
  'worshipful', 'surura', 'turfa', 'zafira', 'al-wuhsha', 'cowardly', 'criminal', 'destitute',
  'felon', 'hated', 'heathen', 'idiotic', 'infidel', 'mutasharid', 'rude', 'vagrant', 'shai',
  'sitt', 'dull', 'feebleminded', 'insignificant', 'malingering', 'necrokleptomaniac', 'offensive',
  'pillock', 'pointless', 'repentant', 'reprobate', 'smelly', 'whinging', 'doctor', 'dr',
  'professor', 'lonely', 'mournful', 'scary', 'spooky', 'wandering', 'cheating'
]);

const ANSI_COLORS_MAP = {
  '#000000': 30, '#aa0000': 31, '#00aa00': 32, '#aa5500': 33,
  '#0000aa': 34, '#aa00aa': 35, '#00aaaa': 36, '#aaaaaa': 37,
  '#555555': 90, '#ff5555': 91, '#55ff55': 92, '#ffff55': 93,
  '#5555ff': 94, '#ff55ff': 95, '#55ffff': 96, '#ffffff': 97,
};

const EXIT_LINE_RE = /There (?:are \w+ obvious exits?|is one obvious exit): (.+)\./i;
export const KORVATH_LOC_RE = /korvath:\/\/([0-9a-fA-F]{6,40})/g;
export const URL_RE = /https?:\/\/[^\s<>"{}|\\^`[\]]+/g;
export const URL_TRAILING_RE = /[.,;:!?)>\]]+$/;

// The exit names (lower-cased) of a line that lists a room's obvious exits; null for any other.
export function parseExitsFromLine(text) {
  const match = EXIT_LINE_RE.exec(text);
  if (!match) return null;
  return match[1].split(/,\s*|\s+and\s+/)
    .map((name) => name.trim().toLowerCase())
    .filter((name) => name !== '');
}

// The names to link: the exits of the room the player stands in (`current`, when there are any),
// lower-cased, then the parsed names not among them.
export function enrichExits(parsed, current) {
  if (!Array.isArray(current) || current.length === 0) return parsed;
  const names = [];
  for (const name of [...current.map((exit) => String(exit).toLowerCase()), ...parsed]) {
    if (name !== '' && !names.includes(name)) names.push(name);
  }
  return names;
}

export function escapeRegExp(text) {
  return text.replace(/[.*+?^${}()|[\]\\]/g, '\\$&');
}

// A colour value that may go into a style attribute: a hex colour or a colour name.
export function isSafeColor(value) {
  return typeof value === 'string' && /^(#[0-9a-fA-F]{3,8}|[a-zA-Z]+)$/.test(value);
}

// The place (0 black to 15 bright white) of a colour in the game's 16-colour palette; -1 for
// any other colour.
export function ansiPaletteIndex(color) {
  const code = ANSI_COLORS_MAP[String(color).toLowerCase()];
  if (code === undefined) return -1;
  return code < 90 ? code - 30 : code - 90 + 8;
}

// Whether the segment has one of the player colours (an entry with `bold` wants a bold segment).
export function isPlayerColor(seg, playerColors) {
  if (!seg.fg) return false;
  const fg = String(seg.fg).toLowerCase();
  for (const entry of Array.isArray(playerColors) ? playerColors : []) {
    if (!entry || !entry.fg) continue;
    if (entry.bold && !seg.bold) continue;
    if (String(entry.fg).toLowerCase() === fg) return true;
  }
  return false;
}

// The player name in a shown name: the leading titles of several words are taken off, then the
// first word that is no one-word title is the name (the last word when all are).
export function extractPlayerName(displayText, customTitles) {
  let text = String(displayText).trim().toLowerCase();
  const custom = (Array.isArray(customTitles) ? customTitles : []).map((title) => String(title).toLowerCase());
  const multiTitles = [...BUILTIN_MULTI_TITLES, ...custom.filter((title) => title.includes(' '))];
  const singleTitles = new Set([...BUILTIN_SINGLE_TITLES, ...custom.filter((title) => !title.includes(' '))]);
  let removed = true;
  while (removed) {
    removed = false;
    for (const title of multiTitles) {
      if (text.startsWith(`${title} `)) {
        text = text.slice(title.length + 1);
        removed = true;
      }
    }
  }
  const words = text.split(/\s+/).filter((word) => word !== '');
  return words.find((word) => !singleTitles.has(word)) ?? words[words.length - 1] ?? '';
}

// The SGR text of a segment's style: the visible "\e[...m" form, or with `escape` the form that
// starts with the escape character; empty for an unstyled segment.
export function reconstructSgr(seg, escape = false) {
  const params = [];
  if (seg.bold) params.push('1');
  if (seg.italic) params.push('3');
  if (seg.underline) params.push('4');
  if (seg.fg) {
    const fg = String(seg.fg).toLowerCase();
    if (fg in ANSI_COLORS_MAP) {
      params.push(String(ANSI_COLORS_MAP[fg]));
    } else if (/^#[0-9a-f]{6}$/.test(fg)) {
      const rgb = [1, 3, 5].map((i) => parseInt(fg.slice(i, i + 2), 16));
      params.push(`38;2;${rgb.join(';')}`);
    }
  }
  if (seg.bg) {
    const bg = String(seg.bg).toLowerCase();
    if (bg in ANSI_COLORS_MAP) params.push(String(ANSI_COLORS_MAP[bg] + 10));
  }
  if (params.length === 0) return '';
  return `${escape ? '\x1b' : '\\e'}[${params.join(';')}m`;
}

// The most characters of one line the output draws. Laying a line out costs more than its length
// (for some texts, such as characters mixed with control characters, many times more), so a
// longer line is drawn up to here; the log, the triggers and the plugins get it whole.
export const MAX_DRAWN_CHARACTERS = 4000;

// `text` cut to at most `length` characters, never between the two halves of a surrogate pair.
function cutText(text, length) {
  const last = text.charCodeAt(length - 1);
  return text.slice(0, last >= 0xd800 && last <= 0xdbff ? length - 1 : length);
}

// What the output draws of a line of `segments` whose joined text is `text`: the segments that
// fit in MAX_DRAWN_CHARACTERS (the last of them cut), their joined text, and how many characters
// of the line are left out.
export function drawnPart(segments, text) {
  if (text.length <= MAX_DRAWN_CHARACTERS) return { segments, text, omitted: 0 };
  const drawn = [];
  let room = MAX_DRAWN_CHARACTERS;
  for (const seg of segments) {
    if (room === 0) break;
    const segText = seg.text == null ? '' : String(seg.text);
    if (segText.length <= room) {
      drawn.push(seg);
      room -= segText.length;
    } else {
      drawn.push({ ...seg, text: cutText(segText, room) });
      break;
    }
  }
  const drawnText = drawn.map((seg) => seg.text).join('');
  return { segments: drawn, text: drawnText, omitted: text.length - drawnText.length };
}

// A line of plain text as the output draws it: {text, omitted}, as drawnPart.
export function drawnText(text) {
  if (text.length <= MAX_DRAWN_CHARACTERS) return { text, omitted: 0 };
  const drawn = cutText(text, MAX_DRAWN_CHARACTERS);
  return { text: drawn, omitted: text.length - drawn.length };
}
