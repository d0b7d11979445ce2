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
      // Where the card has room for them, the five stand on one row.
      const rows = new Set(await tiles.evaluateAll((all) => all.map((t) => Math.round(t.getBoundingClientRect().top))));
      if (width >= 1200) expect(rows.size).toBe(1);
      await card.screenshot({ path: `${resultsDir}library-loader-${width}.png` });
    } finally {
      await context.close();
    }
  });
});

describe('whole texts where the window has room (chromium)', () => {
  it('the library names its modpacks whole at 1200×760, on a second line where needed', async () => {
    const base = (answers.list_instances as Record<string, unknown>[])[0];
    const names = ['Create: Above and Beyond', 'All the Mods 9 - To the Sky', 'Better Minecraft [FABRIC]', 'Skyblock mit Freunden'];
    const list = names.map((name, n) => ({ ...base, id: `long-${n}`, name }));
    const { context, page } = await openPage(browser, server.origin, { bridge: { ...answers, list_instances: list } });
    try {
      await page.setViewportSize({ width: 1200, height: 760 });
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await expect.poll(() => page.locator('.instance-row').count()).toBe(4);
      const cut = await page.evaluate(() =>
        [...document.querySelectorAll<HTMLElement>('.instance-row-name')]
          .filter((e) => e.scrollHeight > e.clientHeight + 1 || e.scrollWidth > e.clientWidth + 1)
          .map((e) => e.textContent),
      );
      expect(cut).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('the search field of every discover tab shows its whole placeholder at 960×600', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await page.setViewportSize({ width: 960, height: 600 });
      await page.getByRole('button', { name: 'Entdecken', exact: true }).click();
      const tabs = page.locator('.discover-tabs .tab');
      await expect.poll(() => tabs.count()).toBe(4);
      for (let i = 0; i < 4; i++) {
        await tabs.nth(i).click();
        const [placeholder, text, room] = await page.locator('.discover-page .search-input').evaluate((field: HTMLInputElement) => {
          const style = getComputedStyle(field);
          const pen = document.createElement('canvas').getContext('2d')!;
          pen.font = style.font;
          return [field.placeholder, pen.measureText(field.placeholder).width, field.clientWidth - parseFloat(style.paddingLeft) - parseFloat(style.paddingRight)] as const;
        });
        expect(text, placeholder).toBeLessThanOrEqual(room);
      }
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
      // Null where the window is too narrow for the card.
      const card = await page.locator('.player-card').boundingBox();
      await page.screenshot({ path: `${resultsDir}skin-layout-${width}.png` });
      if (card) expect(overlap(button, card)).toBe(false);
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

describe('the frame at the window sizes players use (chromium)', () => {
  const pageAnswers = {
    ...jsonFixture<Record<string, unknown>>('pages.json'),
    ...answers,
    skin_current: { url: 'https://textures.minecraft.net/texture/abc', variant: 'classic' },
    get_settings: { default_min_ram_mb: 2048, default_max_ram_mb: 8192, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false },
    tuning_list_resourcepacks: [{ filename: 'Faithful 32x.zip', enabled: true, size: 1536 }],
    // The update notice is shown on every page.
    check_update: { update_available: true, current_version: '0.17.3', latest_version: '0.18.0', download_url: 'https://quarn.app/d/quarn.AppImage', notes: null },
  };
  const noAccount = { ...pageAnswers, list_accounts: { accounts: [], active_uuid: null } };

  // Each page in the state with the most controls the fake bridge gives it; the
  // library opens with its first modpack selected and that modpack's mods listed.
  const screens: [string, string, string][] = [
    ['Home', 'Home', 'button'],
    ['Modpacks', 'Modpacks', '.installed-mod-row'],
    ['Entdecken', 'Entdecken', 'input'],
    ['Server', 'Server', 'button'],
    ['Accounts', 'Accounts', 'button'],
    ['Team', 'Team', 'h1'],
    ['Skin', 'Skin', '.variant-btn'],
    ['Statistik', 'Statistik', 'h1'],
    ['Tuning', 'Tuning', 'button'],
    ['Einstellungen', 'Einstellungen', 'input'],
  ];
  const sizes = [
    [960, 600],
    [1200, 760],
    [1400, 900],
  ] as const;
  const cases = sizes.flatMap(([width, height]) => screens.map(([name, nav, ready]) => [name, width, height, nav, ready] as const));

  // Every control of the page, the sidebar and the update notice is hit at its own points
  // (left, middle and right on its middle line), with the control scrolled to the top and to
  // the bottom of its view: where the notice and the card float. Returns what is covered.
  const coveredControls = () => {
    const controls = document.querySelectorAll<HTMLElement>(
      'main button, main input, main select, main textarea, main a[href], main [role="switch"], main [role="tab"], main [tabindex]:not(main), .sidebar button, .sidebar a[href], .update-pill',
    );
    const out: string[] = [];
    const name = (el: Element | null) =>
      el === null ? 'nothing' : `${el.tagName.toLowerCase()}.${String(el.className).split(' ')[0]} "${(el.textContent || el.getAttribute('aria-label') || '').trim().slice(0, 30)}"`;
    for (const el of controls) {
      const r0 = el.getBoundingClientRect();
      if (r0.width === 0 || r0.height === 0 || !el.checkVisibility({ visibilityProperty: true })) continue;
      for (const block of ['start', 'end'] as const) {
        el.scrollIntoView({ block, behavior: 'instant' });
        const r = el.getBoundingClientRect();
        for (const fx of [0.15, 0.5, 0.85]) {
          const at = document.elementFromPoint(r.x + r.width * fx, r.y + r.height / 2);
          if (at === null || !el.contains(at)) {
            out.push(`${name(el)} (scrolled to the ${block}) under ${at?.closest('.player-card') ? 'the card' : name(at)}`);
            break;
          }
        }
      }
    }
    return [...new Set(out)];
  };

  it.each(cases)('%s at %i×%i: no control lies under another, with the update notice shown', async (name, width, height, nav, ready) => {
    const { context, page } = await openPage(browser, server.origin, { bridge: pageAnswers });
    try {
      await page.setViewportSize({ width, height });
      await page.getByRole('button', { name: nav, exact: true }).click();
      await expect.poll(() => page.locator(`main ${ready}`).count()).toBeGreaterThan(0);
      await expect.poll(() => page.locator('.update-pill').count()).toBe(1);
      await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
      // Shown wherever the frame can keep a strip free for it.
      expect(await page.locator('.player-card').isVisible()).toBe(width >= 1200);
      await page.screenshot({ path: `${resultsDir}frame-${name}-${width}x${height}.png` });
      // The card lets clicks through; for this check it must catch them, so that
      // a hit test on a covered control finds the card instead.
      await page.addStyleTag({ content: '.player-card { pointer-events: auto !important; }' });
      expect(await page.evaluate(coveredControls)).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it.each(sizes)('at %i×%i every page of the sidebar is in view, none under its footer', async (width, height) => {
    const { context, page } = await openPage(browser, server.origin, { bridge: pageAnswers });
    try {
      await page.setViewportSize({ width, height });
      await expect.poll(() => page.locator('.nav-btn').count()).toBe(10);
      const hidden = await page.evaluate(() => {
        const list = document.querySelector('.nav-list')!.getBoundingClientRect();
        return [...document.querySelectorAll<HTMLElement>('.nav-btn')]
          .filter((b) => {
            const r = b.getBoundingClientRect();
            const at = document.elementFromPoint(r.x + r.width / 2, r.y + r.height / 2);
            return r.top < list.top || r.bottom > list.bottom + 0.5 || at === null || !b.contains(at);
          })
          .map((b) => b.textContent);
      });
      expect(hidden).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('the RAM scale names each value at its place on the bar', async () => {
    const [first, ...rest] = (pageAnswers as Record<string, unknown>).list_instances as { max_ram_mb: number }[];
    const { context, page } = await openPage(browser, server.origin, {
      bridge: { ...pageAnswers, list_instances: [{ ...first, max_ram_mb: 20480 }, ...rest] },
    });
    try {
      await page.getByRole('button', { name: 'Tuning', exact: true }).click();
      const marker = page.locator('.ram-marker');
      await expect.poll(() => marker.count()).toBe(1);
      await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
      const places = await page.evaluate(() => {
        const bar = document.querySelector('.ram-zone-bar')!.getBoundingClientRect();
        const at = (x: number) => Math.round(((x - bar.left) / bar.width) * 100);
        const labels = [...document.querySelectorAll('.ram-scale span')].map((s) => {
          const r = s.getBoundingClientRect();
          return [s.textContent, at(r.left + r.width / 2)];
        });
        const m = document.querySelector('.ram-marker')!.getBoundingClientRect();
        return { labels, marker: at(m.left + m.width / 2) };
      });
      // The ends are flush with the bar's ends; 8 and 16 GB centred at a quarter and a half.
      expect(places.labels.slice(1, 3)).toEqual([
        ['8 GB', 25],
        ['16 GB', 50],
      ]);
      expect(places.marker).toBe(Math.round((20480 / 32768) * 100));
      expect(places.marker).toBeGreaterThan(50);
    } finally {
      await context.close();
    }
  });

  // What a line of text in a button or tab takes: one line means the text did not wrap.
  const wrapped = () =>
    [...document.querySelectorAll<HTMLElement>('main button, main .tab')]
      .filter((el) => {
        const range = document.createRange();
        range.selectNodeContents(el);
        const rects = [...range.getClientRects()].filter((q) => q.width > 0);
        return rects.length > 0 && new Set(rects.map((q) => Math.round(q.bottom))).size > 1 && el.querySelector('span, div') === null;
      })
      .map((el) => el.textContent);
  // The rows whose items must stand side by side.
  const brokenRows = () =>
    [...document.querySelectorAll<HTMLElement>('main .action-area, main .content-tabs, main .page-header')]
      .filter((row) => {
        // Side by side, the items share a band of height: the lowest top lies above the highest bottom.
        const boxes = [...row.children].map((c) => c.getBoundingClientRect());
        return Math.max(...boxes.map((b) => b.top)) >= Math.min(...boxes.map((b) => b.bottom));
      })
      .map((row) => row.className);

  it.each([
    ['with the player card', pageAnswers],
    ['without an account', noAccount],
  ] as const)('the library at 1200×760 %s: no button, tab or row of them wraps', async (_, bridge) => {
    const { context, page } = await openPage(browser, server.origin, { bridge });
    try {
      await page.getByRole('button', { name: 'Modpacks', exact: true }).click();
      await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(2);
      await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
      const card = bridge === pageAnswers;
      expect(await page.locator('.player-card').isVisible()).toBe(card);
      // The strip on the right is kept only for the card.
      const right = await page.locator('main').evaluate((m) => getComputedStyle(m).paddingRight);
      expect(right).toBe(card ? '190px' : '32px');
      expect(await page.evaluate(wrapped)).toEqual([]);
      expect(await page.evaluate(brokenRows)).toEqual([]);
      // The retry line of the create dialog keeps its button whole.
      await page.evaluate(() => {
        window.__fake!.answers.list_versions = { error: 'http: could not connect to piston-meta.mojang.com' };
      });
      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const retry = page.locator('.modal .version-error button');
      await expect.poll(() => retry.count()).toBe(1);
      expect(await retry.evaluate((b) => b.getBoundingClientRect().height)).toBeLessThan(40);
      await page.screenshot({ path: `${resultsDir}library-1200x760-${card ? 'card' : 'no-card'}.png` });
    } finally {
      await context.close();
    }
  });
});
