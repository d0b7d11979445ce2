// Every failure reads as one German line with its reason, next to what failed,
// at the smallest window size and the usual one: core errors through the fake
// bridge, outside services through the loopback stand-ins.
import { existsSync } from 'node:fs';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { modrinthApiUrl, statusServiceUrl } from '../src/lib/config';
import { catalogueFixture, distDir, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

beforeAll(async () => {
  if (!existsSync(distDir + 'index.html')) throw new Error('ui/dist is missing: run `npm run build` first');
  server = await serveDist(distDir);
  services = await startFakeServices();
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await services?.close();
  await server?.close();
});

const answers = jsonFixture<Record<string, unknown>>('library.json');
const catalogue = catalogueFixture();
const survival = '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f';
const online = { online: true, players: { online: 3, max: 20 } };
const settings = { default_min_ram_mb: 2048, default_max_ram_mb: 4096, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false };
const tuning = { get_settings: settings, tuning_list_resourcepacks: [{ filename: 'Faithful.zip', enabled: true, size: 2048 }] };

// Sodium, installed from the catalogue in an older version; the catalogue offers a newer file.
const installedSodium = {
  filename: 'sodium-fabric-0.6.0.jar',
  size: 1234567,
  enabled: true,
  project_id: 'AANobbMI',
  version_id: 'v-sodium-0.6.0',
  version_number: '0.6.0',
  project_title: 'Sodium',
  icon_url: null,
};
const newerSodium = (filename: string, files = true) => [
  {
    ...(catalogue.versions.sodium[0] as object),
    id: 'v-sodium-0.6.5',
    version_number: '0.6.5',
    files: files ? [{ url: `https://cdn.modrinth.com/data/AANobbMI/versions/0.6.5/${filename}`, filename, primary: true, size: 9, hashes: { sha1: 'ab'.repeat(20) } }] : [],
  },
];

beforeEach(() => {
  services.requests.length = 0;
  services.handlers.clear();
  services.handlers.set('/status/', () => ({ body: online }));
  services.handlers.set('/modrinth/project/', () => ({ body: newerSodium('sodium-fabric-0.6.5.jar') }));
  services.handlers.set('/modrinth/search', () => ({ body: { hits: catalogue.hits.mod, offset: 0, limit: 30, total_hits: 2 } }));
  services.handlers.set('/modrinth/tag/category', () => ({ body: [] }));
});

const sizes = [
  { width: 960, height: 600 },
  { width: 1200, height: 760 },
];

async function withPage(
  size: { width: number; height: number },
  bridge: Record<string, unknown>,
  run: (page: Page) => Promise<void>,
  modrinth: [string, string] = [services.origin, '/modrinth'],
) {
  const { context, page } = await openPage(browser, server.origin, {
    bridge: { ...answers, ...bridge },
    services: { [statusServiceUrl]: [services.origin, '/status'], [modrinthApiUrl]: modrinth },
  });
  await page.setViewportSize(size);
  try {
    await run(page);
  } finally {
    await context.close();
  }
}

const nav = (page: Page, label: string) => page.getByRole('button', { name: label, exact: true }).click();
const calls = (page: Page) => page.evaluate(() => window.__fake!.calls.map((c) => c.command));
const count = async (page: Page, command: string) => (await calls(page)).filter((c) => c === command).length;
const setAnswer = (page: Page, command: string, value: unknown) =>
  page.evaluate(([c, v]) => void (window.__fake!.answers[c as string] = v), [command, value] as const);
const retry = (line: Locator) => line.getByRole('button', { name: '↻ Nochmal versuchen' }).click();

/** The line is on screen, inside the window's width and height. */
async function onScreen(page: Page, line: Locator) {
  const box = (await line.boundingBox())!;
  const view = page.viewportSize()!;
  expect(box.x).toBeGreaterThanOrEqual(0);
  expect(box.y).toBeGreaterThanOrEqual(0);
  expect(box.x + box.width).toBeLessThanOrEqual(view.width);
  expect(box.y + box.height).toBeLessThanOrEqual(view.height);
}

async function openLibrary(page: Page) {
  await nav(page, 'Modpacks');
  await expect.poll(() => page.locator('.detail-title h2').textContent()).toContain('Survival Plus');
}

describe.each(sizes)('failure lines at $width×$height', (size) => {
  const shot = (page: Page, name: string) => page.screenshot({ path: `${resultsDir}failure-${name}-${size.width}.png` });

  it('a mod update whose download fails keeps the old mod, reads the list again and says why', async () => {
    const bridge = {
      list_instance_mods: [installedSodium],
      install_mod: {
        error: `hash mismatch for /data/instances/${survival}/mods/sodium-fabric-0.6.5.jar`,
        failure: { kind: 'download_corrupt', path: `/data/instances/${survival}/mods/sodium-fabric-0.6.5.jar` },
      },
      remove_instance_mod: null,
    };
    await withPage(size, bridge, async (page) => {
      await openLibrary(page);
      const update = page.getByRole('button', { name: '↑ 0.6.5' });
      await update.click();
      const line = page.locator('.installed-mods .action-error');
      await expect
        .poll(() => line.textContent())
        .toBe(`Sodium konnte nicht aktualisiert werden: Download beschädigt (Prüfsumme passt nicht): sodium-fabric-0.6.5.jar`);
      expect(await line.getAttribute('role')).toBe('alert');
      await onScreen(page, line);
      await shot(page, 'mod-update');
      // Nothing was removed; the list was read again and still shows the mod.
      expect(await count(page, 'remove_instance_mod')).toBe(0);
      expect(await count(page, 'list_instance_mods')).toBe(2);
      expect(await page.locator('.installed-mod-name').allTextContents()).toEqual(['Sodium']);

      // The update is one command that names the mod it replaces; the core puts the new file in
      // its place and state, and the page switches and removes nothing itself.
      await setAnswer(page, 'install_mod', { ...installedSodium, filename: 'sodium-fabric-0.6.5.jar', version_id: 'v-sodium-0.6.5' });
      await update.click();
      await expect.poll(() => line.count()).toBe(0);
      const changes = ['install_mod', 'remove_instance_mod', 'set_mod_enabled'];
      expect((await calls(page)).filter((c) => changes.includes(c))).toEqual(['install_mod', 'install_mod']);
      const args = await page.evaluate(() => window.__fake!.calls.filter((c) => c.command === 'install_mod').map((c) => c.args.args));
      expect(args[1]).toMatchObject({ filename: 'sodium-fabric-0.6.5.jar', replaces: 'sodium-fabric-0.6.0.jar', version_id: 'v-sodium-0.6.5' });
    });
  });

  it('updating a switched-off mod, alone or with "Alle aktualisieren", leaves it switched off', async () => {
    const lithium = { ...installedSodium, filename: 'lithium-0.14.jar', project_id: 'gvQqBUqZ', version_id: 'v-lithium-0.14', version_number: '0.14', project_title: 'Lithium' };
    const off = [{ ...installedSodium, enabled: false }, lithium];
    await withPage(size, { list_instance_mods: off, install_mod: { hold: true } }, async (page) => {
      await openLibrary(page);
      await page.getByRole('button', { name: '⬆ Alle aktualisieren' }).click();
      // What the core lists after the updates: each new version in its old one's state.
      const updated = [
        { ...installedSodium, enabled: false, filename: 'sodium-fabric-0.6.5.jar', version_id: 'v-sodium-0.6.5', version_number: '0.6.5' },
        { ...lithium, filename: 'sodium-fabric-0.6.5-l.jar', version_id: 'v-sodium-0.6.5', version_number: '0.6.5' },
      ];
      await expect.poll(() => count(page, 'install_mod')).toBe(1);
      await page.evaluate(() => window.__fake!.release('install_mod', null));
      await expect.poll(() => count(page, 'install_mod')).toBe(2);
      await setAnswer(page, 'list_instance_mods', updated);
      await page.evaluate(() => window.__fake!.release('install_mod', null));
      await expect.poll(() => page.locator('.installed-mod-row.disabled .installed-mod-hint').textContent()).toBe('0.6.5 · deaktiviert');
      expect(await count(page, 'set_mod_enabled')).toBe(0);
      expect(await count(page, 'remove_instance_mod')).toBe(0);
      const replaced = await page.evaluate(() =>
        window.__fake!.calls.filter((c) => c.command === 'install_mod').map((c) => (c.args.args as { replaces: string }).replaces),
      );
      expect(replaced).toEqual(['sodium-fabric-0.6.0.jar', 'lithium-0.14.jar']);
      expect(await page.getByRole('switch', { name: 'Sodium' }).getAttribute('aria-checked')).toBe('false');
      await shot(page, 'mod-update-off');
    });
  });

  it('a game keeps running on the library page across page changes; a second start is refused with a German line', async () => {
    await withPage(size, { launch_instance: null }, async (page) => {
      // Started from home; the library does not know of it until the game says something.
      await expect.poll(() => page.locator('.play-btn').textContent()).toBe('▶ SPIELEN');
      await page.locator('.play-btn').click();
      await expect.poll(() => page.locator('.play-btn').textContent()).toBe('✓ Gestartet');
      await openLibrary(page);
      await setAnswer(page, 'launch_instance', { error: `instance is already running: ${survival}`, failure: { kind: 'already_running', subject: survival } });
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      const box = page.locator('.instance-detail .error-box');
      await expect.poll(() => box.textContent()).toBe('Fehler: Dieses Modpack läuft bereits.');
      expect(await page.getByRole('button', { name: '⏹ Stoppen' }).count()).toBe(1);
      await onScreen(page, box);
      // The refused start is not counted and the running game keeps its start time.
      const stats = () => page.evaluate((id) => JSON.parse(localStorage.getItem('quarn-playstats') ?? '{}')[id], survival);
      expect((await stats()).launches).toBe(1);
      const started = (await stats()).lastStart;
      expect(started).toBeTypeOf('number');

      await page.evaluate((id) => window.__fake!.emit('game:log', { instance_id: id, stream: 'stdout', line: '[Render thread/INFO]: Setting user: Steve' }), survival);
      await nav(page, 'Home');
      await expect.poll(() => page.locator('.play-btn').count()).toBe(1);
      // Home asks the core too, and says why the start was refused.
      await page.locator('.play-btn').click();
      const homeLine = page.locator('.home-launch-error');
      await expect.poll(() => homeLine.textContent()).toBe('Start fehlgeschlagen: Dieses Modpack läuft bereits.');
      await onScreen(page, homeLine);
      expect(await stats()).toEqual({ launches: 1, minutes: 0, lastStart: started });

      // Back on the library page: the running game with its console and its stop.
      await openLibrary(page);
      expect(await page.getByRole('button', { name: '⏹ Stoppen' }).count()).toBe(1);
      expect(await page.locator('.log-pane .log-line').allTextContents()).toEqual(['[Render thread/INFO]: Setting user: Steve']);
      expect(await page.locator('.instance-row.active .dot.running').count()).toBe(1);
      await shot(page, 'running');
      await page.getByRole('button', { name: '⏹ Stoppen' }).click();
      await page.evaluate((id) => window.__fake!.emit('game:exit', { instance_id: id, code: 0 }), survival);
      await expect.poll(() => page.getByRole('button', { name: '▶ Spielen' }).count()).toBe(1);
      expect(await page.getByRole('dialog').count()).toBe(0);
    });
  });

  it.each([
    ['no_java', 'Keine passende Java-Version gefunden.'],
    ['no_account', 'Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.'],
  ])('home "▶ SPIELEN" says why it failed: %s', async (kind, german) => {
    await withPage(size, { launch_instance: { error: kind.replace('_', ' '), failure: { kind } } }, async (page) => {
      await page.locator('.play-btn').click();
      await expect.poll(() => page.locator('.play-btn').textContent()).toBe('✗ Fehler');
      const line = page.locator('.home-launch-error');
      expect(await line.textContent()).toBe('Start fehlgeschlagen: ' + german);
      await onScreen(page, line);
      if (kind === 'no_java') await shot(page, 'home-start');
    });
  });

  it('tuning names a failed switch beside it, shows what is stored, and a failed reset as a failure', async () => {
    const bridge = {
      ...tuning,
      tuning_set_fast_start: { error: 'io: Read-only file system (os error 30)', failure: { kind: 'read_only', path: '/data/settings.json' } },
      save_settings: { error: 'io: Read-only file system (os error 30)', failure: { kind: 'read_only', path: '/data/settings.json' } },
      tuning_revert_ultra_boost: { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances/a/options.txt' } },
    };
    await withPage(size, bridge, async (page) => {
      await nav(page, 'Tuning');
      const fast = page.locator('.tuning-section', { has: page.getByRole('button', { name: '⚡ Schnellstart AN' }) });
      await fast.getByRole('button', { name: '⚡ Schnellstart AN' }).click();
      const fastLine = fast.locator('.switch-error');
      await expect.poll(() => fastLine.textContent()).toBe('Änderung fehlgeschlagen: Der Datenträger ist schreibgeschützt (Einstellungen „settings.json“).');
      await onScreen(page, fastLine);
      expect(await fast.locator('.pill').textContent()).toBe('AUS (Normal-Modus)');
      expect(await fast.getByRole('button', { name: '⚡ Schnellstart AN' }).isEnabled()).toBe(true);

      const gc = page.locator('.tuning-section', { has: page.locator('.gc-grid') });
      await gc.getByText('ZGC', { exact: true }).click();
      const gcLine = gc.locator('.switch-error');
      await expect.poll(() => gcLine.textContent()).toBe('Änderung fehlgeschlagen: Der Datenträger ist schreibgeschützt (Einstellungen „settings.json“).');
      await onScreen(page, gcLine);
      await expect.poll(() => gc.locator('.gc-option.active .gc-option-label').textContent()).toBe('G1GC');
      await shot(page, 'tuning-gc');
      // Only the control that failed has a line: no notice at the top of the page.
      expect(await page.locator('.switch-error').count()).toBe(2);

      await page.getByRole('button', { name: '🔄 ALLES ZURÜCKSETZEN' }).click();
      await page.getByRole('dialog', { name: 'Performance-Reset?' }).getByRole('button', { name: 'Zurücksetzen' }).click();
      const reset = page.locator('.tuning-section', { has: page.getByRole('button', { name: '🔄 ALLES ZURÜCKSETZEN' }) }).locator('.alert');
      await expect.poll(() => reset.textContent()).toBe('Fehler: Kein Zugriff auf options.txt.');
      expect(await reset.getAttribute('class')).toBe('alert error');
    });
  });

  it('settings name a failed save beside its control, in view, and show the stored value again', async () => {
    const bridge = { get_settings: { ...settings, default_max_ram_mb: 8192 }, save_settings: { error: 'io: No space left on device (os error 28)', failure: { kind: 'disk_full', path: '/data/settings.json' } } };
    await withPage(size, bridge, async (page) => {
      await nav(page, 'Einstellungen');
      const ram = page.locator('.card', { has: page.locator('.preset-row') });
      await ram.locator('.preset-card', { hasText: 'Viel' }).click();
      const presetLine = ram.locator('.alert.error');
      await expect.poll(() => presetLine.textContent()).toBe('Speichern fehlgeschlagen: Der Datenträger ist voll (Einstellungen „settings.json“).');
      await onScreen(page, presetLine);
      expect(await ram.locator('.preset-card.active .preset-label').textContent()).toBe('Normal');

      await page.getByText('Erweitert (für Profis)').click();
      const java = page.locator('.card', { hasText: 'Eigener Java-Pfad' });
      const field = java.locator('input');
      // Chromium runs on Linux here: the example is this system's.
      expect(await field.getAttribute('placeholder')).toBe('z.B. /usr/lib/jvm/java-21-openjdk-amd64/bin/java');
      await field.scrollIntoViewIfNeeded();
      await field.fill('/opt/jdk-21/bin/java');
      const javaLine = java.locator('.alert.error');
      await expect.poll(() => javaLine.textContent()).toBe('Speichern fehlgeschlagen: Der Datenträger ist voll (Einstellungen „settings.json“).');
      await onScreen(page, javaLine);
      expect(await field.inputValue()).toBe('/opt/jdk-21/bin/java');
      // One line, beside the control that failed.
      expect(await page.locator('.settings-page .alert.error').count()).toBe(1);
      await shot(page, 'settings-java');
    });
  });

  it('tuning brings the outcome of the lag fix into view and shows no other modpack\'s packs when a list fails', async () => {
    const second = { ...(answers.list_instances as Record<string, unknown>[])[0], id: 'second', name: 'Zweite Welt' };
    const bridge = {
      ...tuning,
      list_instances: [...(answers.list_instances as unknown[]), second],
      tuning_install_lag_fix: {
        error: 'http: error sending request for url (https://api.modrinth.com/v2/project/noisium/version): dns error',
        failure: { kind: 'host_unknown', host: 'api.modrinth.com', path: '/v2/project/noisium/version' },
      },
    };
    await withPage(size, bridge, async (page) => {
      await nav(page, 'Tuning');
      await expect.poll(() => page.locator('.pack-row').count()).toBe(1);
      await page.getByRole('button', { name: '🛠️ Lag-Fix installieren' }).click();
      const outcome = page.locator('.tuning-section', { has: page.getByRole('button', { name: '🛠️ Lag-Fix installieren' }) }).locator('.notice-column');
      await expect.poll(() => outcome.textContent()).toBe('❌ Fehler: Modrinth ist nicht erreichbar – nichts installiert.↻ Nochmal versuchen');
      await onScreen(page, outcome);
      await shot(page, 'tuning-lag-fix');

      await setAnswer(page, 'tuning_list_resourcepacks', {
        error: 'io: Not a directory (os error 20)',
        failure: { kind: 'not_a_folder', path: '/data/instances/second/resourcepacks' },
      });
      await page.locator('.tuning-select').selectOption('second');
      const packs = page.locator('.tuning-section', { has: page.getByRole('button', { name: 'Alle deaktivieren' }) });
      await expect.poll(() => packs.locator('.list-error span').textContent()).toBe('Resource Packs konnten nicht geladen werden: resourcepacks ist kein Ordner.');
      expect(await packs.locator('.pack-row').count()).toBe(0);
      expect(await packs.locator('p').first().textContent()).toBe('Jeder aktive Pack kostet VRAM und Lade-Zeit.');
    });
  });

  it('a lag fix whose eight downloads fail their checksum says so in one line naming the mods, without paths', async () => {
    const mods = ['noisium', 'ferritecore', 'modernfix', 'lithium', 'krypton', 'c2me', 'memoryleakfix', 'ksyxis'];
    const file = (mod: string) => `/home/jörg/.local/share/QuarnLauncher/instances/${survival}/mods/${mod}.jar`;
    const bridge = {
      ...tuning,
      tuning_install_lag_fix: {
        installed: ['entityculling'],
        already_present: [],
        skipped: [],
        errors: mods.map((mod) => `${mod}: hash mismatch for ${file(mod)}`),
        failures: mods.map((mod) => ({ item: mod, failure: { kind: 'download_corrupt', path: file(mod) } })),
      },
    };
    await withPage(size, bridge, async (page) => {
      await nav(page, 'Tuning');
      await page.getByRole('button', { name: '🛠️ Lag-Fix installieren' }).click();
      const failures = page.locator('.tuning-section', { has: page.getByRole('button', { name: '🛠️ Lag-Fix installieren' }) }).locator('.failure-list');
      await expect.poll(() => failures.locator('li').count()).toBe(1);
      expect(await failures.textContent()).toBe(`❌ Fehler: ${mods.join(', ')} — Download beschädigt (Prüfsumme passt nicht).`);
      // One line of the width it has, not a box of full paths.
      expect((await failures.boundingBox())!.height).toBeLessThan(120);
      await onScreen(page, failures);
      await shot(page, 'tuning-lag-fix-checksums');
    });
  });

  it('home, stats, tuning and settings replace "Lade…" with the reason and a retry that loads', async () => {
    const broken = { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances.json' } };
    await withPage(size, { ...tuning, list_instances: broken, get_settings: broken }, async (page) => {
      const pages: [string, string, string, string][] = [
        ['Home', '.home-page .list-error:not(.home-failure)', 'Modpacks konnten nicht geladen werden: ', '.home-card'],
        ['Statistik', '.stats-page .list-error', 'Modpacks konnten nicht geladen werden: ', '.stat-tiles'],
        ['Tuning', '.tuning-page .list-error', 'Einstellungen konnten nicht geladen werden: ', '.tuning-select'],
        ['Einstellungen', '.settings-page .list-error', 'Einstellungen konnten nicht geladen werden: ', '.preset-card'],
      ];
      for (const [label, where, lead, shown] of pages) {
        await setAnswer(page, 'list_instances', broken);
        await setAnswer(page, 'get_settings', broken);
        await nav(page, label);
        const line = page.locator(where);
        await expect.poll(() => line.locator('span').textContent()).toBe(lead + 'Kein Zugriff auf Modpack-Liste „instances.json“.');
        await onScreen(page, line);
        expect(await page.getByText(/^(Lade|Lädt)/).count()).toBe(0);
        if (label === 'Einstellungen') await shot(page, 'settings-load');
        // The retry on the same visit loads what is there now.
        await setAnswer(page, 'list_instances', answers.list_instances);
        await setAnswer(page, 'get_settings', settings);
        await retry(line);
        await expect.poll(() => page.locator(shown).count()).toBeGreaterThan(0);
        expect(await line.count()).toBe(0);
      }
    });
  });

  it('one core error reads the same on every page and in the notice', async () => {
    const broken = { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances.json' } };
    await withPage(size, { list_instances: broken, duplicate_instance: broken }, async (page) => {
      const german = 'Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.';
      await expect.poll(() => page.locator('.home-page .list-error span').first().textContent()).toBe(german);
      await nav(page, 'Modpacks');
      await expect.poll(() => page.locator('.instance-list .list-error span').textContent()).toBe(german);
      await nav(page, 'Statistik');
      await expect.poll(() => page.locator('.stats-page .list-error span').textContent()).toBe(german);
      await nav(page, 'Server');
      await expect.poll(() => page.locator('.join-area [role=alert]').textContent()).toBe(german);

      await setAnswer(page, 'list_instances', answers.list_instances);
      await openLibrary(page);
      await page.locator('.advanced-toggle').click();
      await page.getByRole('button', { name: 'Duplizieren' }).click();
      const notice = page.getByRole('dialog', { name: 'Duplizieren fehlgeschlagen: Kein Zugriff auf Modpack-Liste „instances.json“.' });
      await expect.poll(() => notice.count()).toBe(1);
    });
  });

  it('outside services fail in German with the service named; a failed search is not "Nichts gefunden."', async () => {
    services.handlers.set('/status/', () => ({ status: 503, statusText: 'Service Unavailable', body: 'down' }));
    // The catalogue's address leads nowhere: the connection is refused.
    await withPage(
      size,
      {},
      async (page) => {
        const status = page.locator('.home-failure span');
        await expect.poll(() => status.textContent()).toBe('Server-Status konnte nicht abgerufen werden: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).');
        // The sidebar's dot is not green and says why.
        const dot = page.locator('.sidebar .server-dot');
        await expect.poll(() => dot.getAttribute('class')).toBe('server-dot failed');
        expect(await dot.getAttribute('aria-label')).toBe('Server-Status unbekannt: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).');
        expect(await dot.evaluate((e) => getComputedStyle(e).backgroundColor)).toBe('rgba(0, 0, 0, 0)');

        await nav(page, 'Entdecken');
        const line = page.locator('.discover-page .error-box');
        await expect.poll(() => line.textContent()).toBe('Suche fehlgeschlagen: Modrinth ist nicht erreichbar.');
        await onScreen(page, line);
        expect(await page.getByText('Nichts gefunden.').count()).toBe(0);
        await shot(page, 'search');
      },
      ['http://127.0.0.1:9', ''],
    );
  });

  it('home offers a first modpack only when there is none, and a version without a file says so', async () => {
    const unplayed = (answers.list_instances as { last_played: string | null }[]).map((i) => ({ ...i, last_played: null }));
    services.handlers.set('/modrinth/project/', () => ({ body: newerSodium('x.jar', false) }));
    await withPage(size, { list_instances: unplayed, list_instance_mods: [] }, async (page) => {
      await expect.poll(() => page.getByText('Noch nichts gespielt.').count()).toBe(1);
      expect(await page.getByText('Erstes Modpack erstellen').count()).toBe(0);
      expect(await page.locator('.play-btn').count()).toBe(1);

      await nav(page, 'Entdecken');
      await page.locator('.mod-card').first().click();
      const dialog = page.locator('.project-dialog');
      await dialog.getByRole('button', { name: 'Installieren' }).click();
      await expect.poll(() => dialog.locator('.error-box').textContent()).toBe('Diese Version hat keine Datei zum Herunterladen.');
      expect(await count(page, 'install_mod')).toBe(0);
    });
  });
});
