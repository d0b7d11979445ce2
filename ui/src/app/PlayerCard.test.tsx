import { act, fireEvent, render } from '@testing-library/react';
import { describe, expect, it, vi } from 'vitest';
import { PlayerCard } from './PlayerCard';

vi.mock('../pages/team/ranks', async (original) => ({
  ...(await original<typeof import('../pages/team/ranks')>()),
  fetchRanks: () => Promise.resolve({ ranks: {} }),
}));

describe('the player card', () => {
  it('tries the body picture by name, then by UUID, then shows the initial instead of a broken picture', async () => {
    const accounts = { accounts: [{ uuid: 'abc-123', username: 'steve', mc_expires_at: 0 }], active_uuid: 'abc-123' };
    await act(async () => void render(<PlayerCard accounts={accounts as never} />));
    const picture = () => document.querySelector('.player-card-body img');
    expect(picture()!.getAttribute('src')).toContain('/body/steve/');
    act(() => void fireEvent.error(picture()!));
    expect(picture()!.getAttribute('src')).toContain('/body/abc-123/');
    act(() => void fireEvent.error(picture()!));
    expect(picture()).toBeNull();
    expect(document.querySelector('.player-card-initial')!.textContent).toBe('S');
  });
});
