import { existsSync } from 'node:fs';
import type { Browser, Page } from 'playwright-core';
import { afterAll, beforeAll, beforeEach, describe, expect, it } from 'vitest';
import { avatarServiceUrl, skinImageServiceUrl } from '../src/lib/config';
import { makePng } from '../src/test/png';
import { distDir, jsonFixture, launchBrowser, openPage, resultsDir } from './support/harness';
import { startFakeServices, type FakeServices } from './support/fake-services';
import { serveDist, type StaticServer } from './support/static-server';

let server: StaticServer;
let services: FakeServices;
let browser: Browser;

const answers = jsonFixture<Record<string, unknown>>('pages.json');
const settings = { default_min_ram_mb: 2048, default_max_ram_mb: 8192, java_path: null, gc: 'g1', dorvo_flags: false, fast_start: false };

// A skin texture with a bright head and body on a transparent ground, so the
// drawn model stands out from the page behind it.
const skin = makePng(64, 64, (x, y) => (y < 32 ? [255, 80 + x * 2, 40, 255] : [40, 120, 255 - y, 255]));
const body = makePng(120, 270, () => [255, 140, 0, 255]);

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
  services.requests.length = 0;
  services.handlers.clear();
  services.handlers.set('/skins/', () => ({ body: skin, contentType: 'image/png' }));
  services.handlers.set('/avatar/body/', () => ({ body, contentType: 'image/png' }));
});

const bridge = {
  ...answers,
  skin_current: { url: 'https://textures.minecraft.net/texture/abc', variant: 'classic' },
  skin_upload: null,
  skin_reset: null,
  get_settings: settings,
  save_settings: null,
  tuning_list_resourcepacks: [
    { filename: 'Faithful 32x.zip', enabled: true, size: 1536 },
    { filename: 'Fresh Animations.zip', enabled: false, size: 5_242_880 },
  ],
  tuning_set_pvp_boost: { disabled: ['iris.jar', 'continuity.jar'], enabled: [] },
  tuning_set_fast_start: null,
  tuning_set_resourcepack_enabled: null,
  tuning_install_lag_fix: { installed: ['noisium'], already_present: ['c2me'], skipped: [], errors: [] },
};

async function open(options: { noWebGL?: boolean; storage?: Record<string, string> } = {}) {
  const opened = await openPage(browser, server.origin, {
    bridge,
    storage: options.storage,
    services: {
      [skinImageServiceUrl]: [services.origin, ''],
      [`${avatarServiceUrl}/body`]: [services.origin, '/avatar/body'],
    },
    initScript: options.noWebGL
      ? () => {
          const original = HTMLCanvasElement.prototype.getContext;
          HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
            if (kind === 'webgl' || kind === 'webgl2') return null;
            return (original as (...a: unknown[]) => unknown).call(this, kind, ...rest);
          } as typeof original;
        }
      : undefined,
  });
  return opened;
}

const calls = (page: Page) => page.evaluate(() => window.__fake!.calls);
const commands = async (page: Page) => (await calls(page)).map((c) => c.command);
async function settle(page: Page) {
  await page.evaluate(() => document.getAnimations().forEach((a) => a.finish()));
}
const goTo = (page: Page, label: string) => page.locator('.nav-btn', { hasText: label }).click();

describe('skin page', () => {
  it('draws the skin on the 3D model in chromium', async () => {
    const { context, page } = await open();
    try {
      await goTo(page, 'Skin');
      await expect.poll(() => page.locator('.skin3d-canvas').count()).toBe(1);
      await expect.poll(() => services.requests.some((r) => r.path.startsWith('/skins/'))).toBe(true);
      expect(services.requests.find((r) => r.path.startsWith('/skins/'))!.path).toBe('/skins/069a79f4-44e9-4726-a5be-fca90e38aaf5');
      expect(await page.locator('.skin-page .hint.small').first().textContent()).toBe('🖱️ Ziehen zum Drehen · Scrollen zum Zoomen');
      // The canvas must hold drawn pixels of the skin's colours, not only the empty ground.
      const painted = async () => {
        const shot = await page.locator('.skin3d-canvas').screenshot();
        return page.evaluate(async (b64) => {
          const img = new Image();
          img.src = `data:image/png;base64,${b64}`;
          await img.decode();
          const c = document.createElement('canvas');
          c.width = img.width;
          c.height = img.height;
          const g = c.getContext('2d')!;
          g.drawImage(img, 0, 0);
          const d = g.getImageData(0, 0, c.width, c.height).data;
          let warm = 0;
          for (let i = 0; i < d.length; i += 4) if (d[i] > 150 && d[i + 2] < 120) warm++;
          return warm;
        }, shot.toString('base64'));
      };
      await expect.poll(painted, { timeout: 10_000 }).toBeGreaterThan(200);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}skin-3d.png` });
    } finally {
      await context.close();
    }
  });

  it('names a skin picture the 3D model cannot load, and a model that cannot be made', async () => {
    services.handlers.set('/skins/', () => ({ status: 404, body: 'gone' }));
    const missing = await open();
    try {
      await goTo(missing.page, 'Skin');
      await expect
        .poll(() => missing.page.locator('.skin3d-wrap [role=alert]').textContent())
        .toBe('Skin-Bild für die Vorschau konnte nicht geladen werden.');
      // The blank model gives its place to the line, and there is nothing to turn.
      expect(await missing.page.locator('.skin3d-canvas').isVisible()).toBe(false);
      expect(await missing.page.getByText('🖱️ Ziehen zum Drehen · Scrollen zum Zoomen').count()).toBe(0);
    } finally {
      await missing.context.close();
    }
    // WebGL is there when the page loads, but the model's own context cannot be made.
    const { context, page } = await openPage(browser, server.origin, {
      bridge,
      initScript: () => {
        const original = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
          if (kind.includes('webgl') && this.classList.contains('skin3d-canvas')) return null;
          return (original as (...a: unknown[]) => unknown).call(this, kind, ...rest);
        } as typeof original;
      },
    });
    try {
      await goTo(page, 'Skin');
      await expect.poll(() => page.locator('.skin3d-wrap [role=alert]').textContent()).toBe('3D-Vorschau konnte nicht gestartet werden.');
    } finally {
      await context.close();
    }
  });

  it('shows the flat bobbing picture without WebGL', async () => {
    const { context, page } = await open({ noWebGL: true });
    try {
      await goTo(page, 'Skin');
      await expect.poll(() => page.locator('.skin-body').count()).toBe(1);
      expect(await page.locator('.skin3d-canvas').count()).toBe(0);
      expect(await page.getByText('🖱️ Ziehen zum Drehen · Scrollen zum Zoomen').count()).toBe(0);
      expect(await page.locator('.skin-body').getAttribute('src')).toBe(`${avatarServiceUrl}/body/069a79f4-44e9-4726-a5be-fca90e38aaf5/300`);
      await expect.poll(() => page.locator('.skin-body').evaluate((img: HTMLImageElement) => img.naturalWidth)).toBe(120);
      const y = () => page.locator('.skin-preview-wrap').evaluate((e) => (e as HTMLElement).style.transform);
      const first = await y();
      await expect.poll(y).not.toBe(first);
      await page.screenshot({ path: `${resultsDir}skin-flat.png` });
    } finally {
      await context.close();
    }
  });

  it('checks chosen files with the real decoder and uploads a good one as Base64 with the variant', async () => {
    const { context, page } = await open();
    try {
      await goTo(page, 'Skin');
      await expect.poll(() => page.locator('.variant-pill').textContent()).toBe('Classic (Steve)');
      const input = page.locator('input[type=file]');
      const good = makePng(64, 32, () => [0, 200, 0, 255]);
      const cases: [string, string, Buffer, string][] = [
        ['small.png', 'image/png', makePng(32, 32), 'Skin muss 64×64 (oder 64×32) sein, dein PNG ist 32×32.'],
        // A cut-off PNG is drawn by chromium as far as it goes; the page must still refuse it.
        ['cut.png', 'image/png', makePng(64, 64).subarray(0, 60), 'Konnte das PNG nicht laden.'],
        ['photo.jpg', 'image/jpeg', Buffer.from([0xff, 0xd8, 0xff, 0xd9]), 'Bitte eine .png Datei wählen.'],
        ['renamed.png', 'image/png', Buffer.from([0xff, 0xd8, 0xff, 0xe0, 0, 0x10, 0x4a, 0x46, 0x49, 0x46, 0, 1, 0xff, 0xd9]), 'Konnte das PNG nicht laden.'],
      ];
      for (const [name, mimeType, buffer, error] of cases) {
        await input.setInputFiles({ name, mimeType, buffer });
        await expect.poll(() => page.locator('.alert.error').textContent()).toBe(error);
        expect(await page.locator('.skin-drop.has-file').count()).toBe(0);
      }
      await input.setInputFiles({ name: 'neu.png', mimeType: 'image/png', buffer: good });
      await expect.poll(() => page.locator('.skin-drop.has-file').count()).toBe(1);
      expect(await page.locator('.alert.error').count()).toBe(0);
      expect(await page.locator('.skin-card h2').first().textContent()).toBe('Vorschau (neuer Skin)');
      expect(await page.locator('.skin-file-name').textContent()).toBe('neu.png');
      await page.getByRole('button', { name: /^Slim/ }).click();
      await page.evaluate(() => {
        window.__fake!.answers.skin_current = { url: 'https://textures.minecraft.net/texture/new', variant: 'slim' };
      });
      await page.getByRole('button', { name: 'Skin hochladen' }).click();
      await expect.poll(() => page.locator('.alert.ok').textContent()).toBe('Skin hochgeladen! Bis Mojang ihn überall ausspielt kann es 1-2 Min dauern.');
      const upload = (await calls(page)).find((c) => c.command === 'skin_upload')!;
      expect(upload.args).toEqual({ uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5', variant: 'slim', pngBase64: good.toString('base64') });
      await expect.poll(() => page.locator('.variant-pill').textContent()).toBe('Slim (Alex)');
      expect(await page.locator('.skin-drop.has-file').count()).toBe(0);
    } finally {
      await context.close();
    }
  });
});

describe('tuning page', () => {
  it('switches PvP boost, fast start, GC and a pack, and installs the lag fix', async () => {
    const { context, page } = await open();
    try {
      await goTo(page, 'Tuning');
      await expect.poll(() => page.locator('.tuning-select').inputValue()).toBe('inst-fabric');
      await expect.poll(() => page.locator('.pack-row').count()).toBe(2);
      expect(await page.locator('.pack-row .pack-size').allTextContents()).toEqual(['2 KB', '5.0 MB']);
      expect(await page.locator('.ram-zone-badge').textContent()).toBe('✅ OPTIMAL');

      await page.getByRole('button', { name: '⚡ Boost AN' }).click();
      await expect.poll(() => page.locator('.tuning-section .alert.ok').first().textContent()).toBe('2 Mods deaktiviert: iris.jar, continuity.jar');
      await page.getByRole('button', { name: '⚡ Schnellstart AN' }).click();
      await page.locator('.gc-option', { hasText: 'ParallelGC' }).click();
      // The box shows the stored state until the list is read again, so it is clicked, not "checked".
      await page.locator('.pack-row input').nth(1).click();
      await page.getByRole('button', { name: '🛠️ Lag-Fix installieren' }).click();
      await expect.poll(() => page.getByText('✅ Installiert (1): noisium').count()).toBe(1);
      expect(await page.getByText('ℹ️ Schon da (1): c2me').count()).toBe(1);
      const sent = (await calls(page)).filter((c) => c.command.startsWith('tuning_set') || c.command === 'save_settings' || c.command === 'tuning_install_lag_fix');
      expect(sent).toEqual([
        { command: 'tuning_set_pvp_boost', args: { instanceId: 'inst-fabric', enable: true } },
        { command: 'tuning_set_fast_start', args: { enabled: true } },
        { command: 'save_settings', args: { settings: { ...settings, fast_start: true, gc: 'parallel' } } },
        { command: 'tuning_set_resourcepack_enabled', args: { instanceId: 'inst-fabric', filename: 'Fresh Animations.zip', enabled: true } },
        { command: 'tuning_install_lag_fix', args: { instanceId: 'inst-fabric', jobId: expect.any(String) } },
      ]);
      await settle(page);
      await page.screenshot({ path: `${resultsDir}tuning.png`, fullPage: true });
    } finally {
      await context.close();
    }
  });
});

describe('settings page', () => {
  it('saves presets and the Java path, applies theme and accent, and shows the Linux about box', async () => {
    const { context, page } = await open();
    try {
      await goTo(page, 'Einstellungen');
      await expect.poll(() => page.locator('.preset-card.active').textContent()).toContain('Normal');
      await page.locator('.preset-card', { hasText: 'Wenig' }).click();
      await expect.poll(() => page.locator('.saved-pill').count()).toBe(1);
      await page.getByText('▸ Erweitert (für Profis)').click();
      await page.locator('.field .text-input').fill('/usr/lib/jvm/java-21/bin/java');
      await page.getByText('🌊 Ozean').click();
      await page.getByTitle('Grün').click();
      const saves = (await calls(page)).filter((c) => c.command === 'save_settings').map((c) => c.args.settings as Record<string, unknown>);
      expect(saves[0]).toEqual({ ...settings, default_max_ram_mb: 4096, default_min_ram_mb: 2048 });
      expect(saves.at(-1)).toEqual({ ...settings, default_max_ram_mb: 4096, java_path: '/usr/lib/jvm/java-21/bin/java' });
      expect(await page.evaluate(() => [localStorage.getItem('quarn-theme'), localStorage.getItem('quarn-accent')])).toEqual(['ozean', 'green']);
      expect(await page.locator('.about-grid').textContent()).toBe('Versionv0.17.3Buildlinux-x64Daten-Ordner/home/spieler/.local/share/QuarnLauncher');
      expect(await commands(page)).not.toContain('tuning_set_fast_start');
      await settle(page);
      await page.screenshot({ path: `${resultsDir}settings.png`, fullPage: true });
    } finally {
      await context.close();
    }
  });
});
