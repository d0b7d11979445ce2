import { ramZones } from './texts';

export type RamZoneKey = keyof typeof ramZones;

export function ramZone(maxRamMb: number): { key: RamZoneKey; label: string; advice: string } {
  const gb = maxRamMb / 1024;
  const key: RamZoneKey = gb <= 8 ? 'green' : gb <= 16 ? 'yellow' : 'red';
  return { key, ...ramZones[key] };
}

/** The badge's colour class: the yellow zone is drawn amber. */
export function zoneClass(key: RamZoneKey): string {
  return key === 'yellow' ? 'zone-amber' : `zone-${key}`;
}

export function formatPackSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1024 * 1024) return `${Math.round(bytes / 1024)} KB`;
  return `${(Math.round((bytes / 1048576) * 10) / 10).toFixed(1)} MB`;
}

/** The values the scale under the bar names, in MiB: each label stands at the place of its value. */
export const ramScaleMb = [0, 8192, 16384, 32768];

export function ramMarkerPercent(maxRamMb: number): number {
  return Math.min(100, (maxRamMb / 32768) * 100);
}
