import { act, fireEvent, render, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { AccountStore, CrashAnalysis, Instance } from '../../lib/types';
import { coreFailure, deferred } from '../../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { LibraryPage } = await import('./LibraryPage');
const { useLaunchSession } = await import('./useLaunchFlow');
const { noticeTexts } = await import('../../test/notices');

interface FramedProps {
  accounts: AccountStore;
  onNeedAccount: () => void;
  initialInstanceId: string | null;
  onOpenDiscover?: (id: string) => void;
}

// The library page with a launch session of its own, as the frame gives it one.
function Library({ accounts, onNeedAccount, ...page }: FramedProps) {
  const launches = useLaunchSession(accounts, onNeedAccount);
  return <LibraryPage launches={launches} {...page} />;
}

function instance(id: string, name: string, extra: Partial<Instance> = {}): Instance {
  return {
    id,
    name,
    version_id: '1.21.4',
    loader: 'vanilla',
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

const signedIn: AccountStore = { accounts: [{ uuid: 'u1', username: 'Steve' }], active_uuid: 'u1' };
const signedOut: AccountStore = { accounts: [], active_uuid: null };

const alpha = instance('a', 'Alpha', { loader: 'fabric' });
const beta = instance('b', 'Beta', { version_id: '1.20.1' });
const gamma = instance('c', 'Gamma Fab', { loader: 'quilt' });

function answer(list: Instance[]) {
  fake.answers.list_instances = () => structuredClone(list);
  fake.answers.list_instance_mods = [];
  fake.answers.list_instance_resources = [];
}

async function show(props: { accounts?: AccountStore; initial?: string | null; list?: Instance[] } = {}) {
  if (props.list) answer(props.list);
  const onNeedAccount = vi.fn();
  const onOpenDiscover = vi.fn();
  const view = render(
    <Library
      accounts={props.accounts ?? signedIn}
      onNeedAccount={onNeedAccount}
      initialInstanceId={props.initial ?? null}
      onOpenDiscover={onOpenDiscover}
    />,
  );
  await settle();
  return { onNeedAccount, onOpenDiscover, view };
}

const settle = () => act(async () => {});
const emit = (event: string, payload: unknown) => act(async () => fake.emit(event, payload));
const rows = () => [...document.querySelectorAll('.instance-row .instance-row-name')].map((e) => e.textContent);
const selectedName = () => document.querySelector('.detail-title h2')?.firstChild?.textContent ?? null;
const headerHint = () => document.querySelector('.page-header .hint')!.textContent;
const actionArea = () => document.querySelector('.action-area') as HTMLElement;
const click = (el: Element) => act(async () => void fireEvent.click(el));

beforeEach(() => {
  fake.reset();
});

describe('list and detail', () => {
  it('counts instances in the header and offers a first one when there is none', async () => {
    await show({ list: [] });
    expect(headerHint()).toBe('0 Modpacks');
    expect(screen.getByText('Noch keine Modpacks.')).toBeTruthy();
    expect(screen.getByRole('button', { name: 'Erstes Modpack erstellen' })).toBeTruthy();
    expect(document.querySelector('.search-input')).toBeNull();
    expect(document.querySelector('.instance-detail')!.textContent).toBe('👈Wähle links ein Modpack aus —oder erstell ein neues!');
  });

  it('says when the list cannot be read instead of offering a first one, and asks again on retry', async () => {
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    await show();
    expect(screen.getByRole('alert').textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.↻ Nochmal versuchen');
    expect(screen.queryByText('Noch keine Modpacks.')).toBeNull();
    answer([alpha]);
    await click(screen.getByRole('button', { name: '↻ Nochmal versuchen' }));
    expect(rows()).toEqual(['Alpha']);
    expect(screen.queryByRole('alert')).toBeNull();
  });

  it('reads "1 Modpack" for one and selects the first in the core\'s order', async () => {
    await show({ list: [beta] });
    expect(headerHint()).toBe('1 Modpack');
    expect(selectedName()).toBe('Beta');
    expect(document.querySelector('.detail-title .hint')!.textContent).toBe(
      '🍦 Vanilla · Minecraft 1.20.1 · ⏱️ Noch nicht gespielt',
    );
  });

  it.each([
    ['   ', ['Alpha', 'Beta', 'Gamma Fab']],
    ['fabric', ['Alpha']],
    [' fab', ['Gamma Fab']],
    ['1.20', ['Beta']],
    ['QUILT', ['Gamma Fab']],
    ['nichts', []],
  ])('filters by %j', async (text, names) => {
    await show({ list: [alpha, beta, gamma] });
    const field = document.querySelector('.instance-list .search-input') as HTMLInputElement;
    expect(field.placeholder).toBe('🔍  Suchen...');
    fireEvent.change(field, { target: { value: text } });
    expect(rows()).toEqual(names);
    expect(headerHint()).toBe('3 Modpacks');
  });

  it('puts favourites first in the core\'s order and back in place when unmarked', async () => {
    await show({ list: [alpha, beta, gamma] });
    await click(screen.getByText('Gamma Fab'));
    await click(screen.getByTitle('Als Favorit anpinnen'));
    expect(rows()).toEqual(['⭐ Gamma Fab', 'Alpha', 'Beta']);
    await click(screen.getByText('Beta'));
    await click(screen.getByTitle('Als Favorit anpinnen'));
    expect(rows()).toEqual(['⭐ Beta', '⭐ Gamma Fab', 'Alpha']);
    expect(screen.getAllByTitle('Favorit')).toHaveLength(2);
    const fav = screen.getByTitle('Favorit entfernen');
    expect([fav.textContent, fav.className]).toEqual(['⭐', 'fav-toggle on']);
    await click(fav);
    expect(rows()).toEqual(['⭐ Gamma Fab', 'Alpha', 'Beta']);
  });

  it('sets an emoji icon from a menu that stays open across selections', async () => {
    await show({ list: [alpha, beta] });
    const bigIcon = () => screen.getByTitle('Icon ändern');
    expect(bigIcon().textContent).toBe('A');
    fireEvent.click(bigIcon());
    const menu = () => document.querySelector('.emoji-menu');
    expect(menu()!.querySelectorAll('button')).toHaveLength(17);
    await click(screen.getByText('Beta'));
    expect(menu()).not.toBeNull();
    await click(within(menu() as HTMLElement).getByText('🐉'));
    expect(menu()).toBeNull();
    expect(bigIcon().textContent).toBe('🐉');
    expect(document.querySelectorAll('.instance-row .instance-icon')[1].textContent).toBe('🐉');
    expect(JSON.parse(localStorage.getItem('quarn-emojis')!)).toEqual({ b: '🐉' });
    fireEvent.click(bigIcon());
    await click(screen.getByTitle('Kein Icon'));
    expect(bigIcon().textContent).toBe('B');
  });

  it('shows play time in the row and in the head once it reaches a minute', async () => {
    localStorage.setItem('quarn-playstats', JSON.stringify({ a: { launches: 2, minutes: 90 }, b: { launches: 1, minutes: 0.5 } }));
    await show({ list: [alpha, beta] });
    expect([...document.querySelectorAll('.instance-row-meta')].map((e) => e.textContent)).toEqual([
      '🧵 Fabric · 1.21.4 · ⏱️ 1.5 h',
      '🍦 Vanilla · 1.20.1',
    ]);
    expect(document.querySelector('.detail-title .hint')!.textContent).toBe('🧵 Fabric · Minecraft 1.21.4 · ⏱️ 1.5 h gespielt');
    // The clock wraps together with its time, never alone at a line's end.
    expect(document.querySelector('.detail-title .hint .keep-together')!.textContent).toBe('⏱️ 1.5 h gespielt');
  });

  it('renders names from outside as text', async () => {
    const evil = instance('e', '<img src=x onerror="window.__pwned=1">');
    await show({ list: [evil] });
    expect(rows()).toEqual([evil.name]);
    expect(document.querySelector('.library img')).toBeNull();
    expect(screen.getByTitle('Icon ändern').textContent).toBe('<');
  });
});

describe('selection, quick options and actions', () => {
  it('selects the requested instance again after every reload, e.g. a PvP switch', async () => {
    await show({ list: [alpha, beta, gamma], initial: 'c' });
    expect(selectedName()).toBe('Gamma Fab');
    await click(screen.getByText('Beta'));
    const pvp = deferred();
    fake.answers.set_pvp_settings = () => pvp.promise;
    fireEvent.click(screen.getByTitle('Einschalten'));
    expect((screen.getByTitle('Einschalten') as HTMLButtonElement).disabled).toBe(true);
    answer([alpha, { ...beta, pvp_settings_enabled: true }, gamma]);
    await act(async () => pvp.resolve(true));
    expect(fake.calls.find((c) => c.command === 'set_pvp_settings')!.args).toEqual({ instanceId: 'b', enable: true });
    expect(selectedName()).toBe('Gamma Fab');
    await click(screen.getByText('Beta'));
    expect(screen.getByText('AN').className).toBe('tag active');
    expect(screen.getByTitle('Ausschalten').className).toBe('toggle-switch big on');
  });

  it('reports a failed PvP switch and frees the switch', async () => {
    await show({ list: [alpha] });
    fake.answers.set_pvp_settings = () => {
      throw coreFailure('file_in_use', { path: '/data/instances/a/options.txt' });
    };
    await click(screen.getByTitle('Einschalten'));
    expect(noticeTexts()).toEqual(['PvP-Modus fehlgeschlagen: options.txt wird gerade von einem anderen Programm benutzt.']);
    expect((screen.getByTitle('Einschalten') as HTMLButtonElement).disabled).toBe(false);
  });

  it('deletes after the confirmation and selects the first of the core\'s order', async () => {
    await show({ list: [alpha, beta, gamma] });
    await click(screen.getByText('Beta'));
    await click(screen.getByTitle('Als Favorit anpinnen'));
    fireEvent.click(screen.getByRole('button', { name: '🗑 Löschen' }));
    const dialog = document.querySelector('.confirm-modal') as HTMLElement;
    expect(dialog.textContent).toBe('🗑Modpack löschen?Beta wird endgültig entfernt. Alle Welt-Daten und Mods gehen verloren.LöschenAbbrechen');
    fireEvent.click(dialog);
    expect(document.querySelector('.confirm-modal')).not.toBeNull();
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(document.querySelector('.confirm-modal')).toBeNull();

    await click(screen.getByText('Gamma Fab'));
    fireEvent.click(screen.getByRole('button', { name: '🗑 Löschen' }));
    fake.answers.delete_instance = null;
    answer([alpha, beta]);
    await click(within(document.querySelector('.confirm-modal') as HTMLElement).getByRole('button', { name: 'Löschen' }));
    expect(fake.calls.find((c) => c.command === 'delete_instance')!.args).toEqual({ id: 'c' });
    expect(document.querySelector('.confirm-modal')).toBeNull();
    // Beta is a favourite and heads the list, yet the first of the core's order is chosen.
    expect(rows()).toEqual(['⭐ Beta', 'Alpha']);
    expect(selectedName()).toBe('Alpha');
  });

  it('tells the player when deleting fails and keeps the instance', async () => {
    await show({ list: [alpha, beta] });
    fake.answers.delete_instance = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    fireEvent.click(screen.getByRole('button', { name: '🗑 Löschen' }));
    await click(within(document.querySelector('.confirm-modal') as HTMLElement).getByRole('button', { name: 'Löschen' }));
    expect(noticeTexts()).toEqual(['Löschen fehlgeschlagen: Kein Zugriff auf Modpack-Liste „instances.json“.']);
    expect(document.querySelector('.confirm-modal')).toBeNull();
    expect(rows()).toEqual(['Alpha', 'Beta']);
    expect(selectedName()).toBe('Alpha');
  });

  it('changes the loader, and tells the player when that fails', async () => {
    await show({ list: [beta] });
    fireEvent.click(screen.getByText(/Erweitert \(für Profis\)/));
    expect(screen.getByText(/Erweitert/).textContent).toBe('▾ Erweitert (für Profis)');
    // Vanilla: no mods tab, resource packs shown although the stored tab is "mods".
    expect([...document.querySelectorAll('.tab')].map((e) => e.textContent)).toEqual(['🎨 Resource Packs', '✨ Shader']);
    expect(document.querySelector('.tab.active')!.textContent).toBe('🎨 Resource Packs');

    const picker = () => document.querySelectorAll('.advanced-grid .loader-tab');
    expect([...picker()].map((e) => e.textContent)).toEqual([
      '🧵 Fabricfür Mods',
      '🪡 QuiltFabric-Fork',
      '⚒️ Forgeklassisch',
      '🦊 NeoForgeForge-Nachfolger',
      '🍦 Vanillaohne Mods',
    ]);
    fake.answers.set_instance_loader = null;
    answer([{ ...beta, loader: 'fabric' }]);
    await click(picker()[0]);
    expect(fake.calls.find((c) => c.command === 'set_instance_loader')!.args).toEqual({ id: 'b', loader: 'fabric' });
    expect(document.querySelector('.tab.active')!.textContent).toBe('🧩 Mods');

    fake.answers.set_instance_loader = () => {
      throw coreFailure('instance_not_found', { subject: 'b' });
    };
    const reloads = fake.commands().filter((c) => c === 'list_instances').length;
    await click(picker()[2]);
    expect(noticeTexts()).toEqual(['Loader-Wechsel fehlgeschlagen: Dieses Modpack gibt es nicht mehr.']);
    expect(fake.commands().filter((c) => c === 'list_instances')).toHaveLength(reloads);
    expect(document.querySelector('.advanced-grid .loader-tab.active')!.textContent).toBe('🧵 Fabricfür Mods');
  });

  it('keeps the list of the latest reload when an earlier one answers after it', async () => {
    await show({ list: [alpha] });
    fireEvent.click(screen.getByText(/Erweitert/));
    const older = deferred();
    const newer = deferred();
    const pending = [older, newer];
    fake.answers.list_instances = () => pending.shift()!.promise;
    fake.answers.set_pvp_settings = true;
    fake.answers.set_instance_loader = null;
    await click(screen.getByTitle('Einschalten'));
    await click(screen.getByRole('button', { name: /Forge.*klassisch/ }));
    await act(async () => newer.resolve([{ ...alpha, loader: 'forge', pvp_settings_enabled: true }]));
    await act(async () => older.resolve([alpha]));
    expect(document.querySelector('.instance-row-meta')!.textContent).toBe('⚒️ Forge · 1.21.4');
    expect(screen.getByTitle('Ausschalten').className).toBe('toggle-switch big on');
  });

  it('selects a copy when the duplication ends, whatever is selected by then', async () => {
    await show({ list: [alpha, beta] });
    fireEvent.click(screen.getByText(/Erweitert/));
    const dup = deferred();
    fake.answers.duplicate_instance = () => dup.promise;
    fireEvent.click(screen.getByTitle('Kopie dieses Modpacks mit allen Mods erstellen'));
    expect(screen.getByTitle('Kopie dieses Modpacks mit allen Mods erstellen').textContent).toBe(' Dupliziere…');
    await click(screen.getByText('Beta'));
    const copy = instance('a2', 'Alpha (1)', { loader: 'fabric' });
    answer([alpha, beta, copy]);
    await act(async () => dup.resolve(copy));
    expect(selectedName()).toBe('Alpha (1)');

    fake.answers.duplicate_instance = () => {
      throw coreFailure('instance_not_found', { subject: 'a2' });
    };
    await click(screen.getByTitle('Kopie dieses Modpacks mit allen Mods erstellen'));
    expect(noticeTexts()).toEqual(['Duplizieren fehlgeschlagen: Dieses Modpack gibt es nicht mehr.']);
  });

  // A new modpack lands at the end of the list, in a long list below the fold of its column.
  it('selects a created or copied modpack and brings its row into view, clearing a search that hides it', async () => {
    const scrolled: string[] = [];
    Element.prototype.scrollIntoView = function (this: Element) {
      scrolled.push(this.textContent ?? '');
    };
    onTestFinished(() => void delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView);
    await show({ list: [alpha, beta], initial: 'a' });
    fireEvent.change(document.querySelector('.search-input')!, { target: { value: 'alp' } });
    const made = instance('n', 'Neue Welt', { loader: 'fabric' });
    fake.answers.list_versions = [{ id: '1.21.4', type: 'release' }];
    fake.answers.create_instance = () => {
      answer([alpha, beta, made]);
      return { ...made, loader: 'vanilla' };
    };
    fake.answers.set_instance_loader = null;
    await click(screen.getByRole('button', { name: '+ Neues Modpack' }));
    fireEvent.change(screen.getByPlaceholderText('z.B. Vanilla 1.21'), { target: { value: 'Neue Welt' } });
    await click(screen.getByRole('button', { name: 'Erstellen' }));
    await settle();
    expect(selectedName()).toBe('Neue Welt');
    expect((document.querySelector('.search-input') as HTMLInputElement).value).toBe('');
    expect(document.querySelector('.instance-row.active .instance-row-name')!.textContent).toBe('Neue Welt');
    expect(scrolled).toEqual([document.querySelector('.instance-row.active')!.textContent]);

    fireEvent.change(document.querySelector('.search-input')!, { target: { value: 'alp' } });
    await click(screen.getByText('Alpha'));
    fireEvent.click(screen.getByText(/Erweitert/));
    const copy = instance('a2', 'Alpha (1)', { loader: 'fabric' });
    fake.answers.duplicate_instance = () => {
      answer([alpha, beta, made, copy]);
      return copy;
    };
    await click(screen.getByTitle('Kopie dieses Modpacks mit allen Mods erstellen'));
    expect(selectedName()).toBe('Alpha (1)');
    expect(rows()).toEqual(['Alpha', 'Alpha (1)']);
    expect(scrolled.at(-1)).toBe(document.querySelector('.instance-row.active')!.textContent);
  });

  it('reports a folder that cannot be opened', async () => {
    await show({ list: [alpha] });
    fireEvent.click(screen.getByText(/Erweitert/));
    fake.answers.open_instance_folder = () => {
      throw coreFailure('program_not_started', { subject: 'explorer' }, 'explorer: not found');
    };
    await click(screen.getByText('Ordner öffnen'));
    expect(fake.calls.at(-1)).toEqual({ command: 'open_instance_folder', args: { instanceId: 'a' } });
    expect(noticeTexts()).toEqual(['Ordner öffnen fehlgeschlagen: Der Dateimanager (explorer) ließ sich nicht starten.']);
  });

  it('hands the selected instance to the discover page', async () => {
    const { onOpenDiscover } = await show({ list: [alpha] });
    fireEvent.click(screen.getByText('+ Hinzufügen'));
    expect(onOpenDiscover).toHaveBeenCalledWith('a');
  });
});

describe('FPS boost', () => {
  it('shows its steps in the dialog, a stray click does not close it, then the report and the mods it put in the folder', async () => {
    await show({ list: [alpha] });
    const boost = deferred();
    fake.answers.fps_boost = () => boost.promise;
    fireEvent.click(screen.getByTitle('Installiert Sodium/Lithium/FerriteCore etc. von Modrinth'));
    const sent = fake.calls.at(-1)!;
    expect(sent.command).toBe('fps_boost');
    expect(sent.args.instanceId).toBe('a');
    expect(typeof sent.args.jobId).toBe('string');
    const dialog = () => document.querySelector('.fps-modal') as HTMLElement;
    expect(dialog().textContent).toContain('Lade Performance-Mods von Modrinth (Sodium, Lithium, FerriteCore, …)');
    expect(screen.getByRole('button', { name: 'Abbrechen' })).toBeTruthy();
    expect((screen.getByRole('button', { name: 'Starten' }) as HTMLButtonElement).disabled).toBe(true);
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(dialog()).not.toBeNull();

    // The step is where the player looks: in the dialog, with its bar.
    await emit('install:progress', { instance_id: 'a', stage: 'fps:entityculling', current: 3, total: 8 });
    expect(dialog().querySelector('.fps-step')!.textContent).toBe('entityculling – 3/8');
    expect((dialog().querySelector('.progress-fill') as HTMLElement).style.width).toBe('37.5%');
    await emit('install:progress', { instance_id: 'a', stage: 'fps:done', current: 8, total: 8 });
    expect(screen.getByRole('button', { name: '▶ Spielen' })).toBeTruthy();

    const readsBefore = fake.commands().filter((c) => c === 'list_instance_mods').length;
    fake.answers.list_instance_mods = [{ filename: 'sodium.jar', size: 10, enabled: true, project_id: null, version_id: null, version_number: '1.0', project_title: 'Sodium', icon_url: null }];
    await act(async () => boost.resolve({ installed: ['sodium', 'lithium'], skipped: [{ mod_id: 'nvidium', reason: 'kein primary file' }] }));
    expect(dialog().textContent).toBe(
      '⚡ FPS Boost✅ Installiert (2)sodiumlithium⚠️ Übersprungen (1)nvidium — kein primary fileStarte das Modpack neu, damit die Mods aktiv werden.Schließen',
    );
    // The mods list shows the folder as the boost left it.
    await act(async () => {});
    expect(fake.commands().filter((c) => c === 'list_instance_mods').length).toBe(readsBefore + 1);
    expect(document.querySelector('.installed-mod-name')!.textContent).toBe('Sodium');
    const before = fake.commands().filter((c) => c === 'list_instances').length;
    await click(screen.getByRole('button', { name: 'Schließen' }));
    expect(dialog()).toBeNull();
    expect(fake.commands().filter((c) => c === 'list_instances')).toHaveLength(before + 1);
  });

  it.each([
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['its button', () => fireEvent.click(screen.getByRole('button', { name: 'Abbrechen' }))],
  ])('is cancelled by %s: the core is told the job, the dialog goes at once and the late answer opens nothing', async (_, cancel) => {
    await show({ list: [alpha] });
    const boost = deferred();
    fake.answers.fps_boost = () => boost.promise;
    fake.answers.cancel_job = true;
    await click(screen.getByText('Starten'));
    const jobId = fake.calls.find((c) => c.command === 'fps_boost')!.args.jobId;
    await act(async () => void cancel());
    expect(fake.calls.at(-1)).toEqual({ command: 'cancel_job', args: { jobId } });
    expect(document.querySelector('.fps-modal')).toBeNull();
    const readsBefore = fake.commands().filter((c) => c === 'list_instance_mods').length;
    await act(async () => boost.resolve({ installed: ['sodium'], skipped: [], cancelled: true }));
    await act(async () => {});
    expect(document.querySelector('.fps-modal')).toBeNull();
    expect(fake.commands().filter((c) => c === 'list_instance_mods').length).toBe(readsBefore + 1);
    expect((screen.getByRole('button', { name: 'Starten' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('says so when the cancel itself fails', async () => {
    await show({ list: [alpha] });
    fake.answers.fps_boost = () => deferred().promise;
    fake.answers.cancel_job = () => {
      throw coreFailure('read_only', { path: '/data' });
    };
    await click(screen.getByText('Starten'));
    await click(screen.getByRole('button', { name: 'Abbrechen' }));
    expect(noticeTexts()[0]).toMatch(/^FPS-Boost konnte nicht abgebrochen werden: /);
  });

  it('shows the core\'s failure after its lead, "Unbekannter Fehler" for an empty one, and frees a stuck progress', async () => {
    await show({ list: [alpha] });
    fake.answers.fps_boost = () => {
      throw 'FPS-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.';
    };
    await click(screen.getByText('Starten'));
    expect(document.querySelector('.fps-modal .alert.error')!.textContent).toBe(
      'FPS-Boost fehlgeschlagen: FPS-Boost braucht einen Mod-Loader. Wechsle zu Fabric/Quilt/NeoForge/Forge.',
    );
    fireEvent.click(document.querySelector('.modal-backdrop')!);

    const boost = deferred();
    fake.answers.fps_boost = () => boost.promise;
    await click(screen.getByText('Starten'));
    await emit('install:progress', { instance_id: 'a', stage: 'fps:lithium', current: 1, total: 3 });
    await act(async () => boost.reject(''));
    expect(document.querySelector('.fps-modal .alert.error')!.textContent).toBe('FPS-Boost fehlgeschlagen: Unbekannter Fehler');
    expect(screen.getByRole('button', { name: '▶ Spielen' })).toBeTruthy();
  });

  it('is not offered for vanilla', async () => {
    await show({ list: [beta] });
    expect(screen.queryByText('⚡ FPS-Boost')).toBeNull();
  });

  it('offline: one German line for one cause, no success headline, and a retry that runs it again', async () => {
    await show({ list: [alpha] });
    const slugs = ['sodium', 'lithium', 'ferrite-core', 'entityculling', 'dynamic-fps', 'immediatelyfast', 'krypton', 'loadmyresources'];
    const curl = (slug: string) =>
      `http: error sending request for url (https://api.modrinth.com/v2/project/${slug}/version): Could not resolve host: api.modrinth.com`;
    fake.answers.fps_boost = {
      installed: [],
      skipped: slugs.map((slug) => ({ mod_id: slug, reason: curl(slug), failure: { kind: 'host_unknown', host: 'api.modrinth.com', path: `/v2/project/${slug}/version` } })),
    };
    await click(screen.getByText('Starten'));
    const dialog = document.querySelector('.fps-modal') as HTMLElement;
    expect(within(dialog).getByRole('alert').textContent).toBe('Modrinth ist nicht erreichbar – nichts installiert.↻ Nochmal versuchen');
    expect(dialog.textContent).not.toContain('Installiert (0)');
    expect(dialog.textContent).not.toContain('http');

    fake.answers.fps_boost = { installed: ['Sodium'], skipped: [{ mod_id: 'krypton', reason: 'kein primary file', failure: null }] };
    await click(within(dialog).getByRole('button', { name: '↻ Nochmal versuchen' }));
    expect(fake.commands().filter((c) => c === 'fps_boost')).toHaveLength(2);
    expect(document.querySelector('.fps-modal')!.textContent).toContain('✅ Installiert (1)Sodium⚠️ Übersprungen (1)krypton — kein primary file');
  });
});

describe('launch flow', () => {
  const crashReport: CrashAnalysis = {
    log_path: null,
    crash_path: null,
    raw_excerpt: '<b>boom</b>',
    issues: [{ kind: 'missing_mod', mod_id: 'fabric-api', required_version: null, wanted_by: null }],
  };

  it('subscribes one event after the other and ends the subscriptions with the page', async () => {
    const { view } = await show({ list: [alpha] });
    expect(['install:progress', 'game:log', 'game:exit'].map(fake.listeners)).toEqual([1, 1, 1]);
    view.unmount();
    expect(['install:progress', 'game:log', 'game:exit'].map(fake.listeners)).toEqual([0, 0, 0]);
  });

  it('without an active account shows the accounts page and changes nothing', async () => {
    const { onNeedAccount } = await show({ list: [alpha], accounts: signedOut });
    fireEvent.click(screen.getByRole('button', { name: '▶ Spielen' }));
    expect(onNeedAccount).toHaveBeenCalledTimes(1);
    expect(fake.commands()).not.toContain('launch_instance');
    expect(localStorage.getItem('quarn-playstats')).toBeNull();
    expect(screen.getByRole('button', { name: '▶ Spielen' })).toBeTruthy();
  });

  it('follows a launch from "starting" through progress and output to the exit', async () => {
    fake.answers.launch_instance = null;
    fake.answers.stop_instance = null;
    await show({ list: [alpha, beta] });
    await click(screen.getByRole('button', { name: '▶ Spielen' }));
    expect(fake.calls.at(-1)).toEqual({ command: 'launch_instance', args: { instanceId: 'a' } });
    expect(JSON.parse(localStorage.getItem('quarn-playstats')!).a.launches).toBe(1);
    expect(actionArea().textContent).toBe('Starte…');
    expect(actionArea().querySelector('.spinner')).not.toBeNull();
    expect(document.querySelector('.progress-bar')).toBeNull();
    expect(document.querySelector('.instance-row .dot.installing')!.getAttribute('title')).toBe('Lädt');

    await emit('install:progress', { instance_id: 'a', stage: 'libraries', current: 12, total: 40 });
    expect(actionArea().textContent).toBe('Bibliotheken 12/40');
    expect((document.querySelector('.progress-fill') as HTMLElement).style.width).toBe('30%');
    await emit('install:progress', { instance_id: 'a', stage: 'ready', current: 0, total: 0 });
    expect(document.querySelector('.progress-bar')).toBeNull();

    expect(document.querySelector('.log-card')).toBeNull();
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: '[main] Setting user: Steve' });
    await emit('game:log', { instance_id: 'a', stream: 'stderr', line: '<script>alert(1)</script>' });
    await emit('game:log', { instance_id: 'b', stream: 'stdout', line: 'other game' });
    expect(actionArea().textContent).toBe('⏹ Stoppen');
    expect(document.querySelectorAll('.dot.running')).toHaveLength(2);
    expect(screen.getByText('Spiel-Log')).toBeTruthy();
    const lines = [...document.querySelectorAll('.log-pane .log-line')];
    expect(lines.map((l) => [l.className, l.textContent])).toEqual([
      ['log-line stdout', '[main] Setting user: Steve'],
      ['log-line stderr', '<script>alert(1)</script>'],
    ]);
    expect(document.querySelector('.log-pane script')).toBeNull();

    await emit('game:exit', { instance_id: 'a', code: 0 });
    expect(screen.getByRole('button', { name: '▶ Spielen' })).toBeTruthy();
    expect(fake.commands()).not.toContain('analyze_crash');
    expect(document.querySelectorAll('.log-pane .log-line')).toHaveLength(2);
  });

  it('keeps the newest 500 lines and scrolls the end of the log into view', async () => {
    const scrolled = vi.fn();
    Element.prototype.scrollIntoView = scrolled;
    await show({ list: [alpha] });
    await act(async () => {
      for (let n = 1; n <= 600; n++) fake.emit('game:log', { instance_id: 'a', stream: 'stdout', line: `line ${n}` });
    });
    const lines = document.querySelectorAll('.log-pane .log-line');
    expect(lines).toHaveLength(500);
    expect(lines[0].textContent).toBe('line 101');
    expect(document.querySelector('.log-pane')!.lastElementChild!.className).toBe('log-end');
    expect(scrolled).toHaveBeenCalledWith({ behavior: 'smooth' });
    delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView;
  });

  it('joins the server with the rocket button and shows a failed start until the next one', async () => {
    fake.answers.launch_instance = () => {
      throw coreFailure('no_java');
    };
    await show({ list: [alpha] });
    const rocket = screen.getByTitle('Startet das Modpack und joint direkt auf den play.quarn.app-Server');
    expect(rocket.textContent).toBe('🚀 Auf play.quarn.app spielen');
    await click(rocket);
    expect(fake.calls.at(-1)!.args).toEqual({ instanceId: 'a', server: { host: 'play.quarn.app', port: 25565 } });
    expect(document.querySelector('.error-box')!.textContent).toBe('Fehler: Keine passende Java-Version gefunden.');
    fake.answers.launch_instance = () => deferred().promise;
    await click(screen.getByRole('button', { name: '▶ Spielen' }));
    expect(document.querySelector('.error-box')).toBeNull();
    expect(actionArea().textContent).toBe('Starte…');
  });

  it('asks for the crash analysis after a crash exit, also of another instance, and retries without joining', async () => {
    fake.answers.analyze_crash = crashReport;
    fake.answers.launch_instance = null;
    await show({ list: [alpha, beta] });
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: 'x' });
    await click(screen.getByText('Beta'));
    await emit('game:exit', { instance_id: 'a', code: 1 });
    expect(fake.calls.at(-1)).toEqual({ command: 'analyze_crash', args: { instanceId: 'a' } });
    const dialog = document.querySelector('.crash-modal') as HTMLElement;
    expect(dialog.textContent).toContain('Fehlende Mod: fabric-api');
    expect(JSON.parse(localStorage.getItem('quarn-playstats') ?? '{}').a).toBeUndefined();

    await click(within(dialog).getByRole('button', { name: 'Trotzdem nochmal starten' }));
    expect(document.querySelector('.crash-modal')).toBeNull();
    expect(fake.calls.at(-1)).toEqual({ command: 'launch_instance', args: { instanceId: 'a' } });
  });

  it('reads the mods list again after a crash fix, which changed the folder', async () => {
    fake.answers.analyze_crash = crashReport;
    fake.answers.fix_missing_mod = true;
    await show({ list: [alpha] });
    await emit('game:exit', { instance_id: 'a', code: 1 });
    const reads = fake.commands().filter((c) => c === 'list_instance_mods').length;
    fake.answers.list_instance_mods = [{ filename: 'fabric-api.jar', size: 10, enabled: true, project_id: null, version_id: null, version_number: '1.0', project_title: 'Fabric API', icon_url: null }];
    const dialog = document.querySelector('.crash-modal') as HTMLElement;
    await click(within(dialog).getByRole('button', { name: 'Installieren' }));
    await act(async () => {});
    expect(fake.commands().filter((c) => c === 'list_instance_mods').length).toBe(reads + 1);
    expect(document.querySelector('.installed-mod-name')!.textContent).toBe('Fabric API');
  });

  it('opens no crash dialog after a stop the player asked for', async () => {
    fake.answers.analyze_crash = crashReport;
    fake.answers.stop_instance = null;
    fake.answers.launch_instance = null;
    await show({ list: [alpha] });
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: 'running' });
    await click(screen.getByRole('button', { name: '⏹ Stoppen' }));
    expect(fake.calls.at(-1)).toEqual({ command: 'stop_instance', args: { instanceId: 'a' } });
    // Until the core reports the end, the game still counts as running.
    expect(actionArea().textContent).toBe('⏹ Stoppen');
    await emit('game:exit', { instance_id: 'a', code: 143 });
    expect(fake.commands()).not.toContain('analyze_crash');
    expect(document.querySelector('.crash-modal')).toBeNull();

    // The next run's crash is a crash again.
    await click(screen.getByRole('button', { name: '▶ Spielen' }));
    await emit('game:exit', { instance_id: 'a', code: 1 });
    expect(fake.commands()).toContain('analyze_crash');
    expect(document.querySelector('.crash-modal')).not.toBeNull();
  });

  it('says when a stop fails; the game still runs and its end is judged on its own', async () => {
    fake.answers.analyze_crash = crashReport;
    fake.answers.stop_instance = () => {
      throw coreFailure('instance_not_found', { subject: 'a' });
    };
    fake.answers.launch_instance = null;
    await show({ list: [alpha] });
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: 'running' });
    await click(screen.getByRole('button', { name: '⏹ Stoppen' }));
    expect(screen.getByRole('alert').textContent).toBe('Stoppen fehlgeschlagen: Dieses Modpack gibt es nicht mehr.');
    expect(actionArea().textContent).toBe('⏹ Stoppen');
    await emit('game:exit', { instance_id: 'a', code: 1 });
    expect(screen.queryByText('Stoppen fehlgeschlagen: Dieses Modpack gibt es nicht mehr.')).toBeNull();
    expect(fake.commands()).toContain('analyze_crash');
  });

  it('keeps the analysis of an unlisted instance pending and replaces a shown one', async () => {
    fake.answers.analyze_crash = (args: Record<string, unknown>) => ({ ...crashReport, raw_excerpt: `log of ${args.instanceId}` });
    await show({ list: [alpha] });
    await emit('game:exit', { instance_id: 'gone', code: 1 });
    expect(fake.commands()).toContain('analyze_crash');
    expect(document.querySelector('.crash-modal')).toBeNull();
    await emit('game:exit', { instance_id: 'a', code: null });
    expect(document.querySelector('.crash-modal')).toBeNull();

    fake.answers.fix_missing_mod = true;
    await emit('game:exit', { instance_id: 'a', code: -1 });
    await click(screen.getByText('Installieren'));
    expect(screen.getByText('✓ Gefixt')).toBeTruthy();
    await emit('game:exit', { instance_id: 'a', code: 1 });
    // A newer crash opens a fresh dialog: nothing of it is fixed yet.
    expect(screen.queryByText('✓ Gefixt')).toBeNull();
    fireEvent.click(screen.getByText('▸ Log anzeigen'));
    expect(document.querySelector('.crash-log')!.textContent).toBe('log of a');
  });

  it('opens the crash dialog without an analysis when the analysis fails, and says why', async () => {
    fake.answers.analyze_crash = () => {
      throw coreFailure('access_denied', { path: '/data/instances/a/logs' });
    };
    await show({ list: [alpha] });
    await emit('game:exit', { instance_id: 'a', code: 1 });
    const dialog = screen.getByRole('dialog', { name: 'Spiel ist abgestürzt' });
    expect(within(dialog).getByRole('alert').textContent).toBe('Crash-Analyse fehlgeschlagen: Kein Zugriff auf logs.');
    expect(dialog.textContent).toContain('Konnte das Problem nicht automatisch erkennen.');
    expect(within(dialog).queryByRole('button', { name: '▸ Log anzeigen' })).toBeNull();
    expect(noticeTexts()).toEqual([]);
  });
});

describe('a game across page changes', () => {
  function Frame({ shown }: { shown: boolean }) {
    const launches = useLaunchSession(signedIn, () => {});
    return shown ? <LibraryPage launches={launches} initialInstanceId={null} /> : <div />;
  }
  const logLines = () => [...document.querySelectorAll('.log-pane .log-line')].map((l) => l.textContent);

  it('keeps a running game, its console and its stop while the page is not shown', async () => {
    answer([alpha]);
    fake.answers.launch_instance = null;
    const view = render(<Frame shown />);
    await settle();
    await click(screen.getByRole('button', { name: '▶ Spielen' }));
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: 'started' });
    view.rerender(<Frame shown={false} />);
    await emit('game:log', { instance_id: 'a', stream: 'stdout', line: 'while away' });
    view.rerender(<Frame shown />);
    await settle();
    expect(screen.getByRole('button', { name: '⏹ Stoppen' })).toBeTruthy();
    expect(logLines()).toEqual(['started', 'while away']);
  });

  it('shows a start the core refuses because the game runs as running, with the refusal; it counts nothing', async () => {
    answer([alpha]);
    const hourAgo = Date.now() - 60 * 60_000;
    localStorage.setItem('quarn-playstats', JSON.stringify({ a: { launches: 1, minutes: 0, lastStart: hourAgo } }));
    fake.answers.launch_instance = () => {
      throw coreFailure('already_running', { subject: 'a' }, 'instance is already running: a');
    };
    render(<Frame shown />);
    await settle();
    await click(screen.getByRole('button', { name: '▶ Spielen' }));
    expect(JSON.parse(localStorage.getItem('quarn-playstats')!)).toEqual({ a: { launches: 1, minutes: 0, lastStart: hourAgo } });
    expect(screen.getByRole('button', { name: '⏹ Stoppen' })).toBeTruthy();
    expect(document.querySelector('.instance-detail .error-box')!.textContent).toBe('Fehler: Dieses Modpack läuft bereits.');
    await emit('game:exit', { instance_id: 'a', code: 0 });
    expect(document.querySelector('.instance-detail .error-box')).toBeNull();
    expect(screen.getByRole('button', { name: '▶ Spielen' })).toBeTruthy();
    // The hour the running game was played is counted.
    expect(JSON.parse(localStorage.getItem('quarn-playstats')!).a.minutes).toBeCloseTo(60, 1);
  });
});

describe('in demo mode', () => {
  it('shows a loader change at once, though the demo answers with the very list it changed', async () => {
    vi.resetModules();
    const shell = window.__QUARN_BRIDGE__;
    delete window.__QUARN_BRIDGE__;
    const { LibraryPage: DemoLibraryPage } = await import('./LibraryPage');
    const { useLaunchSession: demoLaunchSession } = await import('./useLaunchFlow');
    window.__QUARN_BRIDGE__ = shell;
    function DemoLibrary() {
      return <DemoLibraryPage launches={demoLaunchSession(signedIn, () => {})} initialInstanceId={null} />;
    }

    render(<DemoLibrary />);
    const firstRowMeta = () => document.querySelector('.instance-row .instance-row-meta')?.textContent;
    await waitFor(() => expect(firstRowMeta()).toBe('🧵 Fabric · 1.21.4'));
    fireEvent.click(document.querySelector('.advanced-toggle')!);
    fireEvent.click(screen.getByRole('button', { name: /Forge.*klassisch/ }));
    await waitFor(() => expect(firstRowMeta()).toBe('⚒️ Forge · 1.21.4'));
    expect(document.querySelector('.detail-title .hint')!.textContent).toMatch(/^⚒️ Forge · Minecraft 1\.21\.4/);
  });
});
