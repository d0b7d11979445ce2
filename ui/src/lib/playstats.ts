// Launch count and play time per instance, kept whole under one storage key.
import { readJson, writeJson } from './storage';
import { playtimeHoursSuffix, playtimeMinutesSuffix, playtimeNone } from './texts';

export const PLAYSTATS_KEY = 'quarn-playstats';

export interface PlayStats {
  launches: number;
  minutes: number;
  lastStart?: number;
}

// Runs shorter than about ten seconds add no play time.
const MIN_COUNTED_MINUTES = 0.17;

function readAll(): Record<string, PlayStats> {
  const value = readJson<unknown>(PLAYSTATS_KEY, {});
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Record<string, PlayStats>)
    : {};
}

export function allPlayStats(): Record<string, PlayStats> {
  return readAll();
}

export function playStatsFor(id: string): PlayStats {
  return readAll()[id] ?? { launches: 0, minutes: 0 };
}

// Starts asked of the core and not yet answered, by instance. The core's answer and the game's
// events may arrive in either order: a game that ends before its start is answered is noted here.
const startsInFlight = new Map<string, { ended: boolean }>();

export function recordLaunch(id: string): void {
  const all = readAll();
  const rec = all[id] ?? { launches: 0, minutes: 0 };
  all[id] = { ...rec, launches: rec.launches + 1, lastStart: Date.now() };
  writeJson(PLAYSTATS_KEY, all);
}

/**
 * Asks the core to start a game and counts the start once the core has accepted it. A start that
 * fails, or that the core refuses because the game already runs, counts nothing and leaves the
 * start time of the running game alone; play time runs from the moment the game process runs.
 */
export async function launchCounted<T>(id: string, launch: () => Promise<T>): Promise<T> {
  const start = { ended: false };
  startsInFlight.set(id, start);
  const done = () => {
    if (startsInFlight.get(id) === start) startsInFlight.delete(id);
  };
  let answer: T;
  try {
    answer = await launch();
  } finally {
    done();
  }
  recordLaunch(id);
  if (start.ended) recordGameExit(id);
  return answer;
}

export function recordGameExit(id: string): void {
  const all = readAll();
  const rec = all[id];
  if (!rec || rec.lastStart === undefined) {
    const start = startsInFlight.get(id);
    if (start) start.ended = true;
    return;
  }
  const elapsed = (Date.now() - rec.lastStart) / 60000;
  const { lastStart: _ended, ...rest } = rec;
  void _ended;
  all[id] = { ...rest, minutes: elapsed > MIN_COUNTED_MINUTES ? rec.minutes + elapsed : rec.minutes };
  writeJson(PLAYSTATS_KEY, all);
}

export function formatPlaytime(m: number): string {
  if (m < 1) return playtimeNone;
  if (m < 60) return Math.round(m) + playtimeMinutesSuffix;
  const h = m / 60;
  return (h >= 10 ? String(Math.round(h)) : h.toFixed(1)) + playtimeHoursSuffix;
}
