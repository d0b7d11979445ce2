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

const answers = jsonFixture<Record<string, unknown>>('library.json');
const survival = '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f';

async function openLibrary(page: Page) {
  await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
  await expect.poll(() => page.locator('.detail-title h2').textContent()).toContain('Survival Plus');
  // The frame follows game ends for the whole session.
  await expect.poll(() => page.evaluate(() => window.__fake!.listeners('game:exit'))).toBe(1);
  // Clicks wait for a settled layout: the mods list is the last part to arrive.
  await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(2);
}

const calls = (page: Page) => page.evaluate(() => window.__fake!.calls);
const commands = async (page: Page) => (await calls(page)).map((c) => c.command);
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);
const actionArea = (page: Page) => page.locator('.instance-detail .action-area');

/** Lets running transitions end so that screenshots show the settled page. */
async function settle(page: Page) {
  await page.evaluate(() =>
    document.getAnimations().forEach((a) => {
      // The spinner turns for ever and cannot be finished.
      if (a.effect?.getComputedTiming().endTime !== Infinity) a.finish();
    }),
  );
  await page.waitForTimeout(400);
}

describe('library page inside the shell (fake bridge)', () => {
  it('creates an instance through the dialog', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await openLibrary(page);
      expect(await page.locator('.page-header .hint').textContent()).toBe('2 Modpacks');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}library.png` });

      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const dialog = page.locator('.modal');
      await expect.poll(() => dialog.locator('.version-row').count()).toBe(5);
      expect(await page.evaluate(() => document.activeElement?.getAttribute('placeholder'))).toBe('z.B. Vanilla 1.21');
      await page.keyboard.type('  Abenteuer ');
      await dialog.getByText('🪡 Quilt').click();
      await dialog.getByText('1.21.3').click();
      await settle(page);
      await page.screenshot({ path: `${resultsDir}library-create.png` });

      // The core would now list the new instance, already switched to its loader.
      await page.evaluate(() => {
        const list = window.__fake!.answers.list_instances as Record<string, unknown>[];
        list.push({ ...(window.__fake!.answers.create_instance as object), loader: 'quilt' });
      });
      await dialog.getByRole('button', { name: 'Erstellen' }).click();
      await expect.poll(() => page.locator('.modal').count()).toBe(0);
      const sent = (await calls(page)).filter((c) => c.command === 'create_instance' || c.command === 'set_instance_loader');
      expect(sent).toEqual([
        { command: 'create_instance', args: { name: 'Abenteuer', versionId: '1.21.3' } },
        { command: 'set_instance_loader', args: { id: 'c0ffee00-1234-4abc-9def-0123456789ab', loader: 'quilt' } },
      ]);
      await expect.poll(() => page.locator('.page-header .hint').textContent()).toBe('3 Modpacks');
      expect(await page.locator('.instance-row').last().textContent()).toBe('AAbenteuer🪡 Quilt · 1.21.3');
      // The new modpack is the one shown.
      await expect.poll(() => page.locator('.detail-title h2').textContent()).toContain('Abenteuer');
      expect(await page.locator('.instance-row.active').textContent()).toBe('AAbenteuer🪡 Quilt · 1.21.3');
    } finally {
      await context.close();
    }
  });

  // At the end of a long list a new modpack lies below the fold of the list's own scrolling.
  it('a created or copied modpack at the end of a long list is selected and its row in view at 960×600', async () => {
    const base = (answers.list_instances as Record<string, unknown>[])[0];
    const many = Array.from({ length: 14 }, (_, n) => ({ ...base, id: `inst-${n}`, name: `Welt ${n + 1}` }));
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_instances: many, duplicate_instance: null } });
    try {
      await page.setViewportSize({ width: 960, height: 600 });
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await expect.poll(() => page.locator('.instance-row').count()).toBe(14);
      const inView = () =>
        page.evaluate(() => {
          const row = document.querySelector('.instance-row.active')!.getBoundingClientRect();
          const list = document.querySelector('.instance-list')!.getBoundingClientRect();
          return row.top >= list.top - 0.5 && row.bottom <= list.bottom + 0.5 && row.bottom <= innerHeight;
        });

      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const dialog = page.locator('.modal');
      await expect.poll(() => dialog.locator('.version-row').count()).toBe(5);
      await page.keyboard.type('Abenteuer');
      await page.evaluate(() => {
        const list = window.__fake!.answers.list_instances as Record<string, unknown>[];
        list.push({ ...(window.__fake!.answers.create_instance as object), loader: 'fabric' });
      });
      await dialog.getByRole('button', { name: 'Erstellen' }).click();
      await expect.poll(() => page.locator('.instance-row.active .instance-row-name').textContent()).toBe('Abenteuer');
      await expect.poll(inView).toBe(true);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}library-created-960.png` });

      await page.locator('.instance-list').evaluate((l) => (l.scrollTop = 0));
      await page.locator('.instance-row', { hasText: 'Welt 1' }).first().click();
      await page.getByText('Erweitert (für Profis)').click();
      await page.evaluate(() => {
        const list = window.__fake!.answers.list_instances as Record<string, unknown>[];
        const copy = { ...list[0], id: 'inst-copy', name: 'Welt 1 (1)' };
        list.push(copy);
        window.__fake!.answers.duplicate_instance = copy;
      });
      await page.getByRole('button', { name: 'Duplizieren' }).click();
      await expect.poll(() => page.locator('.instance-row.active .instance-row-name').textContent()).toBe('Welt 1 (1)');
      await expect.poll(inView).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('plays: progress as stage, counts and bar, the newest 500 log lines, then idle again', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await openLibrary(page);
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await expect.poll(() => actionArea(page).textContent()).toBe('Starte…');
      expect((await calls(page)).find((c) => c.command === 'launch_instance')!.args).toEqual({ instanceId: survival });

      await emit(page, 'install:progress', { instance_id: survival, stage: 'libraries', current: 12, total: 40 });
      await expect.poll(() => actionArea(page).textContent()).toBe('Bibliotheken 12/40');
      expect(await page.locator('.progress-fill').evaluate((e: HTMLElement) => e.style.width)).toBe('30%');
      expect(await page.locator('.instance-row .dot.installing').getAttribute('title')).toBe('Lädt');
      await settle(page);
      await page.locator('.content').evaluate((e) => e.scrollTo(0, 0));
      await page.screenshot({ path: `${resultsDir}library-installing.png` });
      await emit(page, 'install:progress', { instance_id: survival, stage: 'assets', current: 3, total: 4 });
      await expect.poll(() => actionArea(page).textContent()).toBe('Grafiken & Sounds 3/4');
      expect(await page.locator('.progress-fill').evaluate((e: HTMLElement) => e.style.width)).toBe('75%');
      await emit(page, 'install:progress', { instance_id: survival, stage: 'ready', current: 0, total: 0 });
      await expect.poll(() => actionArea(page).textContent()).toBe('Spiel bereit');
      expect(await page.locator('.progress-bar').count()).toBe(0);

      await page.evaluate((id) => {
        for (let n = 1; n <= 600; n++) {
          const stream = n % 50 === 0 ? 'stderr' : 'stdout';
          window.__fake!.emit('game:log', { instance_id: id, stream, line: `[Render thread/INFO]: line ${n}` });
        }
      }, survival);
      await expect.poll(() => actionArea(page).textContent()).toBe('⏹ Stoppen');
      const lines = page.locator('.log-pane .log-line');
      expect(await lines.count()).toBe(500);
      expect(await lines.first().textContent()).toBe('[Render thread/INFO]: line 101');
      expect(await lines.last().textContent()).toBe('[Render thread/INFO]: line 600');
      expect(await page.locator('.log-line.stderr').first().evaluate((e) => getComputedStyle(e).color)).toBe('rgb(253, 164, 175)');
      expect(await page.locator('.instance-row .dot.running').getAttribute('title')).toBe('Läuft');
      // The end of the log is scrolled into view, smoothly: a long way takes a while.
      await expect
        .poll(() =>
          page.locator('.log-pane').evaluate((e) => Math.round(e.scrollHeight - e.scrollTop - e.clientHeight)),
          { timeout: 5000 },
        )
        .toBeLessThanOrEqual(1);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}library-running.png` });

      await emit(page, 'game:exit', { instance_id: survival, code: 0 });
      await expect.poll(() => page.getByRole('button', { name: '▶ Spielen' }).count()).toBe(1);
      expect(await commands(page)).not.toContain('analyze_crash');
      expect(await page.locator('.crash-modal').count()).toBe(0);
      expect(await lines.count()).toBe(500);
    } finally {
      await context.close();
    }
  });

  it('after a crash exit asks for the analysis, shows its issues and sends the chosen fix', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await openLibrary(page);
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await emit(page, 'game:log', { instance_id: survival, stream: 'stderr', line: 'Exception in thread "main"' });
      await emit(page, 'game:exit', { instance_id: survival, code: 1 });

      const dialog = page.locator('.crash-modal');
      await expect.poll(() => dialog.count()).toBe(1);
      expect((await calls(page)).filter((c) => c.command === 'analyze_crash')).toEqual([
        { command: 'analyze_crash', args: { instanceId: survival } },
      ]);
      expect(await dialog.locator('h2').textContent()).toBe('Spiel ist abgestürzt');
      expect(await dialog.locator('.crash-head .hint').textContent()).toBe('3 Probleme erkannt · 2 davon auto-fixbar');
      expect(await dialog.locator('.crash-issue-title').allTextContents()).toEqual([
        'Fehlende Mod: fabric-api',
        'Nicht genug RAM',
        'Unbekannter Crash',
      ]);
      expect(await dialog.locator('.crash-issue-desc').nth(1).textContent()).toBe('Erhöht max RAM von 6.0 GB auf 8.0 GB');
      await dialog.getByRole('button', { name: '▸ Log anzeigen' }).click();
      expect(await dialog.locator('.crash-log').textContent()).toContain('<b>Incompatible mods found!</b>');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}library-crash.png` });

      await dialog.getByRole('button', { name: 'Installieren' }).click();
      await expect.poll(() => dialog.locator('.tag.active').count()).toBe(1);
      await dialog.getByRole('button', { name: 'RAM erhöhen' }).click();
      await expect.poll(() => dialog.getByRole('button', { name: '▶ Erneut starten' }).count()).toBe(1);
      const fixes = (await calls(page)).filter((c) => c.command.startsWith('fix_'));
      expect(fixes).toEqual([
        { command: 'fix_missing_mod', args: { instanceId: survival, modId: 'fabric-api' } },
        { command: 'fix_oom', args: { instanceId: survival, newMaxRamMb: 8192 } },
      ]);

      // Outside texts stayed text: no element was made from them, no handler ran.
      expect(await dialog.locator('img, b').count()).toBe(0);
      expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();

      await dialog.getByRole('button', { name: '▶ Erneut starten' }).click();
      await expect.poll(() => dialog.count()).toBe(0);
      expect((await calls(page)).filter((c) => c.command === 'launch_instance').at(-1)!.args).toEqual({ instanceId: survival });
    } finally {
      await context.close();
    }
  });

  it('a stop the player asked for opens no crash dialog', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await openLibrary(page);
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await emit(page, 'game:log', { instance_id: survival, stream: 'stdout', line: 'Sound engine started' });
      await page.getByRole('button', { name: '⏹ Stoppen' }).click();
      await expect.poll(() => commands(page)).toContain('stop_instance');
      await emit(page, 'game:exit', { instance_id: survival, code: 143 });
      await expect.poll(() => page.getByRole('button', { name: '▶ Spielen' }).count()).toBe(1);
      await page.waitForTimeout(300);
      expect(await commands(page)).not.toContain('analyze_crash');
      expect(await page.locator('.crash-modal').count()).toBe(0);
    } finally {
      await context.close();
    }
  });

  it('renders outside texts as text: names, start failures and log lines', async () => {
    const evil = '<img src=x onerror="window.__pwned=1">';
    const list = answers.list_instances as Record<string, unknown>[];
    const { context, page } = await openPage(browser, server.origin, {
      bridge: {
        ...answers,
        list_instances: [{ ...list[0], name: `Pack ${evil}` }],
        launch_instance: { error: `io: ${evil}`, failure: { kind: 'access_denied', path: evil } },
      },
    });
    try {
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await expect.poll(() => page.locator('.instance-row-name').textContent()).toBe(`Pack ${evil}`);
      await page.getByRole('button', { name: '▶ Spielen' }).click();
      await expect.poll(() => page.locator('.error-box').textContent()).toBe(`Fehler: Kein Zugriff auf ${evil}.`);
      await emit(page, 'game:log', { instance_id: survival, stream: 'stdout', line: `<script>window.__pwned=2</script>${evil}` });
      await expect.poll(() => page.locator('.log-line').textContent()).toBe(`<script>window.__pwned=2</script>${evil}`);
      expect(await page.locator('.library img, .library script').count()).toBe(0);
      expect(await page.evaluate(() => (window as { __pwned?: number }).__pwned)).toBeUndefined();
    } finally {
      await context.close();
    }
  });
});
