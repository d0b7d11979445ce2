import { agoDays, agoHours, agoMinutes, agoPrefix, justNow } from './texts';

/** A past moment as "gerade eben" or whole minutes, hours or days ago; a future one is "gerade eben". */
export function relativeTime(timestamp: string, now: number = Date.now()): string {
  const m = Math.trunc((now - new Date(timestamp).getTime()) / 60000);
  if (!(m >= 1)) return justNow;
  if (m < 60) return agoPrefix + m + agoMinutes;
  const h = Math.trunc(m / 60);
  if (h < 24) return agoPrefix + h + agoHours;
  return agoPrefix + Math.trunc(h / 24) + agoDays;
}

/** Sorts by a text key, greatest first; equal keys keep their order. */
export function newestFirst<T>(list: T[], key: (item: T) => string): T[] {
  return list
    .map((item, i) => ({ item, i, k: key(item) }))
    .sort((a, b) => (a.k < b.k ? 1 : a.k > b.k ? -1 : a.i - b.i))
    .map((e) => e.item);
}
