// The window mode's part of the page interface (after shell/core.js, in the same function): calls
// go to the WebKit message handler "korvath", and the shell delivers batches of replies and events
// through window.__SHELL_RECEIVE__. Dialogs are the window's own.
window.webkit.messageHandlers.korvath.postMessage(JSON.stringify({ attach: '' }));
const transport = {
  send(text) {
    window.webkit.messageHandlers.korvath.postMessage(text);
    return true;
  },
};
Object.defineProperty(window, '__SHELL_RECEIVE__', {
  value: receiveBatch,
});

function question(kind, message, options) {
  const opts = dialogOptions(options);
  return call('shell:dialog.' + kind, { ...opts, message: String(message) });
}

const dialog = {
  ask: (message, options) => question('ask', message, options),
  confirm: (message, options) => question('confirm', message, options),
  message: (message, options) => question('message', message, options),
  open: (options) => call('shell:dialog.open', dialogOptions(options)),
  save: (options) => call('shell:dialog.save', dialogOptions(options)),
};

publish(dialog);
