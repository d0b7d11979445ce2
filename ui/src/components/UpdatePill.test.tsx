import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { UpdateInfo } from '../lib/types';
import { coreFailure, deferred } from '../test/fakeBridge';

const fake = await vi.hoisted(async () => (await import('../test/fakeBridge')).installFakeBridge());
const { UpdatePill, downloadLabel, updateCheckIntervalMs } = await import('./UpdatePill');

const offer = (notes: string | null = 'Schneller und stabiler'): UpdateInfo => ({
  current_version: '0.17.3',
  latest_version: '0.18.0',
  download_url: 'https://downloads.example/quarn-launcher.exe',
  notes,
  update_available: true,
});
const upToDate: UpdateInfo = { ...offer(), latest_version: '0.17.3', update_available: false };

const flush = () => act(async () => {});
const pill = () => document.querySelector('.update-pill');

beforeEach(() => fake.reset());
afterEach(() => vi.useRealTimers());

describe('downloadLabel', () => {
  it.each([
    [1_234_567, 2_469_134, 'Lädt 50%'],
    [1, 200, 'Lädt 1%'],
    [0, 200, 'Lädt 0%'],
    [200, 200, 'Lädt 100%'],
    [5, 0, 'Lädt ...'],
  ])('%d of %d', (downloaded, total, text) => expect(downloadLabel(downloaded, total)).toBe(text));
});

describe('UpdatePill', () => {
  it.each([
    ['no newer version', upToDate],
    ['an unreachable server', { error: 'http: error sending request' }],
  ])('shows nothing with %s', async (_name, answer) => {
    fake.answers.check_update =
      'error' in answer
        ? () => {
            throw answer.error;
          }
        : answer;
    const { unmount } = render(<UpdatePill />);
    await flush();
    expect(fake.commands()).toEqual(['check_update']);
    expect(pill()).toBeNull();
    // The frame's band for the notice is kept only while it is shown.
    expect(document.body.classList.contains('update-shown')).toBe(false);
    act(() => fake.emit('update:progress', ['download', 10, 0]));
    expect(pill()?.textContent).toBe('Lädt ...');
    expect(document.body.classList.contains('update-shown')).toBe(true);
    unmount();
    expect(document.body.classList.contains('update-shown')).toBe(false);
  });

  it('offers the update with its notes as tooltip, then follows the progress events', async () => {
    fake.answers.check_update = offer();
    const applied = deferred();
    fake.answers.apply_update = () => applied.promise;
    render(<UpdatePill />);
    await flush();
    const button = screen.getByRole('button', { name: '↓Update 0.18.0' });
    expect(button.className).toBe('update-pill');
    expect(button.getAttribute('title')).toBe('Schneller und stabiler');
    expect(button.querySelector('.update-arrow')?.textContent).toBe('↓');

    fireEvent.click(button);
    expect(fake.calls.at(-1)).toEqual({ command: 'apply_update', args: { url: offer().download_url } });
    expect(pill()?.className).toBe('update-pill downloading');
    expect((pill() as HTMLButtonElement).disabled).toBe(true);
    expect(pill()?.textContent).toBe('Lädt ...');
    expect(pill()?.querySelector('.spinner')).not.toBeNull();
    act(() => fake.emit('update:progress', ['download', 1_234_567, 2_469_134]));
    expect(pill()?.textContent).toBe('Lädt 50%');
    act(() => fake.emit('update:progress', ['download', 1, 200]));
    expect(pill()?.textContent).toBe('Lädt 1%');
    applied.resolve(null);
    await flush();
    expect(pill()?.textContent).toBe('Lädt 1%');
  });

  it('an offer without notes has an empty tooltip', async () => {
    fake.answers.check_update = offer(null);
    render(<UpdatePill />);
    await flush();
    expect(pill()?.getAttribute('title')).toBe('');
  });

  it('a failed update turns red and says why; pressing it hides the pill until the next check finds the update', async () => {
    vi.useFakeTimers();
    fake.answers.check_update = offer();
    fake.answers.apply_update = () => {
      throw coreFailure(
        'access_denied',
        { path: '/opt/quarn' },
        'Update-Ziel nicht schreibbar: /opt/quarn/quarn-launcher — bei AppImage $APPIMAGE prüfen; bei /usr/bin Paketmanager nutzen',
      );
    };
    render(<UpdatePill />);
    await flush();
    fireEvent.click(screen.getByRole('button'));
    await flush();
    expect(pill()?.className).toBe('update-pill error');
    expect(pill()?.textContent).toBe('⚠ Update fehlgeschlagen');
    expect(document.querySelector('.update-reason')!.textContent).toBe('Kein Zugriff auf /opt/quarn.');
    fireEvent.click(pill()!);
    expect(pill()).toBeNull();
    expect(document.querySelector('.update-reason')).toBeNull();

    await act(async () => vi.advanceTimersByTime(updateCheckIntervalMs - 1));
    expect(fake.commands().filter((c) => c === 'check_update')).toHaveLength(1);
    await act(async () => vi.advanceTimersByTime(1));
    expect(fake.commands().filter((c) => c === 'check_update')).toHaveLength(2);
    expect(pill()?.textContent).toBe('↓Update 0.18.0');
  });

  it('stops checking and listening when unmounted', async () => {
    vi.useFakeTimers();
    fake.answers.check_update = upToDate;
    const { unmount } = render(<UpdatePill />);
    await flush();
    expect(fake.listeners('update:progress')).toBe(1);
    unmount();
    expect(fake.listeners('update:progress')).toBe(0);
    await act(async () => vi.advanceTimersByTime(updateCheckIntervalMs * 2));
    expect(fake.commands()).toEqual(['check_update']);
  });
});
