import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { avatarServiceUrl, ranksFileUrl, statusServiceUrl } from '../src/lib/config';
import { distDir, fixture, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const answers = jsonFixture<Record<string, unknown>>('pages.json');
const ranks = {
  players: [
    { uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5', username: 'Steve', rank: 'founder' },
    { uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', username: 'Alex', rank: 'owner' },
    { uuid: 'aaaaaaaa-0000-4000-8000-000000000001', username: 'Mia', rank: 'moderator' },
    { uuid: 'aaaaaaaa-0000-4000-8000-000000000002', username: 'Tom', rank: 'legende' },
  ],
  ranks: { '069a79f4-44e9-4726-a5be-fca90e38aaf5': 'founder' },
};

const status = (online: number) => ({
  online: true,
  host: 'play.quarn.app',
  port: 25565,
  version: { name_raw: '1.21.4', name_clean: '1.21.4' },
  players: {
    online,
    max: 100,
    list: [{ uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', name_raw: 'Alex', name_clean: 'Alex' }],
  },
  motd: { raw: '', clean: 'Quarn Server\nHardcore & Survival', html: '' },
  icon: null,
});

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

beforeEach(() => {
  services.requests.length = 0;
  services.handlers.clear();
  services.handlers.set('/status/', () => ({ body: status(12) }));
  services.handlers.set('/ranks.json', () => ({ body: ranks }));
  services.handlers.set('/avatar/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
  services.handlers.set('/body/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
});

async function open(storage: Record<string, string> = {}) {
  return openPage(browser, server.origin, {
    bridge: { ...answers, list_instance_mods: [{ filename: 'a.jar' }, { filename: 'b.jar' }] },
    storage,
    services: {
      [statusServiceUrl]: [services.origin, '/status'],
      [ranksFileUrl]: [services.origin, '/ranks.json'],
      [avatarServiceUrl]: [services.origin, ''],
    },
  });
}

const calls = (page: Page) => page.evaluate(() => window.__fake!.calls);
const goTo = (page: Page, label: string) => page.locator('.nav-btn', { hasText: label }).click();
async function settle(page: Page) {
  await page.evaluate(async () => {
    await Promise.all([...document.images].map((img) => (img.complete ? null : new Promise((done) => (img.onload = img.onerror = done)))));
    document.getAnimations().forEach((a) => a.finish());
  });
}

describe('command palette', () => {
  it('opens with Ctrl+K, filters, moves with the arrows and runs with Enter', async () => {
    const { context, page } = await open();
    try {
      await expect.poll(() => page.locator('.account-tag').textContent()).toContain('Steve');
      await page.keyboard.press('Control+k');
      await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toBe('palette-input');
      expect(await page.locator('.palette-item').count()).toBe(12);
      await page.keyboard.type('1');
      expect(await page.locator('.nav-btn.active').textContent()).toBe('Home');
      await page.keyboard.press('Backspace');
      await page.keyboard.type('fabric');
      expect(await page.locator('.palette-label').allTextContents()).toEqual(['▶ Starte: Survival Plus']);
      await page.keyboard.press('Enter');
      await expect.poll(() => page.locator('.palette').count()).toBe(0);
      expect((await calls(page)).filter((c) => c.command === 'launch_instance')).toEqual([{ command: 'launch_instance', args: { instanceId: 'inst-fabric' } }]);

      await page.keyboard.press('Control+k');
      await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toBe('palette-input');
      expect(await page.locator('.palette-input').inputValue()).toBe('');
      await page.keyboard.type('theme');
      await page.keyboard.press('ArrowDown');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}palette.png` });
      await page.keyboard.press('Enter');
      await expect.poll(() => page.evaluate(() => localStorage.getItem('quarn-theme'))).toBe('ozean');
      await page.keyboard.press('Control+k');
      // Escape belongs to the search field, which takes the focus 30 ms after opening.
      await expect.poll(() => page.evaluate(() => document.activeElement?.className)).toBe('palette-input');
      await page.keyboard.press('Escape');
      await expect.poll(() => page.locator('.palette').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe('server page', () => {
  it('shows the live status, players, the history chart, copies the address and joins', async () => {
    const now = Date.now();
    const history = [0, 1, 2].map((i) => ({ t: now - (3 - i) * 150_000, n: 5 + i * 3 }));
    const { context, page } = await open({ 'quarn-player-history': JSON.stringify(history) });
    try {
      await context.grantPermissions(['clipboard-read', 'clipboard-write'], { origin: server.origin });
      await goTo(page, 'Server');
      await expect.poll(() => page.locator('.server-page .pill').textContent()).toBe('● Online');
      // The home page shown first asked once as well; every ask has the same address.
      const asked = services.requests.filter((r) => r.path.startsWith('/status/'));
      expect(asked.length).toBeGreaterThanOrEqual(1);
      for (const r of asked) expect([r.path, r.query]).toEqual(['/status/v2/status/java/play.quarn.app', { query: 'false' }]);
      expect(await page.locator('.server-motd').textContent()).toBe('Quarn Server\nHardcore & Survival');
      expect(await page.locator('.server-meta').textContent()).toBe('play.quarn.app kopierenMC 1.21.412 / 100 Spieler');
      // The reply added a fourth point; the chart shows from three.
      await expect.poll(() => page.locator('.chart-legend').textContent()).toBe('Max: 12Jetzt: 12');
      expect(JSON.parse((await page.evaluate(() => localStorage.getItem('quarn-player-history')))!)).toHaveLength(4);
      expect(await page.locator('.player-chip').textContent()).toBe('Alex');
      await page.locator('.player-chip').click();
      await expect.poll(() => page.evaluate(() => window.__fake!.opened)).toEqual(['https://namemc.com/profile/853c80ef-3c37-49fd-aa49-938b674adae6']);

      await page.locator('.copy-btn').click();
      await expect.poll(() => page.locator('.copy-state').textContent()).toBe('✓ kopiert');
      expect(await page.evaluate(() => navigator.clipboard.readText())).toBe('play.quarn.app');

      await page.getByRole('button', { name: '🚀 Direkt beitreten' }).click();
      await expect.poll(() => page.locator('.join-btn').textContent()).toBe('✓ Gestartet');
      expect((await calls(page)).filter((c) => c.command === 'launch_instance')).toEqual([
        { command: 'launch_instance', args: { instanceId: 'inst-fabric', server: { host: 'play.quarn.app', port: 25565 } } },
      ]);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}server.png` });
    } finally {
      await context.close();
    }
  });

  it('shows the failure line when the status service fails, and the page stays usable', async () => {
    services.handlers.set('/status/', () => ({ status: 503, statusText: 'Service Unavailable', body: 'down' }));
    const { context, page } = await open();
    try {
      await goTo(page, 'Server');
      await expect.poll(() => page.locator('.error-box').textContent()).toBe('Konnte Server-Status nicht abrufen: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).');
      // Nobody knows whether the server is up: not "● Offline".
      expect(await page.locator('.server-page .pill').textContent()).toBe('● Status unbekannt');
      // Unknown is not offline: the join goes ahead, as from home and the library.
      expect(await page.locator('.join-btn').isDisabled()).toBe(false);
      expect(await page.locator('.join-hint').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe('team page and player card', () => {
  it('groups the ranked players and colours the active player card', async () => {
    const { context, page } = await open();
    try {
      await expect.poll(() => page.locator('.player-card-rank').textContent()).toBe('Owner');
      expect(await page.locator('.player-card-name').textContent()).toBe('Steve');
      await goTo(page, 'Team');
      await expect.poll(() => page.locator('.rank-pill').allTextContents()).toEqual(['Owner', 'Moderator', 'legende']);
      expect(await page.locator('.rank-group').first().locator('.team-chip').allTextContents()).toEqual(['Alex', 'Steve']);
      expect(await page.locator('.page-header .hint').textContent()).toBe('Spieler mit Rang auf dem Quarn-Server · 4 Mitglieder');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}team.png` });
    } finally {
      await context.close();
    }
  });
});

describe('stats page and mini-game', () => {
  it('shows the totals from the instances, mod lists and play statistics', async () => {
    const { context, page } = await open({ 'quarn-playstats': JSON.stringify({ 'inst-fabric': { launches: 4, minutes: 95 } }) });
    try {
      await goTo(page, 'Statistik');
      await expect.poll(() => page.locator('.stat-tile').allTextContents()).toEqual([
        '📦2Modpacks',
        '🧩4Mods installiert',
        '🎮1davon schon gespielt',
        '🧠10GB RAM verteilt',
        '▶4Spiel-Starts',
        '⏱️1.6 hSpielzeit (seit Update)',
      ]);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}stats.png`, fullPage: true });
    } finally {
      await context.close();
    }
  });

  it('opens the mini-game after seven brand clicks, and a hit scores', async () => {
    const { context, page } = await open();
    try {
      for (let i = 0; i < 7; i++) await page.locator('.brand').click();
      await page.getByRole('button', { name: "▶ Los geht's!" }).click();
      const creeper = page.getByRole('button', { name: 'Creeper' }).first();
      await creeper.waitFor();
      await creeper.dispatchEvent('pointerdown');
      await expect.poll(() => page.locator('.cg-stats').textContent()).toMatch(/💥 1🏆 1$/);
      await page.screenshot({ path: `${resultsDir}creeper.png` });
      await page.getByRole('button', { name: '✕' }).click();
      expect(await page.locator('.creeper-game').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
