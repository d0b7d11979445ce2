import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { CatalogueHit, CatalogueVersion } from '../../lib/catalogue';
import { coreFailure, deferred } from '../../test/fakeBridge';
import { makeInstance } from '../../test/instances';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { DiscoverPage } = await import('./DiscoverPage');
const { formatCount } = await import('./discoverRules');
const { dependencyHint } = await import('./texts');

it.each([
  [0, '0'],
  [999, '999'],
  [1000, '1.0k'],
  [1550, '1.6k'],
  [999_999, '1000.0k'],
  [1_000_000, '1.0M'],
  [12_345_678, '12.3M'],
])('formatCount(%i) is %s', (n, text) => expect(formatCount(n)).toBe(text));

it.each([
  [1, '+ 1 Abhängigkeit wird mitinstalliert'],
  [2, '+ 2 Abhängigkeiten werden mitinstalliert'],
])('the dependency hint for %i agrees in number: %s', (n, text) => expect(dependencyHint(n)).toBe(text));

function hit(id: string, title: string): CatalogueHit {
  return { project_id: id, slug: id.toLowerCase(), title, description: `about ${title}`, author: 'someone', icon_url: null, downloads: 1500, follows: 20 };
}

function version(id: string, project: string, extra: Partial<CatalogueVersion> = {}): CatalogueVersion {
  return {
    id,
    project_id: project,
    name: `${project} ${id}`,
    version_number: id,
    version_type: 'release',
    loaders: ['fabric'],
    game_versions: ['1.21.4', '1.21.3', '1.21.2', '1.21.1'],
    files: [
      { url: `https://cdn.modrinth.com/${id}-sources.jar`, filename: `${id}-sources.jar`, primary: false, hashes: { sha1: 'aa' } },
      { url: `https://cdn.modrinth.com/${id}.jar`, filename: `${id}.jar`, primary: true, hashes: { sha1: `sha-${id}` } },
    ],
    dependencies: [],
    ...extra,
  };
}

// The catalogue: searches answer through `search` (which may hold them back);
// everything else from the tables below.
let search: (url: URL) => Promise<unknown> | unknown;
let projectVersions: Record<string, CatalogueVersion[]>;
let versionsById: Record<string, CatalogueVersion>;
let urls: URL[];

beforeEach(() => {
  fake.reset();
  fake.answers.list_instances = [makeInstance('i1', 'Fabric Pack'), makeInstance('i2', 'Plain', { loader: 'vanilla', version_id: '1.20.1' })];
  fake.answers.list_instance_mods = [];
  fake.answers.install_mod = (args: Record<string, unknown>) => ({ filename: (args.args as { filename: string }).filename });
  search = () => ({ hits: [] });
  projectVersions = {};
  versionsById = {};
  urls = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (address: string) => {
      const url = new URL(address);
      urls.push(url);
      const parts = url.pathname.split('/').map(decodeURIComponent);
      let body: unknown;
      if (parts[2] === 'search') body = await search(url);
      else if (parts[2] === 'tag') body = [
        { name: 'utility', project_type: 'mod', header: 'categories' },
        { name: 'adventure', project_type: 'mod', header: 'categories' },
        { name: 'fabric', project_type: 'mod', header: 'loaders' },
        { name: 'realistic', project_type: 'resourcepack', header: 'categories' },
      ];
      else if (parts[2] === 'project') body = projectVersions[parts[3]] ?? [];
      else if (parts[2] === 'version') body = versionsById[parts[3]];
      else if (parts[2] === 'projects') body = JSON.parse(url.searchParams.get('ids')!).map((id: string) => ({ id, title: `Title ${id}`, icon_url: id === 'DEP1' ? null : `https://cdn.modrinth.com/${id}.png` }));
      if (body === undefined) return new Response('nope', { status: 404 });
      return new Response(JSON.stringify(body), { status: 200 });
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const facetsOf = (url: URL) => url.searchParams.get('facets');
const searches = () => urls.filter((u) => u.pathname.endsWith('/search'));
const cardTitles = () => [...document.querySelectorAll('.mod-card-title')].map((e) => e.textContent);
const settle = () => act(async () => {});

async function show(initial: string | null = null) {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout'] });
  render(<DiscoverPage initialTargetId={initial} />);
  await settle();
  await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
}

describe('search', () => {
  it('waits 250 ms after the last change and never lets an older answer replace a newer one', async () => {
    const held: Record<string, ReturnType<typeof deferred>> = {};
    search = (url) => {
      const q = url.searchParams.get('query')!;
      held[q] = deferred();
      return held[q].promise;
    };
    await show();
    const input = document.querySelector('.search-input') as HTMLInputElement;
    expect(input.placeholder).toBe('🔍  Mods suchen...');
    expect(document.activeElement).toBe(input);
    fireEvent.change(input, { target: { value: 's' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(100)));
    fireEvent.change(input, { target: { value: 'so' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(249)));
    expect(searches().map((u) => u.searchParams.get('query'))).toEqual(['']);
    await act(async () => void (await vi.advanceTimersByTimeAsync(1)));
    fireEvent.change(input, { target: { value: 'sod' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(searches().map((u) => u.searchParams.get('query'))).toEqual(['', 'so', 'sod']);

    await act(async () => held['sod'].resolve({ hits: [hit('NEW', 'Sodium')] }));
    expect(cardTitles()).toEqual(['Sodium']);
    await act(async () => held['so'].resolve({ hits: [hit('OLD', 'Sound')] }));
    await act(async () => held[''].reject(new Error('late failure')));
    expect(cardTitles()).toEqual(['Sodium']);
    expect(document.querySelector('.error-box')).toBeNull();
  });

  it('shows a failed search as an error line and keeps the last hits; the page stays usable', async () => {
    search = (url) => (url.searchParams.get('query') === 'boom' ? Promise.reject(new TypeError('Failed to fetch')) : { hits: [hit('A', 'Alpha')] });
    await show();
    expect(cardTitles()).toEqual(['Alpha']);
    fireEvent.change(document.querySelector('.search-input')!, { target: { value: 'boom' } });
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(document.querySelector('.error-box')!.textContent).toBe('Suche fehlgeschlagen: Modrinth ist nicht erreichbar.');
    expect(cardTitles()).toEqual(['Alpha']);
    fireEvent.click(screen.getByText('Alpha'));
    expect(document.querySelector('.project-dialog')).not.toBeNull();
  });

  it('sends loader and chips in selection order on Mods only; a tab change clears the chips', async () => {
    await show('i1');
    expect(facetsOf(searches().at(-1)!)).toBe('[["project_type:mod"],["categories:fabric"],["versions:1.21.4"]]');
    fireEvent.click(screen.getByRole('button', { name: 'adventure' }));
    fireEvent.click(screen.getByRole('button', { name: 'utility' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(facetsOf(searches().at(-1)!)).toBe(
      '[["project_type:mod"],["categories:fabric"],["versions:1.21.4"],["categories:adventure"],["categories:utility"]]',
    );
    fireEvent.click(screen.getByRole('button', { name: '🎨 Resource Packs' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(facetsOf(searches().at(-1)!)).toBe('[["project_type:resourcepack"],["versions:1.21.4"]]');
    expect([...document.querySelectorAll('.chip')].map((c) => [c.textContent, c.className])).toEqual([['realistic', 'chip']]);
    expect(document.querySelector('.loader-select')).toBeNull();
  });

  it('a vanilla target keeps the loader at fabric and shows the warning', async () => {
    await show('i2');
    expect((document.querySelector('.loader-select') as HTMLSelectElement).value).toBe('fabric');
    expect((screen.getByPlaceholderText('MC Version') as HTMLInputElement).value).toBe('1.20.1');
    expect(document.querySelector('.alert.warn')!.textContent).toBe(
      '⚠ Dein Modpack "Plain" ist Vanilla — stell den Loader auf Fabric um damit Mods geladen werden.',
    );
    expect(document.querySelector('.target-row.active')!.textContent).toContain('Plain');
  });
});

describe('installing', () => {
  it('installs a mod first, then its resolved required dependencies, and marks the card installed', async () => {
    search = () => ({ hits: [hit('MAIN', 'Main Mod')] });
    projectVersions = {
      main: [
        version('m1', 'MAIN', {
          dependencies: [
            { project_id: 'DEP1', dependency_type: 'required' },
            { version_id: 'd2v', project_id: 'DEP2', dependency_type: 'required' },
            { project_id: 'OPT', dependency_type: 'optional' },
            { project_id: 'NOMATCH', dependency_type: 'required' },
            { dependency_type: 'required' },
          ],
        }),
      ],
      DEP1: [version('d1new', 'DEP1', { files: [{ url: 'https://cdn.modrinth.com/d1.jar', filename: 'd1.jar', primary: false, hashes: {} }] }), version('d1old', 'DEP1')],
    };
    versionsById = { d2v: version('d2v', 'DEP2') };
    await show('i1');
    expect(document.querySelector('.mod-card-meta')?.textContent ?? '').toContain('von someone');
    fireEvent.click(screen.getByText('Main Mod'));
    await settle();
    expect(screen.getByRole('dialog').textContent).toContain('von someone');
    expect(document.querySelector('.dep-hint')!.textContent).toBe('+ 4 Abhängigkeiten werden mitinstalliert');
    expect(document.querySelector('.mod-version-row .hint')!.textContent).toBe('m1 · fabric · MC 1.21.4, 1.21.3, 1.21.2');

    fake.answers.list_instance_mods = [{ filename: 'm1.jar', enabled: true, project_id: 'MAIN' }];
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Installieren' })));
    await settle();
    const installs = fake.calls.filter((c) => c.command === 'install_mod').map((c) => c.args.args);
    expect(installs).toEqual([
      { instance_id: 'i1', url: 'https://cdn.modrinth.com/m1.jar', filename: 'm1.jar', sha1: 'sha-m1', project_id: 'MAIN', version_id: 'm1', version_number: 'm1', project_title: 'Title MAIN', icon_url: 'https://cdn.modrinth.com/MAIN.png' },
      { instance_id: 'i1', url: 'https://cdn.modrinth.com/d1.jar', filename: 'd1.jar', project_id: 'DEP1', version_id: 'd1new', version_number: 'd1new', project_title: 'Title DEP1' },
      { instance_id: 'i1', url: 'https://cdn.modrinth.com/d2v.jar', filename: 'd2v.jar', sha1: 'sha-d2v', project_id: 'DEP2', version_id: 'd2v', version_number: 'd2v', project_title: 'Title DEP2', icon_url: 'https://cdn.modrinth.com/DEP2.png' },
    ]);
    // The dependency named only by project was looked up for the page's version and loader.
    const dep1 = urls.find((u) => u.pathname === '/v2/project/DEP1/version')!;
    expect([...dep1.searchParams.entries()]).toEqual([['loaders', '["fabric"]'], ['game_versions', '["1.21.4"]']]);
    expect(screen.getByRole('button', { name: '✓ Installiert' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    expect(document.querySelector('.mod-card.is-installed .installed-badge')!.textContent).toBe('✓ Installiert');
  });

  it('says when the target\'s installed mods cannot be read, and marks them once the retry reads them', async () => {
    search = () => ({ hits: [hit('MAIN', 'Main Mod')] });
    fake.answers.list_instance_mods = () => {
      throw coreFailure('access_denied', { path: '/data/instances/i1/mods' });
    };
    await show('i1');
    expect(screen.getByRole('alert').textContent).toBe('Installierte Mods konnten nicht gelesen werden: Kein Zugriff auf mods.↻ Nochmal versuchen');
    expect(document.querySelector('.mod-card.is-installed')).toBeNull();
    fake.answers.list_instance_mods = [{ filename: 'm1.jar', enabled: true, project_id: 'MAIN' }];
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '↻ Nochmal versuchen' })));
    expect(screen.queryByRole('alert')).toBeNull();
    expect(document.querySelector('.mod-card.is-installed')).not.toBeNull();
  });

  it('stops at a failing install with the core text; earlier files stay, the version stays installable', async () => {
    search = () => ({ hits: [hit('MAIN', 'Main Mod')] });
    projectVersions = { main: [version('m1', 'MAIN', { dependencies: [{ version_id: 'd2v', dependency_type: 'required' }] })] };
    versionsById = { d2v: version('d2v', 'DEP2') };
    fake.answers.install_mod = (args: Record<string, unknown>) => {
      if ((args.args as { filename: string }).filename === 'd2v.jar') throw 'Prüfsumme stimmt nicht';
      return {};
    };
    await show('i1');
    fireEvent.click(screen.getByText('Main Mod'));
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Installieren' })));
    await settle();
    expect(fake.calls.filter((c) => c.command === 'install_mod')).toHaveLength(2);
    expect(document.querySelector('.project-dialog .error-box')!.textContent).toBe('Installation fehlgeschlagen: Prüfsumme stimmt nicht');
    expect((screen.getByRole('button', { name: 'Installieren' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('without instances a mod answers "Kein Modpack ausgewählt" and a modpack installs with progress', async () => {
    fake.answers.list_instances = [];
    const pack = deferred();
    fake.answers.install_modpack = () => pack.promise;
    search = (url) => ({ hits: [hit(url.searchParams.get('facets')!.includes('modpack') ? 'PACK' : 'MOD', 'Thing')] });
    projectVersions = { mod: [version('v1', 'MOD')], pack: [version('pv', 'PACK', { files: [] }), version('pv2', 'PACK')] };
    await show();
    expect(screen.getByText('Erstmal ein Modpack erstellen.')).toBeTruthy();
    fireEvent.click(screen.getByText('Thing'));
    await settle();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Installieren' })));
    expect(document.querySelector('.project-dialog .error-box')!.textContent).toBe('Kein Modpack ausgewählt');
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));

    fireEvent.click(screen.getByRole('button', { name: '📦 Modpacks' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    expect(document.querySelector('.discover-side')).toBeNull();
    fireEvent.click(screen.getByText('Thing'));
    await settle();
    const [noFile, withFile] = screen.getAllByRole('button', { name: 'Installieren' });
    await act(async () => void fireEvent.click(noFile));
    expect(fake.commands()).not.toContain('install_modpack');
    expect(document.querySelector('.project-dialog .error-box')!.textContent).toBe('Diese Version hat keine Datei zum Herunterladen.');
    await act(async () => void fireEvent.click(withFile));
    expect(fake.calls.find((c) => c.command === 'install_modpack')!.args).toEqual({
      args: { mrpack_url: 'https://cdn.modrinth.com/pv2.jar', project_id: 'PACK', version_id: 'pv2', version_number: 'pv2', name: 'Thing' },
    });
    await act(async () => fake.emit('install:progress', { instance_id: 'x', stage: 'modpack-files', current: 3, total: 4 }));
    expect((document.querySelector('.progress-fill') as HTMLElement).style.width).toBe('75%');
    await act(async () => fake.emit('install:progress', { instance_id: 'x', stage: 'modpack-download', current: 0, total: 0 }));
    expect((document.querySelector('.progress-fill') as HTMLElement).style.width).toBe('30%');
    await act(async () => pack.resolve('new-id'));
    expect(document.querySelector('.progress-bar')).toBeNull();
    expect(screen.getByRole('button', { name: '✓ Installiert' })).toBeTruthy();
  });

  it('an imported modpack becomes the target in place of the one chosen before', async () => {
    fake.answers.install_modpack = 'new-id';
    search = () => ({ hits: [hit('PACK', 'Thing')] });
    projectVersions = { pack: [version('pv2', 'PACK')] };
    await show('i2');
    fireEvent.click(screen.getByRole('button', { name: '📦 Modpacks' }));
    await act(async () => void (await vi.advanceTimersByTimeAsync(250)));
    fireEvent.click(screen.getByText('Thing'));
    await settle();
    fake.answers.list_instances = [makeInstance('i1', 'Fabric Pack'), makeInstance('i2', 'Plain', { loader: 'vanilla', version_id: '1.20.1' }), makeInstance('new-id', 'Thing')];
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Installieren' })));
    await settle();
    fireEvent.click(screen.getByRole('button', { name: 'Schließen' }));
    fireEvent.click(screen.getByRole('button', { name: '🧩 Mods' }));
    await settle();
    expect(document.querySelector('.target-row.active')!.textContent).toContain('Thing');
  });

  it('names a modpack list it cannot read instead of "Erstmal ein Modpack erstellen.", and the retry reads it', async () => {
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    await show();
    const line = () => document.querySelector('.discover-side .list-error');
    expect(line()!.querySelector('span')!.textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
    expect(screen.queryByText('Erstmal ein Modpack erstellen.')).toBeNull();
    fake.answers.list_instances = [];
    await act(async () => void fireEvent.click(within(line() as HTMLElement).getByRole('button')));
    await settle();
    expect(line()).toBeNull();
    expect(screen.getByText('Erstmal ein Modpack erstellen.')).toBeTruthy();
  });
});
