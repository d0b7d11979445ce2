import type { Instance } from '../lib/types';

/** An instance record as the core sends it, with the given fields replaced. */
export function makeInstance(id: string, name: string, extra: Partial<Instance> = {}): Instance {
  return {
    id,
    name,
    version_id: '1.21.4',
    loader: 'fabric',
    min_ram_mb: 1024,
    max_ram_mb: 4096,
    created_at: '2026-01-01T00:00:00Z',
    last_played: null,
    modpack: null,
    pvp_boost_enabled: false,
    pvp_settings_enabled: false,
    ...extra,
  };
}
