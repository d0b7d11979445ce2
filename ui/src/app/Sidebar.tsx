import { useRef } from 'react';
import type { MouseEvent } from 'react';
import { openExternal } from '../lib/links';
import { Avatar } from '../components/Avatar';
import { avatarUrl, hostOf, launcherVersion, serverWebAddress } from '../lib/config';
import type { AccountStore } from '../lib/types';
import { navIcons } from './icons';
import { NavButton } from './NavButton';
import { pageOrder, type PageId } from './pages';
import { ServerAddressBox } from './ServerAddressBox';
import {
  accountHintSignedIn,
  accountHintSignedOut,
  brandLogoAlt,
  brandName,
  brandVersionPrefix,
  paletteTipKeys,
  paletteTipLead,
  webLinkArrow,
  webLinkIcon,
} from './texts';

export const EGG_EVENT = 'quarn:egg';
export const EGG_CLICKS = 7;
export const EGG_GAP_MS = 1500;

export interface SidebarProps {
  page: PageId;
  onChange: (page: PageId) => void;
  accounts: AccountStore;
}

export function activeAccount(store: AccountStore) {
  return store.accounts.find((a) => a.uuid === store.active_uuid);
}

export function Sidebar({ page, onChange, accounts }: SidebarProps) {
  // Counting lives outside the rendered state: clicks never redraw the sidebar.
  const clicks = useRef({ count: 0, last: 0 });

  const onBrandClick = () => {
    const now = Date.now();
    const c = clicks.current;
    if (now - c.last > EGG_GAP_MS) c.count = 0;
    c.last = now;
    c.count += 1;
    if (c.count >= EGG_CLICKS) {
      c.count = 0;
      window.dispatchEvent(new Event(EGG_EVENT));
    }
  };

  const onWebLink = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openExternal(serverWebAddress);
  };

  const active = activeAccount(accounts);

  return (
    <aside className="sidebar">
      <div className="brand" onClick={onBrandClick}>
        <img src="/logo.svg" width={40} height={40} alt={brandLogoAlt} />
        <div className="brand-text">
          <div className="brand-name">{brandName}</div>
          <div className="brand-version">
            {brandVersionPrefix}
            {launcherVersion}
          </div>
        </div>
      </div>

      <nav className="nav-list">
        {pageOrder.map((p) => (
          <NavButton
            key={p.id}
            label={p.label}
            icon={navIcons[p.id]}
            accent={p.accent}
            active={p.id === page}
            onClick={() => onChange(p.id)}
          />
        ))}
      </nav>

      <a
        className="server-site-link"
        href={serverWebAddress}
        target="_blank"
        rel="noreferrer"
        title={serverWebAddress}
        onClick={onWebLink}
      >
        <span>{webLinkIcon}</span>
        <span className="server-site-host">{hostOf(serverWebAddress)}</span>
        <span>{webLinkArrow}</span>
      </a>

      <ServerAddressBox />

      <div className="palette-tip">
        {paletteTipLead}
        <kbd>{paletteTipKeys[0]}</kbd>
        <span>{paletteTipKeys[1]}</span>
        <kbd>{paletteTipKeys[2]}</kbd>
      </div>

      <div className="account-tag">
        {active ? (
          <>
            <Avatar className="account-head" src={avatarUrl(active.uuid, 40)} name={active.username} size={36} />
            <div className="account-text">
              <div className="account-name">{active.username}</div>
              <div className="account-hint">{accountHintSignedIn}</div>
            </div>
          </>
        ) : (
          <div className="account-hint">{accountHintSignedOut}</div>
        )}
      </div>
    </aside>
  );
}
