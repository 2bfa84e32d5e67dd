import assert from 'node:assert/strict';
import { test } from 'node:test';

// The page's globals the word list uses: storage, and idle callbacks that run only when asked.
const idle = [];
globalThis.localStorage = { getItem: () => null, setItem() {} };
globalThis.window = {
  addEventListener() {},
  requestIdleCallback: (callback) => idle.push(callback),
  cancelIdleCallback: (handle) => { idle[handle - 1] = null; },
};
const { feedLine, handleTab } = await import('../../web/tab-complete.js');

function commandLine(value) {
  return {
    value,
    selectionStart: value.length,
    setSelectionRange(start) { this.selectionStart = start; },
  };
}

test('Tab completes words of lines that arrived a moment ago, the most recently seen first', () => {
  const realNow = Date.now;
  let now = 1000;
  Date.now = () => now;
  try {
    feedLine('A dragon sleeps here.');
    now += 1;
    feedLine('Dracula waves at you.');
    now += 1;
    feedLine('The drawbridge is down; a dragon stirs.');
  } finally {
    Date.now = realNow;
  }
  assert.ok(idle.some(Boolean), 'the lines wait for the page to be idle');
  const input = commandLine('say dra');
  const completions = [];
  for (let i = 0; i < 3; i++) {
    assert.equal(handleTab(input, false), true);
    completions.push(input.value);
  }
  assert.deepEqual(completions, ['say dragon', 'say drawbridge', 'say Dracula']);
  assert.equal(handleTab(commandLine('say xyz'), false), false);
});

test('words end at white space, digits and punctuation, in any script', () => {
  feedLine('Zorblax42waves\u3000Überwald;(Ødegaard)\u00a0ab c\u2003Łódź');
  const completed = (typed) => {
    const input = commandLine(typed);
    return handleTab(input, false) ? input.value : null;
  };
  assert.equal(completed('tell zor'), 'tell Zorblax');
  assert.equal(completed('wav'), 'waves');
  assert.equal(completed('go übe'), 'go Überwald');
  assert.equal(completed('ask,Øde'), 'ask,Ødegaard');
  assert.equal(completed('ab'), null);
  assert.equal(completed('say łó'), 'say Łódź');
});
