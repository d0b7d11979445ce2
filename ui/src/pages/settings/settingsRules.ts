import type { AppSettings } from '../../lib/types';

/** A RAM value in gigabytes: whole numbers without a decimal, others with one (1536 → "1.5"). */
export function gbText(mb: number): string {
  const gb = mb / 1024;
  return Number.isInteger(gb) ? String(gb) : gb.toFixed(1);
}

export function scaleMin(mb: number): string {
  return mb < 1024 ? (mb / 1024).toFixed(1) : (mb / 1024).toFixed(0);
}

export function scaleMax(mb: number): string {
  return String(Math.round(mb / 1024));
}

/** A new maximum, lowering the minimum with it when it would lie above. */
export function withMax(settings: AppSettings, mb: number): Partial<AppSettings> {
  return { default_max_ram_mb: mb, default_min_ram_mb: Math.min(settings.default_min_ram_mb, mb) };
}

export function javaPathOf(text: string): string | null {
  const trimmed = text.trim();
  return trimmed === '' ? null : trimmed;
}
