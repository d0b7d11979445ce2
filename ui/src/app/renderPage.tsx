import { Component, lazy, Suspense, useEffect, type ReactNode } from 'react';
import type { AccountStore } from '../lib/types';
import type { LaunchSession } from '../pages/library/useLaunchFlow';
import type { PageEntry, PageId } from './pages';
import { pageLoadFailed, pageLoading } from './texts';

/** What the frame hands to the pages: shared state and navigation callbacks. */
export interface FrameContext {
  accounts: AccountStore;
  /** Why the account list could not be read, until a read succeeds. */
  accountsError: string | null;
  reloadAccounts: () => void;
  show: (page: PageId) => void;
  /** Opens the accounts page, saying that a start needs a signed-in account. */
  needAccount: () => void;
  /** True while the accounts page was opened by needAccount. */
  accountNeeded: boolean;
  openLibrary: (instanceId?: string) => void;
  openDiscover: (instanceId?: string) => void;
  pendingLibraryInstance: string | null;
  pendingDiscoverTarget: string | null;
  /** Starts, stops and follows games for the whole session. */
  launches: LaunchSession;
}

// Each page is its own chunk, fetched the first time it is shown, so the start
// of the launcher loads only the frame and the page it opens on.
const LibraryPage = lazy(() => import('../pages/library/LibraryPage').then((m) => ({ default: m.LibraryPage })));

// The home page, which the launcher opens on, can be fetched before the first render
// (loadFirstPage). Once its module is there, lazy() gets it through a thenable that settles at
// once, so the page renders in the same pass as the frame, without its loading line first.
type HomeModule = { default: typeof import('../pages/home/HomePage').HomePage };
let homeModule: HomeModule | undefined;
let homeLoad: Promise<HomeModule> | undefined;
function loadHome(): Promise<HomeModule> {
  homeLoad ??= import('../pages/home/HomePage').then((m) => (homeModule = { default: m.HomePage }));
  return homeLoad;
}
const HomePage = lazy(() => {
  const loaded = homeModule;
  if (!loaded) return loadHome();
  // lazy() only calls then() on what it gets.
  const settled = { then: (onLoaded: (m: HomeModule) => void) => onLoaded(loaded) };
  return settled as unknown as Promise<HomeModule>;
});

/** Fetches the page the launcher opens on; the first render can wait for it. Never fails. */
export function loadFirstPage(): Promise<void> {
  return loadHome().then(
    () => undefined,
    () => undefined,
  );
}
const DiscoverPage = lazy(() => import('../pages/discover/DiscoverPage').then((m) => ({ default: m.DiscoverPage })));
const AccountsPage = lazy(() => import('../pages/accounts/AccountsPage').then((m) => ({ default: m.AccountsPage })));
const SkinPage = lazy(() => import('../pages/skin/SkinPage').then((m) => ({ default: m.SkinPage })));
const TuningPage = lazy(() => import('../pages/tuning/TuningPage').then((m) => ({ default: m.TuningPage })));
const ServerPage = lazy(() => import('../pages/server/ServerPage').then((m) => ({ default: m.ServerPage })));
const TeamPage = lazy(() => import('../pages/team/TeamPage').then((m) => ({ default: m.TeamPage })));
const StatsPage = lazy(() => import('../pages/stats/StatsPage').then((m) => ({ default: m.StatsPage })));
const SettingsPage = lazy(() => import('../pages/settings/SettingsPage').then((m) => ({ default: m.SettingsPage })));

function pageFor(entry: PageEntry, frame: FrameContext): ReactNode {
  switch (entry.id) {
    case 'home':
      return (
        <HomePage
          accounts={frame.accounts}
          onOpenLibrary={frame.openLibrary}
          onOpenDiscover={() => frame.openDiscover()}
          onOpenServer={() => frame.show('server')}
        />
      );
    case 'library':
      return (
        <LibraryPage
          launches={frame.launches}
          initialInstanceId={frame.pendingLibraryInstance}
          onOpenDiscover={frame.openDiscover}
        />
      );
    case 'discover':
      return <DiscoverPage initialTargetId={frame.pendingDiscoverTarget} />;
    case 'accounts':
      return (
        <AccountsPage
          accounts={frame.accounts}
          loadError={frame.accountsError}
          onChange={frame.reloadAccounts}
          needAccount={frame.accountNeeded}
        />
      );
    case 'server':
      return <ServerPage />;
    case 'team':
      return <TeamPage />;
    case 'stats':
      return <StatsPage />;
    case 'skin':
      return <SkinPage accounts={frame.accounts} />;
    case 'tuning':
      return <TuningPage />;
    case 'settings':
      return <SettingsPage />;
  }
}

// A page whose chunk cannot be fetched says so instead of taking the frame down.
class PageBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  state = { failed: false };
  static getDerivedStateFromError() {
    return { failed: true };
  }
  render() {
    return this.state.failed ? <div className="page alert error">{pageLoadFailed}</div> : this.props.children;
  }
}

// The first page on screen is marked once for start measurements ("first-page-shown" in the
// page's performance timeline). It sits in the page's Suspense boundary, so it mounts only
// with the page itself, never with the loading line.
let firstPageMarked = false;
function FirstPageMark() {
  useEffect(() => {
    if (firstPageMarked) return;
    firstPageMarked = true;
    performance.mark('first-page-shown');
  }, []);
  return null;
}

// Exactly one page is mounted at a time; the key makes a page switch unmount the
// previous page, so each visit starts afresh.
export function renderPage(entry: PageEntry, frame: FrameContext): ReactNode {
  return (
    <PageBoundary key={entry.id}>
      <Suspense fallback={<div className="page page-loading hint">{pageLoading}</div>}>
        {pageFor(entry, frame)}
        <FirstPageMark />
      </Suspense>
    </PageBoundary>
  );
}
