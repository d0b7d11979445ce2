// Short synthesised interface tones on hover and press. Sound is a nicety:
// nothing here may ever disturb the page, so every audio failure is swallowed.
import { readText, writeText } from './storage';

export const SOUND_KEY = 'quarn-sound';

export const soundTargetSelector =
  "button, a, [role='button'], .btn, .clickable, .recent-card, .preset-card, .loader-tab, .version-row, " +
  ".news-row button, .sidebar-item, .nav-item, .tab, label.checkbox, input[type='checkbox'], input[type='range']";

let enabled = readText(SOUND_KEY) !== 'off';
let context: AudioContext | null = null;
let contextFailed = false;
let hovered: Element | null = null;

export function soundsEnabled(): boolean {
  return enabled;
}

export function setSoundsEnabled(on: boolean): void {
  enabled = on;
  writeText(SOUND_KEY, on ? 'on' : 'off');
}

function audio(): AudioContext | null {
  if (context || contextFailed) return context;
  try {
    const Ctor =
      window.AudioContext ?? (window as unknown as { webkitAudioContext?: typeof AudioContext }).webkitAudioContext;
    if (!Ctor) {
      contextFailed = true;
      return null;
    }
    context = new Ctor();
  } catch {
    contextFailed = true;
  }
  return context;
}

export function playTone(frequency: number, duration: number, peak: number, type: OscillatorType = 'sine'): void {
  if (!enabled) return;
  try {
    const ctx = audio();
    if (!ctx) return;
    if (ctx.state === 'suspended') void ctx.resume().catch(() => {});
    const osc = ctx.createOscillator();
    const gain = ctx.createGain();
    osc.type = type;
    osc.frequency.value = frequency;
    osc.connect(gain);
    gain.connect(ctx.destination);
    const t = ctx.currentTime;
    gain.gain.setValueAtTime(0.0001, t);
    gain.gain.linearRampToValueAtTime(peak, t + 0.006);
    gain.gain.exponentialRampToValueAtTime(0.0001, t + duration);
    osc.start(t);
    osc.stop(t + duration + 0.02);
  } catch {
    /* no sound then */
  }
}

export function playClickSound(): void {
  playTone(430, 0.085, 0.06, 'triangle');
  playTone(640, 0.06, 0.035, 'sine');
}

export function playHoverSound(): void {
  playTone(720, 0.045, 0.022, 'sine');
}

export function isSoundTarget(el: Element | null): boolean {
  if (!el) return false;
  if ((el as HTMLButtonElement).disabled === true) return false;
  return !el.classList.contains('disabled');
}

function targetOf(event: Event): Element | null {
  const t = event.target;
  return t instanceof Element ? t.closest(soundTargetSelector) : null;
}

let installed = false;

/** Installs the document listeners once; the returned function removes them again. */
export function installUiSounds(): () => void {
  if (installed) return () => {};
  installed = true;
  const onDown = (e: Event) => {
    const el = targetOf(e);
    if (isSoundTarget(el)) playClickSound();
  };
  const onOver = (e: Event) => {
    const el = targetOf(e);
    if (el && el !== hovered && isSoundTarget(el)) {
      hovered = el;
      playHoverSound();
    }
  };
  const onOut = (e: Event) => {
    if (hovered && targetOf(e) === hovered) hovered = null;
  };
  document.addEventListener('pointerdown', onDown, true);
  document.addEventListener('pointerover', onOver, true);
  document.addEventListener('pointerout', onOut);
  return () => {
    document.removeEventListener('pointerdown', onDown, true);
    document.removeEventListener('pointerover', onOver, true);
    document.removeEventListener('pointerout', onOut);
    installed = false;
    hovered = null;
  };
}
