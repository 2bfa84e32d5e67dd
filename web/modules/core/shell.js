// The back end as the page reaches it: named commands and events through the shell's interface
// window.__SHELL__, looked up at each call, so that importing this module does nothing.
// The page's single script thread.

// Calls the back end's command `cmd`; answers its reply, or fails with its error text.
export function invoke(cmd, args) {
  return window.__SHELL__.core.invoke(cmd, args);
}

// Calls `handler({event, id, payload})` for every event named `name`.
export function listen(name, handler) {
  return window.__SHELL__.event.listen(name, handler);
}

// The shell's native file or folder picker; answers the chosen path, or null when cancelled.
export function openDialog(options) {
  return window.__SHELL__.dialog.open(options);
}
