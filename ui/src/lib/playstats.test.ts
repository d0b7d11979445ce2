import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { allPlayStats, formatPlaytime, playStatsFor, recordGameExit, recordLaunch } from './playstats';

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

  it('keeps lastStart of a launch that failed until the next launch', () => {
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
