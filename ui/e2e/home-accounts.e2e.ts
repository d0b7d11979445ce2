import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { modrinthApiUrl, modrinthImageUrl, statusServiceUrl } from '../src/lib/config';
import { distDir, fixture, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const answers = jsonFixture<Record<string, unknown>>('pages.json');
const catalogue = jsonFixture<{ categories: unknown[]; hits: Record<string, unknown[]> }>('modrinth.json');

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

const players = Array.from({ length: 7 }, (_, i) => ({
  uuid: `0000000${i}-0000-4000-8000-000000000000`,
  name_online: `Spieler${i}`,
  name_raw: `Spieler${i}`,
  name_clean: `Spieler${i}`,
  name_html: `<span>Spieler${i}</span>`,
}));

// The status service in the shape its v2 Java endpoint answers.
const onlineStatus = {
  online: true,
  host: 'play.quarn.app',
  port: 25565,
  ip_address: '127.0.0.1',
  eula_blocked: false,
  retrieved_at: 1760000000000,
  expires_at: 1760000060000,
  version: { name_raw: '1.21.4', name_clean: '1.21.4', name_html: '1.21.4', protocol: 769 },
  players: { online: 7, max: 100, list: players },
  motd: { raw: '§aQuarn', clean: 'Quarn Server\nJetzt mit Hardcore', html: '<span>Quarn</span>' },
  icon: null,
  mods: [],
  software: null,
  plugins: [],
  srv_record: null,
};

beforeEach(() => {
  services.requests.length = 0;
  services.handlers.clear();
  services.handlers.set('/status/', () => ({ body: onlineStatus }));
  services.handlers.set('/modrinth/search', () => ({ body: { hits: catalogue.hits.mod } }));
  services.handlers.set('/modrinth/tag/category', () => ({ body: catalogue.categories }));
  services.handlers.set('/images/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
});

async function open(storage: Record<string, string> = {}, bridge: Record<string, unknown> = answers) {
  return openPage(browser, server.origin, {
    bridge,
    storage,
    services: {
      [statusServiceUrl]: [services.origin, '/status'],
      [modrinthApiUrl]: [services.origin, '/modrinth'],
      [modrinthImageUrl]: [services.origin, '/images'],
    },
  });
}

const calls = (page: Page) => page.evaluate(() => window.__fake!.calls);
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);

async function settle(page: Page) {
  await page.evaluate(async () => {
    await Promise.all(
      [...document.images].map((img) => (img.complete ? null : new Promise((done) => (img.onload = img.onerror = done)))),
    );
    document.getAnimations().forEach((a) => a.finish());
  });
}

describe('home page', () => {
  it('shows the live status with 5 heads and +2, and plays the last instance onto the server', async () => {
    const { context, page } = await open();
    try {
      await expect.poll(() => page.locator('.sw-info').textContent()).toBe('7 Spieler online');
      expect(services.requests.filter((r) => r.path.startsWith('/status/'))).toEqual([
        expect.objectContaining({ path: '/status/v2/status/java/play.quarn.app', query: { query: 'false' } }),
      ]);
      expect(await page.locator('.home-hero .hint').first().textContent()).toBe('play.quarn.app ist online — 7 Spieler warten auf dich!');
      expect(await page.locator('.sw-heads img').count()).toBe(5);
      expect(await page.locator('.sw-more').textContent()).toBe('+2');
      expect(await page.locator('.home-section h2').allTextContents()).toEqual(['Zuletzt gespielt']);

      await page.locator('.play-btn').click();
      await expect.poll(() => page.locator('.play-btn').textContent()).toBe('✓ Gestartet');
      expect((await calls(page)).filter((c) => c.command === 'launch_instance')).toEqual([
        { command: 'launch_instance', args: { instanceId: 'inst-fabric', server: { host: 'play.quarn.app', port: 25565 } } },
      ]);
      await page.locator('.server-widget').click();
      await expect.poll(() => page.locator('.nav-btn.active').textContent()).toBe('Server');
    } finally {
      await context.close();
    }
  });

  it('says so when the status service fails, keeps the start onto the server, and keeps working', async () => {
    services.handlers.set('/status/', () => ({ status: 503, body: 'down' }));
    const { context, page } = await open();
    try {
      await expect.poll(() => page.locator('.home-failure span').textContent()).toBe('Server-Status konnte nicht abgerufen werden: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).');
      expect(await page.locator('.play-btn').textContent()).toBe('▶ SPIELEN');
      expect(await page.locator('.server-widget').count()).toBe(0);
      await page.getByRole('button', { name: '🧭 Entdecken' }).click();
      await expect.poll(() => page.locator('.content h1').textContent()).toBe('Entdecken');
    } finally {
      await context.close();
    }
  });
});

describe('accounts page', () => {
  it('signs in through the pop-up: opening, error, cancel, success; activates and removes with confirmation', async () => {
    const { context, page } = await open();
    try {
      await page.getByRole('button', { name: 'Accounts' }).click();
      await expect.poll(() => page.locator('.account-card').count()).toBe(2);
      await expect.poll(() => page.evaluate(() => window.__fake!.listeners('auth:error'))).toBe(1);
      const button = page.locator('.accounts-page .page-header .btn');
      await button.click();
      await expect.poll(() => button.textContent()).toBe('Login-Fenster offen...');
      expect(await button.isDisabled()).toBe(true);
      await emit(page, 'auth:error', 'no code in redirect');
      await expect.poll(() => page.locator('.error-box').textContent()).toBe('Login fehlgeschlagenno code in redirectOK');
      await page.getByRole('button', { name: 'OK' }).click();

      // The player closes the window: back at rest, no failure line.
      await button.click();
      await expect.poll(() => button.isDisabled()).toBe(true);
      await emit(page, 'auth:cancel', null);
      await expect.poll(() => button.textContent()).toBe('Mit Microsoft anmelden');
      expect(await button.isDisabled()).toBe(false);
      expect(await page.locator('.error-box').count()).toBe(0);

      await button.click();
      await page.evaluate(() => {
        const store = window.__fake!.answers.list_accounts as { accounts: { uuid: string; username: string }[]; active_uuid: string };
        store.accounts.push({ uuid: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee', username: 'Neu' });
        store.active_uuid = 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee';
      });
      await emit(page, 'auth:success', { uuid: 'aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee', username: 'Neu' });
      await expect.poll(() => page.locator('.account-card.active .username').textContent()).toBe('Neu');
      expect(await button.textContent()).toBe('Mit Microsoft anmelden');
      await expect.poll(() => page.locator('.account-tag .account-name').textContent()).toBe('Neu');

      // The page's own question; declining it sends nothing.
      const native: string[] = [];
      page.on('dialog', (d) => {
        native.push(d.message());
        void d.dismiss();
      });
      await page.locator('.account-card', { hasText: 'Alex' }).getByRole('button', { name: 'Entfernen' }).click();
      await page.getByRole('dialog', { name: 'Account "Alex" entfernen?' }).getByRole('button', { name: 'Abbrechen' }).click();
      expect(await page.getByRole('dialog').count()).toBe(0);
      expect(native).toEqual([]);
      expect((await calls(page)).map((c) => c.command)).not.toContain('remove_account');
      await page.locator('.account-card', { hasText: 'Alex' }).getByRole('button', { name: 'Aktivieren' }).click();
      await expect.poll(async () => (await calls(page)).at(-2)).toEqual({
        command: 'set_active_account',
        args: { uuid: '853c80ef-3c37-49fd-aa49-938b674adae6' },
      });
    } finally {
      await context.close();
    }
  });
});

describe('screenshots', () => {
  it('takes the home, discover and accounts pages in two themes', async () => {
    for (const theme of ['quarn', 'sunset']) {
      const { context, page } = await open({ 'quarn-theme': theme, 'quarn-favorites': '["inst-vanilla"]' });
      try {
        await expect.poll(() => page.locator('.sw-info').textContent()).toBe('7 Spieler online');
        await settle(page);
        await page.screenshot({ path: `${resultsDir}home-${theme}.png` });
        await page.getByRole('button', { name: 'Entdecken', exact: true }).click();
        await expect.poll(() => page.locator('.mod-card').count()).toBe(2);
        await settle(page);
        await page.screenshot({ path: `${resultsDir}discover-${theme}.png` });
        await page.getByRole('button', { name: 'Accounts' }).click();
        await expect.poll(() => page.locator('.account-card').count()).toBe(2);
        await settle(page);
        await page.screenshot({ path: `${resultsDir}accounts-${theme}.png` });
        expect(existsSync(`${resultsDir}accounts-${theme}.png`)).toBe(true);
      } finally {
        await context.close();
      }
    }
  });
});
