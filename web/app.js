// Main module of the Korvath page: element references, the page state shared by every part of
// this module, the modal system and start-up. Runs once after the document is parsed, on the
// page's single script thread, so the state below needs no locking.

const { invoke } = window.__SHELL__.core;
const { listen } = window.__SHELL__.event;

const MAX_OUTPUT_LINES = 5000;

const gameOutput = document.getElementById('game-output');
const commandInput = document.getElementById('command-input');
const connectBtn = document.getElementById('connect-btn');
const disconnectBtn = document.getElementById('disconnect-btn');
const statusIndicator = document.getElementById('status-indicator');
const scrollToBottomBtn = document.getElementById('scroll-to-bottom');
const profileSelect = document.getElementById('profile-select');
const editProfileBtn = document.getElementById('edit-profile-btn');
const newProfileBtn = document.getElementById('new-profile-btn');
const automationBtn = document.getElementById('automation-btn');

let connected = false;
let userPausedScroll = false;
let commandHistory = [];
let historyIndex = -1;
let keepLastCommand = false;
let commandEcho = false;
let commandEchoColor = '#888888';
let serverEchoActive = false;
let activeProfile = null;

let logActive = false;
let logFilePath = null;
let logEnabled = false;
let logAutoStart = false;
let logFormat = 'html';
let logTimestamps = false;
let logSentCommands = false;
let logFolder = '';

let appVersion = '';

// A version 4 UUID in its 36-character text form.
function uuidv4() {
  const nibbles = crypto.getRandomValues(new Uint8Array(31));
  let next = 0;
  return 'xxxxxxxx-xxxx-4xxx-yxxx-xxxxxxxxxxxx'.replace(/[xy]/g, (c) => {
    const n = nibbles[next++] & 0xf;
    return (c === 'x' ? n : (n & 0x3) | 0x8).toString(16);
  });
}

// A modal is open exactly while its element lacks the class "hidden".
function showModal(id) {
  document.getElementById(id).classList.remove('hidden');
}

function hideModal(id) {
  document.getElementById(id).classList.add('hidden');
}

// Close buttons naming their modal in data-modal, and backdrop clicks. The disclaimer stays
// open on a backdrop click: only its agree button may close it.
function wireModals() {
  for (const btn of document.querySelectorAll('.modal-close')) {
    btn.addEventListener('click', () => {
      const id = btn.dataset.modal;
      if (id) hideModal(id);
    });
  }
  for (const modal of document.querySelectorAll('.modal')) {
    if (modal.id === 'disclaimer-modal') continue;
    modal.addEventListener('click', (e) => {
      if (e.target === modal) hideModal(modal.id);
    });
  }
}

wireModals();

invoke('get_app_version')
  .then((version) => { appVersion = version; })
  .catch((err) => console.error('get_app_version failed:', err));
