import { act, fireEvent, render, screen } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { PlayStats } from '../../lib/playstats';
import { coreFailure, deferred } from '../../test/fakeBridge';
import { makeInstance } from '../../test/instances';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { StatsPage } = await import('./StatsPage');
const { barPercent, computeTotals, mostPlayed } = await import('./statsRules');

const a = makeInstance('a', 'Alpha', { loader: 'fabric', max_ram_mb: 1536, last_played: '2026-01-01T00:00:00Z' });
const b = makeInstance('b', 'Beta', { loader: 'vanilla', max_ram_mb: 1536, last_played: '2026-03-01T00:00:00Z' });
const c = makeInstance('c', 'Gamma', { loader: 'fabric', max_ram_mb: 1536, last_played: '' });

describe('rules', () => {
  it('sums mods, played, memory, loaders in first-seen order and every launch, also of deleted instances', () => {
    const stats: Record<string, PlayStats> = { a: { launches: 2, minutes: 30 }, gone: { launches: 5, minutes: 60.5 } };
    expect(computeTotals([{ instance: a, mods: 3 }, { instance: b, mods: 0 }, { instance: c, mods: 7 }], stats)).toEqual({
      mods: 10,
      played: 2,
      memoryMb: 4608,
      loaders: [['fabric', 2], ['vanilla', 1]],
      launches: 7,
      minutes: 90.5,
      recent: [b, a],
      largestMods: 7,
    });
    expect(computeTotals([], {}).largestMods).toBe(1);
  });

  it('ranks by minutes where there are any, else by launches; ties keep list order; at most 8', () => {
    const list = [a, b, c];
    const stats = { a: { launches: 9, minutes: 3 }, b: { launches: 5, minutes: 0 }, c: { launches: 0, minutes: 50 } };
    expect(mostPlayed(list, stats).map((e) => e.instance.id)).toEqual(['b', 'a']);
    const many = Array.from({ length: 10 }, (_, i) => makeInstance(`i${i}`, `I${i}`));
    const equal = Object.fromEntries(many.map((i) => [i.id, { launches: 1, minutes: 0 }]));
    expect(mostPlayed(many, equal).map((e) => e.instance.id)).toEqual(['i0', 'i1', 'i2', 'i3', 'i4', 'i5', 'i6', 'i7']);
  });

  it('gives every bar at least 3 percent', () => {
    expect([barPercent(0, 1), barPercent(1, 100), barPercent(5, 10), barPercent(10, 10)]).toEqual([3, 3, 50, 100]);
  });
});

beforeEach(() => fake.reset());

describe('page', () => {
  it('asks for every mod list at once, counts a failing one as 0 and names it, and draws the cards', async () => {
    fake.answers.list_instances = [a, b, c];
    const held = { a: deferred(), b: deferred(), c: deferred() };
    fake.answers.list_instance_mods = (args: Record<string, unknown>) => held[args.instanceId as 'a' | 'b' | 'c'].promise;
    localStorage.setItem('quarn-playstats', JSON.stringify({ a: { launches: 3, minutes: 90 }, b: { launches: 1, minutes: 0 }, x: { launches: 2, minutes: 510 } }));
    render(<StatsPage />);
    await act(async () => {});
    expect(fake.commands()).toEqual(['list_instances', 'list_instance_mods', 'list_instance_mods', 'list_instance_mods']);
    expect(screen.getByText('Lade...')).toBeTruthy();
    await act(async () => {
      held.a.resolve([{}, {}]);
      held.b.reject('kaputt');
      held.c.resolve([{}, {}, {}, {}]);
    });
    expect([...document.querySelectorAll('.stat-tile')].map((t) => t.textContent)).toEqual([
      '📦3Modpacks',
      '🧩6Mods installiert',
      '🎮2davon schon gespielt',
      '🧠5GB RAM verteilt',
      '▶6Spiel-Starts',
      '⏱️10 hSpielzeit (seit Update)',
    ]);
    const ranked = [...document.querySelectorAll('.card')][0];
    expect(ranked.textContent).toBe('🎮 Meist gespielt🥇Alpha▶ 3×1.5 h🥈Beta▶ 1×—');
    expect([...document.querySelectorAll('.bar-name')].map((e) => e.textContent)).toEqual(['Gamma', 'Alpha', 'Beta']);
    expect((document.querySelectorAll('.bar-fill')[2] as HTMLElement).style.width).toBe('3%');
    // The unread count is not shown as a real 0.
    expect([...document.querySelectorAll('.bar-count')].map((e) => e.textContent)).toEqual(['4', '2', '?']);
    expect(document.querySelector('.alert.error')!.textContent).toBe('Mods konnten nicht gelesen werden bei: Beta (nicht mitgezählt)');
    expect([...document.querySelectorAll('.loader-chip')].map((e) => e.textContent)).toEqual(['🧵 Fabric×2', '🍦 Vanilla×1']);
    expect([...document.querySelectorAll('.card')][3].querySelectorAll('.rank-row .place')[1].textContent).toBe('🥈');
  });

  it('without instances shows the launches of deleted ones, an empty ranking and the empty box', async () => {
    fake.answers.list_instances = [];
    localStorage.setItem('quarn-playstats', JSON.stringify({ gone: { launches: 4, minutes: 0.5 } }));
    render(<StatsPage />);
    await act(async () => {});
    expect(document.querySelectorAll('.stat-tile')[4].textContent).toBe('▶4Spiel-Starts');
    expect(document.querySelectorAll('.stat-tile')[5].textContent).toBe('⏱️0Spielzeit (seit Update)');
    expect(screen.getByText('🎮 Meist gespielt')).toBeTruthy();
    expect(document.querySelectorAll('.rank-row')).toHaveLength(0);
    expect(screen.getByText("Noch keine Modpacks — erstell erst eins, dann gibt's hier Zahlen! 📈")).toBeTruthy();
  });

  it('says so when the instance list fails, in place of "Lade...", and reads it again on retry', async () => {
    fake.answers.list_instances = () => {
      throw coreFailure('access_denied', { path: '/data/instances.json' });
    };
    render(<StatsPage />);
    await act(async () => {});
    expect(screen.queryByText('Lade...')).toBeNull();
    const line = () => document.querySelector('.list-error');
    expect(line()!.querySelector('span')!.textContent).toBe('Modpacks konnten nicht geladen werden: Kein Zugriff auf Modpack-Liste „instances.json“.');
    fake.answers.list_instances = [];
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: '↻ Nochmal versuchen' })));
    await act(async () => {});
    expect(line()).toBeNull();
    expect(document.querySelector('.stat-tiles')).not.toBeNull();
  });
});
