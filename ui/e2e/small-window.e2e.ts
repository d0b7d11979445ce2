// What a new player sees in the smallest windows: nothing cut, nothing pushed off, no sideways
// scrollbar, for the longest names the game and the player allow.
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
// The game's longest player name.
const longPlayer = 'Abcdefghijklmnop';
const longUuid = 'aaaaaaaa-0000-4000-8000-000000000016';
const longPack = 'Better Minecraft mit Freunden und allen Erweiterungen [FABRIC] 1.21.4';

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
  services.handlers.set('/status/', () => ({
    body: {
      online: true,
      host: 'play.quarn.app',
      port: 25565,
      players: { online: 1, max: 100, list: [{ uuid: longUuid, name_raw: longPlayer, name_clean: longPlayer }] },
      motd: { raw: '', clean: 'Quarn', html: '' },
      icon: null,
    },
  }));
  services.handlers.set('/ranks.json', () => ({ body: { players: [{ uuid: longUuid, username: longPlayer, rank: 'moderator' }], ranks: {} } }));
  services.handlers.set('/avatar/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
});

function open(bridge: Record<string, unknown>, width: number, height: number) {
  return openPage(browser, server.origin, {
    bridge: { ...answers, ...bridge },
    services: {
      [statusServiceUrl]: [services.origin, '/status'],
      [ranksFileUrl]: [services.origin, '/ranks.json'],
      [avatarServiceUrl]: [services.origin, ''],
    },
  }).then(async (opened) => {
    await opened.page.setViewportSize({ width, height });
    return opened;
  });
}

const goTo = (page: Page, label: string) => page.locator('.nav-btn', { hasText: label }).click();

/** How far the page scrolls sideways (0: not at all). */
const sideways = (page: Page) => page.evaluate(() => document.documentElement.scrollWidth - document.documentElement.clientWidth);

/** The element lies whole inside the window and inside `within`, and its own text is not cut. */
async function wholeInside(page: Page, selector: string, within: string) {
  const [box, outer] = [await page.locator(selector).boundingBox(), await page.locator(within).boundingBox()];
  const view = page.viewportSize()!;
  expect(box).not.toBeNull();
  expect(box!.x).toBeGreaterThanOrEqual(Math.max(0, outer!.x) - 0.5);
  expect(box!.x + box!.width).toBeLessThanOrEqual(Math.min(view.width, outer!.x + outer!.width) + 0.5);
  expect(box!.y + box!.height).toBeLessThanOrEqual(outer!.y + outer!.height + 0.5);
  expect(await page.locator(selector).evaluate((e) => e.scrollWidth - e.clientWidth)).toBeLessThanOrEqual(0);
}

describe('small windows (chromium)', () => {
  it.each([
    [960, 600],
    [1200, 760],
  ])('the empty library shows "Erstes Modpack erstellen" whole at %i×%i', async (width, height) => {
    const { context, page } = await open({ list_instances: [] }, width, height);
    try {
      await goTo(page, 'Modpacks');
      await expect.poll(() => page.locator('.instance-list-empty .btn').count()).toBe(1);
      await wholeInside(page, '.instance-list-empty .btn', '.instance-list');
      await page.screenshot({ path: `${resultsDir}library-empty-${width}.png` });
    } finally {
      await context.close();
    }
  });

  it('a long modpack name keeps the server page\'s picker and its menu in the window at 960×600', async () => {
    const [first] = answers.list_instances as Record<string, unknown>[];
    const list = [
      { ...first, id: 'long', name: longPack, last_played: '2026-07-01T00:00:00Z' },
      { ...first, id: 'short', name: 'Kurz' },
    ];
    const { context, page } = await open({ list_instances: list }, 960, 600);
    try {
      await goTo(page, 'Server');
      await expect.poll(() => page.locator('.picker-btn').count()).toBe(1);
      await wholeInside(page, '.join-btn', '.server-banner');
      const picker = (await page.locator('.picker-btn').boundingBox())!;
      expect(picker.x + picker.width).toBeLessThanOrEqual(960);
      await page.locator('.picker-btn').click();
      const menu = (await page.locator('.picker-menu').boundingBox())!;
      expect(menu.x).toBeGreaterThanOrEqual(0);
      expect(menu.x + menu.width).toBeLessThanOrEqual(960);
      expect(await sideways(page)).toBe(0);
      await page.screenshot({ path: `${resultsDir}server-long-pack-960.png` });
    } finally {
      await context.close();
    }
  });

  it.each([
    ['Server', '.player-chip'],
    ['Team', '.team-chip'],
  ])('a 16-character player name stays in its chip on the %s page at 960×600', async (label, chip) => {
    const { context, page } = await open({}, 960, 600);
    try {
      await goTo(page, label);
      await expect.poll(() => page.getByText(longPlayer, { exact: true }).count()).toBeGreaterThan(0);
      const name = page.getByText(longPlayer, { exact: true }).first();
      const [nameBox, chipBox] = [(await name.boundingBox())!, (await page.locator(chip).first().boundingBox())!];
      expect(nameBox.x + nameBox.width).toBeLessThanOrEqual(chipBox.x + chipBox.width + 0.5);
      expect(await name.evaluate((e) => e.scrollWidth - e.clientWidth)).toBeLessThanOrEqual(0);
      expect(await sideways(page)).toBe(0);
      await page.screenshot({ path: `${resultsDir}${label.toLowerCase()}-long-name-960.png` });
    } finally {
      await context.close();
    }
  });
});
