// Marks a player puts on instances (favourites and emoji icons), kept in local
// storage by instance id, and the colour gradient behind an instance's icon.
// Marks belong to an id: deleting or duplicating an instance leaves them alone.
import { readJson, writeJson } from './storage';

export const FAVORITES_KEY = 'quarn-favorites';
export const EMOJIS_KEY = 'quarn-emojis';

export const instanceGradients = [
  'linear-gradient(135deg, #ff5d8f, #ff7aa3)',
  'linear-gradient(135deg, #6366f1, #8b5cf6)',
  'linear-gradient(135deg, #06b6d4, #3b82f6)',
  'linear-gradient(135deg, #10b981, #14b8a6)',
  'linear-gradient(135deg, #f59e0b, #ef4444)',
  'linear-gradient(135deg, #8b5cf6, #ec4899)',
] as const;

// A stored value of the wrong shape counts as no marks, exactly like text that
// is not JSON; the next change overwrites it.
export function readFavorites(): string[] {
  const value = readJson<unknown>(FAVORITES_KEY, []);
  return Array.isArray(value) ? value.filter((v): v is string => typeof v === 'string') : [];
}

export function isFavorite(id: string): boolean {
  return readFavorites().includes(id);
}

/** Adds or removes the id; answers true when it was added. */
export function toggleFavorite(id: string): boolean {
  const list = readFavorites();
  const at = list.indexOf(id);
  if (at >= 0) list.splice(at, 1);
  else list.push(id);
  writeJson(FAVORITES_KEY, list);
  return at < 0;
}

export function readInstanceEmojis(): Record<string, string> {
  const value = readJson<unknown>(EMOJIS_KEY, {});
  if (value === null || typeof value !== 'object' || Array.isArray(value)) return {};
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(value)) if (typeof v === 'string') out[k] = v;
  return out;
}

export function instanceEmoji(id: string): string | null {
  const map = readInstanceEmojis();
  return Object.prototype.hasOwnProperty.call(map, id) ? map[id] : null;
}

/** Sets the id's icon; null or an empty text removes it. */
export function setInstanceEmoji(id: string, emoji: string | null): void {
  const map = readInstanceEmojis();
  if (emoji) map[id] = emoji;
  else delete map[id];
  writeJson(EMOJIS_KEY, map);
}

/** One of six gradients, chosen by a 31-multiplier 32-bit hash of the id. */
export function instanceGradient(id: string): string {
  let h = 0;
  for (let i = 0; i < id.length; i++) h = (Math.imul(h, 31) + id.charCodeAt(i)) | 0;
  // |−2^31| does not fit a 32-bit integer; as a double it is 2^31 and gives index 2.
  return instanceGradients[Math.abs(h) % instanceGradients.length];
}

/** The text on an instance's tile: its emoji mark, else its name's first character in upper case. */
export function instanceIconText(instance: { id: string; name: string }): string {
  const emoji = instanceEmoji(instance.id);
  if (emoji) return emoji;
  const first = Array.from(instance.name)[0] ?? '';
  return first.toUpperCase();
}
