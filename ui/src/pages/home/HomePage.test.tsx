import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { relativeTime } from '../../lib/time';
import type { AccountStore, ServerStatus } from '../../lib/types';
import { coreFailure, deferred } from '../../test/fakeBridge';
import { makeInstance } from '../../test/instances';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { HomePage } = await import('./HomePage');
const { colorForId, greetingForHour, recentInstances, tipOfTheDay } = await import('./homeRules');
const { dailyTips } = await import('./texts');

describe('rules', () => {
  it.each([
    [0, 'Noch wach', '🌙'],
    [4, 'Noch wach', '🌙'],
    [5, 'Guten Morgen', '☀️'],
    [10, 'Guten Morgen', '☀️'],
    [11, 'Hey', '👋'],
    [17, 'Hey', '👋'],
    [18, 'Guten Abend', '🌆'],
    [21, 'Guten Abend', '🌆'],
    [22, 'Gute Nacht', '🌙'],
    [23, 'Gute Nacht', '🌙'],
  ])('hour %i greets with %s %s', (hour, text, emoji) => {
    expect(greetingForHour(new Date(2026, 5, 3, hour, 30))).toEqual({ text, emoji });
  });

  it.each([
    [new Date(2026, 0, 1, 12), 1],
    [new Date(2026, 0, 17, 23, 59), 17],
    [new Date(2026, 0, 18, 0, 1), 0],
    [new Date(2027, 0, 1, 0, 0), 1],
  ])('the tip on %s is tip %i', (day, index) => {
    expect(tipOfTheDay(day)).toBe(dailyTips[index]);
  });

  it('has 18 tips, the fourth naming the game server', () => {
    expect(dailyTips).toHaveLength(18);
    expect(dailyTips[3]).toBe('Der 🚀 Spielen-Knopf bringt dich mit einem Klick direkt auf play.quarn.app.');
  });

  const now = Date.parse('2026-06-10T12:00:00Z');
  it.each([
    [0, 'gerade eben'],
    [59_999, 'gerade eben'],
    [-3_600_000, 'gerade eben'],
    [60_000, 'vor 1 min'],
    [59 * 60_000 + 59_000, 'vor 59 min'],
    [90 * 60_000, 'vor 1 h'],
    [24 * 3_600_000, 'vor 1 Tagen'],
    [49 * 3_600_000, 'vor 2 Tagen'],
  ])('%i ms ago reads %s', (ago, text) => {
    expect(relativeTime(new Date(now - ago).toISOString(), now)).toBe(text);
  });

  it('colours by a 31-multiplier 32-bit hash', () => {
    // "a" = 97 → 97 mod 6 = 1; a long id overflows 32 bits and stays in range.
    expect(colorForId('a')).toBe('#06b6d4');
    expect(colorForId('')).toBe('#ff5d8f');
    expect(['#ff5d8f', '#06b6d4', '#a78bfa', '#2fd17b', '#f5a93b', '#ef4360']).toContain(colorForId('x'.repeat(40)));
  });

  it('keeps the 4 newest played instances, ties in list order', () => {
    const list = ['1', '2', '3', '4', '5', '6'].map((n) => makeInstance(n, n, { last_played: `2026-06-0${n}T10:00:00Z` }));
    list.push(makeInstance('never', 'never'), makeInstance('tie', 'tie', { last_played: '2026-06-06T10:00:00Z' }));
    expect(recentInstances(list).map((i) => i.id)).toEqual(['6', 'tie', '5', '4']);
  });
});

const signedIn: AccountStore = { accounts: [{ uuid: 'u-1', username: 'Steve' }], active_uuid: 'u-1' };
let status: ServerStatus | 'fail' = 'fail';
let versions: Record<string, unknown[]> = {};

beforeEach(() => {
  fake.reset();
  status = 'fail';
  versions = {};
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      if (url.includes('/v2/status/java/')) {
        if (status === 'fail') return new Response('', { status: 502, statusText: 'Bad Gateway' });
        return new Response(JSON.stringify(status), { status: 200 });
      }
      const id = decodeURIComponent(new URL(url).pathname.split('/')[3]);
      return id in versions ? new Response(JSON.stringify(versions[id])) : new Response('x', { status: 404 });
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function show(accounts: AccountStore = signedIn) {
  const props = { onOpenLibrary: vi.fn(), onOpenDiscover: vi.fn(), onOpenServer: vi.fn() };
  render(<HomePage accounts={accounts} {...props} />);
  await act(async () => {});
  await act(async () => {});
  return props;
}

const title = () => document.querySelector('h1')!.textContent;
const subtitle = () => document.querySelector('.home-hero .hint')!.textContent;
const playButton = () => document.querySelector('.play-btn') as HTMLButtonElement | null;

describe('page', () => {
  it('status unknown: default subtitle, the play button stays, says the status failed; offline takes the button away', async () => {
    fake.answers.list_instances = [makeInstance('a', 'Alpha')];
    await show({ accounts: [], active_uuid: null });
    expect(title()).toMatch(/^(Noch wach|Guten Morgen|Hey|Guten Abend|Gute Nacht)! /);
    expect(document.querySelector('.home-head')).toBeNull();
    expect(subtitle()).toBe('Such Mods, installier Modpacks oder spring direkt rein.');
    // Nobody knows whether the server is up: the start onto it is still offered.
    expect(playButton()!.textContent).toBe('▶ SPIELEN');
    expect(document.querySelector('.server-widget')).toBeNull();
    expect(document.querySelector('.home-failure span')!.textContent).toBe(
      'Server-Status konnte nicht abgerufen werden: Der Server-Status-Dienst hat gerade Probleme (HTTP 502).',
    );
    // Instances exist, none played: no offer to make a first one.
    expect(screen.getByText('Noch nichts gespielt.')).toBeTruthy();
    expect(screen.queryByText('Erstes Modpack erstellen')).toBeNull();

    // The retry asks the service again and the line goes once it answers.
    status = { online: false };
    await act(async () => void fireEvent.click(within(document.querySelector('.home-failure') as HTMLElement).getByRole('button')));
    await act(async () => {});
    expect(document.querySelector('.home-failure')).toBeNull();
    expect(document.querySelector('.sw-info')!.textContent).toBe('Offline');
    expect(playButton()).toBeNull();
  });

  it('names a modpack list it cannot read, offers no first modpack then, and reads it again on retry', async () => {
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    await show();
    const line = () => document.querySelector('.home-page .list-error:not(.home-failure)');
    expect(line()!.querySelector('span')!.textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
    expect(screen.queryByText('Erstes Modpack erstellen')).toBeNull();
    fake.answers.list_instances = [];
    await act(async () => void fireEvent.click(within(line() as HTMLElement).getByRole('button')));
    await act(async () => {});
    expect(line()).toBeNull();
    expect(screen.getByText('Erstes Modpack erstellen')).toBeTruthy();
  });

  it('online with 7 players: 5 heads and +2, subtitle with the count; offline reply shows the red dot', async () => {
    const list = Array.from({ length: 7 }, (_, i) => ({ uuid: `p${i}`, name_clean: `<b>P${i}</b>` }));
    status = { online: true, players: { online: 7, max: 50, list } };
    fake.answers.list_instances = [];
    await show();
    expect(title()).toContain(', Steve! ');
    expect(subtitle()).toBe('play.quarn.app ist online — 7 Spieler warten auf dich!');
    const heads = [...document.querySelectorAll<HTMLImageElement>('.sw-heads img')];
    expect(heads.map((h) => h.alt)).toEqual(['<b>P0</b>', '<b>P1</b>', '<b>P2</b>', '<b>P3</b>', '<b>P4</b>']);
    expect(heads[0].src).toBe('https://mc-heads.net/avatar/p0/32');
    expect(document.querySelector('.sw-more')!.textContent).toBe('+2');
    expect(document.querySelector('.sw-info')!.textContent).toBe('7 Spieler online');
    // No instance: no launch target, so no play button even though the server is online.
    expect(playButton()).toBeNull();
  });

  it('plays the newest instance onto the server, counts it once the core accepts it, and resets after 4 s', async () => {
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    status = { online: true };
    fake.answers.list_instances = [makeInstance('old', 'Old', { last_played: '2026-01-01T00:00:00Z' }), makeInstance('new', 'New "X"', { last_played: '2026-02-01T00:00:00Z' })];
    const launch = deferred();
    fake.answers.launch_instance = () => launch.promise;
    await show();
    expect(document.querySelector('.sw-info')!.textContent).toBe('Online');
    expect(playButton()!.title).toBe('Startet "New "X"" und joint direkt auf play.quarn.app');
    await act(async () => void fireEvent.click(playButton()!));
    expect(playButton()!.disabled).toBe(true);
    expect(playButton()!.textContent).toBe(' Starte…');
    fireEvent.click(playButton()!);
    expect(fake.calls.filter((c) => c.command === 'launch_instance')).toEqual([
      { command: 'launch_instance', args: { instanceId: 'new', server: { host: 'play.quarn.app', port: 25565 } } },
    ]);
    // Not counted before the core has accepted the start, and not after it failed.
    expect(localStorage.getItem('quarn-playstats')).toBeNull();
    await act(async () => launch.reject(coreFailure('no_java')));
    expect(localStorage.getItem('quarn-playstats')).toBeNull();
    expect(playButton()!.textContent).toBe('✗ Fehler');
    const why = () => document.querySelector('.home-launch-error')?.textContent ?? null;
    expect(why()).toBe('Start fehlgeschlagen: Keine passende Java-Version gefunden.');
    await act(async () => void vi.advanceTimersByTime(4000));
    expect(playButton()!.textContent).toBe('▶ SPIELEN');
    // The reason stays until the next start.
    expect(why()).not.toBeNull();
    fake.answers.launch_instance = null;
    await act(async () => void fireEvent.click(playButton()!));
    expect(why()).toBeNull();
    expect(JSON.parse(localStorage.getItem('quarn-playstats')!).new.launches).toBe(1);
  });

  it('lists news only for modpacks with a newer catalogue version, names those it cannot check, and favourites before recent', async () => {
    const pack = (project: string, version: string) => ({ project_id: project, version_id: version, version_number: '1.0', name: `Pack ${project}`, icon_url: 'https://evil.example/x.png' });
    fake.answers.list_instances = [
      makeInstance('a', 'A', { modpack: pack('P1', 'v1') }),
      makeInstance('b', 'B', { modpack: pack('P2', 'v2'), last_played: '2026-03-01T00:00:00Z' }),
      makeInstance('c', 'C', { modpack: pack('GONE', 'v0') }),
    ];
    versions = { P1: [{ id: 'v1', version_number: '1.0' }], P2: [{ id: 'v3', version_number: '2.0' }] };
    localStorage.setItem('quarn-favorites', JSON.stringify(['a']));
    const props = await show();
    const rows = [...document.querySelectorAll('.news-row')];
    expect(rows.map((r) => r.textContent)).toEqual(['Update für Pack P21.0 → 2.0Öffnen']);
    // The catalogue does not know GONE: its check failed, which is not the same as no update.
    expect(document.querySelector('.news-card .alert.error')!.textContent).toBe('Update-Prüfung fehlgeschlagen für: C');
    fireEvent.click(screen.getByRole('button', { name: 'Öffnen' }));
    expect(props.onOpenLibrary).toHaveBeenCalledWith('b');
    expect([...document.querySelectorAll('.home-section h2')].map((h) => h.textContent)).toEqual(['⭐ Favoriten', 'Zuletzt gespielt']);
    // An icon from a host that is not a configured image service is not loaded.
    expect(document.querySelector('.home-card img')).toBeNull();
  });
});
