// Reading the game's login conversation for automatic login: which prompt a line is, and what to
// answer in each step. Pure functions; any thread.

const LOGIN_NAME_PROMPTS = ['your choice', 'enter your name'];
const LOGIN_COMPLETE_TEXTS = ['last login', 'inventory regeneration complete', '>'];

// The steps of one login, in order; DONE also ends a login that was given up.
export const LoginState = Object.freeze({
  IDLE: 'IDLE',
  WAITING_FOR_NAME: 'WAITING_FOR_NAME',
  WAITING_FOR_PASSWORD: 'WAITING_FOR_PASSWORD',
  WAITING_FOR_ALREADY_PLAYING: 'WAITING_FOR_ALREADY_PLAYING',
  DONE: 'DONE',
});

// A real password prompt comes with the game's echo switched off. Any text with the echo on
// (chat, another player's object printing "Password:") is not one, whatever it says. `line` is
// lower-cased.
export function isPasswordPrompt(line, echoOff) {
  return echoOff && line.includes('password');
}

// The step after a received line: {state, reply, complete}. `reply` is what to send, if
// anything: 'name', 'password' or 'yes' (to throw an older copy of the character out);
// `complete` says that the login went through. `echoOff` is whether the game's echo is off.
export function loginStep(state, text, echoOff) {
  const unchanged = { state, reply: null, complete: false };
  const line = String(text).toLowerCase().trim();
  if (line === '') return unchanged;
  switch (state) {
    case LoginState.WAITING_FOR_NAME:
      if (!LOGIN_NAME_PROMPTS.some((prompt) => line.includes(prompt))) return unchanged;
      return { state: LoginState.WAITING_FOR_PASSWORD, reply: 'name', complete: false };
    case LoginState.WAITING_FOR_PASSWORD:
      if (!isPasswordPrompt(line, echoOff)) return unchanged;
      return { state: LoginState.WAITING_FOR_ALREADY_PLAYING, reply: 'password', complete: false };
    case LoginState.WAITING_FOR_ALREADY_PLAYING:
      return {
        state,
        reply: line.includes('throw the other copy out') ? 'yes' : null,
        complete: LOGIN_COMPLETE_TEXTS.some((done) => line.includes(done)),
      };
    default:
      return unchanged;
  }
}
