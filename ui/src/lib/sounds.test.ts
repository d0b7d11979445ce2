import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';

interface Tone {
  type: string;
  frequency: number;
}

// A stand-in audio context that records each oscillator it makes.
function installFakeAudio() {
  const tones: Tone[] = [];
  let created = 0;
  class FakeAudioContext {
    state = 'suspended';
    currentTime = 1;
    destination = {};
    resume = vi.fn(() => Promise.resolve());
    constructor() {
      created += 1;
    }
    createOscillator() {
      const tone: Tone = { type: 'sine', frequency: 0 };
      tones.push(tone);
      return {
        set type(v: string) {
          tone.type = v;
        },
        frequency: {
          set value(v: number) {
            tone.frequency = v;
          },
        },
        connect: vi.fn(),
        start: vi.fn(),
        stop: vi.fn(),
      };
    }
    createGain() {
      return {
        gain: { setValueAtTime: vi.fn(), linearRampToValueAtTime: vi.fn(), exponentialRampToValueAtTime: vi.fn() },
        connect: vi.fn(),
      };
    }
  }
  vi.stubGlobal('AudioContext', FakeAudioContext);
  return { tones, contexts: () => created };
}

let uninstall: (() => void) | undefined;

async function loadSounds() {
  vi.resetModules();
  const mod = await import('./sounds');
  uninstall = mod.installUiSounds();
  return mod;
}

function press(el: Element) {
  el.dispatchEvent(new Event('pointerdown', { bubbles: true }));
}
function over(el: Element) {
  el.dispatchEvent(new Event('pointerover', { bubbles: true }));
}
function out(el: Element) {
  el.dispatchEvent(new Event('pointerout', { bubbles: true }));
}

describe('interface sounds', () => {
  let audio: ReturnType<typeof installFakeAudio>;
  beforeEach(() => {
    audio = installFakeAudio();
    document.body.innerHTML = `
      <button id="b"><span id="inner">Los</span></button>
      <button id="off" disabled>Aus</button>
      <div id="fake" class="btn disabled">x</div>
      <div id="plain">nichts</div>`;
  });
  afterEach(() => {
    uninstall?.();
    vi.unstubAllGlobals();
    document.body.innerHTML = '';
  });

  it('plays the two-tone press sound from the nearest target, resuming a suspended context', async () => {
    await loadSounds();
    press(document.getElementById('inner')!);
    expect(audio.tones).toEqual([
      { type: 'triangle', frequency: 430 },
      { type: 'sine', frequency: 640 },
    ]);
    expect(audio.contexts()).toBe(1);
  });

  it('plays nothing for disabled targets or plain elements', async () => {
    await loadSounds();
    press(document.getElementById('off')!);
    press(document.getElementById('fake')!);
    press(document.getElementById('plain')!);
    over(document.getElementById('off')!);
    expect(audio.tones).toEqual([]);
  });

  it('plays the hover sound once per entered target', async () => {
    await loadSounds();
    const b = document.getElementById('b')!;
    over(b);
    over(document.getElementById('inner')!);
    expect(audio.tones).toEqual([{ type: 'sine', frequency: 720 }]);
    out(document.getElementById('inner')!);
    over(b);
    expect(audio.tones).toHaveLength(2);
  });

  it('stays silent and creates no audio context when sound is off', async () => {
    localStorage.setItem('quarn-sound', 'off');
    const mod = await loadSounds();
    expect(mod.soundsEnabled()).toBe(false);
    press(document.getElementById('b')!);
    expect(audio.contexts()).toBe(0);

    mod.setSoundsEnabled(true);
    expect(localStorage.getItem('quarn-sound')).toBe('on');
    press(document.getElementById('b')!);
    expect(audio.tones).toHaveLength(2);
  });

  it('treats any stored value but "off" as on, and survives a missing audio facility', async () => {
    localStorage.setItem('quarn-sound', 'kaputt');
    vi.stubGlobal('AudioContext', undefined);
    const mod = await loadSounds();
    expect(mod.soundsEnabled()).toBe(true);
    expect(() => press(document.getElementById('b')!)).not.toThrow();
  });
});
