import { act, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { BridgeEvent, QuarnBridge } from '../lib/bridge';

const overlayProps = vi.hoisted(() => ({
  palette: [] as { open: boolean }[],
  game: 0,
}));

vi.mock('./overlays', () => ({
  PlayerCard: () => null,
  UpdatePill: () => null,
  CommandPalette: (props: { open: boolean }) => {
    overlayProps.palette.push(props);
    return props.open ? <div data-testid="palette" /> : null;
  },
  CreeperGame: () => {
    overlayProps.game += 1;
    return <div data-testid="creeper" />;
  },
}));

// The frame is tested with stand-ins for the pages: each shows its label as
// its heading. The pages themselves have their own tests.
vi.mock('./renderPage', async () => {
  const { PagePlaceholder } = await import('../pages/PagePlaceholder');
  return {
    renderPage: (entry: { id: string; label: string }) => <PagePlaceholder key={entry.id} id={entry.id} label={entry.label} />,
  };
});

type Handler = (e: BridgeEvent) => void;

function fakeBridge(answers: Record<string, unknown | (() => unknown)>) {
  const handlers = new Map<string, Set<Handler>>();
  const unlistened: string[] = [];
  const bridge = {
    invoke: vi.fn(async (command: string) => {
      const a = answers[command];
      if (a instanceof Error) throw a.message;
      return typeof a === 'function' ? (a as () => unknown)() : a;
    }),
    listen: vi.fn(async (event: string, handler: Handler) => {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event)!.add(handler);
      return () => {
        unlistened.push(event);
        handlers.get(event)!.delete(handler);
      };
    }),
    openUrl: vi.fn(async () => {}),
  } satisfies QuarnBridge;
  const emit = (event: string, payload: unknown) =>
    act(() => {
      for (const h of handlers.get(event) ?? []) h({ event, payload });
    });
  return { bridge, emit, unlistened, handlers };
}

async function loadApp(bridge?: QuarnBridge) {
  vi.resetModules();
  if (bridge) window.__QUARN_BRIDGE__ = bridge;
  const mod = await import('./App');
  delete window.__QUARN_BRIDGE__;
  return mod;
}

const heading = () => screen.getByRole('heading', { level: 1 }).textContent;
const accountTag = () => document.querySelector('.account-tag') as HTMLElement;
const alice = { uuid: '11111111-1111-4111-8111-111111111111', username: 'Alice' };
const bob = { uuid: '22222222-2222-4222-8222-222222222222', username: 'Bob' };

afterEach(() => {
  overlayProps.palette.length = 0;
  overlayProps.game = 0;
  vi.useRealTimers();
});

describe('frame in demo mode', () => {
  it('shows the demo account, the badge and the home page', async () => {
    const { App } = await loadApp();
    render(<App />);
    expect(await within(accountTag()).findByText('DemoSpieler')).toBeTruthy();
    expect(within(accountTag()).getByText('Microsoft')).toBeTruthy();
    expect(screen.getByText('🧪 Demo-Modus (Browser)').className).toBe('demo-badge');
    expect(heading()).toBe('Home');
    expect(document.querySelector('.nav-btn.active')!.textContent).toBe('Home');
  });

  it('switches pages by click and by digit keys, never from text fields or with Alt', async () => {
    const { App } = await loadApp();
    render(<App />);
    fireEvent.click(screen.getByRole('button', { name: 'Team' }));
    expect(heading()).toBe('Team');
    fireEvent.keyDown(window, { key: '3' });
    expect(heading()).toBe('Entdecken');
    fireEvent.keyDown(window, { key: '0' });
    expect(heading()).toBe('Einstellungen');
    fireEvent.keyDown(window, { key: '9' });
    expect(heading()).toBe('Tuning');
    fireEvent.keyDown(window, { key: '3', altKey: true });
    fireEvent.keyDown(window, { key: '§' });
    fireEvent.keyDown(window, { key: 'Enter' });
    fireEvent.keyDown(window, { key: ' ' });
    expect(heading()).toBe('Tuning');

    const input = document.createElement('input');
    const editable = document.createElement('div');
    editable.setAttribute('contenteditable', 'true');
    document.body.append(input, editable);
    fireEvent.keyDown(input, { key: '3' });
    fireEvent.keyDown(editable, { key: '1' });
    expect(heading()).toBe('Tuning');
    input.remove();
    editable.remove();
  });

  it('toggles the palette with Ctrl+K or Cmd+K everywhere, also from text fields', async () => {
    const { App } = await loadApp();
    render(<App />);
    const input = document.createElement('input');
    document.body.append(input);
    const ev = new KeyboardEvent('keydown', { key: 'K', ctrlKey: true, shiftKey: true, bubbles: true, cancelable: true });
    act(() => void input.dispatchEvent(ev));
    expect(ev.defaultPrevented).toBe(true);
    expect(screen.getByTestId('palette')).toBeTruthy();
    fireEvent.keyDown(window, { key: 'k', metaKey: true });
    expect(screen.queryByTestId('palette')).toBeNull();
    // Digits still switch pages while the palette is open, outside text fields.
    fireEvent.keyDown(window, { key: 'k', ctrlKey: true });
    fireEvent.keyDown(window, { key: '2' });
    expect(heading()).toBe('Modpacks');
    expect(overlayProps.palette.at(-1)!.open).toBe(true);
    input.remove();
  });

  it('opens the mini-game after seven brand clicks within 1.5 s of each other', async () => {
    const { App } = await loadApp();
    render(<App />);
    const brand = document.querySelector('.brand')!;
    let now = 1_000_000;
    vi.spyOn(Date, 'now').mockImplementation(() => now);
    const eggs = vi.fn();
    window.addEventListener('quarn:egg', eggs);
    const click = (gap: number) => {
      now += gap;
      fireEvent.click(brand);
    };

    for (let i = 0; i < 6; i++) click(100);
    click(1501); // the pause starts a new series
    expect(eggs).not.toHaveBeenCalled();
    for (let i = 0; i < 6; i++) click(1500); // exactly 1500 ms still counts
    expect(eggs).toHaveBeenCalledTimes(1);
    expect(screen.getByTestId('creeper')).toBeTruthy();
    for (let i = 0; i < 6; i++) click(10); // counting restarted at zero
    expect(eggs).toHaveBeenCalledTimes(1);
    window.removeEventListener('quarn:egg', eggs);
  });

  it('pauses animations while the window is hidden or unfocused', async () => {
    const focus = vi.spyOn(document, 'hasFocus').mockReturnValue(true);
    const { App } = await loadApp();
    render(<App />);
    expect(document.body.classList.contains('anim-paused')).toBe(false);
    focus.mockReturnValue(false);
    fireEvent.blur(window);
    expect(document.body.classList.contains('anim-paused')).toBe(true);
    focus.mockReturnValue(true);
    fireEvent.focus(window);
    expect(document.body.classList.contains('anim-paused')).toBe(false);
    const hidden = vi.spyOn(document, 'hidden', 'get').mockReturnValue(true);
    fireEvent(document, new Event('visibilitychange'));
    expect(document.body.classList.contains('anim-paused')).toBe(true);
    hidden.mockRestore();
  });
});

describe('frame inside the shell', () => {
  it('shows the active account, refreshes it on sign-in and shows no demo data', async () => {
    let store = { accounts: [alice, bob], active_uuid: bob.uuid };
    const fb = fakeBridge({ list_accounts: () => store });
    const { App } = await loadApp(fb.bridge);
    render(<App />);
    expect(await within(accountTag()).findByText('Bob')).toBeTruthy();
    expect((accountTag().querySelector('img') as HTMLImageElement).src).toBe(
      `https://mc-heads.net/avatar/${bob.uuid}/40`,
    );
    expect(screen.queryByText('🧪 Demo-Modus (Browser)')).toBeNull();
    expect(fb.bridge.invoke).toHaveBeenCalledWith('list_accounts', {});

    store = { accounts: [alice, bob], active_uuid: alice.uuid };
    fb.emit('auth:success', { uuid: alice.uuid, username: 'Alice' });
    expect(await within(accountTag()).findByText('Alice')).toBeTruthy();
    expect(fb.bridge.invoke).toHaveBeenCalledTimes(2);
  });

  it('reads "Nicht eingeloggt" when the active uuid matches no account', async () => {
    const fb = fakeBridge({ list_accounts: { accounts: [alice], active_uuid: 'someone-else' } });
    const { App } = await loadApp(fb.bridge);
    render(<App />);
    await act(async () => {});
    expect(accountTag().textContent).toBe('Nicht eingeloggt');
    expect(accountTag().querySelector('img')).toBeNull();
  });

  it('keeps the shown accounts when a reload fails', async () => {
    let fail = false;
    const fb = fakeBridge({
      list_accounts: () => {
        if (fail) throw 'keyring: locked';
        return { accounts: [alice], active_uuid: alice.uuid };
      },
    });
    const { App } = await loadApp(fb.bridge);
    render(<App />);
    expect(await within(accountTag()).findByText('Alice')).toBeTruthy();
    fail = true;
    fb.emit('auth:success', null);
    await act(async () => {});
    expect(within(accountTag()).getByText('Alice')).toBeTruthy();
  });

  it('renders names from outside as text, encoding them in image addresses', async () => {
    const evil = { uuid: '../x?y=<b>', username: '<img src=x onerror=alert(1)>' };
    const fb = fakeBridge({ list_accounts: { accounts: [evil], active_uuid: evil.uuid } });
    const { App } = await loadApp(fb.bridge);
    render(<App />);
    expect(await within(accountTag()).findByText(evil.username)).toBeTruthy();
    expect(accountTag().querySelectorAll('img')).toHaveLength(1);
    expect((accountTag().querySelector('img') as HTMLImageElement).getAttribute('src')).toBe(
      'https://mc-heads.net/avatar/..%2Fx%3Fy%3D%3Cb%3E/40',
    );
  });

  it('records a game exit and ends its subscriptions on unmount', async () => {
    localStorage.setItem('quarn-playstats', JSON.stringify({ i1: { launches: 1, minutes: 0, lastStart: Date.now() - 120_000 } }));
    const fb = fakeBridge({ list_accounts: { accounts: [], active_uuid: null } });
    const { App } = await loadApp(fb.bridge);
    const view = render(<App />);
    await act(async () => {});
    fb.emit('game:exit', { instance_id: 'i1', code: 0 });
    const stats = JSON.parse(localStorage.getItem('quarn-playstats')!).i1;
    expect(stats.lastStart).toBeUndefined();
    expect(stats.minutes).toBeGreaterThan(1.9);
    view.unmount();
    expect(fb.unlistened.sort()).toEqual(['auth:success', 'game:exit', 'game:log', 'install:progress']);
  });

  it('opens the server web page through the shell, not in the page; a refusal is named in the page\'s own notice', async () => {
    const fb = fakeBridge({ list_accounts: { accounts: [], active_uuid: null } });
    fb.bridge.openUrl.mockRejectedValueOnce('denied');
    const alert = vi.spyOn(window, 'alert').mockImplementation(() => {});
    const { App } = await loadApp(fb.bridge);
    render(<App />);
    const link = document.querySelector('.server-site-link') as HTMLAnchorElement;
    expect(link.textContent).toBe('🌐quarn.app↗');
    expect(link.title).toBe('https://quarn.app');
    const ev = new MouseEvent('click', { bubbles: true, cancelable: true });
    act(() => void link.dispatchEvent(ev));
    expect(ev.defaultPrevented).toBe(true);
    expect(fb.bridge.openUrl).toHaveBeenCalledWith('https://quarn.app');
    await act(async () => {});
    expect(alert).not.toHaveBeenCalled();
    const notice = screen.getByRole('dialog', { name: 'Adresse konnte nicht geöffnet werden: denied' });
    expect(document.activeElement).toBe(within(notice).getByRole('button', { name: 'OK' }));
    act(() => void fireEvent.click(within(notice).getByRole('button', { name: 'OK' })));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('server address box', () => {
  it('copies the address and shows ✓ for 1200 ms; a failed copy says so until the next one works', async () => {
    const writeText = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('navigator', { ...navigator, clipboard: { writeText } });
    // The box asks for the status as well: a request to the real service would still be under
    // way when the next test asks, and that test would share its failure.
    vi.stubGlobal('fetch', vi.fn(async () => new Response(JSON.stringify({ online: true }))));
    const { ServerAddressBox } = await import('./ServerAddressBox');
    vi.useFakeTimers();
    render(<ServerAddressBox />);
    const box = screen.getByTitle('IP kopieren');
    expect(box.textContent).toBe('Serverplay.quarn.app⧉');
    await act(async () => void fireEvent.click(box));
    expect(writeText).toHaveBeenCalledWith('play.quarn.app');
    expect(box.textContent).toContain('✓');
    act(() => void vi.advanceTimersByTime(1199));
    expect(box.textContent).toContain('✓');
    act(() => void vi.advanceTimersByTime(1));
    expect(box.textContent).toContain('⧉');

    writeText.mockRejectedValueOnce(new Error('denied'));
    await act(async () => void fireEvent.click(box));
    expect(box.textContent).toBe('Kopieren fehlgeschlagenplay.quarn.app⧉');
    await act(async () => void fireEvent.click(box));
    expect(box.textContent).toBe('Serverplay.quarn.app✓');
    vi.unstubAllGlobals();
  });

  it.each([
    ['online', async () => new Response(JSON.stringify({ online: true })), 'online', 'Server online'],
    ['offline', async () => new Response(JSON.stringify({ online: false })), 'offline', 'Server offline'],
    ['failing', async () => new Response('down', { status: 503 }), 'failed', 'Server-Status unbekannt: Der Server-Status-Dienst hat gerade Probleme (HTTP 503).'],
    ['unreachable', async () => Promise.reject(new TypeError('Failed to fetch')), 'failed', 'Server-Status unbekannt: Der Server-Status-Dienst ist nicht erreichbar.'],
  ])('the dot is green only while the status service says online: %s', async (_, answer, kind, label) => {
    vi.stubGlobal('fetch', vi.fn(answer));
    const { ServerAddressBox } = await import('./ServerAddressBox');
    render(<ServerAddressBox />);
    const dot = screen.getByRole('img');
    expect(dot.className).toBe('server-dot asking');
    await act(async () => {});
    await act(async () => {});
    expect(dot.className).toBe(`server-dot ${kind}`);
    expect(dot.getAttribute('aria-label')).toBe(label);
    vi.unstubAllGlobals();
  });
});
