// Colour themes and accents. Both live as inline custom properties on the
// document's root element; storage only serves the next start.
import { accentNames, themeNames } from './texts';
import { readText, writeText } from './storage';

export const THEME_KEY = 'quarn-theme';
export const ACCENT_KEY = 'quarn-accent';

export interface Theme {
  id: string;
  name: string;
  emoji: string;
  preview: [string, string];
  vars: Record<string, string>;
}

export interface Accent {
  id: string;
  name: string;
  color: string;
}

type Palette = [
  bg: string, bg2: string, bg3: string, bg4: string,
  bgGlass: string, surface: string, surfaceSoft: string, surfaceHover: string, inputBg: string,
  border: string, borderSoft: string, borderStrong: string,
  text: string, textDim: string, textFaint: string,
  glow1: string, glow2: string, glow3: string,
];

const paletteVars = [
  '--bg', '--bg-2', '--bg-3', '--bg-4',
  '--bg-glass', '--surface', '--surface-soft', '--surface-hover', '--input-bg',
  '--border', '--border-soft', '--border-strong',
  '--text', '--text-dim', '--text-faint',
  '--glow-1', '--glow-2', '--glow-3',
] as const;

function vars(p: Palette): Record<string, string> {
  return Object.fromEntries(paletteVars.map((name, i) => [name, p[i]]));
}

export const themes: Theme[] = [
  { id: 'quarn', name: themeNames.quarn, emoji: '💜', preview: ['#0c0820', '#a78bfa'], vars: {} },
  {
    id: 'ozean', name: themeNames.ozean, emoji: '🌊', preview: ['#061222', '#38bdf8'],
    vars: vars([
      '#061222', '#0a1c33', '#102844', '#163455',
      'rgba(10, 28, 51, 0.72)', 'rgba(14, 34, 60, 0.55)', 'rgba(10, 28, 51, 0.42)', 'rgba(20, 46, 80, 0.7)', 'rgba(8, 22, 40, 0.6)',
      '#1c3a5e', '#142c4d', '#2a5380',
      '#e6f1ff', '#8fa9c9', '#859fbf',
      'rgba(56, 189, 248, 0.16)', 'rgba(34, 211, 238, 0.12)', 'rgba(14, 116, 144, 0.10)',
    ]),
  },
  {
    id: 'wald', name: themeNames.wald, emoji: '🌲', preview: ['#081408', '#2fd17b'],
    vars: vars([
      '#081408', '#0e1f0e', '#142b14', '#1b3a1b',
      'rgba(14, 31, 14, 0.72)', 'rgba(18, 40, 18, 0.55)', 'rgba(14, 31, 14, 0.42)', 'rgba(26, 56, 26, 0.7)', 'rgba(10, 24, 10, 0.6)',
      '#1e3d1e', '#163016', '#2f5c2f',
      '#eaf6e8', '#93b894', '#83a782',
      'rgba(47, 209, 123, 0.14)', 'rgba(134, 239, 172, 0.10)', 'rgba(21, 128, 61, 0.10)',
    ]),
  },
  {
    id: 'sunset', name: themeNames.sunset, emoji: '🌇', preview: ['#1a0b14', '#f5a93b'],
    vars: vars([
      '#1a0b14', '#2a1220', '#3a182a', '#4a1f35',
      'rgba(42, 18, 32, 0.72)', 'rgba(52, 22, 40, 0.55)', 'rgba(42, 18, 32, 0.42)', 'rgba(66, 30, 50, 0.7)', 'rgba(32, 14, 24, 0.6)',
      '#4a2238', '#38182a', '#6e3450',
      '#ffeef2', '#c79aa8', '#b68b98',
      'rgba(245, 169, 59, 0.14)', 'rgba(255, 93, 143, 0.12)', 'rgba(190, 24, 93, 0.10)',
    ]),
  },
  {
    id: 'mitternacht', name: themeNames.mitternacht, emoji: '🌙', preview: ['#08080c', '#94a3b8'],
    vars: vars([
      '#08080c', '#101016', '#17171f', '#20202b',
      'rgba(16, 16, 22, 0.72)', 'rgba(22, 22, 30, 0.55)', 'rgba(16, 16, 22, 0.42)', 'rgba(32, 32, 43, 0.7)', 'rgba(12, 12, 17, 0.6)',
      '#26262f', '#1c1c26', '#3a3a4a',
      '#ececf2', '#9a9aa8', '#898997',
      'rgba(148, 163, 184, 0.10)', 'rgba(100, 116, 139, 0.08)', 'rgba(51, 65, 85, 0.10)',
    ]),
  },
];

export const accents: Accent[] = [
  { id: 'lavender', name: accentNames.lavender, color: '#a78bfa' },
  { id: 'pink', name: accentNames.pink, color: '#ff5d8f' },
  { id: 'blue', name: accentNames.blue, color: '#38bdf8' },
  { id: 'green', name: accentNames.green, color: '#2fd17b' },
  { id: 'orange', name: accentNames.orange, color: '#f5a93b' },
  { id: 'red', name: accentNames.red, color: '#ef4360' },
];

/** Every variable that some theme sets. */
export const themeVariableNames: string[] = [...new Set(themes.flatMap((t) => Object.keys(t.vars)))];

export const accentVariableNames = ['--accent', '--accent-2', '--accent-hi', '--accent-dim', '--accent-glow', '--accent-text'];

function channels(color: string): [number, number, number] {
  const hex = color.replace('#', '');
  return [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16)) as [number, number, number];
}

/** Moves each channel towards white by t; halves round up. */
export function lightenColor(color: string, t: number): string {
  return (
    '#' +
    channels(color)
      .map((x) => Math.floor(x + (255 - x) * t + 0.5))
      .map((x) => x.toString(16).padStart(2, '0'))
      .join('')
  );
}

/** Moves each channel towards black by t; halves round up. */
export function darkenColor(color: string, t: number): string {
  return (
    '#' +
    channels(color)
      .map((x) => Math.floor(x * (1 - t) + 0.5))
      .map((x) => x.toString(16).padStart(2, '0'))
      .join('')
  );
}

/** WCAG contrast ratio of two #rrggbb colours (1 to 21). */
export function contrastRatio(a: string, b: string): number {
  const luminance = (color: string) => {
    const [r, g, b] = channels(color).map((v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
  return (hi + 0.05) / (lo + 0.05);
}

export function rgbaText(color: string, alpha: number): string {
  const [r, g, b] = channels(color);
  return `rgba(${r}, ${g}, ${b}, ${alpha})`;
}

export function applyTheme(id: string): void {
  const theme = themes.find((t) => t.id === id) ?? themes[0];
  const style = document.documentElement.style;
  for (const name of themeVariableNames) style.removeProperty(name);
  for (const [name, value] of Object.entries(theme.vars)) style.setProperty(name, value);
  writeText(THEME_KEY, theme.id);
}

export function currentThemeId(): string {
  return readText(THEME_KEY) ?? themes[0].id;
}

export function restoreTheme(): void {
  const stored = readText(THEME_KEY);
  if (stored !== null && stored !== themes[0].id) applyTheme(stored);
}

function accentOf(id: string): Accent {
  return accents.find((a) => a.id === id) ?? accents[0];
}

/** The custom properties an accent sets, by name. */
export function accentVars(id: string): Record<string, string> {
  const c = accentOf(id).color;
  return {
    '--accent': c,
    '--accent-2': lightenColor(c, 0.25),
    '--accent-hi': lightenColor(c, 0.5),
    '--accent-dim': rgbaText(c, 0.16),
    '--accent-glow': rgbaText(c, 0.45),
    '--accent-text': lightenColor(c, 0.2),
  };
}

export function applyAccent(id: string): void {
  const style = document.documentElement.style;
  for (const [name, value] of Object.entries(accentVars(id))) style.setProperty(name, value);
  writeText(ACCENT_KEY, accentOf(id).id);
}

export function currentAccentId(): string {
  return readText(ACCENT_KEY) ?? accents[0].id;
}

export function restoreAccent(): void {
  const stored = readText(ACCENT_KEY);
  if (stored !== null && stored !== accents[0].id) applyAccent(stored);
}
