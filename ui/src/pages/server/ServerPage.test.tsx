import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { ServerStatus } from '../../lib/types';
import { makeInstance } from '../../test/instances';
import { coreFailure } from '../../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { ServerPage } = await import('./ServerPage');
const { chartPaths, loadPlayerHistory, recordPlayerCount, HISTORY_KEY } = await import('./history');

describe('player history', () => {
  it('adds a point only after more than two minutes, and keeps the newest 96', () => {
    expect(recordPlayerCount(3, 1_000_000)).toEqual([{ t: 1_000_000, n: 3 }]);
    expect(recordPlayerCount(4, 1_120_000)).toHaveLength(1);
    expect(recordPlayerCount(5, 1_120_001)).toEqual([{ t: 1_000_000, n: 3 }, { t: 1_120_001, n: 5 }]);
    const full = Array.from({ length: 96 }, (_, i) => ({ t: i * 200_000, n: i }));
    localStorage.setItem(HISTORY_KEY, JSON.stringify(full));
    const after = recordPlayerCount(99, 96 * 200_000);
    expect(after).toHaveLength(96);
    expect([after[0].n, after[95].n]).toEqual([1, 99]);
    expect(loadPlayerHistory()).toEqual(after);
  });

  it('reads unparsable text as empty, and starts over from it', () => {
    localStorage.setItem(HISTORY_KEY, '{kaputt');
    expect(loadPlayerHistory()).toEqual([]);
    expect(recordPlayerCount(1, 5)).toEqual([{ t: 5, n: 1 }]);
  });

  it('draws evenly spaced points with one decimal; all zeros lie on y = 74 with max 1', () => {
    expect(chartPaths([{ t: 0, n: 0 }, { t: 1, n: 0 }, { t: 2, n: 0 }])).toEqual({
      line: 'M6.0,74.0 L300.0,74.0 L594.0,74.0',
      area: 'M6.0,74.0 L300.0,74.0 L594.0,74.0 L594.0,74 L6,74 Z',
      max: 1,
    });
    expect(chartPaths([{ t: 0, n: 2 }, { t: 1, n: 4 }, { t: 9, n: 1 }]).line).toBe('M6.0,40.0 L300.0,6.0 L594.0,57.0');
  });
});

let replies: (ServerStatus | number)[];
let requested: { url: string; cache?: RequestCache }[];

beforeEach(() => {
  fake.reset();
  fake.answers.list_instances = [makeInstance('a', 'Alpha', { last_played: '2026-01-01T00:00:00Z' }), makeInstance('b', 'Beta', { last_played: '2026-03-01T00:00:00Z' })];
  fake.answers.launch_instance = null;
  replies = [];
  requested = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string, init?: RequestInit) => {
      requested.push({ url, cache: init?.cache });
      const r = replies.length > 1 ? replies.shift()! : replies[0];
      if (typeof r === 'number') return new Response('', { status: r, statusText: r === 503 ? 'Service Unavailable' : '' });
      return new Response(JSON.stringify(r));
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

async function show() {
  vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date'] });
  vi.setSystemTime(10_000_000);
  const view = render(<ServerPage />);
  await act(async () => {});
  await act(async () => {});
  return view;
}
const poll = () => act(async () => void (await vi.advanceTimersByTimeAsync(30_000)));

describe('page', () => {
  it('polls every 30 s without cache, records points two minutes apart and draws the chart from 3', async () => {
    replies = [{ online: true, players: { online: 4, max: 20 }, version: { name_clean: '1.21.4' }, motd: { clean: ['Zeile 1', 'Zeile 2'] } }];
    const view = await show();
    expect(requested[0]).toEqual({ url: 'https://api.mcstatus.io/v2/status/java/play.quarn.app?query=false', cache: 'no-store' });
    expect(document.querySelector('.pill')!.textContent).toBe('● Online');
    expect(document.querySelector('.server-motd')!.textContent).toBe('Zeile 1\nZeile 2');
    expect(document.querySelector('.server-meta')!.textContent).toBe('play.quarn.app kopierenMC 1.21.44 / 20 Spieler');
    expect(document.querySelector('.player-chart')).toBeNull();
    // Points at 0 s, 150 s (the first poll more than 120 s after) and 300 s.
    for (let i = 0; i < 9; i++) await poll();
    expect(loadPlayerHistory()).toHaveLength(2);
    await poll();
    expect(requested).toHaveLength(11);
    expect(loadPlayerHistory()).toHaveLength(3);
    expect(screen.getByText('📈 Spieler-Verlauf')).toBeTruthy();
    expect(document.querySelector('.chart-legend')!.textContent).toBe('Max: 4Jetzt: 4');
    expect(screen.getByText('Online Spieler (4)')).toBeTruthy();
    expect(screen.getByText('Server zeigt keine Spielerliste (vermutlich versteckt).')).toBeTruthy();
    view.unmount();
    await poll();
    expect(requested).toHaveLength(11);
  });

  it('keeps the last status on a failed poll with a German line and an unknown pill, and clears both on success', async () => {
    replies = [{ online: true, players: { online: 1, max: 5, list: [{ uuid: 'p-1', name_clean: '<i>Notch</i>' }] } }, 503, 502, { online: false }];
    await show();
    const chip = document.querySelector('.player-chip') as HTMLAnchorElement;
    expect(chip.textContent).toBe('<i>Notch</i>');
    expect(chip.getAttribute('href')).toBe('https://namemc.com/profile/p-1');
    expect([chip.target, chip.rel]).toEqual(['_blank', 'noopener noreferrer']);
    await poll();
    expect(document.querySelector('.error-box')!.textContent).toBe('Konnte Server-Status nicht abrufen: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).');
    expect([document.querySelector('.pill')!.className, document.querySelector('.pill')!.textContent]).toEqual(['pill unknown', '● Status unbekannt']);
    expect((screen.getByRole('button', { name: '🚀 Direkt beitreten' }) as HTMLButtonElement).disabled).toBe(false);
    await poll();
    expect(document.querySelector('.error-box')!.textContent).toBe('Konnte Server-Status nicht abrufen: Der Server-Status-Dienst hat gerade Probleme (HTTP 502).');
    await poll();
    expect(document.querySelector('.error-box')).toBeNull();
    expect(document.querySelector('.pill')!.textContent).toBe('● Offline');
    expect((screen.getByRole('button', { name: '🚀 Direkt beitreten' }) as HTMLButtonElement).disabled).toBe(true);
    expect(document.querySelector('.join-hint')!.textContent).toBe('Beitreten geht, sobald der Server als online gemeldet wird.');
  });

  it('a status service that cannot be reached reads as unknown, never as "● Offline", and the join goes ahead as from home', async () => {
    vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))));
    await show();
    expect([document.querySelector('.pill')!.className, document.querySelector('.pill')!.textContent]).toEqual(['pill unknown', '● Status unbekannt']);
    expect(document.querySelector('.error-box')!.textContent).toBe('Konnte Server-Status nicht abrufen: Der Server-Status-Dienst ist nicht erreichbar.');
    // One rule with home and the library: only a server known to be offline refuses the join.
    expect((screen.getByRole('button', { name: '🚀 Direkt beitreten' }) as HTMLButtonElement).disabled).toBe(false);
    expect(document.querySelector('.join-hint')).toBeNull();
  });

  it('joins with the newest instance on the status host and port, or the defaults, and shows a failure', async () => {
    replies = [{ online: true, host: 'mc.example.net', port: 25570 }];
    await show();
    expect(document.querySelector('.picker-btn')!.textContent).toBe('Beta▾');
    fireEvent.click(document.querySelector('.picker-btn')!);
    fireEvent.click(screen.getByText('Alpha'));
    expect(document.querySelector('.picker-menu')).toBeNull();
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '🚀 Direkt beitreten' })));
    expect(fake.calls.at(-1)).toEqual({ command: 'launch_instance', args: { instanceId: 'a', server: { host: 'mc.example.net', port: 25570 } } });
    expect(document.querySelector('.join-btn')!.textContent).toBe('✓ Gestartet');
    await act(async () => void (await vi.advanceTimersByTimeAsync(4000)));
    expect(document.querySelector('.join-btn')!.textContent).toBe('🚀 Direkt beitreten');

    replies = [{ online: true }];
    await poll();
    fake.answers.launch_instance = () => {
      throw 'Instanz läuft schon';
    };
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '🚀 Direkt beitreten' })));
    expect(fake.calls.at(-1)!.args.server).toEqual({ host: 'play.quarn.app', port: 25565 });
    expect(document.querySelector('.join-error')!.textContent).toBe('Beitreten fehlgeschlagen: Instanz läuft schon');
    expect((document.querySelector('.join-btn') as HTMLButtonElement).disabled).toBe(false);
  });

  it('with one instance the picker has no caret and stays shut; with none it says so', async () => {
    replies = [{ online: true }];
    fake.answers.list_instances = [makeInstance('a', 'Alpha')];
    const view = await show();
    const picker = document.querySelector('.picker-btn') as HTMLButtonElement;
    expect([picker.textContent, picker.disabled]).toEqual(['Alpha', true]);
    view.unmount();
    fake.answers.list_instances = [];
    await show();
    expect(document.querySelector('.join-area')!.textContent).toBe('Kein Modpack vorhanden.Erstell erst eins in der Bibliothek.');
  });

  it.each([
    ['refuses', { writeText: () => Promise.reject(new Error('denied')) }],
    ['is missing', undefined],
  ])('a copy whose clipboard %s says so until a copy works', async (_, clipboard) => {
    replies = [{ online: true }];
    vi.stubGlobal('navigator', { ...navigator, clipboard });
    await show();
    const button = () => document.querySelector('.copy-btn') as HTMLButtonElement;
    await act(async () => void fireEvent.click(button()));
    expect(button().textContent).toBe('play.quarn.app Kopieren fehlgeschlagen');
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText: () => Promise.resolve() } });
    await act(async () => void fireEvent.click(button()));
    expect(button().textContent).toBe('play.quarn.app ✓ kopiert');
  });

  it('says when the instances cannot be read instead of saying there are none', async () => {
    replies = [{ online: true }];
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    await show();
    expect(document.querySelector('.join-area')!.textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
  });
});
