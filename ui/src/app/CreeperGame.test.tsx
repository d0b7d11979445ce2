import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { CreeperGame } from './CreeperGame';
import { readHighscore, spawnTick, type CreeperTarget } from './creeperRules';

describe('rules', () => {
  it.each([
    [null, 0],
    ['', 0],
    ['12', 12],
    ['7abc', 7],
    ['abc7', 0],
  ])('a stored highscore %j reads %i', (stored, n) => {
    if (stored !== null) localStorage.setItem('quarn-creeper-highscore', stored);
    expect(readHighscore()).toBe(n);
  });

  it('drops creepers at 1400 ms, adds one per tick and never more than four', () => {
    let id = 0;
    const next = () => ++id;
    const at = (bornAt: number): CreeperTarget => ({ id: 100 + bornAt, x: 0, y: 0, bornAt });
    expect(spawnTick([at(0), at(1), at(2), at(3)], 1000, next)).toHaveLength(4);
    const later = spawnTick([at(0), at(1), at(2), at(3)], 1400, next, () => 0.5);
    expect(later.map((c) => c.id)).toEqual([101, 102, 103, 1]);
    expect(later[3]).toEqual({ id: 1, x: 5 + 0.5 * 85, y: 8 + 0.5 * 78, bornAt: 1400 });
  });
});

describe('game', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  const stats = () => document.querySelector('.cg-stats')!.textContent;
  const tick = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  it('runs 30 one-second ticks, scores hits on press, and stores a new best', async () => {
    localStorage.setItem('quarn-creeper-highscore', '1');
    render(<CreeperGame onClose={() => {}} />);
    expect(stats()).toBe('⏱️ 30s💥 0🏆 1');
    fireEvent.click(screen.getByRole('button', { name: "▶ Los geht's!" }));
    await tick(450);
    expect(screen.getAllByRole('button', { name: 'Creeper' })).toHaveLength(1);
    await tick(450 * 3);
    expect(screen.getAllByRole('button', { name: 'Creeper' })).toHaveLength(4);
    fireEvent.pointerDown(screen.getAllByRole('button', { name: 'Creeper' })[0]);
    fireEvent.pointerDown(screen.getAllByRole('button', { name: 'Creeper' })[0]);
    expect(stats()).toBe('⏱️ 29s💥 2🏆 2');
    await tick(28_000);
    expect(stats()).toBe('⏱️ 1s💥 2🏆 2');
    expect(localStorage.getItem('quarn-creeper-highscore')).toBe('1');
    await tick(1000);
    expect(screen.queryAllByRole('button', { name: 'Creeper' })).toHaveLength(0);
    expect(document.querySelector('.cg-result')!.textContent).toBe('💥 2 Creeper erwischt! 🏆 Neuer Rekord!');
    expect(localStorage.getItem('quarn-creeper-highscore')).toBe('2');
  });

  it('a game without hits ends without the record line and keeps the stored best', async () => {
    localStorage.setItem('quarn-creeper-highscore', '5');
    render(<CreeperGame onClose={() => {}} />);
    fireEvent.click(screen.getByRole('button', { name: "▶ Los geht's!" }));
    await tick(30_000);
    expect(document.querySelector('.cg-result')!.textContent).toBe('💥 0 Creeper erwischt!');
    expect(localStorage.getItem('quarn-creeper-highscore')).toBe('5');
    expect(screen.getByRole('button', { name: '🔁 Nochmal!' })).toBeTruthy();
  });

  it('a second game counts against the first one\'s best', async () => {
    render(<CreeperGame onClose={() => {}} />);
    const play = async (label: string, hits: number) => {
      fireEvent.click(screen.getByRole('button', { name: label }));
      await tick(450);
      for (let i = 0; i < hits; i++) {
        fireEvent.pointerDown(screen.getAllByRole('button', { name: 'Creeper' })[0]);
        await tick(450);
      }
      await tick(30_000);
    };
    await play("▶ Los geht's!", 2);
    expect(localStorage.getItem('quarn-creeper-highscore')).toBe('2');
    fireEvent.click(screen.getByRole('button', { name: '🔁 Nochmal!' }));
    expect(stats()).toBe('⏱️ 30s💥 0🏆 2');
    expect(screen.queryAllByRole('button', { name: 'Creeper' })).toHaveLength(0);
    await tick(450);
    fireEvent.pointerDown(screen.getAllByRole('button', { name: 'Creeper' })[0]);
    await tick(30_000);
    expect(document.querySelector('.cg-result')!.textContent).toBe('💥 1 Creeper erwischt!');
    expect(stats()).toBe('⏱️ 0s💥 1🏆 2');
    expect(localStorage.getItem('quarn-creeper-highscore')).toBe('2');
  });

  it('closing during a game stores nothing', async () => {
    const onClose = vi.fn();
    render(<CreeperGame onClose={onClose} />);
    fireEvent.click(screen.getByRole('button', { name: "▶ Los geht's!" }));
    await tick(450);
    fireEvent.pointerDown(screen.getByRole('button', { name: 'Creeper' }));
    fireEvent.click(document.querySelector('.creeper-game')!);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(document.querySelector('.modal-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(localStorage.getItem('quarn-creeper-highscore')).toBeNull();
  });
});
