import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { modrinthApiUrl, modrinthImageUrl } from '../src/lib/config';
import { distDir, fixture, catalogueFixture, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const catalogue = catalogueFixture();
const answers = jsonFixture<Record<string, unknown>>('pages.json');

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

// The catalogue as the real API answers it, from the recorded-shape fixture.
beforeEach(() => {
  services.requests.length = 0;
  services.handlers.clear();
  services.handlers.set('/modrinth/search', (req) => {
    const type = (JSON.parse(req.query.facets)[0][0] as string).split(':')[1];
    const q = req.query.query.trim().toLowerCase();
    const hits = (catalogue.hits[type] ?? []).filter((h) => JSON.stringify(h).toLowerCase().includes(q));
    return { body: { hits, offset: 0, limit: 30, total_hits: hits.length } };
  });
  services.handlers.set('/modrinth/tag/category', () => ({ body: catalogue.categories }));
  services.handlers.set('/modrinth/project/', (req) => {
    const id = decodeURIComponent(req.path.split('/')[3]);
    return { body: catalogue.versions[id] ?? [] };
  });
  services.handlers.set('/modrinth/projects', (req) => ({
    body: (JSON.parse(req.query.ids) as string[]).map((id) => catalogue.projects[id]).filter(Boolean),
  }));
  services.handlers.set('/images/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
});

async function openDiscover(bridge: Record<string, unknown> = answers) {
  const opened = await openPage(browser, server.origin, {
    bridge,
    services: {
      [modrinthApiUrl]: [services.origin, '/modrinth'],
      [modrinthImageUrl]: [services.origin, '/images'],
    },
  });
  await opened.page.getByRole('button', { name: 'Entdecken', exact: true }).click();
  await expect.poll(() => opened.page.locator('.mod-card').count()).toBe(2);
  return opened;
}

const searches = () => services.requests.filter((r) => r.path === '/modrinth/search');
const calls = (page: Page) => page.evaluate(() => window.__fake!.calls);
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);

async function settle(page: Page) {
  await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
}

describe('discover page against the loopback catalogue', () => {
  it('searches, filters by chip, opens a project and installs a mod with its required dependency', async () => {
    const { context, page, outside } = await openDiscover();
    try {
      // The first search: Mods, target's loader and version, with the catalogue's user agent.
      expect(searches()[0].query).toEqual({
        query: '',
        limit: '30',
        offset: '0',
        index: 'follows',
        facets: '[["project_type:mod"],["categories:fabric"],["versions:1.21.4"]]',
      });
      // Outside text stays text; the icon of a host that is no configured service is never fetched.
      expect(await page.locator('.mod-card-desc').first().textContent()).toBe('The fastest rendering engine for Minecraft <b>really</b>');
      expect(outside.some((u) => u.includes('evil.example'))).toBe(false);
      expect(await page.locator('.mod-card img').count()).toBe(1);

      await page.locator('.search-input').fill('sod');
      await expect.poll(() => page.locator('.mod-card').count()).toBe(1);
      await page.getByRole('button', { name: 'optimization' }).click();
      await expect.poll(() => searches().at(-1)!.query.facets).toBe(
        '[["project_type:mod"],["categories:fabric"],["versions:1.21.4"],["categories:optimization"]]',
      );
      expect(searches().at(-1)!.query.index).toBe('relevance');
      await page.screenshot({ path: `${resultsDir}discover-search.png` });

      await page.locator('.mod-card', { hasText: 'Sodium' }).click();
      await expect.poll(() => page.locator('.mod-version-row').count()).toBe(2);
      expect(await page.locator('.dep-hint').textContent()).toBe('+ 1 Abhängigkeit wird mitinstalliert');
      expect(await page.locator('.project-link').textContent()).toBe('auf modrinth.com');
      await page.locator('.project-link').click();
      await expect.poll(() => page.evaluate(() => window.__fake!.opened)).toEqual(['https://modrinth.com/mod/sodium']);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}discover-project.png` });

      await page.evaluate(() => {
        window.__fake!.answers.list_instance_mods = [{ filename: 'v-sodium-0.6.5.jar', size: 1, enabled: true, project_id: 'AANobbMI', version_id: 'v-sodium-0.6.5', version_number: '0.6.5', project_title: 'Sodium', icon_url: null }];
      });
      await page.locator('.mod-version-row').first().getByRole('button', { name: 'Installieren' }).click();
      await expect.poll(() => page.locator('.mod-version-row').first().getByRole('button').textContent()).toBe('✓ Installiert');
      const installs = (await calls(page)).filter((c) => c.command === 'install_mod').map((c) => c.args.args);
      expect(installs).toEqual([
        {
          instance_id: 'inst-fabric',
          url: 'https://cdn.modrinth.com/data/AANobbMI/versions/v-sodium-0.6.5/v-sodium-0.6.5.jar',
          filename: 'v-sodium-0.6.5.jar',
          sha1: '0123456789abcdef0123456789abcdef01234567',
          project_id: 'AANobbMI',
          version_id: 'v-sodium-0.6.5',
          version_number: 'sodium-0.6.5',
          project_title: 'Sodium',
          icon_url: 'https://cdn.modrinth.com/data/AANobbMI/icon.png',
        },
        {
          instance_id: 'inst-fabric',
          url: 'https://cdn.modrinth.com/data/P7dR8mSH/versions/v-fabric-api-0.110/v-fabric-api-0.110.jar',
          filename: 'v-fabric-api-0.110.jar',
          sha1: '0123456789abcdef0123456789abcdef01234567',
          project_id: 'P7dR8mSH',
          version_id: 'v-fabric-api-0.110',
          version_number: 'fabric-api-0.110',
          project_title: 'Fabric API',
        },
      ]);
      const dep = services.requests.find((r) => r.path === '/modrinth/project/P7dR8mSH/version')!;
      expect(dep.query).toEqual({ loaders: '["fabric"]', game_versions: '["1.21.4"]' });
      expect(dep.userAgent).toBeDefined();
      await page.getByRole('button', { name: 'Schließen' }).click();
      await expect.poll(() => page.locator('.mod-card.is-installed').count()).toBe(1);
      await page.screenshot({ path: `${resultsDir}discover-installed.png` });
    } finally {
      await context.close();
    }
  });

  it('moves the progress bar from the install events while a modpack installs', async () => {
    const { context, page } = await openDiscover({ ...answers, install_modpack: { hold: true } });
    try {
      await page.getByRole('button', { name: '📦 Modpacks' }).click();
      await expect.poll(() => page.locator('.mod-card-title').allTextContents()).toEqual(['Fabulously Optimized']);
      await page.locator('.mod-card').click();
      await page.getByRole('button', { name: 'Installieren' }).click();
      await expect.poll(async () => (await calls(page)).filter((c) => c.command === 'install_modpack').length).toBe(1);
      await emit(page, 'install:progress', { instance_id: 'new', stage: 'modpack-files', current: 1, total: 4 });
      const width = () => page.locator('.progress-fill').evaluate((e) => (e as HTMLElement).style.width);
      await expect.poll(width).toBe('25%');
      await emit(page, 'install:progress', { instance_id: 'new', stage: 'modpack-files', current: 3, total: 4 });
      await expect.poll(width).toBe('75%');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}discover-modpack-progress.png` });
      await page.evaluate(() => window.__fake!.release('install_modpack', 'new'));
      await expect.poll(() => page.locator('.progress-bar').count()).toBe(0);
      expect(await page.getByRole('button', { name: '✓ Installiert' }).count()).toBe(1);
      const args = (await calls(page)).find((c) => c.command === 'install_modpack')!.args;
      expect(args).toEqual({
        args: {
          mrpack_url: 'https://cdn.modrinth.com/data/1KVo5zza/versions/fo/fo-6.4.mrpack',
          project_id: '1KVo5zza',
          version_id: 'v-fo-6.4',
          version_number: 'fo-6.4',
          name: 'Fabulously Optimized',
          icon_url: 'https://cdn.modrinth.com/data/1KVo5zza/icon.png',
        },
      });
    } finally {
      await context.close();
    }
  });

  it('keeps the newest answer over a slow older one, and shows a failed search as a line', async () => {
    const { context, page } = await openDiscover();
    try {
      const base = services.handlers.get('/modrinth/search')!;
      services.handlers.set('/modrinth/search', async (req) => {
        if (req.query.query === 'mod') return { ...(await base(req)), delay: 1500 };
        if (req.query.query === 'kaputt') return { status: 500, body: 'down' };
        return base(req);
      });
      await page.locator('.search-input').fill('mod');
      await expect.poll(() => searches().some((r) => r.query.query === 'mod')).toBe(true);
      await page.locator('.search-input').fill('sodium');
      await expect.poll(() => page.locator('.mod-card-title').allTextContents()).toEqual(['Sodium']);
      await page.waitForTimeout(1700);
      expect(await page.locator('.mod-card-title').allTextContents()).toEqual(['Sodium']);

      await page.locator('.search-input').fill('kaputt');
      await expect.poll(() => page.locator('.error-box').textContent()).toBe('Suche fehlgeschlagen: Modrinth hat gerade Probleme (HTTP 500).');
      expect(await page.getByText('Nichts gefunden.').count()).toBe(0);
      expect(await page.locator('.mod-card-title').allTextContents()).toEqual(['Sodium']);
      await page.locator('.search-input').fill('menu');
      await expect.poll(() => page.locator('.mod-card-title').allTextContents()).toEqual(['Mod Menu']);
      expect(await page.locator('.error-box').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});
