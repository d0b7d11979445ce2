// What the page says when a command of the core fails: every failure ends in a
// German line on the page, never in silence or an endless "Lade…".
import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { avatarServiceUrl } from '../src/lib/config';
import { distDir, jsonFixture, launchBrowser, openPage } from './support/harness';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let browser: Browser;

beforeAll(async () => {
  if (!existsSync(distDir + 'index.html')) throw new Error('ui/dist is missing: run `npm run build` first');
  server = await serveDist(distDir);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await server?.close();
});

const answers = jsonFixture<Record<string, unknown>>('library.json');
const calls = (page: Page, command: string) =>
  page.evaluate((c) => window.__fake!.calls.filter((x) => x.command === c).length, command);

async function withPage(bridge: Record<string, unknown>, run: (page: Page) => Promise<void>) {
  const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, ...bridge } });
  try {
    await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
    await expect.poll(() => page.locator('.detail-title h2').textContent()).toContain('Survival Plus');
    await run(page);
  } finally {
    await context.close();
  }
}

describe('failures of core commands in chromium (fake bridge)', () => {
  it('create dialog: a version list that cannot be fetched is named, and the retry fetches it', async () => {
    const offline = { error: 'http: error sending request for url (https://piston-meta.mojang.com/mc/game/version_manifest_v2.json): Could not resolve host', failure: { kind: 'host_unknown', host: 'piston-meta.mojang.com' } };
    await withPage({ list_versions: offline }, async (page) => {
      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const line = page.locator('.modal .version-error');
      await expect
        .poll(() => line.locator('span').textContent())
        .toBe('Minecraft-Versionen konnten nicht geladen werden: Mojang ist nicht erreichbar.');
      expect(await page.locator('.modal .version-row').count()).toBe(0);

      await page.evaluate(() => {
        window.__fake!.answers.list_versions = [{ id: '1.21.4', type: 'release', url: '', time: '', releaseTime: '', sha1: '' }];
      });
      await line.getByRole('button', { name: '↻ Nochmal versuchen' }).click();
      await expect.poll(() => page.locator('.modal .version-row').count()).toBe(1);
      expect(await line.count()).toBe(0);
      expect(await calls(page, 'list_versions')).toBe(2);
      await page.locator('.modal input[type=text]').first().fill('Neu');
      expect(await page.getByRole('button', { name: 'Erstellen' }).isEnabled()).toBe(true);
    });
  });

  it('"▶ Spielen" without an account opens the accounts page and says why', async () => {
    await withPage({ list_accounts: { accounts: [], active_uuid: null } }, async (page) => {
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      const notice = page.locator('.accounts-page .need-account');
      await expect
        .poll(() => notice.textContent())
        .toBe('Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.');
      expect(await calls(page, 'launch_instance')).toBe(0);
      // A visit of its own shows the page without the reason.
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await page.getByRole('button', { name: 'Accounts', exact: true }).click();
      await expect.poll(() => page.locator('.accounts-page').count()).toBe(1);
      expect(await notice.count()).toBe(0);
    });
  });

  it('mods, resource packs and shaders show their failure instead of loading for ever', async () => {
    const failing = {
      list_instance_mods: { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances/a/mods' } },
      list_instance_resources: { error: 'Command list_instance_resources not found', failure: { kind: 'unknown_command', subject: 'list_instance_resources' } },
    };
    await withPage(failing, async (page) => {
      const list = page.locator('.instance-detail .list-error span');
      await expect.poll(() => list.textContent()).toBe('Mods konnten nicht geladen werden: Kein Zugriff auf mods.');
      expect(await page.getByText('Lade Mods...').count()).toBe(0);

      for (const tab of ['🎨 Resource Packs', '✨ Shader']) {
        await page.getByRole('button', { name: tab }).click();
        await expect
          .poll(() => list.textContent())
          .toBe('Liste konnte nicht geladen werden: Diese Funktion gibt es in dieser Launcher-Version nicht.');
      }

      // The retry asks again and shows the list once the core answers.
      await page.evaluate(() => {
        window.__fake!.answers.list_instance_resources = [{ filename: 'Faithful.zip', size: 2048, enabled: true }];
      });
      await page.locator('.instance-detail .list-error').getByRole('button', { name: '↻ Nochmal versuchen' }).click();
      await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(1);
      expect(await list.count()).toBe(0);
    });
  });

  it('a modpack list that cannot be read is named, and the retry reads it', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_instances: { error: 'json: bad instance file', failure: { kind: 'data_unreadable' } } } });
    try {
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      const line = page.locator('.instance-list .list-error');
      await expect.poll(() => line.locator('span').textContent()).toBe('Modpacks konnten nicht geladen werden: Gespeicherte Daten des Launchers sind beschädigt.');
      expect(await page.getByText('Erstes Modpack erstellen').count()).toBe(0);
      await page.evaluate((list) => {
        window.__fake!.answers.list_instances = list;
      }, answers.list_instances);
      await line.getByRole('button', { name: '↻ Nochmal versuchen' }).click();
      await expect.poll(() => page.locator('.instance-row').count()).toBe(2);
      expect(await line.count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('the overlays say what they could not read: the palette its modpacks, the player card its rank', async () => {
    // No ranks service is reachable here: the ranks file answers 404.
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_instances: { error: 'json: bad instance file', failure: { kind: 'data_unreadable' } } } });
    try {
      await expect.poll(() => page.locator('.player-card .player-card-failure').textContent()).toBe('⚠️ Rang konnte nicht geladen werden');
      await page.keyboard.press('Control+k');
      const palette = page.getByRole('dialog', { name: 'Suche' });
      await expect.poll(() => palette.getByRole('alert').textContent()).toBe('Modpacks konnten nicht geladen werden: Gespeicherte Daten des Launchers sind beschädigt.');
      expect(await palette.locator('.palette-item').count()).toBeGreaterThan(0);
    } finally {
      await context.close();
    }
  });

  it('a RAM setting that cannot be saved says so and the slider stays where it was left', async () => {
    await withPage({ update_instance_ram: { error: 'io: No space left on device (os error 28)', failure: { kind: 'disk_full', path: '/data/instances.json' } } }, async (page) => {
      const max = page.getByRole('slider', { name: 'Max' });
      await max.focus();
      await page.keyboard.press('ArrowRight');
      const line = page.locator('.ram-editor [role=alert]');
      await expect.poll(() => line.textContent()).toBe('RAM konnte nicht gespeichert werden: Der Datenträger ist voll (Modpack-Liste „instances.json“).');
      expect(await max.getAttribute('aria-valuetext')).toBe('6.5 GB');
    });
  });

  it('a current skin that cannot be read is named on the skin page', async () => {
    await withPage({ skin_current: { error: 'auth expired', failure: { kind: 'sign_in_expired' } } }, async (page) => {
      await page.getByRole('button', { name: 'Skin', exact: true }).click();
      await expect
        .poll(() => page.locator('.skin-page .alert[role=alert]').textContent())
        .toBe('Aktueller Skin konnte nicht geladen werden: Die Anmeldung ist abgelaufen. Bitte melde dich neu an.');
    });
  });

  it('a crash whose analysis fails still opens the crash dialog, saying why', async () => {
    await withPage({ analyze_crash: { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances/a/crash-reports' } } }, async (page) => {
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await page.evaluate(() => window.__fake!.emit('game:exit', { instance_id: '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f', code: 1 }));
      const dialog = page.getByRole('dialog', { name: 'Spiel ist abgestürzt' });
      await expect.poll(() => dialog.getByRole('alert').textContent()).toBe('Crash-Analyse fehlgeschlagen: Kein Zugriff auf crash-reports.');
      await dialog.getByRole('button', { name: 'Schließen' }).click();
      expect(await dialog.count()).toBe(0);
    });
  });

  it('an account list that cannot be read is named on the accounts page, and the retry reads it', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_accounts: { error: 'keyring: locked', failure: { kind: 'keyring_failed' } } } });
    try {
      await page.getByRole('button', { name: 'Accounts', exact: true }).click();
      const line = page.locator('.accounts-page .list-error');
      await expect.poll(() => line.locator('span').textContent()).toBe('Accounts konnten nicht geladen werden: Der Schlüsselbund hat die Anmeldedaten nicht herausgegeben.');
      await page.evaluate((store) => {
        window.__fake!.answers.list_accounts = store;
      }, answers.list_accounts);
      await line.getByRole('button', { name: '↻ Nochmal versuchen' }).click();
      await expect.poll(() => page.locator('.account-card').count()).toBe(1);
      expect(await line.count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('a stop that fails says so while the game runs on', async () => {
    await withPage({ stop_instance: { error: 'io: No such process (os error 3)', failure: { kind: 'file_failed', code: 3 } } }, async (page) => {
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await page.evaluate(() =>
        window.__fake!.emit('game:log', { instance_id: '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f', stream: 'stdout', line: 'running' }),
      );
      await page.getByRole('button', { name: '⏹ Stoppen' }).click();
      await expect.poll(() => page.locator('.instance-detail [role=alert]').textContent()).toBe('Stoppen fehlgeschlagen: Dateifehler (Fehler 3).');
      expect(await page.getByRole('button', { name: '⏹ Stoppen' }).count()).toBe(1);
    });
  });

  it('the server page names instances that cannot be read instead of saying there are none', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_instances: { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances.json' } } } });
    try {
      await page.getByRole('button', { name: 'Server', exact: true }).click();
      await expect
        .poll(() => page.locator('.join-area [role=alert]').textContent())
        .toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
      expect(await page.getByText('Kein Modpack vorhanden.').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  // A failing switch or removal names what failed, the list is read again, and
  // the rows (and the switch) show what is really there.
  const packs = [{ filename: 'Faithful.zip', size: 2048, enabled: true }];
  it.each([
    {
      what: 'mod switch',
      bridge: { set_mod_enabled: { error: 'io: Permission denied (os error 13)', failure: { kind: 'access_denied', path: '/data/instances/a/mods/journeymap.jar' } } },
      act: (page: Page) => page.getByRole('switch', { name: 'JourneyMap' }).click(),
      line: 'JourneyMap konnte nicht aktiviert werden: Kein Zugriff auf journeymap.jar.',
      list: 'list_instance_mods',
      switchName: 'JourneyMap',
      checked: 'false',
    },
    {
      what: 'mod removal',
      bridge: {},
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'Sodium entfernen' }).click();
        await page.getByRole('dialog').getByRole('button', { name: 'Entfernen' }).click();
      },
      line: 'Sodium konnte nicht entfernt werden: Diese Funktion gibt es in dieser Launcher-Version nicht.',
      list: 'list_instance_mods',
      switchName: 'Sodium',
      checked: 'true',
    },
    {
      what: 'resource pack switch',
      tab: '🎨 Resource Packs',
      bridge: { list_instance_resources: packs, set_resource_enabled: { error: 'unsafe path: Faithful.zip', failure: { kind: 'unsafe_path', path: 'Faithful.zip' } } },
      act: (page: Page) => page.getByRole('switch', { name: 'Faithful.zip' }).click(),
      line: 'Faithful.zip konnte nicht deaktiviert werden: Unsicherer Dateiname: Faithful.zip',
      list: 'list_instance_resources',
      switchName: 'Faithful.zip',
      checked: 'true',
    },
    {
      what: 'shader removal',
      tab: '✨ Shader',
      bridge: { list_instance_resources: packs, remove_instance_resource: { error: 'disk on fire' } },
      act: async (page: Page) => {
        await page.getByRole('button', { name: 'Faithful.zip entfernen' }).click();
        await page.getByRole('dialog').getByRole('button', { name: 'Entfernen' }).click();
      },
      line: 'Faithful.zip konnte nicht entfernt werden: disk on fire',
      list: 'list_instance_resources',
      switchName: 'Faithful.zip',
      checked: 'true',
    },
  ])('a failing $what says what failed and keeps the list as it is', async (c) => {
    await withPage(c.bridge, async (page) => {
      if (c.tab) await page.getByRole('button', { name: c.tab }).click();
      const row = page.getByRole('switch', { name: c.switchName });
      await expect.poll(() => row.count()).toBe(1);
      const asked = await calls(page, c.list);
      await c.act(page);
      const line = page.locator('.instance-detail .action-error');
      await expect.poll(() => line.textContent()).toBe(c.line);
      expect(await line.getAttribute('role')).toBe('alert');
      await expect.poll(() => calls(page, c.list)).toBe(asked + 1);
      expect(await row.getAttribute('aria-checked')).toBe(c.checked);
      expect(await row.isEnabled()).toBe(true);
    });
  });

  it('a failed start and the progress read in German; an unknown error is shown as it comes', async () => {
    await withPage({ launch_instance: { error: 'version not found: 1.99', failure: { kind: 'version_not_found', subject: '1.99' } } }, async (page) => {
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      const box = page.locator('.instance-detail .error-box');
      await expect.poll(() => box.textContent()).toBe('Fehler: Die Minecraft-Version 1.99 gibt es nicht.');
      await page.evaluate(() => {
        window.__fake!.answers.launch_instance = { error: 'loader exploded' };
      });
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await expect.poll(() => box.textContent()).toBe('Fehler: loader exploded');
    });
  });

  it('a head picture that does not load gives way to the player\'s initial', async () => {
    // The avatar service answers 404 for every picture.
    const services = { [avatarServiceUrl]: [server.origin, '/no-such-avatar'] as [string, string] };
    const { context, page } = await openPage(browser, server.origin, { bridge: answers, services });
    try {
      await expect.poll(() => page.locator('.sidebar .avatar-initial').textContent()).toBe('S');
      await page.getByRole('button', { name: 'Accounts', exact: true }).click();
      await expect.poll(() => page.locator('.account-card .avatar-initial').textContent()).toBe('S');
      expect(await page.locator('.account-card img').count()).toBe(0);
      // Lets the forwarded picture requests end before the context goes.
      await page.waitForLoadState('networkidle');
    } finally {
      await context.close();
    }
  });
});
