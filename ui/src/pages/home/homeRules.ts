// The home page's rules, apart from its drawing so that they can be tested on their own.
import type { Instance } from '../../lib/types';
import { newestFirst } from '../../lib/time';
import { dailyTips, greetings } from './texts';

export interface Greeting {
  text: string;
  emoji: string;
}

export function greetingForHour(now: Date = new Date()): Greeting {
  const h = now.getHours();
  if (h < 5) return greetings.night;
  if (h < 11) return greetings.morning;
  if (h < 18) return greetings.day;
  if (h < 22) return greetings.evening;
  return greetings.late;
}

/** Days since local midnight of 31 December of the previous year, by elapsed time. */
export function dayOfYear(now: Date = new Date()): number {
  const start = new Date(now.getFullYear() - 1, 11, 31);
  return Math.trunc((now.getTime() - start.getTime()) / 86_400_000);
}

export function tipOfTheDay(now: Date = new Date()): string {
  return dailyTips[dayOfYear(now) % dailyTips.length];
}

const cardColors = ['#ff5d8f', '#06b6d4', '#a78bfa', '#2fd17b', '#f5a93b', '#ef4360'];

export function colorForId(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  return cardColors[Math.abs(h) % cardColors.length];
}

export function recentInstances(list: Instance[]): Instance[] {
  return newestFirst(
    list.filter((i) => !!i.last_played),
    (i) => i.last_played ?? '',
  ).slice(0, 4);
}
