// In-page stand-in for the core, used when the page runs in an ordinary
// browser. All commands share one in-memory state that a reload resets.
import {
  demoCopySuffix,
  demoCrashExcerpt,
  demoUnknownCommandWarning,
  demoUnknownInstanceName,
} from './texts';
import type { AccountStore, AppSettings, Instance, ModEntry, ResourceEntry, VersionEntry } from './types';

export const DEMO_DELAY_MS = 150;
export const DEMO_ACCOUNT_UUID = '5f3c9b2e-7a41-4d8e-9c06-2b1e8f4a6d37';

interface DemoState {
  demoAccountStore: AccountStore;
  demoInstances: Instance[];
  demoModsByInstance: Record<string, ModEntry[]>;
  demoPacks: ResourceEntry[];
  demoSettings: AppSettings;
  demoVersions: VersionEntry[];
  demoIdCounter: number;
}

function startState(): DemoState {
  const instance = (
    id: string,
    name: string,
    loader: Instance['loader'],
    min: number,
    max: number,
    created: string,
    lastPlayed: string | null,
  ): Instance => ({
    id,
    name,
    version_id: '1.21.4',
    loader,
    min_ram_mb: min,
    max_ram_mb: max,
    created_at: created,
    last_played: lastPlayed,
    modpack: null,
    pvp_boost_enabled: false,
    pvp_settings_enabled: false,
  });
  const mod = (
    filename: string,
    size: number,
    projectId: string | null,
    versionNumber: string,
    title: string,
  ): ModEntry => ({
    filename,
    size,
    enabled: true,
    project_id: projectId,
    version_id: null,
    version_number: versionNumber,
    project_title: title,
    icon_url: null,
  });
  return {
    demoAccountStore: {
      accounts: [
        {
          uuid: DEMO_ACCOUNT_UUID,
          username: 'DemoSpieler',
          mc_access_token: 'demo',
          mc_expires_at: '2099-01-01T00:00:00Z',
          ms_refresh_token: 'demo',
        },
      ],
      active_uuid: DEMO_ACCOUNT_UUID,
    },
    demoInstances: [
      instance('demo-quarn', 'Quarn Server', 'fabric', 2048, 4096, '2026-01-15T12:00:00Z', '2026-06-05T18:30:00Z'),
      instance('demo-kreativ', 'Kreativ Welt', 'vanilla', 1024, 2048, '2026-03-02T09:00:00Z', null),
    ],
    demoModsByInstance: {
      'demo-quarn': [
        mod('sodium-fabric-0.6.5.jar', 1234567, 'AANobbMI', '0.6.5', 'Sodium'),
        mod('quarn-client-1.0.0.jar', 456789, null, '1.0.0', 'Quarn Client'),
      ],
    },
    demoPacks: [
      { filename: 'QuarnPack.zip', enabled: true, size: 8_500_000 },
      { filename: 'Faithful32.zip', enabled: false, size: 24_000_000 },
    ],
    demoSettings: {
      default_min_ram_mb: 2048,
      default_max_ram_mb: 4096,
      java_path: null,
      gc: 'g1',
      dorvo_flags: false,
      fast_start: false,
    },
    demoVersions: ['1.21.4', '1.21.3', '1.21.1', '1.20.4', '1.20.1'].map((id) => ({
      id,
      type: 'release' as const,
      url: '',
      time: '2026-01-01T00:00:00Z',
      releaseTime: '2026-01-01T00:00:00Z',
      sha1: '',
    })),
    demoIdCounter: 0,
  };
}

let state: DemoState = startState();

/** Back to the start values, as a page reload would do. */
export function resetDemoState(): void {
  state = startState();
}

const gpu = () => ({ vendor: 'Demo', name: 'Demo GPU 4090', supports_mesh_shaders: true });
const ultraBoost = () => ({ options_written: true, sodium_written: true, gpu_registry_set: false, dorvo_enabled: true, skipped: [] });

type Args = Record<string, unknown>;
const str = (v: unknown): string => v as string;
const orNull = (v: unknown): string | null => (v === undefined || v === null ? null : (v as string));

function findInstance(id: unknown): Instance | undefined {
  return state.demoInstances.find((i) => i.id === id);
}

function nextId(): string {
  state.demoIdCounter += 1;
  return `demo-${state.demoIdCounter}`;
}

function act(command: string, a: Args): unknown {
  const s = state;
  switch (command) {
    case 'list_accounts':
      return s.demoAccountStore;
    case 'set_active_account':
      s.demoAccountStore.active_uuid = str(a.uuid);
      return undefined;
    case 'remove_account':
      s.demoAccountStore.accounts = s.demoAccountStore.accounts.filter((acc) => acc.uuid !== a.uuid);
      if (s.demoAccountStore.active_uuid === a.uuid) s.demoAccountStore.active_uuid = null;
      return undefined;
    case 'list_versions':
      return s.demoVersions;
    case 'list_instances':
      return s.demoInstances;
    case 'create_instance': {
      const created: Instance = {
        id: nextId(),
        name: str(a.name),
        version_id: str(a.versionId),
        loader: 'vanilla',
        min_ram_mb: s.demoSettings.default_min_ram_mb,
        max_ram_mb: s.demoSettings.default_max_ram_mb,
        created_at: '2026-06-06T12:00:00Z',
        last_played: null,
        modpack: null,
        pvp_boost_enabled: false,
        pvp_settings_enabled: false,
      };
      s.demoInstances.push(created);
      return created;
    }
    case 'duplicate_instance': {
      const found = findInstance(a.id);
      const id = nextId();
      const source = found ?? s.demoInstances[0];
      const name = (found ? found.name : demoUnknownInstanceName) + demoCopySuffix;
      // With every sample deleted there is nothing to copy: start from the defaults.
      const base: Instance = source ?? {
        id,
        name,
        version_id: s.demoVersions[0]?.id ?? '',
        loader: 'vanilla',
        min_ram_mb: s.demoSettings.default_min_ram_mb,
        max_ram_mb: s.demoSettings.default_max_ram_mb,
        created_at: '2026-06-06T12:00:00Z',
        last_played: null,
        modpack: null,
        pvp_boost_enabled: false,
        pvp_settings_enabled: false,
      };
      const copy: Instance = { ...base, id, name };
      s.demoInstances.push(copy);
      return copy;
    }
    case 'delete_instance':
      s.demoInstances = s.demoInstances.filter((i) => i.id !== a.id);
      return undefined;
    case 'rename_instance': {
      const inst = findInstance(a.id);
      if (inst) inst.name = str(a.name);
      return undefined;
    }
    case 'update_instance_ram': {
      const inst = findInstance(a.id);
      if (inst) {
        inst.min_ram_mb = a.minRamMb as number;
        inst.max_ram_mb = a.maxRamMb as number;
      }
      return undefined;
    }
    case 'set_instance_loader': {
      const inst = findInstance(a.id);
      if (inst) inst.loader = a.loader as Instance['loader'];
      return undefined;
    }
    case 'set_pvp_settings': {
      const inst = findInstance(a.instanceId);
      if (inst) inst.pvp_settings_enabled = a.enable as boolean;
      return a.enable;
    }
    case 'get_settings':
      return s.demoSettings;
    case 'save_settings':
      s.demoSettings = a.settings as AppSettings;
      return undefined;
    case 'check_update':
      return { current_version: 'demo', latest_version: 'demo', download_url: '', notes: null, update_available: false };
    case 'list_instance_mods':
      return s.demoModsByInstance[str(a.instanceId)] ?? [];
    case 'set_mod_enabled': {
      const entry = (s.demoModsByInstance[str(a.instanceId)] ?? []).find((m) => m.filename === a.filename);
      if (entry) entry.enabled = a.enabled as boolean;
      return undefined;
    }
    case 'remove_instance_mod': {
      const list = s.demoModsByInstance[str(a.instanceId)];
      if (list) s.demoModsByInstance[str(a.instanceId)] = list.filter((m) => m.filename !== a.filename);
      return undefined;
    }
    case 'list_instance_resources':
    case 'tuning_list_resourcepacks':
      return s.demoPacks;
    case 'set_resource_enabled':
    case 'tuning_set_resourcepack_enabled': {
      const pack = s.demoPacks.find((p) => p.filename === a.filename);
      if (pack) pack.enabled = a.enabled as boolean;
      return undefined;
    }
    case 'remove_instance_resource':
      // Removing keeps the demo's lists consistent with what the player just did.
      s.demoPacks = s.demoPacks.filter((p) => p.filename !== a.filename);
      return undefined;
    case 'tuning_disable_all_resourcepacks': {
      const count = s.demoPacks.filter((p) => p.enabled).length;
      for (const p of s.demoPacks) p.enabled = false;
      return count;
    }
    case 'tuning_check_password':
      return true;
    case 'tuning_detect_gpu':
      return gpu();
    case 'tuning_set_pvp_boost':
      return { disabled: ['beispiel-mod.jar'], enabled: [], skipped: [] };
    case 'tuning_ultra_boost':
      return ultraBoost();
    case 'tuning_revert_ultra_boost':
      return { sodium_deleted: true, options_reset: true, gpu_registry_removed: false, skipped: [] };
    case 'tuning_mega_boost':
      return {
        gpu: gpu(),
        fps_mods: { installed: ['sodium', 'lithium'], skipped: [] },
        nvidium_installed: false,
        ultra_boost: ultraBoost(),
      };
    case 'tuning_install_lag_fix':
      return { installed: ['lithium', 'ferritecore'], already_present: ['sodium'], skipped: [], errors: [] };
    case 'tuning_install_hardcore':
      return { instance_id: 'demo-quarn', installed: ['beispiel-mod'], already: 2, disabled: [], errors: [] };
    case 'fps_boost': {
      // Like the core, the boost puts its jars into the instance's mods folder.
      const list = (s.demoModsByInstance[str(a.instanceId)] ??= []);
      for (const name of ['sodium', 'lithium']) {
        const filename = `${name}-demo.jar`;
        if (!list.some((m) => m.filename === filename))
          list.push({ filename, size: 1_000_000, enabled: true, project_id: null, version_id: null, version_number: '1.0.0', project_title: name, icon_url: null });
      }
      return { installed: ['sodium', 'lithium'], skipped: [], cancelled: false };
    }
    case 'get_data_folder':
      return '/home/demo/.local/share/QuarnLauncher';
    case 'cancel_job':
      // The demo's jobs answer at once: there is never one left to end.
      return false;
    case 'skin_current':
      return null;
    case 'analyze_crash':
      return { log_path: null, crash_path: null, raw_excerpt: demoCrashExcerpt, issues: [] };
    case 'install_modpack':
      return 'demo-quarn';
    case 'install_mod': {
      const args = (a.args ?? {}) as Args;
      const entry: ModEntry = {
        filename: (args.filename as string | undefined) ?? 'demo-mod.jar',
        size: 1_000_000,
        enabled: true,
        project_id: orNull(args.project_id),
        version_id: orNull(args.version_id),
        version_number: orNull(args.version_number),
        project_title: orNull(args.project_title),
        icon_url: orNull(args.icon_url),
      };
      if (typeof args.instance_id === 'string') {
        // As in the core, a file of the same name is replaced; an update takes the place and the
        // state of the mod it replaces.
        let list = (s.demoModsByInstance[args.instance_id] ??= []);
        const replaced = list.find((m) => m.filename === args.replaces);
        if (replaced) {
          entry.enabled = replaced.enabled;
          list = s.demoModsByInstance[args.instance_id] = list.filter((m) => m !== replaced);
        }
        const at = list.findIndex((m) => m.filename === entry.filename);
        if (at >= 0) list[at] = entry;
        else list.push(entry);
      }
      return entry;
    }
    case 'install_resource':
      return (a.filename as string | undefined) ?? 'demo.zip';
    case 'auth_open_window':
    case 'auth_cancel':
    case 'launch_instance':
    case 'stop_instance':
    case 'apply_update':
    case 'open_instance_folder':
    case 'skin_upload':
    case 'skin_reset':
    case 'fix_missing_mod':
    case 'fix_outdated_mod':
    case 'fix_crashing_mod':
    case 'fix_oom':
    case 'tuning_set_dorvo_flags':
    case 'tuning_set_fast_start':
      return undefined;
    default:
      console.warn(demoUnknownCommandWarning + command, a);
      return undefined;
  }
}

export function demoInvoke(command: string, args?: Args): Promise<unknown> {
  return new Promise((resolve) => {
    setTimeout(() => resolve(act(command, args ?? {})), DEMO_DELAY_MS);
  });
}
