import type { ReactNode } from 'react';
import type { AccountStore } from '../lib/types';
import { LibraryPage } from '../pages/library/LibraryPage';
import { PagePlaceholder } from '../pages/PagePlaceholder';
import type { PageEntry, PageId } from './pages';

/** What the frame hands to the pages: shared state and navigation callbacks. */
export interface FrameContext {
  accounts: AccountStore;
  reloadAccounts: () => void;
  show: (page: PageId) => void;
  openLibrary: (instanceId?: string) => void;
  openDiscover: (instanceId?: string) => void;
  pendingLibraryInstance: string | null;
  pendingDiscoverTarget: string | null;
}

// Exactly one page is mounted at a time; the key makes a page switch unmount the
// previous page, so each visit starts afresh.
export function renderPage(entry: PageEntry, frame: FrameContext): ReactNode {
  switch (entry.id) {
    case 'library':
      return (
        <LibraryPage
          key={entry.id}
          accounts={frame.accounts}
          onNeedAccount={() => frame.show('accounts')}
          initialInstanceId={frame.pendingLibraryInstance}
          onOpenDiscover={frame.openDiscover}
        />
      );
    default:
      return <PagePlaceholder key={entry.id} id={entry.id} label={entry.label} />;
  }
}
