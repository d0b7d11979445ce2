import { navLabels } from './texts';

export type PageId = keyof typeof navLabels;

export interface PageEntry {
  id: PageId;
  label: string;
  accent: string;
}

// Key order: the digits 1…9 and 0 select these in turn.
export const pageOrder: PageEntry[] = [
  { id: 'home', label: navLabels.home, accent: '#ff5d8f' },
  { id: 'library', label: navLabels.library, accent: '#ef4360' },
  { id: 'discover', label: navLabels.discover, accent: '#f5a93b' },
  { id: 'server', label: navLabels.server, accent: '#2fd17b' },
  { id: 'accounts', label: navLabels.accounts, accent: '#06b6d4' },
  { id: 'team', label: navLabels.team, accent: '#a78bfa' },
  { id: 'skin', label: navLabels.skin, accent: '#ff8a4c' },
  { id: 'stats', label: navLabels.stats, accent: '#fbbf24' },
  { id: 'tuning', label: navLabels.tuning, accent: '#ec4899' },
  { id: 'settings', label: navLabels.settings, accent: '#2fd17b' },
];

/** The page a pressed key selects, or null. "0" stands for the tenth page. */
export function pageForKey(key: string): PageId | null {
  if (key.length !== 1) return null;
  const n = key === '0' ? 10 : Number(key);
  if (!Number.isInteger(n) || n < 1 || n > 10) return null;
  return pageOrder[n - 1].id;
}
