import { describe, expect, it } from 'vitest';
import {
  accents,
  applyAccent,
  applyTheme,
  currentAccentId,
  currentThemeId,
  lightenColor,
  restoreAccent,
  restoreTheme,
  rgbaText,
  themeVariableNames,
  themes,
} from './theme';
import { readFileSync } from 'node:fs';
import { loaderLabel } from './loader';

const rootVar = (name: string) => document.documentElement.style.getPropertyValue(name);

describe('themes', () => {
  it('lists the five themes, each but the first setting the same 18 variables', () => {
    expect(themes.map((t) => [t.id, t.name, t.emoji])).toEqual([
      ['quarn', 'Quarn Lila', '💜'],
      ['ozean', 'Ozean', '🌊'],
      ['wald', 'Wald', '🌲'],
      ['sunset', 'Sunset', '🌇'],
      ['mitternacht', 'Mitternacht', '🌙'],
    ]);
    expect(themes[0].vars).toEqual({});
    expect(themeVariableNames).toHaveLength(18);
    for (const t of themes.slice(1)) expect(Object.keys(t.vars)).toEqual(themeVariableNames);
  });

  it('replaces the previous theme whole and stores the chosen id', () => {
    applyTheme('sunset');
    expect(rootVar('--bg')).toBe('#1a0b14');
    expect(rootVar('--glow-3')).toBe('rgba(190, 24, 93, 0.10)');
    expect(localStorage.getItem('quarn-theme')).toBe('sunset');

    applyTheme('quarn');
    for (const name of themeVariableNames) expect(rootVar(name)).toBe('');
    expect(localStorage.getItem('quarn-theme')).toBe('quarn');
  });

  it('falls back to the first theme for an unknown id and leaves the accent alone', () => {
    applyAccent('green');
    applyTheme('wald');
    applyTheme('gibtsnicht');
    expect(rootVar('--bg')).toBe('');
    expect(localStorage.getItem('quarn-theme')).toBe('quarn');
    expect(rootVar('--accent')).toBe('#2fd17b');
  });

  it('restores a stored theme at start and replaces a vanished one by "quarn"', () => {
    expect(currentThemeId()).toBe('quarn');
    localStorage.setItem('quarn-theme', 'ozean');
    restoreTheme();
    expect(rootVar('--bg')).toBe('#061222');

    document.documentElement.removeAttribute('style');
    localStorage.setItem('quarn-theme', 'retro');
    expect(currentThemeId()).toBe('retro');
    restoreTheme();
    expect(localStorage.getItem('quarn-theme')).toBe('quarn');
    expect(rootVar('--bg')).toBe('');
  });
});

describe('accents', () => {
  it.each([
    ['lavender', '#a78bfa', '#bda8fb', '#d3c5fd', 'rgba(167, 139, 250, 0.16)', 'rgba(167, 139, 250, 0.45)'],
    ['pink', '#ff5d8f', '#ff86ab', '#ffaec7', 'rgba(255, 93, 143, 0.16)', 'rgba(255, 93, 143, 0.45)'],
    ['blue', '#38bdf8', '#6acefa', '#9cdefc', 'rgba(56, 189, 248, 0.16)', 'rgba(56, 189, 248, 0.45)'],
    ['green', '#2fd17b', '#63dd9c', '#97e8bd', 'rgba(47, 209, 123, 0.16)', 'rgba(47, 209, 123, 0.45)'],
    ['orange', '#f5a93b', '#f8bf6c', '#fad49d', 'rgba(245, 169, 59, 0.16)', 'rgba(245, 169, 59, 0.45)'],
    ['red', '#ef4360', '#f37288', '#f7a1b0', 'rgba(239, 67, 96, 0.16)', 'rgba(239, 67, 96, 0.45)'],
  ])('%s derives its five variables', (id, accent, accent2, hi, dim, glow) => {
    applyAccent(id);
    expect([rootVar('--accent'), rootVar('--accent-2'), rootVar('--accent-hi'), rootVar('--accent-dim'), rootVar('--accent-glow')]).toEqual([
      accent,
      accent2,
      hi,
      dim,
      glow,
    ]);
    expect(currentAccentId()).toBe(id);
  });

  it('names the accents in German and rounds halves up', () => {
    expect(accents.map((a) => a.name)).toEqual(['Lila', 'Pink', 'Blau', 'Grün', 'Orange', 'Rot']);
    expect(lightenColor('#a78bfa', 0.5)).toBe('#d3c5fd');
    expect(rgbaText('#000000', 0.45)).toBe('rgba(0, 0, 0, 0.45)');
  });

  it('keeps the style sheet accent when nothing or "lavender" is stored', () => {
    restoreAccent();
    expect(rootVar('--accent')).toBe('');
    localStorage.setItem('quarn-accent', 'lavender');
    restoreAccent();
    expect(rootVar('--accent')).toBe('');
    localStorage.setItem('quarn-accent', 'nope');
    restoreAccent();
    expect(rootVar('--accent')).toBe('#a78bfa');
    expect(localStorage.getItem('quarn-accent')).toBe('lavender');
  });
});

describe('loaderLabel', () => {
  it.each([
    ['fabric', '🧵 Fabric'],
    ['quilt', '🪡 Quilt'],
    ['forge', '⚒️ Forge'],
    ['neoforge', '🦊 NeoForge'],
    ['vanilla', '🍦 Vanilla'],
    ['liteloader', 'liteloader'],
    ['toString', 'toString'],
  ])('%s → %s', (loader, label) => expect(loaderLabel(loader)).toBe(label));
});

describe('faint text contrast', () => {
  // WCAG relative luminance and contrast ratio of two #rrggbb colours.
  const luminance = (hex: string) => {
    const [r, g, b] = [1, 3, 5].map((i) => {
      const c = parseInt(hex.slice(i, i + 2), 16) / 255;
      return c <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a: string, b: string) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The tests run from the page's folder (vitest's root).
  const css = readFileSync('src/styles/app.css', 'utf8');
  const cssVar = (name: string) => new RegExp(`${name}:\\s*(#[0-9a-f]{6})`, 'i').exec(css)![1];
  const palettes = themes.map((t) =>
    t.id === 'quarn'
      ? { id: t.id, faint: cssVar('--text-faint'), bgs: [cssVar('--bg-3'), cssVar('--bg-4')] }
      : { id: t.id, faint: t.vars['--text-faint'], bgs: [t.vars['--bg-3'], t.vars['--bg-4']] },
  );

  it.each(palettes)('$id: the faint text reaches 4.5:1 on the card backgrounds', ({ faint, bgs }) => {
    for (const bg of bgs) expect(contrast(faint, bg)).toBeGreaterThanOrEqual(4.5);
  });
});
