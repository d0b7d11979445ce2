import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import type { AccountStore } from '../../lib/types';

const fake = await vi.hoisted(async () => (await import('../../test/fakeBridge')).installFakeBridge());
const { AccountsPage } = await import('./AccountsPage');

const steve = { uuid: '069a79f4-44e9-4726-a5be-fca90e38aaf5', username: 'Steve' };
const quoted = { uuid: '853c80ef-3c37-49fd-aa49-938b674adae6', username: 'Al "the" ex' };
const two: AccountStore = { accounts: [steve, quoted], active_uuid: steve.uuid };

beforeEach(() => {
  fake.reset();
  fake.answers.auth_open_window = null;
  fake.answers.set_active_account = null;
  fake.answers.remove_account = null;
});

async function show(accounts: AccountStore) {
  const onChange = vi.fn();
  const view = render(<AccountsPage accounts={accounts} onChange={onChange} />);
  await act(async () => {});
  return { onChange, view };
}

const signInButton = () => document.querySelector('.page-header .btn') as HTMLButtonElement;

describe('sign-in', () => {
  it('goes idle → opening → idle on "auth:success" and reloads the list', async () => {
    const { onChange } = await show({ accounts: [], active_uuid: null });
    expect(screen.getByText('Noch kein Account verbunden.')).toBeTruthy();
    expect(signInButton().textContent).toBe('Mit Microsoft anmelden');
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Jetzt anmelden' })));
    expect(signInButton().disabled).toBe(true);
    expect(signInButton().textContent).toBe('Login-Fenster offen...');
    // Asking again while the window is open asks the core for a new window.
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Jetzt anmelden' })));
    expect(fake.commands()).toEqual(['auth_open_window', 'auth_open_window']);
    await act(async () => fake.emit('auth:success', { uuid: 'x', username: 'x' }));
    expect(signInButton().disabled).toBe(false);
    expect(onChange).toHaveBeenCalledTimes(1);
  });

  it('shows the core text of "auth:error" or of a failing window as text; OK returns to idle', async () => {
    await show(two);
    await act(async () => void fireEvent.click(signInButton()));
    await act(async () => fake.emit('auth:error', '<img src=x onerror=alert(1)>'));
    const box = document.querySelector('.error-box')!;
    expect(box.textContent).toBe('Login fehlgeschlagen<img src=x onerror=alert(1)>OK');
    expect(box.querySelector('img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'OK' }));
    expect(document.querySelector('.error-box')).toBeNull();

    fake.answers.auth_open_window = () => {
      throw 'no browser';
    };
    await act(async () => void fireEvent.click(signInButton()));
    expect(document.querySelector('.error-box')!.textContent).toBe('Login fehlgeschlagenno browserOK');
  });

  it('a closed sign-in window is a cancel: back at rest, no failure line', async () => {
    await show(two);
    await act(async () => void fireEvent.click(signInButton()));
    expect(signInButton().disabled).toBe(true);
    await act(async () => fake.emit('auth:cancel', null));
    expect(signInButton().disabled).toBe(false);
    expect(signInButton().textContent).toBe('Mit Microsoft anmelden');
    expect(document.querySelector('.error-box')).toBeNull();
  });

  it('an unreachable sign-in service reads in German, named by its host', async () => {
    await show(two);
    await act(async () => void fireEvent.click(signInButton()));
    await act(async () =>
      fake.emit(
        'auth:error',
        'http: error sending request for url (https://login.live.com/oauth20_authorize.srf): Error resolving “login.live.com”: Name or service not known',
        { kind: 'host_unknown', host: 'login.live.com', path: '/oauth20_authorize.srf' },
      ),
    );
    expect(document.querySelector('.error-box')!.textContent).toBe('Login fehlgeschlagenMicrosoft ist nicht erreichbar.OK');
  });

  it('ends its subscriptions when the page is left', async () => {
    const { view } = await show(two);
    const listening = () => ['auth:success', 'auth:error', 'auth:cancel'].map((e) => fake.listeners(e));
    expect(listening()).toEqual([1, 1, 1]);
    view.unmount();
    expect(listening()).toEqual([0, 0, 0]);
  });
});

describe('cards', () => {
  it('marks the active account, activates another and removes only after agreement', async () => {
    const { onChange } = await show(two);
    const cards = [...document.querySelectorAll('.account-card')];
    expect(cards.map((c) => c.className)).toEqual(['account-card active', 'account-card']);
    expect(cards[0].querySelector('.tag.active')!.textContent).toBe('aktiv');
    expect((cards[1].querySelector('img') as HTMLImageElement).src).toBe(`https://mc-heads.net/avatar/${quoted.uuid}/64/nohelm`);
    expect(cards[1].querySelector('.hint.mono')!.textContent).toBe(quoted.uuid);

    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Aktivieren' })));
    expect(fake.calls.at(-1)).toEqual({ command: 'set_active_account', args: { uuid: quoted.uuid } });
    expect(onChange).toHaveBeenCalledTimes(1);

    // The page's own question, not the environment's: declining sends nothing.
    const confirm = vi.spyOn(window, 'confirm');
    const ask = async () => {
      await act(async () => void fireEvent.click(screen.getAllByRole('button', { name: 'Entfernen' })[1]));
      return screen.getByRole('dialog', { name: 'Account "Al "the" ex" entfernen?' });
    };
    await act(async () => void fireEvent.click(within(await ask()).getByRole('button', { name: 'Abbrechen' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.commands()).not.toContain('remove_account');

    await act(async () => void fireEvent.click(within(await ask()).getByRole('button', { name: 'Entfernen' })));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(fake.calls.at(-1)).toEqual({ command: 'remove_account', args: { uuid: quoted.uuid } });
    expect(onChange).toHaveBeenCalledTimes(2);
    expect(confirm).not.toHaveBeenCalled();
  });

  it('a failing activation reloads nothing and says what failed', async () => {
    fake.answers.set_active_account = () => {
      throw 'Account not found';
    };
    const { onChange } = await show(two);
    await act(async () => void fireEvent.click(screen.getByRole('button', { name: 'Aktivieren' })));
    expect(onChange).not.toHaveBeenCalled();
    expect(document.querySelector('.alert.error')!.textContent).toBe('Aktivieren fehlgeschlagen: Account not found');
  });
});

describe('keyring out of reach', () => {
  it('says so and marks the accounts that need a new sign-in; without it nothing is said', async () => {
    const store: AccountStore = {
      accounts: [{ ...steve, needs_sign_in: true }, quoted],
      active_uuid: steve.uuid,
      keyring_error: 'Could not connect: No such file or directory',
    };
    const { view } = await show(store);
    expect(document.querySelector('.keyring-error')!.textContent).toBe(
      'Der Schlüsselbund ist nicht erreichbar. Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.',
    );
    const cards = document.querySelectorAll('.account-card');
    expect(cards[0].querySelector('.needs-sign-in')!.textContent).toBe('Neu anmelden');
    expect(cards[1].querySelector('.needs-sign-in')).toBeNull();
    view.unmount();
    await show(two);
    expect(document.querySelector('.keyring-error')).toBeNull();
    expect(document.querySelector('.needs-sign-in')).toBeNull();
  });

  it('says that the sign-ins stay in the older file when no account needs a new one', async () => {
    await show({ ...two, keyring_error: 'Could not connect: No such file or directory' });
    expect(document.querySelector('.keyring-error')!.textContent).toBe(
      'Der Schlüsselbund ist nicht erreichbar. Deine Anmeldungen bleiben vorerst in accounts.json und ziehen beim nächsten Start, der ihn erreicht, dorthin um.',
    );
    expect(document.querySelector('.needs-sign-in')).toBeNull();
  });
});
