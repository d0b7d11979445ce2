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
