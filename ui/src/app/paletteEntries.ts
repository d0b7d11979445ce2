// The palette's entries and filter, apart from its drawing.
import { api } from '../lib/api';
import { alertFailure } from '../lib/errors';
import { loaderLabel } from '../lib/loader';
import { launchCounted } from '../lib/playstats';
import { accents, applyAccent, applyTheme, themes } from '../lib/theme';
import type { Instance } from '../lib/types';
import type { PageId } from './pages';
import * as t from './paletteTexts';

export interface PaletteEntry {
  id: string;
  label: string;
  hint?: string;
  run: () => void;
}

export const PALETTE_LIMIT = 12;

export function buildEntries(
  instances: Instance[],
  onNavigate: (page: PageId) => void,
  onOpenInstance: (id: string) => void,
): PaletteEntry[] {
  const entries: PaletteEntry[] = t.pageEntries.map(([page, label]) => ({ id: `page-${page}`, label, run: () => onNavigate(page) }));
  for (const i of instances) {
    entries.push({
      id: `launch-${i.id}`,
      label: t.launchLabel(i.name),
      hint: `${loaderLabel(i.loader)} · ${i.version_id}`,
      run: () => void launchCounted(i.id, () => api.launchInstance(i.id)).catch((e) => alertFailure(t.launchFailed, e)),
    });
    entries.push({ id: `open-${i.id}`, label: t.openLabel(i.name), hint: t.openHint, run: () => onOpenInstance(i.id) });
  }
  for (const theme of themes) {
    entries.push({ id: `theme-${theme.id}`, label: t.themeLabel(theme.emoji, theme.name), run: () => applyTheme(theme.id) });
  }
  for (const accent of accents) {
    entries.push({ id: `accent-${accent.id}`, label: t.accentLabel(accent.name), run: () => applyAccent(accent.id) });
  }
  return entries;
}

/** Plain case-blind substring match over label and hint, in build order, at most 12. */
export function filterEntries(entries: PaletteEntry[], query: string): PaletteEntry[] {
  const q = query.trim().toLowerCase();
  if (!q) return entries.slice(0, PALETTE_LIMIT);
  return entries.filter((e) => `${e.label} ${e.hint ?? ''}`.toLowerCase().includes(q)).slice(0, PALETTE_LIMIT);
}
