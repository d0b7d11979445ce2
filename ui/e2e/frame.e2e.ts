import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { avatarServiceUrl, serverWebAddress } from '../src/lib/config';
import { themes } from '../src/lib/theme';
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

const heading = (page: Page) => page.locator('.content h1');
// The page shown, by its navigation entry (the home page's heading is its greeting).
const shown = (page: Page) => page.locator('.nav-btn.active').textContent();
const accountTag = (page: Page) => page.locator('.account-tag');
const rootVar = (page: Page, name: string) =>
  page.evaluate((n) => getComputedStyle(document.documentElement).getPropertyValue(n).trim(), name);
// A colour variable of the root as the browser computes it (rgb(…)).
const rootColor = (page: Page, name: string) =>
  page.evaluate((n) => {
    const probe = document.createElement('span');
    probe.style.color = `var(${n})`;
    document.body.appendChild(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, name);

describe('demo mode in a plain browser', () => {
  it('shows the demo account and badge, and the digit keys switch pages', async () => {
    const { context, page, outside } = await openPage(browser, server.origin);
    try {
      await expect.poll(() => accountTag(page).textContent()).toContain('DemoSpieler');
      expect(await page.locator('.demo-badge').textContent()).toBe('🧪 Demo-Modus (Browser)');
      expect(await shown(page)).toBe('Home');
      await expect.poll(() => page.locator('.content .home-page').count()).toBe(1);

      for (const [key, label] of [
        ['3', 'Entdecken'],
        ['0', 'Einstellungen'],
        ['7', 'Skin'],
        ['1', 'Home'],
      ]) {
        await page.keyboard.press(key);
        await expect.poll(() => shown(page)).toBe(label);
        await expect.poll(() => page.locator('.content .page:not(.page-loading)').count()).toBe(1);
        // The discover page puts the focus into its search field, where digits are typed, not shortcuts.
        await page.evaluate(() => (document.activeElement as HTMLElement | null)?.blur());
        expect(await page.locator('.nav-btn.active').textContent()).toBe(label);
      }
      await page.keyboard.press('Alt+3');
      expect(await shown(page)).toBe('Home');

      // The head of the demo account came from the avatar service, answered by a fixture.
      expect(outside).toContain(`${avatarServiceUrl}/avatar/5f3c9b2e-7a41-4d8e-9c06-2b1e8f4a6d37/40`);
      await expect
        .poll(() => page.locator('.account-head').evaluate((img: HTMLImageElement) => img.naturalWidth))
        .toBeGreaterThan(0);
    } finally {
      await context.close();
    }
  });

  it('keeps the badge clear of the player card and opens the sidebar link in a browser tab', async () => {
    const { context, page } = await openPage(browser, server.origin);
    try {
      await expect.poll(() => accountTag(page).textContent()).toContain('DemoSpieler');
      await expect.poll(() => page.locator('.player-card').count()).toBe(1);
      const badge = (await page.locator('.demo-badge').boundingBox())!;
      const card = (await page.locator('.player-card').boundingBox())!;
      expect(badge.y).toBeGreaterThanOrEqual(card.y + card.height);
      // The demo backend came as a chunk of its own.
      const scripts = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname));
      expect(scripts.some((p) => /\/demo-[\w-]+\.js$/.test(p))).toBe(true);

      const alerts: string[] = [];
      page.on('dialog', (d) => {
        alerts.push(d.message());
        void d.dismiss();
      });
      const tab = context.waitForEvent('page');
      await page.locator('.server-site-link').click();
      expect((await tab).url()).toBe(serverWebAddress + '/');
      expect(alerts).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('draws the command palette opaque and the select boxes in the theme', async () => {
    const { context, page } = await openPage(browser, server.origin);
    try {
      await page.keyboard.press('Control+k');
      const box = page.locator('.palette');
      await expect.poll(() => box.count()).toBe(1);
      // No backdrop blur anywhere (the lightweight layer): the box itself hides the page.
      const background = await box.evaluate((e) => getComputedStyle(e).backgroundColor);
      expect(background).toMatch(/^rgb\(/);
      await page.keyboard.press('Escape');
      await page.getByRole('button', { name: 'Tuning', exact: true }).click();
      const select = page.locator('.tuning-select');
      await expect.poll(() => select.count()).toBe(1);
      const look = await select.evaluate((e) => {
        const s = getComputedStyle(e);
        return { appearance: s.appearance, arrow: s.backgroundImage.startsWith('url("data:image/svg+xml'), color: s.color };
      });
      expect(look).toEqual({ appearance: 'none', arrow: true, color: await rootColor(page, '--text') });
    } finally {
      await context.close();
    }
  });

  it('keeps theme and accent across a reload', async () => {
    const { context, page } = await openPage(browser, server.origin, {
      storage: { 'quarn-theme': 'ozean', 'quarn-accent': 'pink' },
    });
    try {
      for (let load = 0; load < 2; load++) {
        await expect.poll(() => accountTag(page).textContent()).toContain('DemoSpieler');
        expect(await rootVar(page, '--bg')).toBe('#061222');
        expect(await rootVar(page, '--accent')).toBe('#ff5d8f');
        expect(await rootVar(page, '--accent-hi')).toBe('#ffaec7');
        expect(await page.locator('.brand-name').evaluate((e) => getComputedStyle(e).color)).toBe('rgb(255, 174, 199)');
        expect(await page.evaluate(() => [localStorage.getItem('quarn-theme'), localStorage.getItem('quarn-accent')])).toEqual([
          'ozean',
          'pink',
        ]);
        await page.reload();
      }
    } finally {
      await context.close();
    }
  });

  it('falls back to the default palette for a theme that no longer exists', async () => {
    const { context, page } = await openPage(browser, server.origin, { storage: { 'quarn-theme': 'retro' } });
    try {
      await expect.poll(() => accountTag(page).textContent()).toContain('DemoSpieler');
      expect(await rootVar(page, '--bg')).toBe('#0c0820');
      expect(await page.evaluate(() => localStorage.getItem('quarn-theme'))).toBe('quarn');
    } finally {
      await context.close();
    }
  });

  it('plays the two-tone press sound on a button, and nothing when sound is off', async () => {
    const on = await openPage(browser, server.origin);
    try {
      await on.page.getByRole('button', { name: 'Team' }).click();
      await expect.poll(() => heading(on.page).textContent()).toBe('Team');
      const audio = await on.page.evaluate(() => window.__audio!);
      expect(audio.contexts).toBe(1);
      // Moving onto the button plays the hover tone, pressing it the two press tones.
      expect(audio.tones).toEqual([
        { type: 'sine', frequency: 720 },
        { type: 'triangle', frequency: 430 },
        { type: 'sine', frequency: 640 },
      ]);
    } finally {
      await on.context.close();
    }

    const off = await openPage(browser, server.origin, { storage: { 'quarn-sound': 'off' } });
    try {
      await off.page.getByRole('button', { name: 'Team' }).click();
      await expect.poll(() => heading(off.page).textContent()).toBe('Team');
      expect(await off.page.evaluate(() => window.__audio!)).toEqual({ contexts: 0, tones: [] });
    } finally {
      await off.context.close();
    }
  });

  it('runs only the page entry animation, and pauses it under "anim-paused"', async () => {
    const { context, page } = await openPage(browser, server.origin);
    try {
      const anim = () =>
        page.evaluate(() => {
          const pageEl = getComputedStyle(document.querySelector('.content > .page')!);
          const nav = getComputedStyle(document.querySelector('.nav-btn')!);
          return [pageEl.animationName, pageEl.animationDuration, pageEl.animationPlayState, nav.animationName];
        });
      expect(await anim()).toEqual(['page-in', '0.25s', 'running', 'none']);
      await page.evaluate(() => document.body.classList.add('anim-paused'));
      expect((await anim())[2]).toBe('paused');
    } finally {
      await context.close();
    }
  });

  it('starts with the frame and the home page only, fetches another page on its first visit, and marks the first page once', async () => {
    // Whether the loading line of a page was ever in the document.
    const watchLoading = () => {
      const w = window as unknown as { sawLoading: boolean };
      w.sawLoading = false;
      new MutationObserver(() => {
        if (document.querySelector('.page-loading')) w.sawLoading = true;
      }).observe(document, { childList: true, subtree: true });
    };
    const sawLoading = () => page.evaluate(() => (window as unknown as { sawLoading: boolean }).sawLoading);
    const { context, page } = await openPage(browser, server.origin, { initScript: watchLoading });
    try {
      const scripts = () =>
        page.evaluate(() =>
          performance
            .getEntriesByType('resource')
            .map((r) => new URL(r.name).pathname)
            .filter((p) => p.endsWith('.js'))
            .map((p) => p.replace(/^\/assets\//, '').replace(/-[\w-]{8}\.js$/, '')),
        );
      const marks = () => page.evaluate(() => performance.getEntriesByName('first-page-shown', 'mark').length);
      await expect.poll(() => page.locator('.content .home-page').count()).toBe(1);
      await expect.poll(marks).toBe(1);
      // The frame's bundle comes with the document; the home page and its helpers are preloaded.
      const atStart = await scripts();
      expect(atStart).toContain('HomePage');
      expect(atStart.filter((name) => /Page$/.test(name))).toEqual(['HomePage']);
      const html = await page.evaluate(() => document.head.innerHTML);
      expect(html).toMatch(/rel="modulepreload"[^>]*HomePage-/);
      expect(html).not.toMatch(/SkinPage-/);
      // The frame's first render waited for the home page: no loading line in between.
      expect(await sawLoading()).toBe(false);

      await page.keyboard.press('7');
      await expect.poll(() => page.locator('.content .skin-page, .content .page:not(.page-loading)').count()).toBe(1);
      await expect.poll(scripts).toContain('SkinPage');
      await page.keyboard.press('1');
      await expect.poll(() => page.locator('.content .home-page').count()).toBe(1);
      expect(await marks()).toBe(1);
    } finally {
      await context.close();
    }
  });

  it('sets its text in the Inter it ships, fetched from its own files', async () => {
    const { context, page } = await openPage(browser, server.origin);
    try {
      await expect.poll(() => page.locator('.content .home-page').count()).toBe(1);
      await page.evaluate(() => document.fonts.ready);
      const faces = await page.evaluate(() => [...document.fonts].filter((f) => f.status === 'loaded').map((f) => f.family));
      expect(faces).toContain('Inter');
      const fonts = await page.evaluate(() =>
        performance
          .getEntriesByType('resource')
          .map((r) => r.name)
          .filter((n) => n.endsWith('.woff2')),
      );
      expect(fonts.length).toBeGreaterThan(0);
      for (const url of fonts) expect(url.startsWith(server.origin + '/assets/inter-latin')).toBe(true);
    } finally {
      await context.close();
    }
  });

  it('takes a screenshot of the frame in each theme', async () => {
    for (const theme of themes) {
      const { context, page } = await openPage(browser, server.origin, { storage: { 'quarn-theme': theme.id } });
      try {
        await expect.poll(() => accountTag(page).textContent()).toContain('DemoSpieler');
        await page.locator('.account-head').evaluate((img: HTMLImageElement) =>
          img.complete ? null : new Promise((done) => (img.onload = done)),
        );
        await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
        await page.screenshot({ path: `${resultsDir}frame-${theme.id}.png` });
        expect(existsSync(`${resultsDir}frame-${theme.id}.png`)).toBe(true);
      } finally {
        await context.close();
      }
    }
  });
});

describe('inside the shell (fake bridge)', () => {
  const answers = jsonFixture<Record<string, unknown>>('bridge.json');

  it('shows the active account from the core and no demo badge; sign-in reloads the accounts', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await expect.poll(() => accountTag(page).textContent()).toBe('SteveMicrosoft');
      expect(await page.locator('.demo-badge').count()).toBe(0);
      // Inside the shell the demo backend is never fetched.
      const scripts = await page.evaluate(() => performance.getEntriesByType('resource').map((r) => new URL(r.name).pathname));
      expect(scripts.filter((p) => p.includes('/demo-'))).toEqual([]);
      const fake = () => page.evaluate(() => ({ calls: window.__fake!.calls, auth: window.__fake!.listeners('auth:success') }));
      await expect.poll(async () => (await fake()).auth).toBe(1);
      const accountCalls = async () => (await fake()).calls.filter((c) => c.command === 'list_accounts');
      expect(await accountCalls()).toEqual([{ command: 'list_accounts', args: {} }]);

      await page.evaluate(() => {
        const store = window.__fake!.answers.list_accounts as { active_uuid: string };
        store.active_uuid = '853c80ef-3c37-49fd-aa49-938b674adae6';
        window.__fake!.emit('auth:success', { uuid: store.active_uuid, username: 'Alex' });
      });
      await expect.poll(() => accountTag(page).textContent()).toBe('AlexMicrosoft');
      expect(await accountCalls()).toHaveLength(2);
    } finally {
      await context.close();
    }
  });

  it('records the play time when the core reports a game exit', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await expect.poll(() => page.evaluate(() => window.__fake!.listeners('game:exit'))).toBe(1);
      const stats = await page.evaluate(() => {
        localStorage.setItem('quarn-playstats', JSON.stringify({ i1: { launches: 3, minutes: 5, lastStart: Date.now() - 30 * 60_000 } }));
        window.__fake!.emit('game:exit', { instance_id: 'i1', code: 0 });
        return JSON.parse(localStorage.getItem('quarn-playstats')!).i1;
      });
      expect(stats.launches).toBe(3);
      expect(stats.lastStart).toBeUndefined();
      expect(stats.minutes).toBeGreaterThan(34.9);
      expect(stats.minutes).toBeLessThan(36);
    } finally {
      await context.close();
    }
  });

  it('hands the server web page to the URL opener and stays on the page', async () => {
    const { context, page } = await openPage(browser, server.origin, { bridge: answers });
    try {
      await expect.poll(() => accountTag(page).textContent()).toBe('SteveMicrosoft');
      const before = page.url();
      await page.locator('.server-site-link').click();
      await expect.poll(() => page.evaluate(() => window.__fake!.opened)).toEqual([serverWebAddress]);
      expect(page.url()).toBe(before);
      expect(context.pages()).toHaveLength(1);
    } finally {
      await context.close();
    }
  });

  it('shows "Nicht eingeloggt" when the core fails to list accounts', async () => {
    const { context, page } = await openPage(browser, server.origin, {
      bridge: { list_accounts: { error: 'keyring: locked' } },
    });
    try {
      const accountCalls = () =>
        page.evaluate(() => window.__fake!.calls.filter((c) => c.command === 'list_accounts').length);
      await expect.poll(accountCalls).toBe(1);
      expect(await accountTag(page).textContent()).toBe('Nicht eingeloggt');
    } finally {
      await context.close();
    }
  });
});
