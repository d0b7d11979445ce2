// The creeper game's timing and scoring, apart from its drawing.
import { readText, writeText } from '../lib/storage';

export const HIGHSCORE_KEY = 'quarn-creeper-highscore';
export const GAME_SECONDS = 30;
export const CLOCK_MS = 1000;
export const SPAWN_MS = 450;
export const CREEPER_LIFE_MS = 1400;
export const MAX_CREEPERS = 4;

export interface CreeperTarget {
  id: number;
  x: number;
  y: number;
  bornAt: number;
}

export function readHighscore(): number {
  const n = parseInt(readText(HIGHSCORE_KEY) ?? '', 10);
  return Number.isFinite(n) ? n : 0;
}

export function writeHighscore(n: number): void {
  writeText(HIGHSCORE_KEY, String(n));
}

/** One spawner tick: drop the expired, then add one when fewer than four remain. */
export function spawnTick(list: CreeperTarget[], now: number, nextId: () => number, random: () => number = Math.random): CreeperTarget[] {
  const alive = list.filter((c) => now - c.bornAt < CREEPER_LIFE_MS);
  if (alive.length >= MAX_CREEPERS) return alive;
  return [...alive, { id: nextId(), x: 5 + random() * 85, y: 8 + random() * 78, bornAt: now }];
}
