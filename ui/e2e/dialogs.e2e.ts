// Dialogs by keyboard: focus moves in when one opens and back when it closes,
// Escape closes it; removing a mod asks with the page's own dialog.
import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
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
  it('each dialog takes the focus, closes on Escape and gives the focus back', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await openLibrary(page);
      const dialog = page.getByRole('dialog');
      const cases: { opener: string; name: string; focusText?: string }[] = [
        { opener: '+ Neues Modpack', name: 'Neues Modpack' },
        { opener: '🗑 Löschen', name: 'Modpack löschen?', focusText: 'Abbrechen' },
      ];
      for (const c of cases) {
        const opener = page.getByRole('button', { name: c.opener });
        await opener.focus();
        await page.keyboard.press('Enter');
        await expect.poll(() => dialog.count()).toBe(1);
        expect(await dialog.getAttribute('aria-labelledby')).not.toBeNull();
        expect(await page.getByRole('dialog', { name: c.name }).count()).toBe(1);
        const inside = await focused(page);
        expect(inside.inDialog).toBe(true);
        if (c.focusText) expect(inside.text).toBe(c.focusText);
        await page.keyboard.press('Escape');
        await expect.poll(() => dialog.count()).toBe(0);
        expect((await focused(page)).text).toBe(c.opener);
      }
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
