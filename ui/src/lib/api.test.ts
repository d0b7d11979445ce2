import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { QuarnBridge } from './bridge';

// Loads the command layer with a shell bridge present, as inside the launcher.
async function loadWithBridge(invoke: QuarnBridge['invoke']) {
  vi.resetModules();
  window.__QUARN_BRIDGE__ = { invoke, listen: vi.fn(), openUrl: vi.fn() };
  const mod = await import('./api');
  delete window.__QUARN_BRIDGE__;
  return mod;
}

const modArgs = {
  instance_id: 'i1',
  url: 'https://cdn.example/x.jar',
  filename: 'x.jar',
  sha1: 'abc',
  project_id: 'P',
  version_id: 'V',
  version_number: '1.0',
  project_title: 'X',
  icon_url: null,
};
const packArgs = { mrpack_url: 'https://cdn.example/p.mrpack', project_id: 'P', version_id: 'V', version_number: '2', name: 'Pack', icon_url: null };
const settings = { default_min_ram_mb: 1024, default_max_ram_mb: 4096, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false };

// wrapper, parameters, command, argument record exactly as the core decodes it
const table: [string, unknown[], string, Record<string, unknown>][] = [
  ['listAccounts', [], 'list_accounts', {}],
  ['setActiveAccount', ['u1'], 'set_active_account', { uuid: 'u1' }],
  ['removeAccount', ['u1'], 'remove_account', { uuid: 'u1' }],
  ['authOpenWindow', [], 'auth_open_window', {}],
  ['authCancel', [], 'auth_cancel', {}],
  ['listVersions', [true], 'list_versions', { includeSnapshots: true }],
  ['listInstances', [], 'list_instances', {}],
  ['createInstance', ['Neu', '1.21.4'], 'create_instance', { name: 'Neu', versionId: '1.21.4' }],
  ['duplicateInstance', ['i1'], 'duplicate_instance', { id: 'i1' }],
  ['setPvpSettings', ['i1', true], 'set_pvp_settings', { instanceId: 'i1', enable: true }],
  ['deleteInstance', ['i1'], 'delete_instance', { id: 'i1' }],
  ['updateInstanceRam', ['i1', 1024, 4096], 'update_instance_ram', { id: 'i1', minRamMb: 1024, maxRamMb: 4096 }],
  ['renameInstance', ['i1', 'B'], 'rename_instance', { id: 'i1', name: 'B' }],
  ['launchInstance', ['i1', { host: 'h', port: 25565 }], 'launch_instance', { instanceId: 'i1', server: { host: 'h', port: 25565 } }],
  ['stopInstance', ['i1'], 'stop_instance', { instanceId: 'i1' }],
  ['getSettings', [], 'get_settings', {}],
  ['saveSettings', [settings], 'save_settings', { settings }],
  ['checkUpdate', [], 'check_update', {}],
  ['applyUpdate', ['https://dl/x'], 'apply_update', { url: 'https://dl/x' }],
  ['listInstanceMods', ['i1'], 'list_instance_mods', { instanceId: 'i1' }],
  ['installMod', [modArgs], 'install_mod', { args: modArgs }],
  ['removeInstanceMod', ['i1', 'a.jar'], 'remove_instance_mod', { instanceId: 'i1', filename: 'a.jar' }],
  ['setModEnabled', ['i1', 'a.jar', false], 'set_mod_enabled', { instanceId: 'i1', filename: 'a.jar', enabled: false }],
  ['installResource', ['i1', 'shaderpacks', 'https://u', 'f.zip', 'd1'], 'install_resource', { instanceId: 'i1', subdir: 'shaderpacks', url: 'https://u', filename: 'f.zip', sha1: 'd1' }],
  ['listInstanceResources', ['i1', 'resourcepacks'], 'list_instance_resources', { instanceId: 'i1', subdir: 'resourcepacks' }],
  ['removeInstanceResource', ['i1', 'resourcepacks', 'f.zip'], 'remove_instance_resource', { instanceId: 'i1', subdir: 'resourcepacks', filename: 'f.zip' }],
  ['setResourceEnabled', ['i1', 'resourcepacks', 'f.zip', true], 'set_resource_enabled', { instanceId: 'i1', subdir: 'resourcepacks', filename: 'f.zip', enabled: true }],
  ['installModpack', [packArgs], 'install_modpack', { args: packArgs }],
  ['setInstanceLoader', ['i1', 'quilt'], 'set_instance_loader', { id: 'i1', loader: 'quilt' }],
  ['openInstanceFolder', ['i1'], 'open_instance_folder', { instanceId: 'i1' }],
  ['analyzeCrash', ['i1'], 'analyze_crash', { instanceId: 'i1' }],
  ['fixMissingMod', ['i1', 'fabric-api'], 'fix_missing_mod', { instanceId: 'i1', modId: 'fabric-api' }],
  ['fixOutdatedMod', ['i1', 'sodium'], 'fix_outdated_mod', { instanceId: 'i1', modId: 'sodium' }],
  ['fixCrashingMod', ['i1', 'bad.jar'], 'fix_crashing_mod', { instanceId: 'i1', filename: 'bad.jar' }],
  ['fixOom', ['i1', 6144], 'fix_oom', { instanceId: 'i1', newMaxRamMb: 6144 }],
  ['skinCurrent', ['u1'], 'skin_current', { uuid: 'u1' }],
  ['skinUpload', ['u1', 'slim', 'iVBOR'], 'skin_upload', { uuid: 'u1', variant: 'slim', pngBase64: 'iVBOR' }],
  ['skinReset', ['u1'], 'skin_reset', { uuid: 'u1' }],
  ['fpsBoost', ['i1', 'job-1'], 'fps_boost', { instanceId: 'i1', jobId: 'job-1' }],
  ['cancelJob', ['job-1'], 'cancel_job', { jobId: 'job-1' }],
  ['getDataFolder', [], 'get_data_folder', {}],
  ['tuningCheckPassword', ['pw'], 'tuning_check_password', { password: 'pw' }],
  ['tuningSetPvpBoost', ['i1', false], 'tuning_set_pvp_boost', { instanceId: 'i1', enable: false }],
  ['tuningListResourcepacks', ['i1'], 'tuning_list_resourcepacks', { instanceId: 'i1' }],
  ['tuningSetResourcepackEnabled', ['i1', 'f.zip', true], 'tuning_set_resourcepack_enabled', { instanceId: 'i1', filename: 'f.zip', enabled: true }],
  ['tuningDisableAllResourcepacks', ['i1'], 'tuning_disable_all_resourcepacks', { instanceId: 'i1' }],
  ['tuningUltraBoost', ['i1'], 'tuning_ultra_boost', { instanceId: 'i1' }],
  ['tuningSetDorvoFlags', [true], 'tuning_set_dorvo_flags', { enabled: true }],
  ['tuningRevertUltraBoost', ['i1'], 'tuning_revert_ultra_boost', { instanceId: 'i1' }],
  ['tuningDetectGpu', [], 'tuning_detect_gpu', {}],
  ['tuningMegaBoost', ['i1'], 'tuning_mega_boost', { instanceId: 'i1' }],
  ['tuningSetFastStart', [false], 'tuning_set_fast_start', { enabled: false }],
  ['tuningInstallLagFix', ['i1', 'job-2'], 'tuning_install_lag_fix', { instanceId: 'i1', jobId: 'job-2' }],
  ['tuningInstallHardcore', [], 'tuning_install_hardcore', {}],
];

describe('api on the shell road', () => {
  let invoke: ReturnType<typeof vi.fn<QuarnBridge['invoke']>>;
  let mod: Awaited<ReturnType<typeof loadWithBridge>>;

  beforeEach(async () => {
    invoke = vi.fn<QuarnBridge['invoke']>().mockResolvedValue('answer');
    mod = await loadWithBridge(invoke);
  });

  it('has exactly one wrapper per command the page may send', () => {
    expect(Object.keys(mod.api).sort()).toEqual(table.map((r) => r[0]).sort());
    expect(table).toHaveLength(54);
    const commands = table.map((r) => r[2]);
    expect(new Set(commands).size).toBe(54);
    expect(commands).not.toContain('auth_start');
    expect(commands).not.toContain('auth_poll');
    expect(mod.isDemoMode).toBe(false);
  });

  it.each(table)('%s sends its command with exactly the decoded keys', async (wrapper, params, command, expected) => {
    const fn = (mod.api as Record<string, (...a: unknown[]) => Promise<unknown>>)[wrapper];
    await expect(fn(...params)).resolves.toBe('answer');
    expect(invoke).toHaveBeenCalledTimes(1);
    const [sentCommand, sentArgs] = invoke.mock.calls[0];
    expect(sentCommand).toBe(command);
    expect(Object.keys(sentArgs)).toEqual(Object.keys(expected));
    expect(JSON.parse(JSON.stringify(sentArgs))).toEqual(expected);
  });

  it('passes records through unchanged, not copied or converted', async () => {
    await mod.api.installMod(modArgs);
    expect(invoke.mock.calls[0][1].args).toBe(modArgs);
  });

  it('launches without a server key when no server is given', async () => {
    await mod.api.launchInstance('i1');
    await mod.api.launchInstance('i1', null);
    for (const [, args] of invoke.mock.calls) expect(Object.keys(args)).toEqual(['instanceId']);
  });

  it('hands a failure text on unchanged and never falls back to the demo', async () => {
    invoke.mockRejectedValueOnce('instance not found: x');
    await expect(mod.api.listInstances()).rejects.toBe('instance not found: x');
    expect(invoke).toHaveBeenCalledTimes(1);
  });
});

describe('api outside the shell', () => {
  it('answers from the demo backend after the demo delay', async () => {
    vi.resetModules();
    vi.useFakeTimers();
    try {
      const { api, isDemoMode } = await import('./api');
      expect(isDemoMode).toBe(true);
      // The backend is fetched on the first command; fetched here first, the delay is timed alone.
      await import('./demo');
      let result: unknown;
      void api.listInstances().then((r) => (result = r));
      await vi.advanceTimersByTimeAsync(149);
      expect(result).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect((result as { name: string }[]).map((i) => i.name)).toEqual(['Quarn Server', 'Kreativ Welt']);
    } finally {
      vi.useRealTimers();
    }
  });
});
