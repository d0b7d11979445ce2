// Every key of the page begins with "quarn-" and holds text. Storage may be
// missing or refuse writes (private windows, quota); the page then simply
// forgets, it never fails because of it.

export function readText(key: string): string | null {
  try {
    return window.localStorage.getItem(key);
  } catch {
    return null;
  }
}

export function writeText(key: string, value: string): void {
  try {
    window.localStorage.setItem(key, value);
  } catch {
    /* storage unavailable: keep working without it */
  }
}

/** Reads a whole JSON value; a missing or unparsable value gives `fallback`. */
export function readJson<T>(key: string, fallback: T): T {
  const raw = readText(key);
  if (raw === null) return fallback;
  try {
    return JSON.parse(raw) as T;
  } catch {
    return fallback;
  }
}

export function writeJson(key: string, value: unknown): void {
  writeText(key, JSON.stringify(value));
}
