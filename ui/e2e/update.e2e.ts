import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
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

const base = jsonFixture<Record<string, unknown>>('bridge.json');
const offer = {
  current_version: '0.17.3',
  latest_version: '0.18.0',
  download_url: 'https://downloads.example/quarn-launcher.exe',
  notes: 'Schnellere Starts',
  update_available: true,
};
const pill = (page: Page) => page.locator('.update-pill');
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);

describe('update notice inside the shell (fake bridge)', () => {
  it('offers the update at the top right, follows the progress and shows a failure', async () => {
    const { context, page } = await openPage(browser, server.origin, {
      bridge: { ...base, check_update: offer, apply_update: null },
    });
    try {
      await expect.poll(() => pill(page).textContent()).toBe('↓Update 0.18.0');
      expect(await pill(page).getAttribute('title')).toBe('Schnellere Starts');
      const box = await pill(page).boundingBox();
      const width = page.viewportSize()!.width;
      expect(box!.y).toBe(16);
      expect(Math.round(width - (box!.x + box!.width))).toBe(22);
      await page.screenshot({ path: `${resultsDir}update-offer.png` });

      await pill(page).click();
      await expect.poll(() => pill(page).textContent()).toBe('Lädt ...');
      expect(await pill(page).getAttribute('class')).toBe('update-pill downloading');
      const sent = await page.evaluate(() => window.__fake!.calls.filter((c) => c.command === 'apply_update'));
      expect(sent).toEqual([{ command: 'apply_update', args: { url: offer.download_url } }]);
      await emit(page, 'update:progress', ['download', 1_234_567, 2_469_134]);
      await expect.poll(() => pill(page).textContent()).toBe('Lädt 50%');
      expect(await pill(page).evaluate((el) => getComputedStyle(el).cursor)).toBe('wait');
      await emit(page, 'update:progress', ['download', 2_469_134, 2_469_134]);
      await expect.poll(() => pill(page).textContent()).toBe('Lädt 100%');
      await page.screenshot({ path: `${resultsDir}update-downloading.png` });
    } finally {
      await context.close();
    }

    const failed = await openPage(browser, server.origin, {
      bridge: {
        ...base,
        check_update: offer,
        apply_update: {
          error: 'Update-Ziel nicht schreibbar: /usr/bin/quarn-launcher — bei AppImage $APPIMAGE prüfen; bei /usr/bin Paketmanager nutzen',
          failure: { kind: 'access_denied', path: '/usr/bin' },
        },
      },
    });
    try {
      await pill(failed.page).click();
      await expect.poll(() => pill(failed.page).textContent()).toBe('⚠ Update fehlgeschlagen');
      expect(await pill(failed.page).getAttribute('class')).toBe('update-pill error');
      // The pill says why, beside it in its band.
      expect(await failed.page.locator('.update-reason').textContent()).toBe('Kein Zugriff auf /usr/bin.');
      await failed.page.screenshot({ path: `${resultsDir}update-failed.png` });
      await pill(failed.page).click();
      await expect.poll(() => pill(failed.page).count()).toBe(0);
    } finally {
      await failed.context.close();
    }
  });

  it('shows nothing when there is no update or the check fails, nor in the demo mode', async () => {
    for (const answer of [{ ...offer, latest_version: '0.17.3', update_available: false }, { error: 'http: offline' }]) {
      const { context, page } = await openPage(browser, server.origin, { bridge: { ...base, check_update: answer } });
      try {
        await expect
          .poll(() => page.evaluate(() => window.__fake!.calls.some((c) => c.command === 'check_update')))
          .toBe(true);
        await page.waitForTimeout(200);
        expect(await pill(page).count()).toBe(0);
      } finally {
        await context.close();
      }
    }
    const demo = await openPage(browser, server.origin);
    try {
      await expect.poll(() => demo.page.locator('.demo-badge').count()).toBe(1);
      await demo.page.waitForTimeout(200);
      expect(await pill(demo.page).count()).toBe(0);
    } finally {
      await demo.context.close();
    }
  });
});
