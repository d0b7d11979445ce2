// The page's only road to the core: one wrapper per command. Wrappers place
// their parameters unchanged under the keys the core decodes; they check and
// convert nothing, and failures arrive as the core's text, untouched.
import { bridgeInvoke, isDemoMode } from './bridge';
import type {
  AccountStore,
  AppSettings,
  CrashAnalysis,
  GpuInfo,
  HardcoreInstallResult,
  Instance,
  InstallModArgs,
  InstallModpackArgs,
  JoinServer,
  LagFixResult,
  Loader,
  MegaBoostResult,
  ModEntry,
  ModrinthInstallReport,
  PvpBoostResult,
  ResourceEntry,
  RevertUltraBoostResult,
  SkinInfo,
  UltraBoostResult,
  UpdateInfo,
  VersionEntry,
} from './types';

export { isDemoMode };

// The demo backend is fetched only in demo mode: inside the shell it is never loaded.
export function invokeCommand<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  if (isDemoMode) return import('./demo').then((demo) => demo.demoInvoke(command, args)) as Promise<T>;
  return bridgeInvoke(command, args) as Promise<T>;
}

const call = invokeCommand;

export const api = {
  listAccounts: () => call<AccountStore>('list_accounts'),
  setActiveAccount: (uuid: string) => call<null>('set_active_account', { uuid }),
  removeAccount: (uuid: string) => call<null>('remove_account', { uuid }),
  authOpenWindow: () => call<null>('auth_open_window'),
  authCancel: () => call<null>('auth_cancel'),

  listVersions: (includeSnapshots: boolean) => call<VersionEntry[]>('list_versions', { includeSnapshots }),

  listInstances: () => call<Instance[]>('list_instances'),
  createInstance: (name: string, versionId: string) => call<Instance>('create_instance', { name, versionId }),
  duplicateInstance: (id: string) => call<Instance>('duplicate_instance', { id }),
  setPvpSettings: (instanceId: string, enable: boolean) =>
    call<boolean>('set_pvp_settings', { instanceId, enable }),
  deleteInstance: (id: string) => call<null>('delete_instance', { id }),
  updateInstanceRam: (id: string, minRamMb: number, maxRamMb: number) =>
    call<null>('update_instance_ram', { id, minRamMb, maxRamMb }),
  renameInstance: (id: string, name: string) => call<null>('rename_instance', { id, name }),
  // Without a server the key is left out, so the core starts without joining.
  launchInstance: (instanceId: string, server?: JoinServer | null) =>
    call<null>('launch_instance', server == null ? { instanceId } : { instanceId, server }),
  stopInstance: (instanceId: string) => call<null>('stop_instance', { instanceId }),

  getSettings: () => call<AppSettings>('get_settings'),
  saveSettings: (settings: AppSettings) => call<null>('save_settings', { settings }),
  getDataFolder: () => call<string>('get_data_folder'),

  checkUpdate: () => call<UpdateInfo>('check_update'),
  applyUpdate: (url: string) => call<null>('apply_update', { url }),

  listInstanceMods: (instanceId: string) => call<ModEntry[]>('list_instance_mods', { instanceId }),
  installMod: (args: InstallModArgs) => call<ModEntry>('install_mod', { args }),
  removeInstanceMod: (instanceId: string, filename: string) =>
    call<null>('remove_instance_mod', { instanceId, filename }),
  setModEnabled: (instanceId: string, filename: string, enabled: boolean) =>
    call<null>('set_mod_enabled', { instanceId, filename, enabled }),
  installResource: (instanceId: string, subdir: string, url: string, filename: string, sha1?: string | null) =>
    call<string>('install_resource', { instanceId, subdir, url, filename, sha1 }),
  listInstanceResources: (instanceId: string, subdir: string) =>
    call<ResourceEntry[]>('list_instance_resources', { instanceId, subdir }),
  removeInstanceResource: (instanceId: string, subdir: string, filename: string) =>
    call<null>('remove_instance_resource', { instanceId, subdir, filename }),
  setResourceEnabled: (instanceId: string, subdir: string, filename: string, enabled: boolean) =>
    call<null>('set_resource_enabled', { instanceId, subdir, filename, enabled }),
  installModpack: (args: InstallModpackArgs) => call<string>('install_modpack', { args }),
  setInstanceLoader: (id: string, loader: Loader) => call<null>('set_instance_loader', { id, loader }),
  openInstanceFolder: (instanceId: string) => call<null>('open_instance_folder', { instanceId }),

  analyzeCrash: (instanceId: string) => call<CrashAnalysis>('analyze_crash', { instanceId }),
  fixMissingMod: (instanceId: string, modId: string) => call<boolean>('fix_missing_mod', { instanceId, modId }),
  fixOutdatedMod: (instanceId: string, modId: string) => call<boolean>('fix_outdated_mod', { instanceId, modId }),
  fixCrashingMod: (instanceId: string, filename: string) =>
    call<null>('fix_crashing_mod', { instanceId, filename }),
  fixOom: (instanceId: string, newMaxRamMb: number) => call<null>('fix_oom', { instanceId, newMaxRamMb }),

  skinCurrent: (uuid: string) => call<SkinInfo | null>('skin_current', { uuid }),
  skinUpload: (uuid: string, variant: string, pngBase64: string) =>
    call<null>('skin_upload', { uuid, variant, pngBase64 }),
  skinReset: (uuid: string) => call<null>('skin_reset', { uuid }),

  // A long job started with a job id ends early through cancelJob(jobId).
  fpsBoost: (instanceId: string, jobId?: string) =>
    call<ModrinthInstallReport>('fps_boost', jobId === undefined ? { instanceId } : { instanceId, jobId }),
  cancelJob: (jobId: string) => call<boolean>('cancel_job', { jobId }),
  tuningCheckPassword: (password: string) => call<boolean>('tuning_check_password', { password }),
  tuningSetPvpBoost: (instanceId: string, enable: boolean) =>
    call<PvpBoostResult>('tuning_set_pvp_boost', { instanceId, enable }),
  tuningListResourcepacks: (instanceId: string) =>
    call<ResourceEntry[]>('tuning_list_resourcepacks', { instanceId }),
  tuningSetResourcepackEnabled: (instanceId: string, filename: string, enabled: boolean) =>
    call<null>('tuning_set_resourcepack_enabled', { instanceId, filename, enabled }),
  tuningDisableAllResourcepacks: (instanceId: string) =>
    call<number>('tuning_disable_all_resourcepacks', { instanceId }),
  tuningUltraBoost: (instanceId: string) => call<UltraBoostResult>('tuning_ultra_boost', { instanceId }),
  tuningSetDorvoFlags: (enabled: boolean) => call<null>('tuning_set_dorvo_flags', { enabled }),
  tuningRevertUltraBoost: (instanceId: string) =>
    call<RevertUltraBoostResult>('tuning_revert_ultra_boost', { instanceId }),
  tuningDetectGpu: () => call<GpuInfo>('tuning_detect_gpu'),
  tuningMegaBoost: (instanceId: string) => call<MegaBoostResult>('tuning_mega_boost', { instanceId }),
  tuningSetFastStart: (enabled: boolean) => call<null>('tuning_set_fast_start', { enabled }),
  tuningInstallLagFix: (instanceId: string, jobId?: string) =>
    call<LagFixResult>('tuning_install_lag_fix', jobId === undefined ? { instanceId } : { instanceId, jobId }),
  tuningInstallHardcore: () => call<HardcoreInstallResult>('tuning_install_hardcore'),
};

export type Api = typeof api;
