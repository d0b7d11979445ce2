import type { PlayStats } from '../../lib/playstats';
import { newestFirst } from '../../lib/time';
import type { Instance } from '../../lib/types';

export interface StatsRow {
  instance: Instance;
  /** Counted as 0 where the mod list could not be read (`modsUnread`). */
  mods: number;
  modsUnread?: boolean;
}

export interface StatsTotals {
  mods: number;
  played: number;
  memoryMb: number;
  loaders: [string, number][];
  launches: number;
  minutes: number;
  recent: Instance[];
  largestMods: number;
}

const wasPlayed = (i: Instance) => typeof i.last_played === 'string' && i.last_played !== '';
const num = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);

export function computeTotals(rows: StatsRow[], stats: Record<string, PlayStats>): StatsTotals {
  const loaders = new Map<string, number>();
  for (const r of rows) loaders.set(r.instance.loader, (loaders.get(r.instance.loader) ?? 0) + 1);
  const entries = Object.values(stats);
  return {
    mods: rows.reduce((s, r) => s + r.mods, 0),
    played: rows.filter((r) => wasPlayed(r.instance)).length,
    memoryMb: rows.reduce((s, r) => s + num(r.instance.max_ram_mb), 0),
    loaders: [...loaders.entries()],
    launches: entries.reduce((s, e) => s + num(e?.launches), 0),
    minutes: entries.reduce((s, e) => s + num(e?.minutes), 0),
    recent: newestFirst(
      rows.map((r) => r.instance).filter(wasPlayed),
      (i) => i.last_played ?? '',
    ),
    largestMods: Math.max(1, ...rows.map((r) => r.mods)),
  };
}

/** Stable sort, largest key first. */
export function byDescending<T>(list: T[], key: (item: T) => number): T[] {
  return list
    .map((item, i) => ({ item, i, k: key(item) }))
    .sort((a, b) => b.k - a.k || a.i - b.i)
    .map((e) => e.item);
}

/** Instances with launches, ranked by minutes when they have any, else by launches; at most 8. */
export function mostPlayed(instances: Instance[], stats: Record<string, PlayStats>): { instance: Instance; stats: PlayStats }[] {
  const withStats = instances
    .map((instance) => ({ instance, stats: stats[instance.id] }))
    .filter((e): e is { instance: Instance; stats: PlayStats } => !!e.stats && num(e.stats.launches) > 0);
  return byDescending(withStats, (e) => (num(e.stats.minutes) !== 0 ? num(e.stats.minutes) : num(e.stats.launches))).slice(0, 8);
}

export function barPercent(mods: number, largest: number): number {
  return Math.max(3, (mods / largest) * 100);
}
