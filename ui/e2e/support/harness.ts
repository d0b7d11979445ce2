// Drives the built page in Debian's chromium. Every request that leaves the
// loopback page server is answered here from fixtures: there is no network.
import { readFileSync } from 'node:fs';
import { mkdirSync } from 'node:fs';
import { fileURLToPath } from 'node:url';
import { chromium, type Browser, type BrowserContext, type Page } from 'playwright-core';
import { avatarServiceUrl } from '../../src/lib/config';

export const uiRoot = fileURLToPath(new URL('../../', import.meta.url));
export const distDir = fileURLToPath(new URL('../../dist/', import.meta.url));
export const resultsDir = fileURLToPath(new URL('../../test-results/', import.meta.url));
const fixturesDir = fileURLToPath(new URL('../fixtures/', import.meta.url));

export function fixture(name: string): Buffer {
  return readFileSync(fixturesDir + name);
}

export function jsonFixture<T>(name: string): T {
  return JSON.parse(fixture(name).toString('utf8')) as T;
}

// The loopback catalogue's answers: categories, search hits by project type, versions and
// projects by slug.
export interface Catalogue {
  categories: unknown[];
  hits: Record<string, unknown[]>;
  versions: Record<string, unknown[]>;
  projects: Record<string, unknown>;
}
export function catalogueFixture(): Catalogue {
  return jsonFixture<Catalogue>('modrinth.json');
}

export const chromiumFlags = [
  '--no-sandbox',
  '--disable-gpu',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--no-first-run',
  '--disable-quic',
];

// playwright-core gives every launched browser a fresh temporary profile.
export function launchBrowser(): Promise<Browser> {
  mkdirSync(resultsDir, { recursive: true });
  return chromium.launch({
    executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium',
    args: chromiumFlags,
    headless: true,
  });
}

export interface FakeBridgeLog {
  calls: { command: string; args: Record<string, unknown> }[];
  /** Settles the oldest held call of a command (answer {"hold": true}); an error text rejects it. */
  release(command: string, value?: unknown, error?: string, failure?: unknown): void;
  opened: string[];
  answers: Record<string, unknown>;
  emit(event: string, payload: unknown): void;
  listeners(event: string): number;
}

export interface AudioLog {
  contexts: number;
  tones: { type: string; frequency: number }[];
}

declare global {
  interface Window {
    __fake?: FakeBridgeLog;
    __audio?: AudioLog;
  }
}

/**
 * Stands in for the shell's bridge: answers commands from the fixture map (a
 * value of the form {"error": text} rejects with that text, {"hold": true} waits
 * until the test releases it, an unknown command
 * is refused as the shell would), records every call and lets the test emit
 * core events. Runs inside the page, so it may use nothing from outside.
 */
function installFakeBridge(answers: Record<string, unknown>) {
  type Handler = (e: { event: string; payload: unknown }) => void;
  const listeners = new Map<string, Set<Handler>>();
  const log = {
    calls: [] as { command: string; args: Record<string, unknown> }[],
    opened: [] as string[],
    answers,
    emit(event: string, payload: unknown) {
      const data = JSON.parse(JSON.stringify(payload ?? null));
      for (const h of listeners.get(event) ?? []) h({ event, payload: data });
    },
    listeners: (event: string) => listeners.get(event)?.size ?? 0,
    held: new Map<string, { resolve: (v: unknown) => void; reject: (e: unknown) => void }[]>(),
    release(command: string, value?: unknown, error?: string, failure?: unknown) {
      const next = log.held.get(command)?.shift();
      if (!next) throw new Error(`no held call of ${command}`);
      if (error !== undefined) next.reject(failure === undefined ? error : { text: error, failure });
      else next.resolve(JSON.parse(JSON.stringify(value ?? null)));
    },
  };
  (window as unknown as { __fake: typeof log }).__fake = log;
  (window as unknown as { __QUARN_BRIDGE__: unknown }).__QUARN_BRIDGE__ = {
    invoke(command: string, args: Record<string, unknown>) {
      log.calls.push({ command, args: JSON.parse(JSON.stringify(args)) });
      if (!(command in log.answers)) return Promise.reject({ text: `Command ${command} not found`, failure: { kind: 'unknown_command', subject: command } });
      const a = log.answers[command] as { error?: string; failure?: unknown; hold?: boolean } | null;
      if (a && typeof a === 'object' && a.hold === true && Object.keys(a).length === 1) {
        return new Promise((resolve, reject) => {
          if (!log.held.has(command)) log.held.set(command, []);
          log.held.get(command)!.push({ resolve, reject });
        });
      }
      if (a && typeof a === 'object' && typeof a.error === 'string' && Object.keys(a).length === 1) {
        return Promise.reject(a.error);
      }
      // A refusal with its cause, as the core sends it: { error: <text>, failure: { kind, … } }.
      if (a && typeof a === 'object' && typeof a.error === 'string' && 'failure' in a && Object.keys(a).length === 2) {
        return Promise.reject({ text: a.error, failure: a.failure });
      }
      return Promise.resolve(JSON.parse(JSON.stringify(a ?? null)));
    },
    // The shell's whole answer, as the page asks for it.
    request(command: string, args: Record<string, unknown>) {
      const bridge = (window as unknown as { __QUARN_BRIDGE__: { invoke: (c: string, a: unknown) => Promise<unknown> } }).__QUARN_BRIDGE__;
      return bridge.invoke(command, args).then(
        (value) => ({ ok: true, value }),
        (e: unknown) => {
          const refusal = e as { text?: string; failure?: unknown } | string;
          return typeof refusal === 'object' && refusal !== null && 'failure' in refusal
            ? { ok: false, value: refusal.text, failure: refusal.failure }
            : { ok: false, value: refusal };
        },
      );
    },
    listen(event: string, handler: Handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return Promise.resolve(() => listeners.get(event)!.delete(handler));
    },
    openUrl(url: string) {
      log.opened.push(url);
      return Promise.resolve();
    },
  };
}

/** Records every oscillator the page starts and every audio context it makes. */
function installAudioProbe() {
  const log = { contexts: 0, tones: [] as { type: string; frequency: number }[] };
  (window as unknown as { __audio: typeof log }).__audio = log;
  const Orig = window.AudioContext;
  if (!Orig) return;
  const create = Orig.prototype.createOscillator;
  Orig.prototype.createOscillator = function (this: AudioContext) {
    const osc = create.call(this);
    const start = osc.start.bind(osc);
    osc.start = (when?: number) => {
      log.tones.push({ type: osc.type, frequency: osc.frequency.value });
      start(when);
    };
    return osc;
  };
  window.AudioContext = class extends Orig {
    constructor(options?: AudioContextOptions) {
      super(options);
      log.contexts += 1;
    }
  };
}

export interface PageOptions {
  bridge?: Record<string, unknown>;
  storage?: Record<string, string>;
  /**
   * Outside base addresses (as in the page's config) answered by a loopback
   * server instead: a request to `<base>/<rest>` is fetched from
   * `<loopback>/<prefix>/<rest>`, where the map gives `[loopback origin, prefix]`.
   */
  services?: Record<string, [string, string]>;
  /** Outside base addresses that cannot be reached at all (a train, a firewall): the connection is refused. */
  unreachable?: string[];
  /** Runs in the page before any of its scripts (e.g. to take a browser feature away). */
  initScript?: () => void;
}

export interface OpenedPage {
  context: BrowserContext;
  page: Page;
  /** Addresses of the requests that left the page server, in order. */
  outside: string[];
}

export async function openPage(browser: Browser, origin: string, options: PageOptions = {}): Promise<OpenedPage> {
  const context = await browser.newContext({ viewport: { width: 1200, height: 760 }, locale: 'de-DE' });
  const outside: string[] = [];
  const head = fixture('head.png');
  const avatarPrefix = `${avatarServiceUrl}/avatar/`;
  await context.route('**/*', (route) => {
    const url = route.request().url();
    if (url.startsWith(origin + '/')) return route.continue();
    outside.push(url);
    const under = (base: string) => url === base || url.startsWith(base + '/') || url.startsWith(base + '?');
    if ((options.unreachable ?? []).some(under)) return route.abort('connectionrefused');
    for (const [base, [origin, prefix]] of Object.entries(options.services ?? {})) {
      if (under(base)) {
        const target = origin + prefix + url.slice(base.length);
        return route
          .fetch({ url: target })
          .then((response) => route.fulfill({ response }))
          .catch(() => route.abort('connectionrefused').catch(() => {}));
      }
    }
    if (url.startsWith(avatarPrefix)) return route.fulfill({ status: 200, contentType: 'image/png', body: head });
    return route.fulfill({ status: 404, contentType: 'text/plain', body: 'no network in tests' });
  });
  if (options.storage) {
    // Seeds storage only on the first load, so that a reload shows what the page kept.
    await context.addInitScript((entries: Record<string, string>) => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      for (const [k, v] of Object.entries(entries)) localStorage.setItem(k, v);
    }, options.storage);
  }
  await context.addInitScript(installAudioProbe);
  if (options.initScript) await context.addInitScript(options.initScript);
  // Every core names its data folder; a test that cares answers it itself.
  if (options.bridge)
    await context.addInitScript(installFakeBridge, { get_data_folder: '/home/spieler/.local/share/QuarnLauncher', ...options.bridge });
  const page = await context.newPage();
  await page.goto(origin + '/');
  // The frame's first render waits for the home page's module, which can come after the load
  // event: the tests start from the rendered frame.
  await page.locator('#root > .app').waitFor();
  return { context, page, outside };
}
