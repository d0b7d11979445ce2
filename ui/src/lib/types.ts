// Records exchanged with the core. Field names are the core's own (snake_case);
// only the argument keys of a command are camelCase.
import type { FailureCause } from './bridge';

export type Loader = 'vanilla' | 'fabric' | 'forge' | 'quilt' | 'neoforge';
export type GcKind = 'g1' | 'zgc' | 'parallel';

export interface ModpackRef {
  project_id: string;
  version_id: string;
  version_number: string;
  name: string;
  icon_url: string | null;
}

export interface Instance {
  id: string;
  name: string;
  version_id: string;
  loader: Loader;
  min_ram_mb: number;
  max_ram_mb: number;
  created_at: string;
  last_played: string | null;
  modpack: ModpackRef | null;
  pvp_boost_enabled: boolean;
  pvp_settings_enabled: boolean;
}

export interface Account {
  uuid: string;
  username: string;
  mc_expires_at?: string;
  // Only the demo store carries these; the core never sends tokens to the page.
  mc_access_token?: string;
  ms_refresh_token?: string;
  /**
   * Set when the account's sign-in cannot be used: the keyring could not be reached (or was
   * locked) at start, or its entries are gone. It needs a new sign-in.
   */
  needs_sign_in?: boolean;
}

export interface AccountStore {
  accounts: Account[];
  active_uuid: string | null;
  /**
   * Why the keyring could not be reached, while accounts need a new sign-in for it or their
   * sign-ins are still kept in an older accounts.json.
   */
  keyring_error?: string;
}

export interface AppSettings {
  default_min_ram_mb: number;
  default_max_ram_mb: number;
  java_path: string | null;
  gc: GcKind;
  dorvo_flags: boolean;
  fast_start: boolean;
}

export type VersionType = 'release' | 'snapshot' | 'old_beta' | 'old_alpha';

export interface VersionEntry {
  id: string;
  type: VersionType;
  url: string;
  time: string;
  releaseTime: string;
  sha1: string;
}

export interface JoinServer {
  host: string;
  port: number;
}

export interface InstallProgress {
  instance_id: string;
  stage: string;
  current: number;
  total: number;
}

export interface GameLogLine {
  instance_id: string;
  stream: 'stdout' | 'stderr';
  line: string;
}

export interface GameExit {
  instance_id: string;
  code: number | null;
}

export interface SkinInfo {
  url: string;
  variant: 'classic' | 'slim';
}

export interface ModEntry {
  filename: string;
  size: number;
  enabled: boolean;
  project_id: string | null;
  version_id: string | null;
  version_number: string | null;
  project_title: string | null;
  icon_url: string | null;
}

export interface ResourceEntry {
  filename: string;
  enabled: boolean;
  size: number;
}

export type ResourceSubdir = 'resourcepacks' | 'shaderpacks';

export interface InstallModArgs {
  instance_id: string;
  url: string;
  filename: string;
  sha1?: string | null;
  project_id?: string | null;
  version_id?: string | null;
  version_number?: string | null;
  project_title?: string | null;
  icon_url?: string | null;
  /** The listed file name of the installed mod this file updates: the update keeps its state. */
  replaces?: string | null;
}

export interface InstallModpackArgs {
  mrpack_url: string;
  project_id: string;
  version_id: string;
  version_number: string;
  name?: string | null;
  icon_url?: string | null;
}

/** A mod a boost left as it was: the name it would take is held by `blocked_by`. */
export interface BoostSkip {
  file: string;
  blocked_by: string;
}

export interface PvpBoostResult {
  disabled: string[];
  enabled: string[];
  skipped: BoostSkip[];
}

export interface UltraBoostResult {
  options_written: boolean;
  sodium_written: boolean;
  gpu_registry_set: boolean;
  dorvo_enabled: boolean;
  skipped: BoostSkip[];
}

export interface RevertUltraBoostResult {
  sodium_deleted: boolean;
  options_reset: boolean;
  gpu_registry_removed: boolean;
  skipped: BoostSkip[];
}

export interface GpuInfo {
  vendor: string;
  name: string;
  supports_mesh_shaders: boolean;
}

export interface SkippedMod {
  mod_id: string;
  reason: string;
  /** Why, where the core met a failure (a request, a download); null where the reason says it all. */
  failure?: FailureCause | null;
}

/** One entry of a result's failures: what failed and why, in the order of the result's `errors`. */
export interface ItemFailure {
  item: string;
  failure: FailureCause;
}

export interface ModrinthInstallReport {
  installed: string[];
  skipped: SkippedMod[];
}

export interface MegaBoostResult {
  gpu: GpuInfo;
  fps_mods: ModrinthInstallReport;
  nvidium_installed: boolean;
  ultra_boost: UltraBoostResult;
}

export interface LagFixResult {
  installed: string[];
  already_present: string[];
  skipped: string[];
  errors: string[];
  failures?: ItemFailure[];
}

export interface HardcoreInstallResult {
  instance_id: string;
  installed: string[];
  already: number;
  disabled: string[];
  errors: string[];
  failures?: ItemFailure[];
}

export type CrashIssue =
  | { kind: 'missing_mod'; mod_id: string; required_version: string | null; wanted_by: string | null }
  | {
      kind: 'outdated_mod';
      mod_id: string;
      required_version: string | null;
      current_version: string | null;
      wanted_by: string | null;
    }
  | { kind: 'crashing_mod'; mod_id: string; filename: string | null; reason: string }
  | { kind: 'out_of_memory'; current_max_mb: number }
  | { kind: 'unknown'; reason: string };

export interface CrashAnalysis {
  log_path: string | null;
  crash_path: string | null;
  raw_excerpt: string;
  issues: CrashIssue[];
}

export interface UpdateInfo {
  current_version: string;
  latest_version: string;
  download_url: string;
  notes: string | null;
  update_available: boolean;
}

/** "update:progress" payload: ["download", received bytes, announced total or 0]. */
export type UpdateProgress = [string, number, number];

/** Answer of the public server-status service; every member may be missing. */
export interface ServerStatus {
  online?: boolean;
  host?: string;
  port?: number;
  players?: {
    online?: number;
    max?: number;
    list?: { uuid?: string; name_clean?: string }[];
  };
  version?: { name_clean?: string };
  motd?: { clean?: string | string[] };
  icon?: string;
}
