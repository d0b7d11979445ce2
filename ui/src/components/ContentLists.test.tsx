import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Instance, ModEntry } from '../lib/types';
import { coreFailure, deferred } from '../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { InstalledModsList } = await import('./InstalledModsList');
const { InstanceResourceList } = await import('./InstanceResourceList');
const { formatFileSize } = await import('./paging');

const inst: Instance = {
  id: 'i1',
  name: 'Pack',
  version_id: '1.21.4',
  loader: 'fabric',
  min_ram_mb: 1024,
  max_ram_mb: 4096,
  created_at: '2026-01-01T00:00:00Z',
  last_played: null,
  modpack: null,
  pvp_boost_enabled: false,
  pvp_settings_enabled: false,
};

function mod(filename: string, extra: Partial<ModEntry> = {}): ModEntry {
  return {
    filename,
    size: 2048,
    enabled: true,
    project_id: null,
    version_id: null,
    version_number: null,
    project_title: null,
    icon_url: null,
    ...extra,
  };
}

// Catalogue answers by project id; any other request fails as the network would.
let catalogue: Record<string, unknown[]> = {};
let catalogueUrls: string[] = [];

beforeEach(() => {
  fake.reset();
  catalogue = {};
  catalogueUrls = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      catalogueUrls.push(url);
      const id = decodeURIComponent(new URL(url).pathname.split('/')[3]);
      if (!(id in catalogue)) return new Response('nope', { status: 404 });
      return new Response(JSON.stringify(catalogue[id]), { status: 200 });
    }),
  );
});

afterEach(() => vi.unstubAllGlobals());

const rowNames = () => [...document.querySelectorAll('.installed-mod-name')].map((e) => e.textContent);
const settle = () => act(async () => {});

it.each([
  [500, '500 B'],
  [1000, '1000 B'],
  [1001, '1.0 KB'],
  [1_000_000, '976.6 KB'],
  [1_000_001, '1.0 MB'],
  [5_242_880, '5.0 MB'],
])('formatFileSize(%i) is %s', (bytes, text) => {
  expect(formatFileSize(bytes)).toBe(text);
});

describe('InstalledModsList', () => {
  it('shows the loading hint, then the empty hint', async () => {
    fake.answers.list_instance_mods = [];
    render(<InstalledModsList instance={inst} />);
    expect(document.querySelector('.installed-mods')!.textContent).toBe('Lade Mods...');
    await settle();
    expect(document.querySelector('.installed-mods')!.textContent).toBe(
      'Keine Mods installiert. Geh zur Entdecken-Seite zum Browsen.',
    );
  });

  it('pages 7 mods with a filter field; 6 mods need neither', async () => {
    const seven = Array.from({ length: 7 }, (_, i) => mod(`m${i}.jar`, { project_title: `Mod ${i}` }));
    fake.answers.list_instance_mods = seven.slice(0, 6);
    const view = render(<InstalledModsList instance={inst} />);
    await settle();
    expect(rowNames()).toHaveLength(6);
    expect(document.querySelector('.mods-filter')).toBeNull();
    expect(document.querySelector('.mods-pager')).toBeNull();
    view.unmount();

    fake.answers.list_instance_mods = seven;
    render(<InstalledModsList instance={inst} />);
    await settle();
    expect(screen.getByText('🧩 7 Mods')).toBeTruthy();
    expect(document.querySelector('.mods-pager-pos')!.textContent).toBe('1 / 2');
    fireEvent.click(screen.getByTitle('Seite 2'));
    expect(rowNames()).toEqual(['Mod 6']);
    const filter = screen.getByPlaceholderText('🔍 Mod suchen…');
    fireEvent.change(filter, { target: { value: '  M1.JAR ' } });
    expect(rowNames()).toEqual(['Mod 1']);
    fireEvent.change(filter, { target: { value: '   ' } });
    expect(rowNames()).toHaveLength(6);
    fireEvent.change(filter, { target: { value: 'zzz' } });
    expect(screen.getByText('Kein Mod passt zu „zzz".')).toBeTruthy();
  });

  it('shows the last page after the only mod on it is removed', async () => {
    const seven = Array.from({ length: 7 }, (_, i) => mod(`m${i}.jar`));
    fake.answers.list_instance_mods = seven;
    fake.answers.remove_instance_mod = null;
    render(<InstalledModsList instance={inst} />);
    await settle();
    fireEvent.click(screen.getByText('Weiter ›'));
    fake.answers.list_instance_mods = seven.slice(0, 6);
    fireEvent.click(screen.getByRole('button', { name: 'm6.jar entfernen' }));
    const dialog = screen.getByRole('dialog', { name: '"m6.jar" entfernen?' });
    await act(async () => void fireEvent.click(within(dialog).getByRole('button', { name: 'Entfernen' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(rowNames()).toHaveLength(6);
    expect(document.querySelector('.mods-pager')).toBeNull();
  });

  it('offers updates only for catalogue mods with a newer version, counts them, and names those it could not check', async () => {
    const v = (id: string, number: string) => ({
      id,
      version_number: number,
      files: [
        { url: `https://cdn/${id}-extra.jar`, filename: `${id}-extra.jar`, primary: false, hashes: { sha1: 'x' } },
        { url: `https://cdn/${id}.jar`, filename: `${id}.jar`, primary: true, hashes: { sha1: `sha-${id}` } },
      ],
    });
    catalogue = { SOD: [v('sod-2', '0.7.0')], LIT: [v('lit-2', '0.15')], CUR: [v('cur-1', '1.0')] };
    fake.answers.list_instance_mods = [
      mod('sodium.jar', { project_id: 'SOD', version_id: 'sod-1', version_number: '0.6.5', project_title: 'Sodium', enabled: false }),
      mod('lithium.jar', { project_id: 'LIT', version_id: 'lit-1', version_number: '0.14', project_title: 'Lithium' }),
      mod('current.jar', { project_id: 'CUR', version_id: 'cur-1', project_title: 'Current' }),
      mod('gone.jar', { project_id: 'GONE', version_id: 'g-1' }),
      mod('local.jar', { project_id: 'LOC' }),
    ];
    render(<InstalledModsList instance={inst} />);
    await settle();
    await settle();
    expect(document.querySelector('.mods-toolbar .hint')!.textContent).toBe('🧩 5 Mods · 1 deaktiviert · ⬆ 2 Updates');
    expect(screen.getByRole('button', { name: '⬆ Alle aktualisieren' })).toBeTruthy();
    expect(screen.getByTitle('Update auf 0.7.0').textContent).toBe('↑ 0.7.0');
    // Asked with the instance's game version and loader; a mod without version id is never asked about.
    expect(catalogueUrls).toHaveLength(4);
    expect(catalogueUrls[0]).toBe(
      'https://api.modrinth.com/v2/project/SOD/version?loaders=%5B%22fabric%22%5D&game_versions=%5B%221.21.4%22%5D',
    );
    expect(document.querySelector('.installed-mod-row.disabled .installed-mod-hint')!.textContent).toBe('0.6.5 · deaktiviert');
    // The catalogue does not know GONE: that is a failed check, not "no update".
    expect(document.querySelector('.update-check-failed')!.textContent).toBe('⚠️ Update-Prüfung fehlgeschlagen für: gone.jar');
  });

  const sodiumOffer = (filename: string) => ({
    SOD: [{ id: 'sod-2', version_number: '0.7.0', files: [{ url: 'https://cdn/s.jar', filename, primary: true, hashes: { sha1: 'abc' } }] }],
  });
  const installArgs = (filename: string) => ({
    command: 'install_mod',
    args: {
      args: {
        instance_id: 'i1',
        url: 'https://cdn/s.jar',
        filename,
        version_id: 'sod-2',
        version_number: '0.7.0',
        replaces: 'sodium.jar',
        project_id: 'SOD',
        sha1: 'abc',
        project_title: 'Sodium',
        icon_url: 'https://cdn/i.png',
      },
    },
  });
  const sodiumMod = (enabled: boolean) =>
    mod('sodium.jar', { enabled, project_id: 'SOD', version_id: 'sod-1', project_title: 'Sodium', icon_url: 'https://cdn/i.png' });

  // The update is one step of the core, which keeps the mod's state: the page
  // neither removes the old file nor switches anything itself.
  it.each([
    ['another name', true, 's.jar'],
    ['another name, switched off', false, 's.jar'],
    ['the same name', true, 'sodium.jar'],
    ['the same name, switched off', false, 'sodium.jar'],
  ])('updates to a file of %s in one step that names the mod it replaces', async (_, enabled, filename) => {
    catalogue = sodiumOffer(filename);
    fake.answers.list_instance_mods = [sodiumMod(enabled)];
    fake.answers.install_mod = () => {
      throw coreFailure('download_corrupt', { path: '/data/instances/i1/mods/' + filename });
    };
    render(<InstalledModsList instance={inst} />);
    await settle();
    await settle();
    expect(screen.queryByRole('button', { name: '⬆ Alle aktualisieren' })).toBeNull();

    // A failed update reads the list again and names what failed.
    await act(async () => void fireEvent.click(screen.getByText('↑ 0.7.0')));
    await settle();
    expect(fake.calls.filter((c) => c.command !== 'list_instance_mods')).toEqual([installArgs(filename)]);
    expect(fake.commands().filter((c) => c === 'list_instance_mods')).toHaveLength(2);
    expect(document.querySelector('.action-error')!.textContent).toBe(
      'Sodium konnte nicht aktualisiert werden: Download beschädigt (Prüfsumme passt nicht): ' + filename,
    );

    fake.answers.install_mod = () => {
      // What the core lists afterwards: the new version, in the old one's state.
      fake.answers.list_instance_mods = [
        mod(filename, { enabled, project_id: 'SOD', version_id: 'sod-2', version_number: '0.7.0', project_title: 'Sodium' }),
      ];
      return null;
    };
    fake.calls = [];
    await act(async () => void fireEvent.click(screen.getByText('↑ 0.7.0')));
    await settle();
    await settle();
    expect(fake.calls.filter((c) => c.command !== 'list_instance_mods')).toEqual([installArgs(filename)]);
    expect(document.querySelector('.action-error')).toBeNull();
    expect(screen.getByRole('switch', { name: 'Sodium' }).getAttribute('aria-checked')).toBe(String(enabled));
    expect(document.querySelector('.installed-mod-hint')!.textContent).toBe(enabled ? '0.7.0' : '0.7.0 · deaktiviert');
    expect(screen.queryByText('↑ 0.7.0')).toBeNull();
  });

  it('updates all offered mods in list order asking the catalogue once per mod; the failures are listed once per cause', async () => {
    const offer = (id: string, filename: string) => [{ id, version_number: '2.0', files: [{ url: `https://cdn/${filename}`, filename, primary: true, hashes: { sha1: 'abc' } }] }];
    catalogue = { LIT: offer('lit-2', 'lithium-2.jar'), SOD: offer('sod-2', 'sodium-1.jar'), FER: offer('fer-2', 'ferrite-2.jar') };
    const listed = [
      mod('lithium-1.jar', { project_id: 'LIT', version_id: 'lit-1', project_title: 'Lithium' }),
      mod('sodium-1.jar', { project_id: 'SOD', version_id: 'sod-1', project_title: 'Sodium', enabled: false }),
      mod('ferrite-1.jar', { project_id: 'FER', version_id: 'fer-1', project_title: 'FerriteCore' }),
    ];
    fake.answers.list_instance_mods = () => listed;
    fake.answers.install_mod = (args: { args: { filename: string; version_id: string; replaces: string } }) => {
      if (args.args.filename !== 'sodium-1.jar') throw coreFailure('connection_lost', { host: 'cdn.modrinth.com', path: `/data/x/${args.args.filename}` });
      // The core puts the new version in place of the old one.
      const at = listed.findIndex((m) => m.filename === args.args.replaces);
      listed[at] = { ...listed[at], filename: args.args.filename, version_id: args.args.version_id };
      return null;
    };
    render(<InstalledModsList instance={inst} />);
    await settle();
    await settle();
    expect(catalogueUrls).toHaveLength(3);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '⬆ Alle aktualisieren' })));
    await settle();
    await settle();
    expect(fake.commands().filter((c) => c !== 'list_instance_mods')).toEqual(['install_mod', 'install_mod', 'install_mod']);
    const sent = fake.calls.filter((c) => c.command === 'install_mod').map((c) => c.args.args as { filename: string; replaces: string });
    expect(sent.map((a) => [a.replaces, a.filename])).toEqual([
      ['lithium-1.jar', 'lithium-2.jar'],
      ['sodium-1.jar', 'sodium-1.jar'],
      ['ferrite-1.jar', 'ferrite-2.jar'],
    ]);
    // Each reload after an update reads the folder, not the catalogue again.
    expect(catalogueUrls).toHaveLength(3);
    expect(fake.commands().filter((c) => c === 'list_instance_mods').length).toBeGreaterThan(1);
    const failures = document.querySelector('.failure-list')!;
    expect(failures.textContent).toBe('Nicht aktualisiert: Lithium, FerriteCore — Modrinth hat die Verbindung abgebrochen.');
    expect(failures.querySelectorAll('li')).toHaveLength(1);
    // The updated mod's offer is gone; the two that failed still offer theirs.
    expect(screen.getAllByRole('button', { name: /↑ 2.0/ })).toHaveLength(2);
  });

  it.each([
    ['another instance', { id: 'i2', version_id: '1.20.1' }],
    ['another loader', { loader: 'quilt' as const }],
  ])('never shows offers found for another game version or loader: %s', async (_, change) => {
    const sodium = mod('sodium.jar', { project_id: 'SOD', version_id: 'sod-1', project_title: 'Sodium' });
    catalogue = { SOD: [{ id: 'sod-2', version_number: '0.7.0', files: [{ url: 'https://cdn/s.jar', filename: 's.jar', primary: true, hashes: { sha1: 'abc' } }] }] };
    fake.answers.list_instance_mods = [sodium];
    const view = render(<InstalledModsList instance={inst} />);
    await settle();
    await settle();
    expect(screen.getByText('↑ 0.7.0')).toBeTruthy();

    // The new catalogue check is still under way when the list arrives.
    const held = deferred<Response>();
    vi.stubGlobal('fetch', vi.fn(() => held.promise));
    view.rerender(<InstalledModsList instance={{ ...inst, ...change }} />);
    await settle();
    expect(rowNames()).toEqual(['Sodium']);
    expect(screen.queryByText('↑ 0.7.0')).toBeNull();
    expect(screen.getByText('🧩 1 Mod')).toBeTruthy();
    await act(async () => held.resolve(new Response(JSON.stringify([{ id: 'sod-1', version_number: '0.6.5', files: [] }]))));
    expect(screen.queryByText('↑ 0.7.0')).toBeNull();
  });

  it('another instance shows only its own rows, however late the previous answer comes', async () => {
    const held = deferred<ModEntry[]>();
    fake.answers.list_instance_mods = (args: Record<string, unknown>) => (args.instanceId === 'i1' ? held.promise : [mod('other.jar')]);
    const view = render(<InstalledModsList instance={inst} />);
    await settle();
    view.rerender(<InstalledModsList instance={{ ...inst, id: 'i2' }} />);
    await settle();
    expect(rowNames()).toEqual(['other.jar']);
    await act(async () => held.resolve([mod('old.jar')]));
    expect(rowNames()).toEqual(['other.jar']);
  });

  it('switches a mod and keeps the other rows usable while one is busy', async () => {
    let release!: () => void;
    fake.answers.list_instance_mods = [mod('a.jar'), mod('b.jar')];
    fake.answers.set_mod_enabled = () => new Promise<null>((r) => (release = () => r(null)));
    render(<InstalledModsList instance={inst} />);
    await settle();
    const switches = () => [...document.querySelectorAll('.toggle-switch')] as HTMLButtonElement[];
    expect(switches()[0].title).toBe('Deaktivieren');
    fireEvent.click(switches()[0]);
    expect(switches().map((s) => s.disabled)).toEqual([true, false]);
    expect(fake.calls.at(-1)).toEqual({ command: 'set_mod_enabled', args: { instanceId: 'i1', filename: 'a.jar', enabled: false } });
    fake.answers.list_instance_mods = [mod('a.jar', { enabled: false }), mod('b.jar')];
    await act(async () => release());
    expect(switches().map((s) => s.disabled)).toEqual([false, false]);
    expect(switches()[0].title).toBe('Aktivieren');
  });
});

describe('InstanceResourceList', () => {
  it('lists packs without ".zip", marks disabled ones and reloads after a switch', async () => {
    fake.answers.list_instance_resources = [
      { filename: 'Faithful.zip', enabled: false, size: 24_000_000 },
      { filename: 'Pack.zip.zip', enabled: true, size: 900 },
    ];
    fake.answers.set_resource_enabled = null;
    render(<InstanceResourceList instance={inst} subdir="shaderpacks" icon="✨" emptyHint="leer" />);
    expect(screen.getByText('Lade...')).toBeTruthy();
    await settle();
    expect(rowNames()).toEqual(['Faithful', 'Pack.zip']);
    expect([...document.querySelectorAll('.installed-mod-hint')].map((e) => e.textContent)).toEqual([
      '22.9 MB · deaktiviert',
      '900 B',
    ]);
    expect(document.querySelector('.installed-mod-icon')!.textContent).toBe('✨');
    await act(async () => void fireEvent.click(screen.getByTitle('Aktivieren')));
    expect(fake.calls.slice(1)).toEqual([
      {
        command: 'set_resource_enabled',
        args: { instanceId: 'i1', subdir: 'shaderpacks', filename: 'Faithful.zip', enabled: true },
      },
      { command: 'list_instance_resources', args: { instanceId: 'i1', subdir: 'shaderpacks' } },
    ]);
  });

  it('shows the empty hint, and removes nothing when the question is declined', async () => {
    fake.answers.list_instance_resources = [];
    const view = render(<InstanceResourceList instance={inst} subdir="resourcepacks" icon="🎨" emptyHint="Keine Packs." />);
    await settle();
    expect(screen.getByText('Keine Packs.')).toBeTruthy();
    view.unmount();

    fake.answers.list_instance_resources = [{ filename: 'A.zip', enabled: true, size: 1 }];
    render(<InstanceResourceList instance={inst} subdir="resourcepacks" icon="🎨" emptyHint="Keine Packs." />);
    await settle();
    fireEvent.click(screen.getByText('✕'));
    const dialog = screen.getByRole('dialog', { name: '"A.zip" entfernen?' });
    fireEvent.click(within(dialog).getByRole('button', { name: 'Abbrechen' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.commands()).not.toContain('remove_instance_resource');
  });
});
