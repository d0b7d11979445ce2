import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountStore } from '../../lib/types';

const { TeamPage } = await import('./TeamPage');
const { PlayerCard, RANKS_REFRESH_MS } = await import('../../app/PlayerCard');
const { groupByRank, rankStyle, rankStyles, PILL_DARK_TEXT } = await import('./ranks');
const { contrastRatio } = await import('../../lib/theme');

const p = (username: string, rank: string, uuid = username.toLowerCase()) => ({ uuid, username, rank });

describe('ranks', () => {
  it('folds the alias into the top rank, sorts names, puts unknown keys last in first-seen order', () => {
    const groups = groupByRank([p('zed', 'zzz'), p('Bob', 'founder'), p('amy', 'owner'), p('Kim', 'member'), p('Ann', 'yyy'), p('Al', 'admin')]);
    expect(groups.map((g) => [g.rank, g.players.map((x) => x.username)])).toEqual([
      ['owner', ['amy', 'Bob']],
      ['admin', ['Al']],
      ['member', ['Kim']],
      ['zzz', ['zed']],
      ['yyy', ['Ann']],
    ]);
  });

  it('styles an unknown key with its own text in the grey fallback', () => {
    expect(rankStyle('zzz')).toMatchObject({
      label: 'zzz',
      color: '#8a90a4',
      gradient: 'linear-gradient(135deg, #565d72, #8a90a4)',
      textGlow: 'rgba(138, 144, 164, 0.3)',
      priority: 0,
    });
    expect(rankStyle('founder')).toBe(rankStyle('owner'));
    expect(rankStyle('owner').gradient).toBe('linear-gradient(135deg, #ff5d8f, #ff7aa3)');
  });

  it('gives every badge a text colour that reads at both ends of its background', () => {
    const styles = Object.entries(rankStyles).concat([['unknown', rankStyle('zzz')]]);
    for (const [rank, s] of styles) {
      const stops = s.pillGradient.match(/#[0-9a-f]{6}/g)!;
      expect(stops, rank).toHaveLength(2);
      for (const stop of stops) expect(contrastRatio(s.pillText, stop), `${rank} ${stop}`).toBeGreaterThanOrEqual(4.5);
    }
    // Light colours keep their own background and get dark text; dark ones are darkened under white text.
    expect(rankStyle('owner')).toMatchObject({ pillText: PILL_DARK_TEXT, pillGradient: rankStyle('owner').gradient });
    expect(rankStyle('member').pillText).toBe('#ffffff');
    expect(rankStyle('member').pillGradient).not.toBe(rankStyle('member').gradient);
  });
});

let file: unknown;
let status = 200;
let urls: string[];
beforeEach(() => {
  file = { players: [], ranks: {} };
  status = 200;
  urls = [];
  vi.stubGlobal(
    'fetch',
    vi.fn(async (url: string) => {
      urls.push(url);
      return new Response(JSON.stringify(file), { status, statusText: status === 404 ? 'Not Found' : '' });
    }),
  );
});
afterEach(() => {
  vi.unstubAllGlobals();
  vi.useRealTimers();
});

const settle = () => act(async () => {});

describe('team page', () => {
  it('counts members and draws groups with their pill and chips', async () => {
    file = { players: [p('Bob', 'founder', 'b-1'), p('Amy', 'owner', 'a-1'), p('Kim', 'unbekannt', 'k-1')] };
    render(<TeamPage />);
    await settle();
    expect(urls).toEqual(['https://dl.quarn.app/ranks.json']);
    expect(document.querySelector('.page-header .hint')!.textContent).toBe('Spieler mit Rang auf dem Quarn-Server · 3 Mitglieder');
    expect([...document.querySelectorAll('.rank-pill')].map((e) => e.textContent)).toEqual(['Owner', 'unbekannt']);
    const chip = document.querySelector('.team-chip') as HTMLAnchorElement;
    expect(chip.getAttribute('href')).toBe('https://namemc.com/profile/a-1');
    expect(chip.style.getPropertyValue('--chip-accent')).toBe('#ff5d8f');
    expect((chip.querySelector('img') as HTMLImageElement).src).toBe('https://mc-heads.net/avatar/a-1/48');
  });

  it('an empty list shows 0 members; a failure shows its line with a retry', async () => {
    const view = render(<TeamPage />);
    await settle();
    expect(document.querySelector('.page-header .hint')!.textContent).toContain('0 Mitglieder');
    expect(document.querySelector('.rank-group')).toBeNull();
    view.unmount();
    status = 404;
    render(<TeamPage />);
    await settle();
    expect(document.querySelector('.list-error span')!.textContent).toBe('Team-Liste konnte nicht geladen werden: Die Datei ranks.json fehlt auf dl.quarn.app (HTTP 404).');
    status = 200;
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '↻ Nochmal versuchen' })));
    await settle();
    expect(document.querySelector('.list-error')).toBeNull();
    expect(document.querySelector('.page-header .hint')!.textContent).toContain('0 Mitglieder');
  });
});

describe('player card', () => {
  const store: AccountStore = { accounts: [{ uuid: 'ABC-1', username: 'Steve Q' }], active_uuid: 'ABC-1' };

  it('finds the rank by the lower-case uuid, tints the card, and re-reads every 5 minutes', async () => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    file = { ranks: { 'abc-1': 'founder' } };
    const view = render(<PlayerCard accounts={store} />);
    await settle();
    const card = document.querySelector('.player-card') as HTMLElement;
    expect(card.style.getPropertyValue('--rank-color')).toBe('#ff5d8f');
    expect(document.querySelector('.player-card-rank')!.textContent).toBe('Owner');
    const img = card.querySelector('img') as HTMLImageElement;
    expect(img.src).toBe('https://mc-heads.net/body/Steve%20Q/300');
    await act(async () => void img.dispatchEvent(new Event('error')));
    expect(img.src).toBe('https://mc-heads.net/body/ABC-1/300');
    await act(async () => void img.dispatchEvent(new Event('error')));
    expect(img.src).toBe('https://mc-heads.net/body/ABC-1/300');

    status = 500;
    await act(async () => void vi.advanceTimersByTime(RANKS_REFRESH_MS));
    await settle();
    expect(urls).toHaveLength(2);
    expect(card.style.getPropertyValue('--rank-color')).toBe('#ff5d8f');
    view.rerender(<PlayerCard accounts={{ accounts: [], active_uuid: null }} />);
    expect(document.querySelector('.player-card')).toBeNull();
    await act(async () => void vi.advanceTimersByTime(RANKS_REFRESH_MS));
    expect(urls).toHaveLength(3);
  });

  // What the card says is read from each answer: a later good one takes the line away.
  const failure = () => document.querySelector('.player-card-failure')?.textContent ?? null;
  it.each([
    ['an error status', () => void (status = 500)],
    ['a body that is not JSON', () => void vi.stubGlobal('fetch', vi.fn(async () => new Response('<html>', { status: 200 })))],
    ['a file without ranks', () => void (file = { players: [] })],
    ['ranks that are not an object', () => void (file = { ranks: 'owner' })],
    ['an unreachable server', () => void vi.stubGlobal('fetch', vi.fn(async () => Promise.reject(new TypeError('Failed to fetch'))))],
  ])('%s keeps the last colours and says the rank could not be loaded', async (_, fail) => {
    vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'] });
    const good = fetch;
    file = { ranks: { 'abc-1': 'admin' } };
    render(<PlayerCard accounts={store} />);
    await settle();
    expect(failure()).toBeNull();
    fail();
    await act(async () => void vi.advanceTimersByTime(RANKS_REFRESH_MS));
    await settle();
    expect(failure()).toBe('⚠️ Rang konnte nicht geladen werden');
    expect(document.querySelector('.player-card-rank')!.textContent).toBe('Admin');

    vi.stubGlobal('fetch', good);
    status = 200;
    file = { ranks: { 'abc-1': 'admin' } };
    await act(async () => void vi.advanceTimersByTime(RANKS_REFRESH_MS));
    await settle();
    expect(failure()).toBeNull();
  });

  it('without a rank entry shows no pill and the grey fallback', async () => {
    file = { ranks: { other: 'admin' } };
    render(<PlayerCard accounts={store} />);
    await settle();
    expect(document.querySelector('.player-card-rank')).toBeNull();
    expect((document.querySelector('.player-card') as HTMLElement).style.getPropertyValue('--rank-glow')).toBe('rgba(138, 144, 164, 0.3)');
  });
});
