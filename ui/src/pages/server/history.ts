// The player count history of the game server, kept in local storage while the
// server page is open: at most one point per two minutes, the newest 96.
import { readJson, writeJson } from '../../lib/storage';

export const HISTORY_KEY = 'quarn-player-history';
export const HISTORY_MAX = 96;
export const HISTORY_GAP_MS = 120_000;

export interface PlayerSample {
  t: number;
  n: number;
}

export function loadPlayerHistory(): PlayerSample[] {
  const value = readJson<unknown>(HISTORY_KEY, []);
  return Array.isArray(value) ? (value as PlayerSample[]) : [];
}

export function recordPlayerCount(n: number, now: number = Date.now()): PlayerSample[] {
  const list = loadPlayerHistory();
  const last = list[list.length - 1];
  if (list.length > 0 && now - Number(last?.t) <= HISTORY_GAP_MS) return list;
  list.push({ t: now, n });
  while (list.length > HISTORY_MAX) list.shift();
  writeJson(HISTORY_KEY, list);
  return list;
}

const f1 = (v: number) => v.toFixed(1);

/** The sparkline's line and area paths in a 600 × 80 view box. */
export function chartPaths(points: PlayerSample[]): { line: string; area: string; max: number } {
  const max = Math.max(1, ...points.map((p) => p.n));
  const step = 588 / Math.max(1, points.length - 1);
  const x = (i: number) => 6 + i * step;
  const y = (n: number) => 74 - (n / max) * 68;
  const line = points.map((p, i) => `${i === 0 ? 'M' : 'L'}${f1(x(i))},${f1(y(p.n))}`).join(' ');
  const area = `${line} L${f1(x(points.length - 1))},74 L6,74 Z`;
  return { line, area, max };
}
