// When the outside world fails (a train, a firewall): no broken picture anywhere,
// every overlay hides the page behind it, every question and notice is the
// page's own dialog, and Shift+Tab goes round a dialog also when the key comes
// as WebKitGTK reports it.
import { existsSync } from 'node:fs';
import type { Browser, Locator, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { avatarServiceUrl, modrinthApiUrl, modrinthImageUrl, ranksFileUrl, skinImageServiceUrl, statusServiceUrl } from '../src/lib/config';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { catalogueFixture, distDir, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const catalogue = catalogueFixture();
const answers = jsonFixture<Record<string, unknown>>('pages.json');
const icon = (id: string) => `${modrinthImageUrl}/data/${id}/icon.png`;
const pack = { project_id: 'P1', version_id: 'v1', version_number: '1.0', name: 'Pack', icon_url: icon('P1') };
const instances = [
  { ...(answers.list_instances as Record<string, unknown>[])[0], modpack: pack },
  (answers.list_instances as Record<string, unknown>[])[1],
];
const mods = [
  { filename: 'sodium.jar', size: 1, enabled: true, project_id: 'AANobbMI', version_id: 'v', version_number: '0.6', project_title: 'Sodium', icon_url: icon('AANobbMI') },
];
const players = [
  { uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', name_clean: 'Alex' },
  { uuid: 'aaaaaaaa-0000-4000-8000-000000000001', name_clean: 'Mia' },
];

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
  services.handlers.clear();
  services.handlers.set('/status/', () => ({ body: { online: true, players: { online: 2, max: 20, list: players }, icon: icon('server') } }));
  services.handlers.set('/ranks.json', () => ({
    body: { players: players.map((p) => ({ uuid: p.uuid, username: p.name_clean, rank: 'owner' })), ranks: {} },
  }));
  services.handlers.set('/modrinth/search', () => ({ body: { hits: catalogue.hits.mod, offset: 0, limit: 30, total_hits: 2 } }));
  services.handlers.set('/modrinth/project/', (req) => ({ body: catalogue.versions[decodeURIComponent(req.path.split('/')[3])] ?? [] }));
  services.handlers.set('/modrinth/tag/category', () => ({ body: catalogue.categories }));
});

/** The page with its answering services, and every picture service unreachable. */
function open(bridge: Record<string, unknown> = {}) {
  return openPage(browser, server.origin, {
    bridge: { ...answers, list_instances: instances, list_instance_mods: mods, list_instance_resources: [], ...bridge },
    services: {
      [statusServiceUrl]: [services.origin, '/status'],
      [ranksFileUrl]: [services.origin, '/ranks.json'],
      [modrinthApiUrl]: [services.origin, '/modrinth'],
    },
    unreachable: [avatarServiceUrl, skinImageServiceUrl, modrinthImageUrl],
  });
}

const nav = (page: Page, label: string) => page.locator('.nav-btn', { hasText: label }).click();

async function startFromPalette(page: Page) {
  await page.keyboard.press('Control+k');
  // The field takes the focus a moment after the palette opens: filled, not typed into.
  await page.locator('.palette-input').fill('Starte: Kreativ');
  await page.locator('.palette-item', { hasText: '▶ Starte: Kreativ' }).click();
}

/** Pictures still loading, and those shown broken (loaded, no pixels, on the page). */
const pictures = (page: Page) =>
  page.evaluate(() => {
    const shown = [...document.images].filter((img) => img.getClientRects().length > 0);
    return {
      loading: shown.filter((img) => !img.complete).length,
      broken: shown.filter((img) => img.complete && img.naturalWidth === 0).map((img) => img.src),
    };
  });

describe('pictures from unreachable services', () => {
  // Each view, and the stand-ins that must take the pictures' places there.
  const views: { view: string; show: (page: Page) => Promise<void>; standIns: string; count: number }[] = [
    { view: 'home', show: async () => {}, standIns: '.home-head.avatar-initial, .sw-head.avatar-initial', count: 3 },
    { view: 'home: the recent modpack tile', show: async () => {}, standIns: '.home-card-tile:not(:has(img))', count: 1 },
    { view: 'library: mod icons', show: (page) => nav(page, 'Modpacks'), standIns: '.installed-mod-icon:not(:has(img))', count: 1 },
    { view: 'server', show: (page) => nav(page, 'Server'), standIns: '.server-icon.placeholder, .player-chip-head.avatar-initial', count: 3 },
    { view: 'team', show: (page) => nav(page, 'Team'), standIns: '.team-chip-head.avatar-initial', count: 2 },
    { view: 'discover', show: (page) => nav(page, 'Entdecken'), standIns: '.mod-card .mod-icon-fallback, .target-row span.target-icon', count: 4 },
    {
      view: 'discover: project dialog',
      show: async (page) => {
        await nav(page, 'Entdecken');
        await page.locator('.mod-card', { hasText: 'Sodium' }).click();
      },
      standIns: '[role=dialog] .mod-icon-fallback',
      count: 1,
    },
    { view: 'accounts', show: (page) => nav(page, 'Accounts'), standIns: '.account-card-head.avatar-initial', count: 2 },
  ];

  it.each(views)('$view shows no broken picture, only stand-ins', async ({ show, standIns, count }) => {
    const { context, page, outside } = await open();
    try {
      await show(page);
      await expect.poll(() => page.locator(standIns).count()).toBeGreaterThanOrEqual(count);
      await expect.poll(() => pictures(page)).toEqual({ loading: 0, broken: [] });
      // The pictures were asked for, and failed: nothing was left out to pass.
      expect(outside.some((u) => u.startsWith(modrinthImageUrl) || u.startsWith(avatarServiceUrl))).toBe(true);
    } finally {
      await context.close();
    }
  });
});

/**
 * Puts a loud layer right behind the box (inside its backdrop, or next to it one
 * step lower), hides the box's own content, and answers the inner rectangle of
 * the box (clear of its rounded corners) in page pixels.
 */
function underlay(box: Element): [number, number, number, number] {
  const style = getComputedStyle(box);
  const under = document.createElement('div');
  under.id = 'see-through-probe';
  const parent = box.parentElement!;
  const r = box.getBoundingClientRect();
  const below = `z-index:${(parseInt(style.zIndex) || 0) - 1};`;
  if (getComputedStyle(parent).position === 'fixed') {
    under.style.cssText = 'position:absolute;inset:0;z-index:-1;';
    parent.prepend(under);
  } else if (style.position === 'fixed') {
    under.style.cssText = `position:fixed;left:${r.left}px;top:${r.top}px;width:${r.width}px;height:${r.height}px;${below}`;
    box.before(under);
  } else {
    const el = box as HTMLElement;
    under.style.cssText = `position:absolute;left:${el.offsetLeft}px;top:${el.offsetTop}px;width:${el.offsetWidth}px;height:${el.offsetHeight}px;${below}`;
    box.before(under);
  }
  for (const child of box.children) (child as HTMLElement).style.visibility = 'hidden';
  const inset = Math.ceil(parseFloat(style.borderTopLeftRadius) || 0) + Math.ceil(parseFloat(style.borderTopWidth) || 0) + 2;
  return [r.left + inset, r.top + inset, r.width - 2 * inset, r.height - 2 * inset];
}

/** True when the box's pixels do not change with what lies behind it. */
async function opaque(page: Page, box: Locator): Promise<boolean> {
  const [x, y, width, height] = await box.evaluate(underlay);
  const clip = { x, y, width, height };
  const shots: Buffer[] = [];
  for (const colour of ['#ff0000', '#00ff00']) {
    await page.evaluate((c) => void (document.getElementById('see-through-probe')!.style.background = c), colour);
    shots.push(await page.screenshot({ clip, animations: 'disabled' }));
  }
  return shots[0].equals(shots[1]);
}

describe('overlays hide the page behind them', () => {
  const boxes: { overlay: string; box: string; show: (page: Page) => Promise<void> }[] = [
    {
      overlay: 'mini-game',
      box: '.creeper-game',
      show: (page) =>
        page.locator('.brand').evaluate((brand: HTMLElement) => {
          for (let i = 0; i < 7; i++) brand.click();
        }),
    },
    { overlay: 'command palette', box: '.palette', show: (page) => page.keyboard.press('Control+k') },
    {
      overlay: 'server page modpack picker',
      box: '.picker-menu',
      show: async (page) => {
        await nav(page, 'Server');
        await page.locator('.picker-btn').click();
      },
    },
    { overlay: 'player card', box: '.player-card', show: async () => {} },
    {
      overlay: 'question',
      box: '.confirm-modal',
      show: async (page) => {
        await nav(page, 'Accounts');
        await page.locator('.account-card', { hasText: 'Alex' }).getByRole('button', { name: 'Entfernen' }).click();
      },
    },
    {
      overlay: 'notice',
      box: '.notice-modal',
      show: async (page) => {
        await startFromPalette(page);
      },
    },
  ];

  it.each(boxes)('the $overlay is opaque', async ({ box, show }) => {
    const { context, page } = await open({ launch_instance: { error: 'no compatible java found', failure: { kind: 'no_java' } } });
    try {
      await show(page);
      const el = page.locator(box);
      await expect.poll(() => el.count()).toBe(1);
      expect(await opaque(page, el)).toBe(true);
    } finally {
      await context.close();
    }
  });
});

describe('questions and notices in the page, never the environment\'s', () => {
  const answered = (page: Page, name: string) => page.getByRole('dialog', { name });
  const cases: { action: string; question: string; buttons: string[]; command: string; show: (page: Page) => Promise<void> }[] = [
    {
      action: 'removing an account',
      question: 'Account "Alex" entfernen?',
      buttons: ['Entfernen', 'Abbrechen'],
      command: 'remove_account',
      show: async (page) => {
        await nav(page, 'Accounts');
        await page.locator('.account-card', { hasText: 'Alex' }).getByRole('button', { name: 'Entfernen' }).click();
      },
    },
    {
      action: 'resetting the skin',
      question: 'Skin wirklich auf Default (Steve) zurücksetzen?',
      buttons: ['Zurücksetzen', 'Abbrechen'],
      command: 'skin_reset',
      show: async (page) => {
        await nav(page, 'Skin');
        await page.getByRole('button', { name: 'Auf Default zurücksetzen' }).click();
      },
    },
    {
      action: 'the tuning reset',
      question: 'Performance-Reset?',
      buttons: ['Zurücksetzen', 'Abbrechen'],
      command: 'tuning_revert_ultra_boost',
      show: async (page) => {
        await nav(page, 'Tuning');
        await page.getByRole('button', { name: '🔄 ALLES ZURÜCKSETZEN' }).click();
      },
    },
    {
      action: '"Alle deaktivieren"',
      question: 'Wirklich ALLE Resource Packs deaktivieren?',
      buttons: ['Alle deaktivieren', 'Abbrechen'],
      command: 'tuning_disable_all_resourcepacks',
      show: async (page) => {
        await nav(page, 'Tuning');
        await page.getByRole('button', { name: 'Alle deaktivieren' }).click();
      },
    },
  ];
  const tuning = {
    get_settings: { default_min_ram_mb: 1024, default_max_ram_mb: 4096, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false },
    tuning_list_resourcepacks: [{ filename: 'a.zip', size: 1, enabled: true }],
    skin_current: null,
  };

  it.each(cases)('$action asks in the page; declining sends nothing', async ({ question, buttons, command, show }) => {
    const { context, page } = await open(tuning);
    const native: string[] = [];
    page.on('dialog', (d) => {
      native.push(d.message());
      void d.dismiss();
    });
    try {
      await show(page);
      const dialog = answered(page, question);
      await expect.poll(() => dialog.count()).toBe(1);
      expect(await dialog.getByRole('button').allTextContents()).toEqual(buttons);
      expect(await page.locator('.modal-backdrop').count()).toBe(1);
      await dialog.getByRole('button', { name: 'Abbrechen' }).click();
      expect(await dialog.count()).toBe(0);
      const sent = await page.evaluate(() => window.__fake!.calls.map((c) => c.command));
      expect(sent).not.toContain(command);
      expect(native).toEqual([]);
    } finally {
      await context.close();
    }
  });

  it('a failed start from the palette is a notice of the page, its focus kept inside', async () => {
    const { context, page } = await open({ launch_instance: { error: 'no compatible java found', failure: { kind: 'no_java' } } });
    const native: string[] = [];
    page.on('dialog', (d) => {
      native.push(d.message());
      void d.dismiss();
    });
    try {
      await startFromPalette(page);
      const notice = answered(page, 'Start fehlgeschlagen: Keine passende Java-Version gefunden.');
      await expect.poll(() => notice.count()).toBe(1);
      await expect.poll(() => page.evaluate(() => document.activeElement?.textContent)).toBe('OK');
      await page.keyboard.press('Tab');
      expect(await page.evaluate(() => document.activeElement?.textContent)).toBe('OK');
      await notice.getByRole('button', { name: 'OK' }).click();
      expect(await notice.count()).toBe(0);
      expect(native).toEqual([]);
      await page.screenshot({ path: `${resultsDir}notice-closed.png` });
    } finally {
      await context.close();
    }
  });
});

describe('Shift+Tab as WebKitGTK reports it', () => {
  it('goes round the dialog from its first control to its last', async () => {
    const { context, page } = await open();
    try {
      await nav(page, 'Modpacks');
      await page.getByRole('button', { name: '+ Neues Modpack' }).click();
      const dialog = page.getByRole('dialog', { name: 'Neues Modpack' });
      await expect.poll(() => dialog.count()).toBe(1);
      const name = dialog.getByPlaceholder('z.B. Vanilla 1.21');
      await name.focus();
      // WebKitGTK names the keysym of Shift+Tab (ISO_Left_Tab) "Unidentified"; its key is still Tab.
      const cdp = await context.newCDPSession(page);
      for (const type of ['rawKeyDown', 'keyUp'] as const) {
        await cdp.send('Input.dispatchKeyEvent', { type, key: 'Unidentified', code: 'Tab', windowsVirtualKeyCode: 9, modifiers: 8 });
      }
      const focused = await page.evaluate(() => {
        const e = document.activeElement as HTMLElement;
        return { text: e.textContent, inDialog: !!e.closest('[role=dialog]') };
      });
      expect(focused).toEqual({ text: 'Abbrechen', inDialog: true });
    } finally {
      await context.close();
    }
  });
});
