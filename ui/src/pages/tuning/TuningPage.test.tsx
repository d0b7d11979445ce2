import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import type { AppSettings } from '../../lib/types';
import { coreFailure, deferred } from '../../test/fakeBridge';
import { makeInstance } from '../../test/instances';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { TuningPage } = await import('./TuningPage');
const { formatPackSize, ramMarkerPercent, ramZone } = await import('./tuningRules');
const { noticeTexts } = await import('../../test/notices');
const { resetTuningSession } = await import('./tuningSession');

describe('rules', () => {
  it.each([
    [0, 'green'],
    [8192, 'green'],
    [8193, 'yellow'],
    [16384, 'yellow'],
    [16385, 'red'],
    [40000, 'red'],
  ])('%i MB lies in the %s zone', (mb, key) => expect(ramZone(mb).key).toBe(key));

  it('puts the marker at min(100, mb / 32768)', () => {
    expect([ramMarkerPercent(8192), ramMarkerPercent(32768), ramMarkerPercent(40000)]).toEqual([25, 100, 100]);
  });

  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1 KB'],
    [1536, '2 KB'],
    [1048575, '1024 KB'],
    [1048576, '1.0 MB'],
    [1572864, '1.5 MB'],
  ])('%i bytes read %s', (bytes, text) => expect(formatPackSize(bytes)).toBe(text));
});

const settings: AppSettings = { default_min_ram_mb: 1024, default_max_ram_mb: 4096, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false };
const packs = (n: number, enabled: number) =>
  Array.from({ length: n }, (_, i) => ({ filename: `pack-${i}.zip`, enabled: i < enabled, size: 2048 }));

beforeEach(() => {
  fake.reset();
  resetTuningSession();
  fake.answers.get_settings = () => structuredClone(settings);
  fake.answers.list_instances = [makeInstance('a', 'Alpha', { max_ram_mb: 16385 }), makeInstance('b', 'Beta', { pvp_boost_enabled: true })];
  fake.answers.tuning_list_resourcepacks = packs(2, 1);
  fake.answers.save_settings = null;
  fake.answers.tuning_set_fast_start = null;
});

async function show() {
  render(<TuningPage />);
  await act(async () => {});
  await act(async () => {});
}
const click = (name: string) => act(async () => void fireEvent.click(screen.getByRole('button', { name })));
const alerts = () => [...document.querySelectorAll('.alert')].map((a) => [a.className, a.textContent]);
/** Answers the open question of the page's own dialog with the named button. */
const answer = (name: string) => act(async () => void fireEvent.click(within(screen.getByRole('dialog')).getByRole('button', { name })));

describe('page', () => {
  it('loads settings and instances, chooses the first, and shows its RAM zone and packs', async () => {
    await show();
    expect((document.querySelector('.tuning-select') as HTMLSelectElement).value).toBe('a');
    expect(document.querySelector('.ram-zone-badge')!.className).toBe('ram-zone-badge zone-red');
    expect((document.querySelector('.ram-marker') as HTMLElement).style.left).toBe(`${(16385 / 32768) * 100}%`);
    // Each label of the scale stands at its value on the bar, the marker's scale.
    const scale = [...document.querySelectorAll<HTMLElement>('.ram-scale span')].map((s) => [s.textContent, s.style.left]);
    expect(scale).toEqual([
      ['0', '0%'],
      ['8 GB', '25%'],
      ['16 GB', '50%'],
      ['32 GB', '100%'],
    ]);
    expect(fake.calls.filter((c) => c.command === 'tuning_list_resourcepacks').map((c) => c.args)).toEqual([{ instanceId: 'a' }]);
    expect(document.querySelector('.pill.off')!.textContent).toBe('AUS (alle Mods aktiv)');
    expect(document.querySelector('.tuning-page')!.textContent).toContain('Überspringt Dorvos AlwaysPreTouch (kostet 3–8s beim Start)');
    fireEvent.change(document.querySelector('.tuning-select')!, { target: { value: 'b' } });
    await act(async () => {});
    expect(document.querySelector('.status-row .pill')!.textContent).toBe('AKTIV (max FPS)');
    expect(fake.calls.filter((c) => c.command === 'tuning_list_resourcepacks').at(-1)!.args).toEqual({ instanceId: 'b' });
  });

  it('without instances: disabled buttons, "—" and 0 GB, no marker; hardcore makes the new instance the chosen one', async () => {
    fake.answers.list_instances = [];
    fake.answers.tuning_install_hardcore = () => {
      fake.answers.list_instances = [makeInstance('hc', 'Hardcore Server')];
      return { instance_id: 'hc', installed: [], already: 3, disabled: ['dup.jar'], errors: [] };
    };
    await show();
    for (const name of ['🔄 ALLES ZURÜCKSETZEN', '⚡ Boost AN', 'Boost AUS', '🛠️ Lag-Fix installieren', 'Alle deaktivieren']) {
      expect((screen.getByRole('button', { name }) as HTMLButtonElement).disabled).toBe(true);
    }
    const ramLine = [...document.querySelectorAll('.tuning-section')][7].querySelector('p')!.textContent;
    expect(ramLine).toBe('Dein aktuelles Setup für —: 0 GB max');
    expect(document.querySelector('.ram-zone-badge')!.className).toContain('zone-green');
    expect(document.querySelector('.ram-marker')).toBeNull();
    expect(screen.getByText('Keine Resource Packs gefunden.')).toBeTruthy();
    await click('🔥 Hardcore-Modpack erstellen / aktualisieren');
    await act(async () => {});
    expect(alerts()).toEqual([
      ['alert', 'ℹ️ Schon vorhanden: 3'],
      ['alert', '🛡️ Deaktiviert (Konflikt/Duplikat): dup.jar'],
      ['alert ok', '✅ Modpack ist aktuell.'],
    ]);
    expect((document.querySelector('.tuning-select') as HTMLSelectElement).value).toBe('hc');
  });

  it('reset asks first, lists its parts and reloads; a failure shows "Fehler: " with the text', async () => {
    const confirm = vi.spyOn(window, 'confirm');
    fake.answers.tuning_revert_ultra_boost = { sodium_deleted: false, options_reset: false, gpu_registry_removed: false };
    await show();
    await click('🔄 ALLES ZURÜCKSETZEN');
    const question = screen.getByRole('dialog', { name: 'Performance-Reset?' });
    expect(question.querySelector('.confirm-detail')!.textContent!.split('\n')).toHaveLength(6);
    await answer('Abbrechen');
    expect(fake.commands()).not.toContain('tuning_revert_ultra_boost');
    await click('🔄 ALLES ZURÜCKSETZEN');
    await answer('Zurücksetzen');
    await act(async () => {});
    expect(alerts()).toEqual([
      ['alert ok', 'Alles zurückgesetzt: ✓ kein Sodium-Override, ✓ keine options.txt, ✓ kein GPU-Hint, ✓ Mods, ✓ Dorvo. Starte Minecraft neu!'],
    ]);
    expect(fake.commands().filter((c) => c === 'get_settings')).toHaveLength(2);
    fake.answers.tuning_revert_ultra_boost = () => {
      throw 'kein Zugriff';
    };
    await click('🔄 ALLES ZURÜCKSETZEN');
    await answer('Zurücksetzen');
    expect(alerts()).toEqual([['alert error', 'Fehler: kein Zugriff']]);
    expect(confirm).not.toHaveBeenCalled();
  });

  it('PvP boost counts in German, says plainly that it found nothing to switch off; lag fix lists its outcome', async () => {
    fake.answers.tuning_set_pvp_boost = { disabled: [], enabled: [] };
    fake.answers.tuning_install_lag_fix = { installed: ['noisium'], already_present: [], skipped: ['c2me: no version', 'vmp: no version'], errors: [] };
    await show();
    await click('⚡ Boost AN');
    await act(async () => {});
    // Nothing switched off is no success: a plain note, neither green nor red.
    expect(alerts()).toEqual([['alert', 'ℹ️ Nichts ausgeschaltet: keine der PvP-störenden Mods ist in diesem Modpack aktiv.']]);
    fake.answers.tuning_set_pvp_boost = { disabled: ['a.jar', 'b.jar'], enabled: [], skipped: [] };
    await click('⚡ Boost AN');
    await act(async () => {});
    expect(alerts()).toEqual([['alert ok', '2 Mods deaktiviert: a.jar, b.jar']]);
    // A mod whose switched-off copy is there as well is left as it was and named, as a warning.
    fake.answers.tuning_set_pvp_boost = {
      disabled: ['carpet-1.4.jar'],
      enabled: [],
      skipped: [{ file: 'voicechat-2.jar', blocked_by: 'voicechat-2.jar.disabled' }],
    };
    await click('⚡ Boost AN');
    await act(async () => {});
    expect(alerts()).toEqual([
      ['alert error', '1 Mod deaktiviert: carpet-1.4.jar · ⚠️ Übersprungen, weil beide Dateien da sind: voicechat-2.jar + voicechat-2.jar.disabled'],
    ]);
    await click('🛠️ Lag-Fix installieren');
    expect(alerts().slice(1)).toEqual([
      ['alert ok', '✅ Installiert (1): noisium'],
      ['alert', '⚠️ Übersprungen: c2me: no version · vmp: no version'],
    ]);
  });

  it('offline, the lag fix says its one cause once, and the hardcore pack says what it lacks, each with what to do', async () => {
    const slugs = ['moreculling', 'noisium', 'ebe', 'dimension-leak-fix', 'vmp-fabric', 'debugify', 'sodium-shadowy-path-blocks', 'yacl', 'cloth-config'];
    const offline = { kind: 'host_unknown', host: 'api.modrinth.com' };
    fake.answers.tuning_install_lag_fix = {
      installed: [],
      already_present: [],
      skipped: [],
      errors: slugs.map((slug) => `${slug}: error sending request for url (https://api.modrinth.com/v2/project/${slug}/version): Could not resolve host: api.modrinth.com`),
      failures: slugs.map((item) => ({ item, failure: offline })),
    };
    fake.answers.tuning_install_hardcore = () => {
      throw coreFailure('not_configured', { subject: 'download_server' }, 'http: no download server is configured for the hardcore pack (launcher-config.json "download_server")');
    };
    await show();
    await click('🛠️ Lag-Fix installieren');
    await click('🔥 Hardcore-Modpack erstellen / aktualisieren');
    expect(alerts()).toEqual([
      ['alert error failure-list', '❌ Fehler: Für diesen Launcher ist kein Download-Server eingerichtet – nichts installiert.'],
      ['alert error failure-list', '❌ Fehler: Modrinth ist nicht erreichbar – nichts installiert.↻ Nochmal versuchen'],
    ]);
    // Only what a second try may cure offers one, and it runs the lag fix again.
    fake.answers.tuning_install_lag_fix = { installed: ['noisium'], already_present: [], skipped: [], errors: [] };
    await click('↻ Nochmal versuchen');
    expect(fake.commands().filter((c) => c === 'tuning_install_lag_fix')).toHaveLength(2);
    expect(alerts().at(-1)).toEqual(['alert ok', '✅ Installiert (1): noisium']);
  });

  it('a running lag fix and the modpack choice outlive a visit of another page; the fix can be cancelled', async () => {
    const run = deferred();
    fake.answers.tuning_install_lag_fix = () => run.promise;
    const first = render(<TuningPage />);
    await act(async () => {});
    await act(async () => {});
    const select = () => screen.getByRole('combobox') as HTMLSelectElement;
    await act(async () => void fireEvent.change(select(), { target: { value: 'b' } }));
    await click('🛠️ Lag-Fix installieren');
    const sent = fake.calls.find((c) => c.command === 'tuning_install_lag_fix')!;
    expect(sent.args.instanceId).toBe('b');
    first.unmount();

    // Back on the page: the same modpack, the fix still running, then its result.
    await show();
    expect(select().value).toBe('b');
    expect((screen.getByRole('button', { name: 'Lade Mods...' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => run.resolve({ installed: ['noisium'], already_present: [], skipped: [], errors: [] }));
    expect(alerts()).toEqual([['alert ok', '✅ Installiert (1): noisium']]);

    // A second run is cancelled: the core is told its job, the line goes, the late answer shows nothing.
    const second = deferred();
    fake.answers.tuning_install_lag_fix = () => second.promise;
    fake.answers.cancel_job = true;
    await click('🛠️ Lag-Fix installieren');
    const jobId = fake.calls.filter((c) => c.command === 'tuning_install_lag_fix').at(-1)!.args.jobId;
    expect(typeof jobId).toBe('string');
    await click('Abbrechen');
    expect(fake.calls.at(-1)).toEqual({ command: 'cancel_job', args: { jobId } });
    await act(async () => second.resolve({ installed: [], already_present: [], skipped: [], errors: [], cancelled: true }));
    expect(alerts()).toEqual([]);
    expect((screen.getByRole('button', { name: '🛠️ Lag-Fix installieren' }) as HTMLButtonElement).disabled).toBe(false);
  });

  it('fast start and GC show the new value at once and send it; the GC tile sends the whole record', async () => {
    const save = deferred();
    fake.answers.save_settings = () => save.promise;
    await show();
    await click('⚡ Schnellstart AN');
    expect(fake.calls.at(-1)).toEqual({ command: 'tuning_set_fast_start', args: { enabled: true } });
    expect(document.querySelectorAll('.status-row .pill')[1].textContent).toBe('AKTIV (schneller Start)');
    await act(async () => void fireEvent.click(screen.getByText('ZGC')));
    expect(document.querySelector('.gc-option.active .gc-option-label')!.textContent).toBe('ZGC');
    expect(fake.calls.at(-1)).toEqual({ command: 'save_settings', args: { settings: { ...settings, fast_start: true, gc: 'zgc' } } });
  });

  // The switch shows what is stored: a failed change goes back, the settings are read again,
  // and the reason stands right under the control that failed.
  it.each([
    ['fast start', 'tuning_set_fast_start', () => click('⚡ Schnellstart AN'), '.tuning-section:has(.button-row) .switch-error'],
    ['GC', 'save_settings', () => act(async () => void fireEvent.click(screen.getByText('ZGC'))), '.tuning-section:has(.gc-grid) .switch-error'],
  ])('a failed %s switch shows the stored state and its reason beside it', async (_, command, act_, where) => {
    fake.answers[command] = () => {
      throw coreFailure('read_only', { path: '/data/settings.json' });
    };
    await show();
    await act_();
    await act(async () => {});
    const lines = [...document.querySelectorAll('.switch-error')];
    expect(lines.map((l) => l.textContent)).toEqual(['Änderung fehlgeschlagen: Der Datenträger ist schreibgeschützt (Einstellungen „settings.json“).']);
    expect(document.querySelector(where)).toBe(lines[0]);
    expect(document.querySelectorAll('.status-row .pill')[1].textContent).toBe('AUS (Normal-Modus)');
    expect(document.querySelector('.gc-option.active .gc-option-label')!.textContent).toBe('G1GC');
    expect(fake.commands().filter((c) => c === 'get_settings')).toHaveLength(2);
  });

  it('a failed pack switch is named under the list, which is read again', async () => {
    fake.answers.tuning_set_resourcepack_enabled = () => {
      throw coreFailure('unsafe_path', { path: 'pack-0.zip' });
    };
    await show();
    await act(async () => void fireEvent.click(document.querySelectorAll('.pack-row input')[0]));
    await act(async () => {});
    expect(document.querySelector('.switch-error')!.textContent).toBe('Änderung fehlgeschlagen: Unsicherer Dateiname: pack-0.zip');
    expect(fake.commands().filter((c) => c === 'tuning_list_resourcepacks')).toHaveLength(2);
    expect((document.querySelectorAll('.pack-row input')[0] as HTMLInputElement).checked).toBe(true);
  });

  it("a pack list that fails for another instance shows none of the previous instance's packs", async () => {
    fake.answers.tuning_list_resourcepacks = (args: Record<string, unknown>) => {
      if (args.instanceId === 'b') throw coreFailure('access_denied', { path: '/data/instances/b/resourcepacks' });
      return packs(3, 3);
    };
    await show();
    expect(document.querySelectorAll('.pack-row')).toHaveLength(3);
    expect([...document.querySelectorAll('.tuning-section')][8].querySelector('p')!.textContent).toBe(
      'Jeder aktive Pack kostet VRAM und Lade-Zeit. Aktiv: 3 / 3',
    );
    fireEvent.change(document.querySelector('.tuning-select')!, { target: { value: 'b' } });
    await act(async () => {});
    const section = [...document.querySelectorAll('.tuning-section')][8];
    expect(section.querySelector('p')!.textContent).toBe('Jeder aktive Pack kostet VRAM und Lade-Zeit.');
    expect(section.querySelectorAll('.pack-row')).toHaveLength(0);
    expect(screen.queryByText('Keine Resource Packs gefunden.')).toBeNull();
    expect(section.querySelector('.list-error span')!.textContent).toBe(
      'Resource Packs konnten nicht geladen werden: Kein Zugriff auf resourcepacks.',
    );
    expect((screen.getByRole('button', { name: 'Alle deaktivieren' }) as HTMLButtonElement).disabled).toBe(true);
  });

  // In a small window the sections of the long-running actions lie below the fold: their outcome
  // is brought into view when it arrives, a success as well as a failure.
  it('brings the outcome of reset, PvP boost, hardcore and lag fix into view', async () => {
    const seen: string[] = [];
    const scroll = vi.fn(function (this: Element, options?: ScrollIntoViewOptions) {
      seen.push(this.textContent ?? '');
      return options;
    });
    Element.prototype.scrollIntoView = scroll;
    onTestFinished(() => void delete (Element.prototype as { scrollIntoView?: unknown }).scrollIntoView);
    fake.answers.tuning_revert_ultra_boost = () => {
      throw coreFailure('read_only', { path: '/data/instances/a/options.txt' });
    };
    fake.answers.tuning_set_pvp_boost = { disabled: ['iris.jar'], enabled: [] };
    fake.answers.tuning_install_hardcore = { instance_id: 'a', installed: ['x.jar'], already: 0, disabled: [], errors: [] };
    fake.answers.tuning_install_lag_fix = { installed: [], already_present: ['noisium'], skipped: [], errors: [] };
    await show();
    for (const name of ['🔄 ALLES ZURÜCKSETZEN', '⚡ Boost AN', '🔥 Hardcore-Modpack erstellen / aktualisieren', '🛠️ Lag-Fix installieren']) {
      await click(name);
      if (name === '🔄 ALLES ZURÜCKSETZEN') await answer('Zurücksetzen');
      await act(async () => {});
    }
    expect(seen).toEqual([
      'Fehler: Der Datenträger ist schreibgeschützt (options.txt).',
      '1 Mod deaktiviert: iris.jar',
      '✅ Neu installiert (1): x.jar',
      'ℹ️ Schon da (1): noisium',
    ]);
    expect(scroll.mock.calls.every(([options]) => options?.block === 'nearest')).toBe(true);
  });

  it('settings that cannot be read replace "Lädt..." with the reason and a retry', async () => {
    fake.answers.get_settings = () => {
      throw coreFailure('data_unreadable', {}, 'json: settings.json: unexpected end');
    };
    await show();
    expect(screen.queryByText('Lädt...')).toBeNull();
    expect(document.querySelector('.list-error span')!.textContent).toBe('Einstellungen konnten nicht geladen werden: Gespeicherte Daten des Launchers sind beschädigt.');
    fake.answers.get_settings = () => structuredClone(settings);
    await click('↻ Nochmal versuchen');
    await act(async () => {});
    expect(document.querySelector('.list-error')).toBeNull();
    expect((document.querySelector('.tuning-select') as HTMLSelectElement).value).toBe('a');
  });

  it('warns above 5 enabled packs; a checkbox and "Alle deaktivieren" reload the list', async () => {
    fake.answers.tuning_list_resourcepacks = packs(7, 6);
    fake.answers.tuning_set_resourcepack_enabled = null;
    fake.answers.tuning_disable_all_resourcepacks = 6;
    await show();
    expect(document.querySelector('.alert.error')!.textContent).toBe('Du hast 6 Packs aktiv. Mehr als 5 hauen ordentlich auf FPS.');
    await act(async () => void fireEvent.click(document.querySelectorAll('.pack-row input')[0]));
    expect(fake.calls.find((c) => c.command === 'tuning_set_resourcepack_enabled')!.args).toEqual({ instanceId: 'a', filename: 'pack-0.zip', enabled: false });
    expect(fake.commands().filter((c) => c === 'tuning_list_resourcepacks')).toHaveLength(2);
    await click('Alle deaktivieren');
    expect(screen.getByRole('dialog', { name: 'Wirklich ALLE Resource Packs deaktivieren?' })).toBeTruthy();
    await answer('Abbrechen');
    expect(fake.commands()).not.toContain('tuning_disable_all_resourcepacks');
    await click('Alle deaktivieren');
    await answer('Alle deaktivieren');
    expect(fake.calls.find((c) => c.command === 'tuning_disable_all_resourcepacks')!.args).toEqual({ instanceId: 'a' });
    expect(noticeTexts()).toEqual(['6 Resource Packs deaktiviert. Nochmal aktivieren über die Liste oder direkt in Minecraft.']);
  });
});
