// Layouts that must hold at the window widths players use.
import { existsSync } from 'node:fs';
import type { Browser } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { distDir, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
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

describe('library layout (chromium)', () => {
  it.each([960, 1200, 1400])('the loader tiles stay inside their card at %i px', async (width) => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await page.setViewportSize({ width, height: 800 });
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(2);
      await page.getByText('Erweitert (für Profis)').click();
      const card = page.locator('.card', { has: page.locator('.loader-tabs') });
      await card.scrollIntoViewIfNeeded();
      const outer = (await card.boundingBox())!;
      const tiles = card.locator('.loader-tab');
      expect(await tiles.count()).toBe(5);
      for (let i = 0; i < 5; i++) {
        for (const part of [tiles.nth(i), tiles.nth(i).locator('.loader-tab-label')]) {
          const box = (await part.boundingBox())!;
          expect(box.x).toBeGreaterThanOrEqual(outer.x);
          expect(box.x + box.width).toBeLessThanOrEqual(outer.x + outer.width + 0.5);
          expect(box.y + box.height).toBeLessThanOrEqual(outer.y + outer.height + 0.5);
        }
        // A label never spills out of its own tile.
        const spill = await tiles.nth(i).evaluate((e) => e.scrollWidth - e.clientWidth);
        expect(spill).toBeLessThanOrEqual(0);
      }
      await card.screenshot({ path: `${resultsDir}library-loader-${width}.png` });
    } finally {
      await context.close();
    }
  });
});

describe('skin page layout (chromium)', () => {
  const overlap = (a: { x: number; y: number; width: number; height: number }, b: typeof a) =>
    a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;

  // A name as wide as a Minecraft name gets: the card must not grow into the page.
  const wide = { ...answers, list_accounts: { accounts: [{ uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5', username: 'WWWWWWWWWWWWWWWW' }], active_uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5' } };

  it.each([960, 1200, 1400])('the player card leaves the "Slim" button free at %i px', async (width) => {
    const bridge = { ...wide, skin_current: { url: 'https://textures.minecraft.net/texture/abc', variant: 'classic' } };
    const { context, page } = await openPage(browser, server.origin, { bridge });
    try {
      await page.setViewportSize({ width, height: 800 });
      await page.getByRole('button', { name: 'Skin', exact: true }).click();
      const slim = page.locator('.variant-btn', { hasText: 'Slim' });
      await expect.poll(() => slim.count()).toBe(1);
      await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
      await slim.scrollIntoViewIfNeeded();
      const button = (await slim.boundingBox())!;
      const card = (await page.locator('.player-card').boundingBox())!;
      await page.screenshot({ path: `${resultsDir}skin-layout-${width}.png` });
      expect(overlap(button, card)).toBe(false);
      // The button's centre hits the button itself.
      const hit = await slim.evaluate((e) => {
        const r = e.getBoundingClientRect();
        const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
        return at !== null && e.contains(at);
      });
      expect(hit).toBe(true);
      await slim.click();
      await expect.poll(() => slim.getAttribute('class')).toContain('active');
    } finally {
      await context.close();
    }
  });
});
