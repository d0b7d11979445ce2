import { useCallback, useEffect, useState } from 'react';
import { Notices } from '../components/Notices';
import { api, isDemoMode } from '../lib/api';
import { failureLine } from '../lib/errors';
import { subscribe } from '../lib/bridge';
import type { AccountStore } from '../lib/types';
import { useLaunchSession } from '../pages/library/useLaunchFlow';
import { CommandPalette, CreeperGame, PlayerCard, UpdatePill } from './overlays';
import { pageForKey, pageOrder, type PageId } from './pages';
import { renderPage, type FrameContext } from './renderPage';
import { activeAccount, EGG_EVENT, Sidebar } from './Sidebar';
import { accountsFailed, demoBadge } from './texts';

const noAccounts: AccountStore = { accounts: [], active_uuid: null };

function isTextTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return false;
  const tag = target.tagName;
  if (tag === 'INPUT' || tag === 'TEXTAREA' || tag === 'SELECT') return true;
  return target.isContentEditable || target.closest('[contenteditable]:not([contenteditable="false"])') !== null;
}

export function updateAnimPause(): void {
  const paused = document.hidden || !document.hasFocus();
  document.body.classList.toggle('anim-paused', paused);
}

export function App() {
  const [page, setPage] = useState<PageId>('home');
  const [accounts, setAccounts] = useState<AccountStore>(noAccounts);
  const [pendingLibraryInstance, setPendingLibraryInstance] = useState<string | null>(null);
  const [pendingDiscoverTarget, setPendingDiscoverTarget] = useState<string | null>(null);
  const [paletteOpen, setPaletteOpen] = useState(false);
  const [gameOpen, setGameOpen] = useState(false);
  const [accountNeeded, setAccountNeeded] = useState(false);
  const [accountsError, setAccountsError] = useState<string | null>(null);
  // The reason stays with the visit of the accounts page it was given for.
  if (accountNeeded && page !== 'accounts') setAccountNeeded(false);

  const needAccount = useCallback(() => {
    setPage('accounts');
    setAccountNeeded(true);
  }, []);

  const reloadAccounts = useCallback(() => {
    // A failed read keeps the accounts shown; the accounts page says what failed.
    api.listAccounts().then(
      (store) => {
        setAccounts(store);
        setAccountsError(null);
      },
      (e: unknown) => setAccountsError(failureLine(accountsFailed, e)),
    );
  }, []);

  // Games and their consoles outlive a visit of the library page; the session
  // also counts the play time of every game that ends.
  const launches = useLaunchSession(accounts, needAccount);

  const openLibrary = useCallback((instanceId?: string) => {
    setPendingLibraryInstance(instanceId ?? null);
    setPage('library');
  }, []);

  const openDiscover = useCallback((instanceId?: string) => {
    setPendingDiscoverTarget(instanceId ?? null);
    setPage('discover');
  }, []);

  useEffect(() => {
    reloadAccounts();

    const stopAuth = subscribe('auth:success', () => reloadAccounts());

    updateAnimPause();
    window.addEventListener('focus', updateAnimPause);
    window.addEventListener('blur', updateAnimPause);
    document.addEventListener('visibilitychange', updateAnimPause);

    const onKey = (e: KeyboardEvent) => {
      if ((e.ctrlKey || e.metaKey) && e.key.toLowerCase() === 'k') {
        e.preventDefault();
        setPaletteOpen((open) => !open);
        return;
      }
      if (e.ctrlKey || e.metaKey || e.altKey) return;
      if (isTextTarget(e.target)) return;
      const next = pageForKey(e.key);
      if (next) setPage(next);
    };
    window.addEventListener('keydown', onKey);

    const onEgg = () => setGameOpen(true);
    window.addEventListener(EGG_EVENT, onEgg);

    return () => {
      stopAuth();
      window.removeEventListener('focus', updateAnimPause);
      window.removeEventListener('blur', updateAnimPause);
      document.removeEventListener('visibilitychange', updateAnimPause);
      window.removeEventListener('keydown', onKey);
      window.removeEventListener(EGG_EVENT, onEgg);
    };
  }, [reloadAccounts]);

  const entry = pageOrder.find((p) => p.id === page) ?? pageOrder[0];
  const frame: FrameContext = {
    accounts,
    accountsError,
    reloadAccounts,
    show: setPage,
    needAccount,
    accountNeeded,
    openLibrary,
    openDiscover,
    pendingLibraryInstance,
    pendingDiscoverTarget,
    launches,
  };

  // The frame keeps a strip free for the player card only while the card is shown.
  const frameClass = ['app', activeAccount(accounts) ? 'with-card' : '', isDemoMode ? 'demo' : ''].filter(Boolean).join(' ');

  return (
    <div className={frameClass}>
      <Sidebar page={page} onChange={setPage} accounts={accounts} />
      {/* Focusable, so that a page without controls can still be scrolled by keyboard. */}
      <main className="content" tabIndex={0}>
        {renderPage(entry, frame)}
      </main>
      <PlayerCard accounts={accounts} />
      <UpdatePill />
      <CommandPalette
        open={paletteOpen}
        onClose={() => setPaletteOpen(false)}
        onNavigate={setPage}
        onOpenInstance={openLibrary}
      />
      {gameOpen && <CreeperGame onClose={() => setGameOpen(false)} />}
      <Notices />
      {isDemoMode && <div className="demo-badge">{demoBadge}</div>}
    </div>
  );
}
