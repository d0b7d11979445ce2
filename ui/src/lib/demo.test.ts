import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { DEMO_ACCOUNT_UUID, demoInvoke, resetDemoState } from './demo';
import type { AccountStore, AppSettings, Instance, ModEntry } from './types';

// Runs one demo command to its answer through the 150 ms wait.
async function run<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  const p = demoInvoke(command, args);
  await vi.advanceTimersByTimeAsync(150);
  return (await p) as T;
}

describe('demo backend', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    resetDemoState();
  });
  afterEach(() => vi.useRealTimers());

  it('answers only after 150 ms, in call order', async () => {
    const order: string[] = [];
    void demoInvoke('create_instance', { name: 'A', versionId: '1.21.4' }).then(() => order.push('create'));
    void demoInvoke('list_instances').then((l) => order.push(`list:${(l as Instance[]).length}`));
    await vi.advanceTimersByTimeAsync(149);
    expect(order).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(order).toEqual(['create', 'list:3']);
  });

  it('numbers new and duplicated instances and takes memory from the current settings', async () => {
    const settings = await run<AppSettings>('get_settings');
    await run('save_settings', { settings: { ...settings, default_max_ram_mb: 6144 } });
    const created = await run<Instance>('create_instance', { name: 'Neu', versionId: '1.20.1' });
    expect(created).toMatchObject({ id: 'demo-1', name: 'Neu', version_id: '1.20.1', loader: 'vanilla', min_ram_mb: 2048, max_ram_mb: 6144, last_played: null, modpack: null });
    const copy = await run<Instance>('duplicate_instance', { id: 'demo-quarn' });
    expect(copy).toMatchObject({ id: 'demo-2', name: 'Quarn Server (Kopie)', loader: 'fabric', max_ram_mb: 4096 });
    const list = await run<Instance[]>('list_instances');
    expect(list.map((i) => i.id)).toEqual(['demo-quarn', 'demo-kreativ', 'demo-1', 'demo-2']);
  });

  it('duplicates the first instance as "Instanz (Kopie)" for an unknown id', async () => {
    const copy = await run<Instance>('duplicate_instance', { id: 'nope' });
    expect(copy).toMatchObject({ id: 'demo-1', name: 'Instanz (Kopie)', version_id: '1.21.4', loader: 'fabric' });
  });

  it('still duplicates when every sample instance was deleted', async () => {
    await run('delete_instance', { id: 'demo-quarn' });
    await run('delete_instance', { id: 'demo-kreativ' });
    const copy = await run<Instance>('duplicate_instance', { id: 'demo-quarn' });
    expect(copy).toMatchObject({ id: 'demo-1', name: 'Instanz (Kopie)', loader: 'vanilla' });
  });

  it('clears the active account only when the active one is removed', async () => {
    await run('remove_account', { uuid: 'someone-else' });
    expect((await run<AccountStore>('list_accounts')).active_uuid).toBe(DEMO_ACCOUNT_UUID);
    await run('remove_account', { uuid: DEMO_ACCOUNT_UUID });
    expect(await run<AccountStore>('list_accounts')).toEqual({ accounts: [], active_uuid: null });
  });

  it('edits instances in place: rename, memory, loader, PvP settings', async () => {
    await run('rename_instance', { id: 'demo-kreativ', name: 'Bau' });
    await run('update_instance_ram', { id: 'demo-kreativ', minRamMb: 512, maxRamMb: 3072 });
    await run('set_instance_loader', { id: 'demo-kreativ', loader: 'neoforge' });
    expect(await run('set_pvp_settings', { instanceId: 'demo-kreativ', enable: true })).toBe(true);
    expect(await run('set_pvp_settings', { instanceId: 'unknown', enable: true })).toBe(true);
    const k = (await run<Instance[]>('list_instances'))[1];
    expect(k).toMatchObject({ name: 'Bau', min_ram_mb: 512, max_ram_mb: 3072, loader: 'neoforge', pvp_settings_enabled: true });
  });

  it('disables all resource packs once: 1 on the first call, 0 on the second', async () => {
    expect(await run('tuning_disable_all_resourcepacks', { instanceId: 'demo-quarn' })).toBe(1);
    expect(await run('tuning_disable_all_resourcepacks', { instanceId: 'demo-quarn' })).toBe(0);
    await run('set_resource_enabled', { instanceId: 'x', subdir: 'resourcepacks', filename: 'Faithful32.zip', enabled: true });
    expect(await run('list_instance_resources', { instanceId: 'x', subdir: 'shaderpacks' })).toEqual([
      { filename: 'QuarnPack.zip', enabled: false, size: 8_500_000 },
      { filename: 'Faithful32.zip', enabled: true, size: 24_000_000 },
    ]);
  });

  it('installs mods into an instance once per file name, and stores nothing without an instance', async () => {
    const loose = await run<ModEntry>('install_mod', { args: { url: 'u', filename: 'iris.jar', project_title: 'Iris' } });
    expect(loose).toEqual({ filename: 'iris.jar', size: 1_000_000, enabled: true, project_id: null, version_id: null, version_number: null, project_title: 'Iris', icon_url: null });
    expect(await run('list_instance_mods', { instanceId: 'demo-kreativ' })).toEqual([]);

    const args = { instance_id: 'demo-kreativ', url: 'u', filename: 'iris.jar', project_id: 'YL57xq9U' };
    await run('install_mod', { args });
    await run('install_mod', { args });
    const mods = await run<ModEntry[]>('list_instance_mods', { instanceId: 'demo-kreativ' });
    expect(mods.map((m) => m.filename)).toEqual(['iris.jar']);

    await run('set_mod_enabled', { instanceId: 'demo-quarn', filename: 'sodium-fabric-0.6.5.jar', enabled: false });
    await run('remove_instance_mod', { instanceId: 'demo-quarn', filename: 'quarn-client-1.0.0.jar' });
    expect(await run('list_instance_mods', { instanceId: 'demo-quarn' })).toEqual([
      expect.objectContaining({ filename: 'sodium-fabric-0.6.5.jar', enabled: false }),
    ]);
    // An update takes the place and the state of the mod it replaces.
    const update = { instance_id: 'demo-quarn', url: 'u', filename: 'sodium-fabric-0.7.0.jar', replaces: 'sodium-fabric-0.6.5.jar' };
    expect(await run<ModEntry>('install_mod', { args: update })).toEqual(expect.objectContaining({ enabled: false }));
    expect(await run('list_instance_mods', { instanceId: 'demo-quarn' })).toEqual([
      expect.objectContaining({ filename: 'sodium-fabric-0.7.0.jar', enabled: false }),
    ]);
  });

  it('lists the same five releases whether snapshots are asked for or not', async () => {
    const a = await run<{ id: string; type: string }[]>('list_versions', { includeSnapshots: true });
    const b = await run('list_versions', { includeSnapshots: false });
    expect(a.map((v) => v.id)).toEqual(['1.21.4', '1.21.3', '1.21.1', '1.20.4', '1.20.1']);
    expect(a.every((v) => v.type === 'release')).toBe(true);
    expect(b).toEqual(a);
  });

  it('answers fixed records afresh for each call', async () => {
    const a = await run<Record<string, unknown>>('tuning_mega_boost', { instanceId: 'demo-quarn' });
    expect(a).toEqual({
      gpu: { vendor: 'Demo', name: 'Demo GPU 4090', supports_mesh_shaders: true },
      fps_mods: { installed: ['sodium', 'lithium'], skipped: [] },
      nvidium_installed: false,
      ultra_boost: { options_written: true, sodium_written: true, gpu_registry_set: false, dorvo_enabled: true, skipped: [] },
    });
    const b = await run('tuning_mega_boost', { instanceId: 'demo-quarn' });
    expect(b).not.toBe(a);
    expect(await run('analyze_crash', { instanceId: 'x' })).toEqual({ log_path: null, crash_path: null, raw_excerpt: 'Demo-Modus: kein echter Crash-Log vorhanden.', issues: [] });
    expect(await run('check_update')).toEqual({ current_version: 'demo', latest_version: 'demo', download_url: '', notes: null, update_available: false });
    expect(await run('install_resource', { instanceId: 'x', subdir: 'shaderpacks', url: 'u' })).toBe('demo.zip');
    expect(await run('install_modpack', { args: {} })).toBe('demo-quarn');
    expect(await run('skin_current', { uuid: 'x' })).toBeNull();
    expect(await run('launch_instance', { instanceId: 'demo-quarn' })).toBeUndefined();
  });

  it('warns about an unknown command and resolves with nothing', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    const args = { a: 1 };
    expect(await run('auth_start', args)).toBeUndefined();
    expect(warn).toHaveBeenCalledWith('[demo] Unbekanntes Kommando: auth_start', args);
  });

  it('removes a resource pack from the demo list', async () => {
    await run('remove_instance_resource', { instanceId: 'x', subdir: 'resourcepacks', filename: 'QuarnPack.zip' });
    expect(await run('tuning_list_resourcepacks', { instanceId: 'x' })).toEqual([
      { filename: 'Faithful32.zip', enabled: false, size: 24_000_000 },
    ]);
  });
});
