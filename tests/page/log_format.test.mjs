// Session log text: shown lines and sent commands in the html, plain and ansi forms, and the
// file names. The html form must never let game text or a colour value become markup.
import assert from 'node:assert/strict';
import { describe, test } from 'node:test';
import { formatLogLine, formatSentCommand, logFileName, logTimestamp } from '../../web/modules/log-format.js';

const STAMP = '[07:09:03] ';

describe('log lines', () => {
  const segments = [
    { text: '<b>&"\'', fg: '#AA0000', bold: true, underline: true },
    { text: ' plain' },
    { text: 'x', fg: 'red"><script>', bg: '#abc' },
    { fg: '#00aa00' },
  ];

  test('each form of a shown line, with and without its timestamp', () => {
    const cases = [
      ['html', '', '<span style="color: #aa0000" class="bold underline">&lt;b&gt;&amp;&quot;&#39;</span> plainx'
        + '<span style="color: #00aa00"></span>'],
      ['html', STAMP, '<span class="ts">[07:09:03] </span><span style="color: #aa0000" class="bold underline">'
        + '&lt;b&gt;&amp;&quot;&#39;</span> plainx<span style="color: #00aa00"></span>'],
      ['plain', STAMP, `${STAMP}<b>&"' plainx`],
      ['ansi', '', '\x1b[1;4;31m<b>&"\'\x1b[0m plainx\x1b[32m\x1b[0m'],
      ['ansi', STAMP, `${STAMP}\x1b[1;4;31m<b>&"'\x1b[0m plainx\x1b[32m\x1b[0m`],
    ];
    for (const [format, stamp, text] of cases) assert.equal(formatLogLine(segments, format, stamp), text, `${format} ${stamp}`);
  });

  test('a sent command in each form', () => {
    const cases = [
      ['html', '', '<span class="sent">&gt; say &lt;hi&gt; &amp; bye</span>'],
      ['html', STAMP, '<span class="ts">[07:09:03] </span><span class="sent">&gt; say &lt;hi&gt; &amp; bye</span>'],
      ['plain', STAMP, `${STAMP}> say <hi> & bye`],
      ['ansi', '', '> say <hi> & bye'],
    ];
    for (const [format, stamp, text] of cases) assert.equal(formatSentCommand('say <hi> & bye', format, stamp), text, format);
  });

  test('the timestamp is the local time of day, two digits each', () => {
    assert.equal(logTimestamp(new Date(2024, 0, 5, 7, 9, 3)), STAMP);
    assert.equal(logTimestamp(new Date(2024, 11, 31, 23, 59, 59)), '[23:59:59] ');
  });
});

describe('log file names', () => {
  test('character, local date and time, and the extension of the format', () => {
    const at = new Date(2024, 0, 5, 7, 9, 30);
    const cases = [
      ['Bob', 'html', 'Bob_2024-01-05_07-09.html'],
      ['Bob', 'plain', 'Bob_2024-01-05_07-09.txt'],
      ['Bob', 'ansi', 'Bob_2024-01-05_07-09.log'],
      ['Bob', 'xml', 'Bob_2024-01-05_07-09.log'],
      // A path separator or a control character can't reach the file name.
      ['../a/b\\c:d\u0001e\u007f', 'html', '..-a-b-c-d-e-_2024-01-05_07-09.html'],
      ['Zoë the Bold', 'plain', 'Zoë the Bold_2024-01-05_07-09.txt'],
    ];
    for (const [character, format, name] of cases) assert.equal(logFileName(character, format, at), name, character);
  });
});
