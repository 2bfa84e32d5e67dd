// Automatic login's reading of the game's login conversation: which line is which prompt in each
// step, and what is answered. A password goes only to a password prompt with the echo off.
import assert from 'node:assert/strict';
import { test } from 'node:test';
import { LoginState, isPasswordPrompt, loginStep } from '../../web/modules/login-prompts.js';

const { IDLE, WAITING_FOR_NAME, WAITING_FOR_PASSWORD, WAITING_FOR_ALREADY_PLAYING, DONE } = LoginState;

test('each step of the login answers its own prompt and nothing else', () => {
  const cases = [
    // state, line, echo off, next state, reply, complete
    [WAITING_FOR_NAME, 'By what name do you wish to be known? Enter your name:', false, WAITING_FOR_PASSWORD, 'name', false],
    [WAITING_FOR_NAME, '  Make YOUR CHOICE: ', false, WAITING_FOR_PASSWORD, 'name', false],
    [WAITING_FOR_NAME, 'Welcome to Threnmoor!', false, WAITING_FOR_NAME, null, false],
    [WAITING_FOR_NAME, '   ', false, WAITING_FOR_NAME, null, false],
    [WAITING_FOR_NAME, 'Password:', true, WAITING_FOR_NAME, null, false],
    [WAITING_FOR_PASSWORD, 'Password:', true, WAITING_FOR_ALREADY_PLAYING, 'password', false],
    [WAITING_FOR_PASSWORD, 'Password:', false, WAITING_FOR_PASSWORD, null, false],
    [WAITING_FOR_PASSWORD, 'Bob says: my password is swordfish', false, WAITING_FOR_PASSWORD, null, false],
    [WAITING_FOR_PASSWORD, 'Enter your name:', false, WAITING_FOR_PASSWORD, null, false],
    [WAITING_FOR_ALREADY_PLAYING, 'You are already playing. Throw the other copy out?', true,
      WAITING_FOR_ALREADY_PLAYING, 'yes', false],
    [WAITING_FOR_ALREADY_PLAYING, 'Last login: Tuesday from 127.0.0.1', false, WAITING_FOR_ALREADY_PLAYING, null, true],
    [WAITING_FOR_ALREADY_PLAYING, 'Inventory regeneration complete.', false, WAITING_FOR_ALREADY_PLAYING, null, true],
    [WAITING_FOR_ALREADY_PLAYING, '>', false, WAITING_FOR_ALREADY_PLAYING, null, true],
    [WAITING_FOR_ALREADY_PLAYING, 'Password:', true, WAITING_FOR_ALREADY_PLAYING, null, false],
    [IDLE, 'Enter your name:', false, IDLE, null, false],
    [DONE, 'Password:', true, DONE, null, false],
  ];
  for (const [state, line, echoOff, next, reply, complete] of cases) {
    assert.deepEqual(loginStep(state, line, echoOff), { state: next, reply, complete }, `${state}: ${line}`);
  }
});

test('a password prompt needs the echo off', () => {
  assert.equal(isPasswordPrompt('password:', true), true);
  assert.equal(isPasswordPrompt('password:', false), false);
  assert.equal(isPasswordPrompt('name:', true), false);
});
