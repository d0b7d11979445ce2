// Accessibility of every page and dialog, checked with axe-core in chromium:
// no violation of impact "serious" or "critical" in any state below. The full
// rule set runs in the default theme; colour contrast runs again on the same
// screen in every other theme and in every accent, since both only swap colours.
import { existsSync } from 'node:fs';
import axe from 'axe-core';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import {
  avatarServiceUrl,
  modrinthApiUrl,
  modrinthImageUrl,
  ranksFileUrl,
  skinImageServiceUrl,
  statusServiceUrl,
} from '../src/lib/config';
import { accents, accentVariableNames, accentVars, themes, themeVariableNames } from '../src/lib/theme';
import { makePng } from '../src/test/png';
import { distDir, fixture, catalogueFixture, jsonFixture, launchBrowser, openPage } from './support/harness';
import { startFakeServices, type FakeServices, type Handler } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;
let defaultHandlers: Map<string, Handler>;

const catalogue = catalogueFixture();
const pages = jsonFixture<Record<string, unknown>>('pages.json');
const library = jsonFixture<Record<string, unknown>>('library.json');
const skin = makePng(64, 64, (x, y) => (y < 32 ? [255, 80 + x * 2, 40, 255] : [40, 120, 255 - y, 255]));

const status = {
  online: true,
  host: 'play.quarn.app',
  port: 25565,
  version: { name_raw: '1.21.4', name_clean: '1.21.4' },
  players: { online: 1, max: 100, list: [{ uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', name_raw: 'Alex', name_clean: 'Alex' }] },
  motd: { raw: '', clean: 'Quarn Server\nHardcore & Survival', html: '' },
  icon: null,
};
const ranks = {
  players: [
    { uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5', username: 'Steve', rank: 'founder' },
    { uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', username: 'Alex', rank: 'moderator' },
  ],
  ranks: {},
};

const pageAnswers = {
  ...pages,
  list_instance_mods: [{ filename: 'a.jar', size: 1, enabled: true }],
  skin_current: { url: 'https://textures.minecraft.net/texture/abc', variant: 'classic' },
  get_settings: { default_min_ram_mb: 2048, default_max_ram_mb: 8192, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false },
  tuning_list_resourcepacks: [
    { filename: 'Faithful 32x.zip', enabled: true, size: 1536 },
    { filename: 'Fresh Animations.zip', enabled: false, size: 5_242_880 },
  ],
};
const updateOffer = {
  current_version: '0.17.3',
  latest_version: '0.18.0',
  download_url: 'https://downloads.example/quarn-launcher.exe',
  notes: 'Schnellere Starts',
  update_available: true,
};
const fpsReport = {
  installed: ['sodium', 'lithium'],
  already_present: ['ferrite-core'],
  skipped: [{ mod_id: 'iris', reason: 'keine Version für 1.21.4' }],
  errors: ['modernfix: http: 503'],
};

beforeAll(async () => {
  if (!existsSync(distDir + 'index.html')) throw new Error('ui/dist is missing: run `npm run build` first');
  server = await serveDist(distDir);
  services = await startFakeServices();
  services.handlers.set('/modrinth/search', (req) => {
    const type = (JSON.parse(req.query.facets)[0][0] as string).split(':')[1];
    return { body: { hits: catalogue.hits[type] ?? [], offset: 0, limit: 30, total_hits: 2 } };
  });
  services.handlers.set('/modrinth/tag/category', () => ({ body: catalogue.categories }));
  services.handlers.set('/modrinth/project/', (req) => ({ body: catalogue.versions[decodeURIComponent(req.path.split('/')[3])] ?? [] }));
  services.handlers.set('/modrinth/projects', (req) => ({
    body: (JSON.parse(req.query.ids) as string[]).map((id) => catalogue.projects[id]).filter(Boolean),
  }));
  services.handlers.set('/images/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
  services.handlers.set('/status/', () => ({ body: status }));
  services.handlers.set('/ranks.json', () => ({ body: ranks }));
  services.handlers.set('/avatar/', () => ({ body: fixture('head.png'), contentType: 'image/png' }));
  services.handlers.set('/skins/', () => ({ body: skin, contentType: 'image/png' }));
  defaultHandlers = new Map(services.handlers);
  browser = await launchBrowser();
});

afterAll(async () => {
  await browser?.close();
  await services?.close();
  await server?.close();
});

const nav = (page: Page, label: string) => page.locator('.nav-btn', { hasText: label }).click();
const visible = async (page: Page, selector: string) => expect.poll(() => page.locator(selector).count()).toBeGreaterThan(0);
const emit = (page: Page, event: string, payload: unknown) =>
  page.evaluate(([e, p]) => window.__fake!.emit(e as string, p), [event, payload] as const);

async function openLibrary(page: Page) {
  await nav(page, 'Modpacks');
  await expect.poll(() => page.locator('.installed-mod-row').count()).toBe(2);
}

async function openProject(page: Page) {
  await nav(page, 'Entdecken');
  await expect.poll(() => page.locator('.mod-card').count()).toBe(2);
  await page.locator('.mod-card', { hasText: 'Sodium' }).click();
  await expect.poll(() => page.locator('.mod-version-row').count()).toBe(2);
}

interface Screen {
  name: string;
  bridge: Record<string, unknown>;
  storage?: Record<string, string>;
  initScript?: () => void;
  /** Answers of the loopback services that differ for this screen, by path prefix. */
  services?: Record<string, Handler>;
  go: (page: Page) => Promise<void>;
}

const survival = '3f1c2d4e-8a7b-4c6d-9e0f-1a2b3c4d5e6f';
const screens: Screen[] = [
  {
    name: 'home with an update offered',
    bridge: { ...pageAnswers, check_update: updateOffer },
    go: async (p) => {
      await visible(p, '.home-page .home-card');
      await visible(p, '.update-pill');
    },
  },
  {
    name: 'update failed',
    bridge: { ...pageAnswers, check_update: updateOffer, apply_update: { error: 'Prüfsumme stimmt nicht' } },
    go: async (p) => {
      await p.locator('.update-pill').click();
      await visible(p, '.update-pill.error');
    },
  },
  {
    name: 'home with the server down, no instances and no ranks',
    bridge: { ...pageAnswers, list_instances: [] },
    services: { '/status/': () => ({ status: 503, body: 'down' }), '/ranks.json': () => ({ status: 503, body: 'down' }) },
    go: async (p) => {
      await visible(p, '.home-page .empty-state');
      await visible(p, '.home-failure');
      await visible(p, '.player-card-failure');
    },
  },
  { name: 'library without instances', bridge: { ...library, list_instances: [] }, go: async (p) => { await nav(p, 'Modpacks'); await visible(p, '.instance-list-empty'); } },
  { name: 'library with an instance selected', bridge: library, go: openLibrary },
  {
    name: 'library resource packs',
    bridge: { ...library, list_instance_resources: [{ filename: 'Faithful 32x.zip', enabled: true, size: 1536 }, { filename: 'Old.zip', enabled: false, size: 10 }] },
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '🎨 Resource Packs' }).click();
      await expect.poll(() => p.locator('.installed-mod-row').count()).toBe(2);
    },
  },
  {
    name: 'library while the game starts and runs',
    bridge: library,
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '▶ Spielen' }).click();
      await emit(p, 'install:progress', { instance_id: survival, stage: 'libraries', current: 12, total: 40 });
      await visible(p, '.progress-fill');
      await emit(p, 'game:log', { instance_id: survival, stream: 'stdout', line: '[Render thread/INFO]: Setting user: Steve' });
      await emit(p, 'game:log', { instance_id: survival, stream: 'stderr', line: 'Exception in thread "main"' });
      await visible(p, '.log-line.stderr');
    },
  },
  {
    name: 'remove mod question',
    bridge: library,
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: 'Sodium entfernen' }).click();
      await visible(p, '[role=dialog]');
    },
  },
  {
    name: 'create instance dialog',
    bridge: library,
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '+ Neues Modpack' }).click();
      await visible(p, '.modal .version-row');
    },
  },
  {
    name: 'create instance dialog, version list failed',
    bridge: { ...library, list_versions: { error: 'http: could not connect' }, list_instance_mods: { error: 'io: denied' } },
    go: async (p) => {
      await nav(p, 'Modpacks');
      await visible(p, '.list-error');
      await p.getByRole('button', { name: '+ Neues Modpack' }).click();
      await visible(p, '.modal .version-error');
    },
  },
  {
    name: 'delete confirm',
    bridge: library,
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '🗑 Löschen' }).click();
      await visible(p, '[role=dialog]');
    },
  },
  {
    name: 'crash dialog',
    bridge: library,
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '▶ Spielen' }).click();
      await emit(p, 'game:exit', { instance_id: survival, code: 1 });
      await visible(p, '.crash-modal .crash-issue-title');
      await p.getByRole('button', { name: '▸ Log anzeigen' }).click();
    },
  },
  {
    name: 'FPS boost dialog',
    bridge: { ...library, fps_boost: fpsReport },
    go: async (p) => {
      await openLibrary(p);
      await p.locator('.instance-detail').getByRole('button', { name: 'Starten' }).click();
      await visible(p, '.fps-modal .fps-block');
    },
  },
  { name: 'discover', bridge: pageAnswers, go: async (p) => { await nav(p, 'Entdecken'); await expect.poll(() => p.locator('.mod-card').count()).toBe(2); } },
  { name: 'project detail', bridge: pageAnswers, go: openProject },
  {
    name: 'discover modpacks',
    bridge: pageAnswers,
    go: async (p) => {
      await nav(p, 'Entdecken');
      await p.locator('.discover-tabs .tab', { hasText: 'Modpacks' }).click();
      await expect.poll(() => p.locator('.mod-card').count()).toBe(1);
    },
  },
  { name: 'server', bridge: pageAnswers, go: async (p) => { await nav(p, 'Server'); await visible(p, '.server-page .player-chip'); } },
  { name: 'accounts', bridge: pageAnswers, go: async (p) => { await nav(p, 'Accounts'); await visible(p, '.account-card'); } },
  {
    name: 'accounts without an account, after "Spielen"',
    bridge: { ...library, list_accounts: { accounts: [], active_uuid: null } },
    go: async (p) => {
      await openLibrary(p);
      await p.getByRole('button', { name: '▶ Spielen' }).click();
      await visible(p, '.accounts-page .need-account');
      await visible(p, '.accounts-page .empty');
    },
  },
  { name: 'team', bridge: pageAnswers, go: async (p) => { await nav(p, 'Team'); await visible(p, '.team-grid .player-chip'); } },
  { name: 'skin', bridge: pageAnswers, go: async (p) => { await nav(p, 'Skin'); await visible(p, '.skin-page .skin-card'); } },
  {
    name: 'skin without WebGL',
    bridge: pageAnswers,
    initScript: () => {
      const original = HTMLCanvasElement.prototype.getContext;
      HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
        if (kind === 'webgl' || kind === 'webgl2') return null;
        return (original as (...a: unknown[]) => unknown).call(this, kind, ...rest);
      } as typeof original;
    },
    go: async (p) => {
      await nav(p, 'Skin');
      // The flat picture comes from an outside service: it is either there or has given way to its line.
      await visible(p, '.skin-page .skin-body, .skin-page .skin3d-failure');
    },
  },
  {
    name: 'stats',
    bridge: pageAnswers,
    storage: { 'quarn-playstats': JSON.stringify({ 'inst-fabric': { launches: 7, minutes: 320 }, 'inst-vanilla': { launches: 2, minutes: 25 } }) },
    go: async (p) => {
      await nav(p, 'Statistik');
      await visible(p, '.stats-page .bar-row');
    },
  },
  { name: 'tuning', bridge: pageAnswers, go: async (p) => { await nav(p, 'Tuning'); await visible(p, '.tuning-page .pack-list'); } },
  {
    name: 'settings with the advanced part and an answer open',
    bridge: pageAnswers,
    go: async (p) => {
      await nav(p, 'Einstellungen');
      await visible(p, '.settings-page .preset-card');
      await p.locator('.advanced-toggle').click();
      await p.locator('.faq-question').first().click();
      await visible(p, '.settings-page .settings-slider');
    },
  },
  {
    name: 'mini-game',
    bridge: pageAnswers,
    go: async (p) => {
      await visible(p, '.brand');
      for (let i = 0; i < 7; i++) await p.locator('.brand').click();
      await visible(p, '.creeper-game');
    },
  },
  {
    name: 'command palette',
    bridge: pageAnswers,
    go: async (p) => {
      await visible(p, '.nav-btn');
      await p.keyboard.press('Control+k');
      await visible(p, '.palette-item');
    },
  },
  {
    name: 'command palette without its modpacks',
    bridge: { ...pageAnswers, list_instances: { error: 'io: permission denied' } },
    go: async (p) => {
      await visible(p, '.nav-btn');
      await p.keyboard.press('Control+k');
      await visible(p, '.palette-error');
    },
  },
];

interface Violation {
  id: string;
  impact: string;
  help: string;
  nodes: { target: string[]; summary: string }[];
}

/**
 * axe cannot read a colour behind text that sits on a gradient and leaves such
 * text unchecked. While the check runs, each gradient background is replaced by
 * its colour stop that is worst for the element's own text colour, laid over
 * the solid background below it, so that the glows and tinted rows count too.
 */
function flattenGradients(on: boolean) {
  type Rgba = [number, number, number, number];
  const marked = document.querySelectorAll<HTMLElement>('[data-flat-bg]');
  for (const el of marked) {
    el.style.cssText = el.dataset.flatBg!;
    delete el.dataset.flatBg;
  }
  if (!on) return;
  const parse = (text: string): Rgba[] =>
    [...text.matchAll(/rgba?\(([^)]*)\)|color\(srgb ([^)]*)\)/g)].map((m) => {
      const n = (m[1] ?? m[2]).split(/[\s,/]+/).filter(Boolean).map(Number);
      const scale = m[1] !== undefined ? 1 : 255;
      return [n[0] * scale, n[1] * scale, n[2] * scale, n[3] ?? 1];
    });
  const over = (top: Rgba, below: Rgba): Rgba => {
    const a = top[3];
    return [0, 1, 2].map((i) => top[i] * a + below[i] * (1 - a)).concat(1) as Rgba;
  };
  const luminance = (c: Rgba) => {
    const lin = c.slice(0, 3).map((v) => {
      const x = v / 255;
      return x <= 0.03928 ? x / 12.92 : ((x + 0.055) / 1.055) ** 2.4;
    });
    return 0.2126 * lin[0] + 0.7152 * lin[1] + 0.0722 * lin[2];
  };
  const contrast = (a: Rgba, b: Rgba) => {
    const [hi, lo] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (hi + 0.05) / (lo + 0.05);
  };
  // The solid colour below an element: its ancestors' background colours laid
  // over each other, down to the theme's background.
  const below = (el: Element): Rgba => {
    const layers: Rgba[] = [];
    for (let e = el.parentElement; e; e = e.parentElement) {
      const c = parse(getComputedStyle(e).backgroundColor)[0];
      if (c && c[3] > 0) layers.push(c);
      if (c && c[3] >= 1) break;
    }
    let base = parse(getComputedStyle(document.documentElement).getPropertyValue('--bg').trim().replace(/^#(..)(..)(..)$/, (_, r, g, b) => `rgb(${parseInt(r, 16)}, ${parseInt(g, 16)}, ${parseInt(b, 16)})`))[0] ?? [0, 0, 0, 1];
    for (const layer of layers.reverse()) base = over(layer, base);
    return base;
  };
  for (const el of document.querySelectorAll<HTMLElement>('*')) {
    const style = getComputedStyle(el);
    // A select box's arrow picture stands in the box's own right padding, beside the text,
    // never under it: the text is read on the box's colour.
    if (el instanceof HTMLSelectElement && style.backgroundImage.startsWith('url(')) {
      el.dataset.flatBg = el.style.cssText;
      el.style.cssText += 'background-image: none !important;';
      continue;
    }
    if (!style.backgroundImage.includes('gradient(')) continue;
    const text = parse(style.color)[0];
    const ground = over(parse(style.backgroundColor)[0] ?? [0, 0, 0, 0], below(el));
    const stops = parse(style.backgroundImage).map((stop) => over(stop, ground));
    if (!text || stops.length === 0) continue;
    const worst = stops.reduce((a, b) => (contrast(b, text) < contrast(a, text) ? b : a));
    // Applied at once, so that the elements inside see the flattened colour below them.
    el.dataset.flatBg = el.style.cssText;
    el.style.cssText += `background-image: none !important; background-color: rgb(${worst.slice(0, 3).map(Math.round).join(', ')}) !important;`;
  }
}

/** Runs axe on the page as it stands; only serious and critical findings count. */
async function check(page: Page, rules?: string[]): Promise<Violation[]> {
  await page.evaluate(async () => {
    // Fades and slides end first, so colours are read as they settle.
    document.getAnimations().forEach((a) => {
      if (a.effect?.getComputedTiming().endTime !== Infinity) a.finish();
    });
    await Promise.all([...document.images].map((img) => (img.complete ? null : new Promise((done) => (img.onload = img.onerror = done)))));
  });
  if (!(await page.evaluate(() => 'axe' in window))) await page.evaluate(axe.source);
  await page.evaluate(flattenGradients, true);
  const found = await page.evaluate(async (only) => {
    const w = window as unknown as { axe: typeof import('axe-core') };
    const result = await w.axe.run(document, {
      resultTypes: ['violations', 'incomplete'],
      ...(only ? { runOnly: { type: 'rule', values: only } } : {}),
    });
    const violations = result.violations.map((v) => ({
      id: v.id,
      impact: v.impact ?? '',
      help: v.help,
      nodes: v.nodes.map((n) => ({ target: n.target.map(String), summary: n.failureSummary ?? '' })),
    }));
    // Text whose background still could not be read would pass unseen: it counts
    // as a finding, so that the flattening above cannot silently stop working.
    const unread = (result.incomplete.find((v) => v.id === 'color-contrast')?.nodes ?? []).filter((n) =>
      n.any.some((c) => ['bgGradient', 'bgImage'].includes((c.data as { messageKey?: string } | null)?.messageKey ?? '')),
    );
    if (unread.length > 0) {
      violations.push({
        id: 'color-contrast-unread',
        impact: 'serious',
        help: 'Text on a background image or gradient that the check could not read',
        nodes: unread.map((n) => ({ target: n.target.map(String), summary: n.any.map((c) => c.message).join('; ') })),
      });
    }
    return violations;
  }, rules ?? null);
  await page.evaluate(flattenGradients, false);
  return found.filter((v) => v.impact === 'serious' || v.impact === 'critical');
}

function report(where: string, violations: Violation[]): string {
  return violations
    .map((v) =>
      [
        `${where}: ${v.id} (${v.impact}): ${v.help}`,
        ...v.nodes.map((n) => `    ${n.target.join(' ')}\n      ${n.summary.replace(/\n/g, '\n      ')}`),
      ].join('\n'),
    )
    .join('\n');
}

/** Sets the root's custom properties as the settings page does: a theme's palette, an accent's colours. */
async function setColours(page: Page, vars: Record<string, string>) {
  await page.evaluate(
    ([names, values]) => {
      const style = document.documentElement.style;
      for (const n of names) style.removeProperty(n);
      for (const [n, v] of Object.entries(values)) style.setProperty(n, v);
    },
    [[...themeVariableNames, ...accentVariableNames], vars] as const,
  );
}

// Every theme in the default accent, then every accent in the default theme.
const colourings = [
  ...themes.slice(1).map((t) => ({ name: t.id, vars: t.vars })),
  ...accents.map((a) => ({ name: `${themes[0].id}, ${a.id}`, vars: accentVars(a.id) })),
];

describe('accessibility (axe-core in chromium, fake bridge)', () => {
  it.each(screens.map((s) => [s.name, s] as const))('%s has no serious or critical violations in any theme or accent', async (_, s) => {
    // The screen's services answer from the start: the first page asks them as it appears.
    for (const [path, handler] of Object.entries(s.services ?? {})) services.handlers.set(path, handler);
    const restore = () => {
      for (const path of Object.keys(s.services ?? {})) services.handlers.set(path, defaultHandlers.get(path)!);
    };
    const opened = openPage(browser, server.origin, {
      bridge: s.bridge,
      storage: s.storage,
      initScript: s.initScript,
      services: {
        [modrinthApiUrl]: [services.origin, '/modrinth'],
        [modrinthImageUrl]: [services.origin, '/images'],
        [statusServiceUrl]: [services.origin, '/status'],
        [ranksFileUrl]: [services.origin, '/ranks.json'],
        [avatarServiceUrl]: [services.origin, ''],
        [skinImageServiceUrl]: [services.origin, ''],
      },
    }).catch((e: unknown) => {
      restore();
      throw e;
    });
    const { context, page } = await opened;
    try {
      await s.go(page);
      const problems: string[] = [];
      const all = await check(page);
      if (all.length) problems.push(report(`${s.name} [${themes[0].id}]`, all));
      for (const colouring of colourings) {
        await setColours(page, colouring.vars);
        const contrast = await check(page, ['color-contrast']);
        if (contrast.length) problems.push(report(`${s.name} [${colouring.name}]`, contrast));
      }
      expect(problems.join('\n'), problems.join('\n')).toBe('');
    } finally {
      await context.close();
      restore();
    }
  });
});
