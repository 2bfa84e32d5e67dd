// Sounds and speech that rules ask for: a sound file played through the page's audio, a text
// spoken by the browser's speech synthesis. Both first wake audio outputs that sleep. The page's
// single script thread.

import { invoke } from './core/shell.js';

const WAKE_TONE_LIMIT_MS = 1000;
const VOICES_WAIT_MS = 1000;

let audioCtx = null;

function getAudioCtx() {
  if (!audioCtx) audioCtx = new AudioContext();
  if (audioCtx.state === 'suspended') audioCtx.resume().catch(() => {});
  return audioCtx;
}

// A near-silent tone that wakes sleeping audio outputs (wireless headsets) before a sound. An
// audio clock that does not run (no output device) ends the wait after WAKE_TONE_LIMIT_MS.
function wakeBluetooth() {
  return new Promise((resolve) => {
    const limit = setTimeout(resolve, WAKE_TONE_LIMIT_MS);
    const done = () => {
      clearTimeout(limit);
      resolve();
    };
    try {
      const ctx = getAudioCtx();
      const oscillator = ctx.createOscillator();
      const gain = ctx.createGain();
      oscillator.frequency.value = 440;
      gain.gain.value = 0.001;
      oscillator.connect(gain);
      gain.connect(ctx.destination);
      oscillator.onended = () => {
        oscillator.disconnect();
        gain.disconnect();
        done();
      };
      oscillator.start(ctx.currentTime);
      oscillator.stop(ctx.currentTime + 0.3);
    } catch {
      done();
    }
  });
}

export async function playSound(path) {
  if (!path) return;
  await wakeBluetooth();
  let dataUrl;
  try {
    dataUrl = await invoke('read_sound_file', { path });
  } catch (err) {
    console.error('Sound error:', err);
    return;
  }
  try {
    await new Audio(dataUrl).play();
  } catch (err) {
    console.error('Sound playback error:', err);
  }
}

function voicesReady() {
  return new Promise((resolve) => {
    const timer = setTimeout(resolve, VOICES_WAIT_MS);
    window.speechSynthesis.addEventListener('voiceschanged', () => {
      clearTimeout(timer);
      resolve();
    }, { once: true });
  });
}

export async function speakText(text) {
  if (!text) return;
  if (!window.speechSynthesis) {
    console.warn('SpeakText: window.speechSynthesis not available in this webview');
    return;
  }
  await wakeBluetooth();
  try {
    // A stuck utterance would hold back the new one, so whatever is queued goes first.
    window.speechSynthesis.cancel();
    if (window.speechSynthesis.getVoices().length === 0) await voicesReady();
    const utterance = new SpeechSynthesisUtterance(text);
    utterance.lang = 'en-US';
    utterance.rate = 1.0;
    utterance.volume = 1.0;
    utterance.onerror = (e) => console.error('SpeakText error:', e.error);
    window.speechSynthesis.speak(utterance);
  } catch (err) {
    console.error('SpeakText failed:', err);
  }
}

function unlockAudio() {
  try {
    getAudioCtx();
  } catch (err) {
    console.error('Audio unavailable:', err);
  }
}

// The first click or key lets the page's audio start.
export function initSound() {
  document.addEventListener('click', unlockAudio, { once: true });
  document.addEventListener('keydown', unlockAudio, { once: true });
}
