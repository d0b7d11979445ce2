// Dialogs by keyboard: focus moves in when one opens, stays inside while it is
// open and goes back when it closes, Escape closes it (each dialog of the page);
// removing a mod asks with the page's own dialog; offline the create dialog
// takes a typed version.
import { existsSync } from 'node:fs';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { modrinthApiUrl } from '../src/lib/config';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { distDir, jsonFixture, launchBrowser, openPage } from './support/harness';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const catalogue = jsonFixture<{ hits: Record<string, unknown[]>; versions: Record<string, unknown[]> }>('modrinth.json');

beforeAll(async () => {
  if (!existsSync(distDir + 'index.html')) throw new Error('ui/dist is missing: run `npm run build` first');
  server = await serveDist(distDir);
  services = await startFakeServices();
  services.handlers.set('/modrinth/search', () => ({ body: { hits: catalogue.hits.mod, offset: 0, limit: 30, total_hits: 2 } }));
  services.handlers.set('/modrinth/project/', (req) => ({ body: catalogue.versions[decodeURIComponent(req.path.split('/')[3])] ?? [] }));
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await services?.close();
  await server?.close();
});

const answers = jsonFixture<Record<string, unknown>>('library.json');
const focused = (page: Page) =>
  page.evaluate(() => {
    const e = document.activeElement as HTMLElement | null;
    return { text: e?.textContent ?? '', inDialog: !!e?.closest('[role=dialog]') };
  });

async function openLibrary(page: Page) {
  await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
  await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(2);
}

describe('dialogs by keyboard (chromium, fake bridge)', () => {
  // Each case puts the focus on the element the dialog should give it back to, then opens it.
  const survival = '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f';
  const emit = (page: Page, event: string, payload: unknown) =>
    page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);
  const button = (name: string) => (page: Page) => page.getByRole('button', { name, exact: true });
  const enter = (page: Page) => page.keyboard.press('Enter');
  const cases: {
    dialog: string;
    name?: string;
    focusText?: string;
    prepare?: (page: Page) => Promise<void>;
    opener: (page: Page) => Locator;
    open: (page: Page) => Promise<void>;
    /** Runs while the dialog is open, before Escape closes it. */
    meanwhile?: (page: Page) => Promise<void>;
  }[] = [
    { dialog: 'create', name: 'Neues Modpack', opener: button('+ Neues Modpack'), open: enter },
    { dialog: 'delete', name: 'Modpack löschen?', focusText: 'Abbrechen', opener: button('🗑 Löschen'), open: enter },
    {
      dialog: 'FPS boost',
      name: '⚡ FPS Boost',
      opener: button('Starten'),
      open: enter,
      // While it runs, a stray click on the backdrop leaves it open (Escape would cancel the run,
      // see the library's tests); once it has ended, Escape closes its report.
      meanwhile: async (page) => {
        await page.mouse.click(5, 5);
        expect(await page.getByRole('dialog').count()).toBe(1);
        await page.evaluate(() => window.__fake!.release('fps_boost', { installed: ['Sodium'], skipped: [] }));
        // The result's own line: the running text names Sodium too.
        await expect.poll(() => page.getByRole('dialog').getByText('Sodium', { exact: true }).count()).toBe(1);
      },
    },
    {
      dialog: 'crash',
      name: 'Spiel ist abgestürzt',
      prepare: (page) => button('▶ Spielen')(page).click(),
      opener: (page) => page.locator('.instance-list .search-input'),
      open: (page) => emit(page, 'game:exit', { instance_id: survival, code: 1 }),
    },
    {
      dialog: 'project detail',
      name: 'Sodium',
      prepare: async (page) => {
        await button('Entdecken')(page).click();
        await expect.poll(() => page.locator('.mod-card').count()).toBe(2);
      },
      opener: (page) => page.locator('.mod-card', { hasText: 'Sodium' }),
      open: enter,
    },
    {
      dialog: 'mini-game',
      name: '🥚 Creeper-Jagd!',
      opener: button('Modpacks'),
      // Seven quick clicks on the brand; clicks from a script leave the focus where it is.
      open: (page) =>
        page.locator('.brand').evaluate((brand: HTMLElement) => {
          for (let i = 0; i < 7; i++) brand.click();
        }),
    },
    { dialog: 'command palette', name: 'Suche', opener: button('Modpacks'), open: (page) => page.keyboard.press('Control+k') },
  ];

  it.each(cases)('the $dialog dialog takes the focus, keeps it under Tab, closes on Escape and gives the focus back', async (c) => {
    const { context, page } = await openPage(browser, server.origin, {
      bridge: { ...answers, fps_boost: { hold: true } },
      services: { [modrinthApiUrl]: [services.origin, '/modrinth'] },
    });
    try {
      await openLibrary(page);
      await c.prepare?.(page);
      const opener = c.opener(page);
      await opener.focus();
      await opener.evaluate((e) => e.setAttribute('data-opener', ''));
      await c.open(page);
      const dialog = page.getByRole('dialog');
      await expect.poll(() => dialog.count()).toBe(1);
      if (c.name) expect(await page.getByRole('dialog', { name: c.name }).count()).toBe(1);
      await expect.poll(async () => (await focused(page)).inDialog).toBe(true);
      if (c.focusText) expect((await focused(page)).text).toBe(c.focusText);
      // Tab and Shift+Tab go round the dialog's controls; the page behind it is never reached.
      const first = await focused(page);
      for (const key of ['Tab', 'Shift+Tab']) {
        for (let i = 1; i <= 25; i++) {
          await page.keyboard.press(key);
          expect((await focused(page)).inDialog, `${key} no. ${i}`).toBe(true);
        }
      }
      expect(await focused(page)).toEqual(first);
      await c.meanwhile?.(page);
      await page.keyboard.press('Escape');
      await expect.poll(() => dialog.count()).toBe(0);
      expect(await page.evaluate(() => document.activeElement?.hasAttribute('data-opener'))).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('offline, the create dialog creates the instance with the version typed into "Suche"', async () => {
    const { context, page } = await openPage(browser, server.origin, {
      bridge: { ...answers, list_versions: { error: 'http: could not connect to piston-meta.mojang.com' } },
    });
    try {
      await openLibrary(page);
      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const dialog = page.getByRole('dialog');
      await expect.poll(() => dialog.locator('.version-error').count()).toBe(1);
      await page.keyboard.type('Ohne Netz');
      await dialog.getByPlaceholder('1.21...').fill('1.21.4');
      expect(await dialog.locator('.version-row.active').textContent()).toBe('1.21.4eingegeben');
      await dialog.getByRole('button', { name: 'Erstellen' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      const sent = await page.evaluate(() => window.__fake!.calls.filter((c) => c.command === 'create_instance'));
      expect(sent).toEqual([{ command: 'create_instance', args: { name: 'Ohne Netz', versionId: '1.21.4' } }]);
    } finally {
      await context.close();
    }
  });

  it('removing a mod asks in the page; Escape keeps it, "Entfernen" removes it', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, remove_instance_mod: null } });
    try {
      await openLibrary(page);
      let dialogs = 0;
      page.on('dialog', (d) => {
        dialogs += 1;
        void d.dismiss();
      });
      const remove = page.getByRole('button', { name: 'Sodium entfernen' });
      await remove.click();
      const ask = page.getByRole('dialog', { name: '"sodium-fabric-0.6.5.jar" entfernen?' });
      await expect.poll(() => ask.count()).toBe(1);
      expect((await focused(page)).text).toBe('Abbrechen');
      await page.keyboard.press('Escape');
      await expect.poll(() => ask.count()).toBe(0);
      expect((await focused(page)).text).toBe('✕');

      await remove.click();
      await ask.getByRole('button', { name: 'Entfernen' }).click();
      await expect
        .poll(() => page.evaluate(() => window.__fake!.calls.filter((c) => c.command === 'remove_instance_mod')))
        .toEqual([{ command: 'remove_instance_mod', args: { instanceId: '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f', filename: 'sodium-fabric-0.6.5.jar' } }]);
      expect(dialogs).toBe(0);
      // The switches tell their state.
      expect(await page.getByRole('switch', { name: 'JourneyMap' }).getAttribute('aria-checked')).toBe('false');
      expect(await page.getByRole('button', { name: 'Modpacks', exact: true }).getAttribute('aria-current')).toBe('page');
    } finally {
      await context.close();
    }
  });
});
