import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allPlayStats, formatPlaytime, launchCounted, playStatsFor, recordGameExit, recordLaunch } from './playstats';

describe('play statistics', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(new Date('2026-06-01T12:00:00Z'));
  });
  afterEach(() => vi.useRealTimers());

  it('counts a 10 s run as a launch without play time and an 11 s run with it', () => {
    recordLaunch('a');
    vi.advanceTimersByTime(10_000);
    recordGameExit('a');
    expect(playStatsFor('a')).toEqual({ launches: 1, minutes: 0 });

    recordLaunch('a');
    vi.advanceTimersByTime(11_000);
    recordGameExit('a');
    const s = playStatsFor('a');
    expect(s.launches).toBe(2);
    expect(s.minutes).toBeCloseTo(11 / 60, 6);
    expect(s.lastStart).toBeUndefined();
  });

  it('adds an exit only once, whoever reports it first', () => {
    recordLaunch('a');
    vi.advanceTimersByTime(120_000);
    recordGameExit('a');
    vi.advanceTimersByTime(120_000);
    recordGameExit('a');
    expect(playStatsFor('a').minutes).toBeCloseTo(2, 6);
    recordGameExit('never-launched');
    expect(allPlayStats()).toEqual({ a: { launches: 1, minutes: 2 } });
  });

  // A start counts once the core has accepted it, and play time runs from then on.
  it('counts a start the core accepted; a failed or refused one counts nothing and keeps the running game\'s time', async () => {
    await launchCounted('a', async () => {
      vi.advanceTimersByTime(30_000); // the core installs before the game runs
      return null;
    });
    expect(playStatsFor('a')).toEqual({ launches: 1, minutes: 0, lastStart: Date.now() });
    vi.advanceTimersByTime(60 * 60_000);
    await expect(launchCounted('a', () => Promise.reject('instance is already running: a'))).rejects.toBe('instance is already running: a');
    await expect(launchCounted('b', () => Promise.reject('no compatible java found'))).rejects.toBe('no compatible java found');
    recordGameExit('a');
    expect(playStatsFor('a')).toEqual({ launches: 1, minutes: 60 });
    expect(allPlayStats()).toEqual({ a: { launches: 1, minutes: 60 } });
  });

  it('a game that ends before its start is answered counts once and leaves no start time behind', async () => {
    await launchCounted('a', async () => {
      recordGameExit('a');
      return null;
    });
    expect(playStatsFor('a')).toEqual({ launches: 1, minutes: 0 });
    // An end with no start in flight changes nothing.
    recordGameExit('a');
    await launchCounted('a', async () => null);
    expect(playStatsFor('a').lastStart).toBe(Date.now());
  });

  it('a second launch before an exit starts the clock again', () => {
    recordLaunch('a');
    const first = playStatsFor('a').lastStart;
    expect(first).toBe(Date.now());
    vi.advanceTimersByTime(5_000);
    recordLaunch('a');
    expect(playStatsFor('a')).toEqual({ launches: 2, minutes: 0, lastStart: first! + 5_000 });
  });

  it('reads unparsable data as empty and then writes only the new record', () => {
    localStorage.setItem('quarn-playstats', '{kaputt');
    expect(allPlayStats()).toEqual({});
    expect(playStatsFor('x')).toEqual({ launches: 0, minutes: 0 });
    recordLaunch('x');
    expect(JSON.parse(localStorage.getItem('quarn-playstats')!)).toEqual({ x: { launches: 1, minutes: 0, lastStart: Date.now() } });
    localStorage.setItem('quarn-playstats', '[1,2]');
    expect(allPlayStats()).toEqual({});
  });
});

describe('formatPlaytime', () => {
  it.each([
    [0, '—'],
    [0.5, '—'],
    [1, '1 min'],
    [59.4, '59 min'],
    [59.6, '60 min'],
    [60, '1.0 h'],
    [90, '1.5 h'],
    [599, '10.0 h'],
    [600, '10 h'],
    [630, '11 h'],
  ])('%s minutes → %s', (m, text) => expect(formatPlaytime(m)).toBe(text));
});
