// The Guide tab of the Helpers window: how aliases work here, advanced alias patterns, how to
// write triggers, and the alias cookbook at its end. Static text built as elements.
// The page's single script thread.

import { el } from '../core/dom.js';

const h3 = (text) => el('h3', {}, text);
const h4 = (text) => el('h4', {}, text);
const c = (text) => el('code', {}, text);
const p = (...parts) => el('p', {}, ...parts);
const ul = (...items) => el('ul', {}, ...items.map((item) => el('li', {}, ...[item].flat())));

function guideSections() {
  return [
    p('Aliases turn something short you type into one or more full commands, expanded the instant you press Enter '
      + '\u2014 before anything reaches the game. They live in your Korvath profile and work the moment you connect. '
      + 'Everything here is verified against the live game.'),

    h3('Two kinds of alias \u2014 know which you\u2019re making'),
    ul(
      ['Client aliases (this panel): expanded by Korvath, stored in your profile, work in this client only. They are '
        + 'case-insensitive, so ', c('KB'), ' equals ', c('kb'), '. Game tokens such as ', c('$localtime$'),
      ' are sent as plain text. Edit them here and in the Wizard.'],
      ['The game\u2019s own ', c('alias'), ' command: stored with your character on the server, works from any '
        + 'client, case-sensitive, and game tokens work. Edit them by typing commands in the game.'],
    ),
    p('Rule of thumb: use client aliases for your own shortcuts on this computer; use the game\u2019s aliases when you '
      + 'need game tokens or want them everywhere you play.'),

    h3('Making one'),
    p('Press ', c('+ Add Alias'), ' for a quick one, or ', c('Wizard'), ' for the guided builder. Two fields matter: '
      + 'the Keyword, the first word you type (e.g. ', c('kb'), '), and the Expansion, what is sent (e.g. ',
    c('kill bandits'), ').'),

    h3('Arguments \u2014 passing your words into the command'),
    ul(
      [c('$1$ $2$ \u2026 $9$'), ' \u2014 the 1st, 2nd, \u2026 word you typed after the keyword'],
      [c('$*$'), ' \u2014 everything you typed after the keyword'],
      [c('$0'), ' \u2014 the keyword itself'],
    ),
    p(c('bs'), ' = ', c('backstab $1$'), ': typing ', c('bs beggar'), ' sends ', c('backstab beggar'), '. ',
      c('pp'), ' = ', c('put $*$ in pack'), '.'),
    p('The trailing ', c('$'), ' is optional: ', c('$1'), ' and ', c('$1$'), ' both work, and ', c('$1$'),
      ' matches the game\u2019s own alias help. With no token at all, the words you type are added at the end: ',
      c('kb orc'), ' sends ', c('kill bandits orc'), '.'),

    h3('Defaults, ranges & conditionals'),
    ul(
      [c('${1:me}'), ' \u2014 the 1st word, or ', c('me'), ' when none was typed'],
      [c('${1-2}'), ' \u2014 words 1 through 2'],
      [c('${3-}'), ' \u2014 word 3 through the end'],
      [c('${if1:A:B}'), ' \u2014 A if a 1st word was given, otherwise B'],
      [c('$$'), ' \u2014 a literal ', c('$')],
    ),
    p('Example: ', c('prot'), ' = ', c('perform major shield on ${1:me}'), '.'),

    h3('Several commands at once'),
    p('Put one command per row in the Wizard, or separate commands with ', c(';'), ' in the Expansion field: each part '
      + 'is sent as its own command. ', c('\\;'), ' sends a real semicolon.'),

    h3('Advanced: regex patterns'),
    p('With Regex ticked the keyword is a regular expression matched against the whole line, and ', c('$1 $2'),
      ' are its capture groups. Example: ', c('^l (\\w+)$'), ' = ', c('look at $1 in pack'), ': ', c('l ring'),
      ' sends ', c('look at ring in pack'), '.'),

    h3('Gotchas'),
    ul(
      'Aliases are case-insensitive here.',
      ['Don\u2019t alias over a bare command you still need, such as ', c('look'), ' or ', c('say'), '.'],
      ['Game tokens like ', c('$localtime$'), ' are sent as plain text.'],
    ),

    h3('Advanced \u2014 heavier patterns'),
    h4('Multi-step combos (mind the order)'),
    p('A whole routine fits in one keyword. Some combat specials are refused on the same game tick as ', c('kill'),
      ', so a harmless command such as ', c('score brief'), ' in front buys a tick.'),
    h4('Talk back to yourself with #echo'),
    p(c('#echo <text>'), ' prints a line locally and sends nothing to the game.'),
    h4('Smart targeting \u2014 default to yourself, allow a target'),
    p(c('prot'), ' = ', c('perform major shield on ${1:me}'), '; ', c('gt'), ' = ', c('give $1$ to ${2:me}'), '.'),
    h4('Self-documenting aliases (bare keyword = a hint)'),
    p(c('pour'), ' = ', c('${if1:fill $1$ with water:#echo Usage: pour <container>}'), ': ', c('pour cup'),
      ' sends ', c('fill cup with water'), ', while a bare ', c('pour'), ' prints the usage locally.'),
    h4('Let the game\u2019s parser do the work'),
    p('The game understands rich object names: adjectives (', c('red potion'), '), ', c('every coin'), ', ',
      c('things'), ' and ', c('all'), ', ', c('all except the sword'), ', ', c('my'), ' and ', c('here'),
      ', a trailing number to pick the Nth (', c('sword 2'), '), a leading number for how many (', c('3 coins'),
      '), ', c('half of the coins'), ', and comma lists against ', c('&'), '. Let your aliases pass such names through.'),
    h4('Stable handles with identify \u2026 as'),
    p('The game\u2019s ', c('identify <item> as <name>'), ' gives an item a name of your own that aliases can rely on.'),
    h4('Speedwalk routes'),
    p(c('2docks'), ' = ', c('n;n;ne;e;e;enter warehouse'), '. Routes chain through nesting: one route alias can call another.'),
    h4('Build aliases from other aliases (nesting)'),
    p('An alias may call other aliases until only game commands remain, and arguments flow through. A loop stops '
      + 'after a safe depth with a one-line \u201cpossible alias loop\u201d notice.'),
    h4('Repetition & the command queue'),
    p('The game frowns on the same command sent over and over and keeps a queue of about five minutes of commands: '
      + 'vary what you send and don\u2019t flood the queue.'),

    h3('Triggers: match the output, not the input'),
    p('A trigger watches what the game prints. Match the stable part of a line; prefer the Trigger Wizard\u2019s '
      + 'Contains or Word list modes over pinning an exact line. Naming an item for your own input never changes '
      + 'the game\u2019s output.'),

    h3('Cookbook \u2014 tap \u201cAdd\u201d to install'),
    p('Ready-made aliases you can drop into your profile and tweak. Each adds to your Aliases list.'),
    el('div', { id: 'alias-cookbook' }),
  ];
}

// Fills the Guide tab (its container, id "guide-tab"). The cookbook's element stays empty until
// the Helpers window draws it on opening.
export function renderGuideTab(container) {
  container.classList.add('guide');
  container.replaceChildren(...guideSections());
}
