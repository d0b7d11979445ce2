import './accounts.css';
import { useEffect, useState } from 'react';
import { Avatar } from '../../components/Avatar';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { CoreFailure, subscribe } from '../../lib/bridge';
import { avatarNoHelmUrl } from '../../lib/config';
import { keyringUnreachableText, noAccountText } from '../../lib/coreTexts';
import { failureText } from '../../lib/errors';
import type { AccountStore } from '../../lib/types';
import * as t from './texts';

export interface AccountsPageProps {
  accounts: AccountStore;
  onChange: () => void;
  /** Set when a start was refused for want of an account: the page says why. */
  needAccount?: boolean;
  /** Why the account list could not be read; the page offers to read it again. */
  loadError?: string | null;
}

type LoginState = { kind: 'idle' } | { kind: 'opening' } | { kind: 'error'; message: string };

function MicrosoftLogo() {
  return (
    <svg width={16} height={16} viewBox="0 0 21 21" aria-hidden="true">
      <rect x={0} y={0} width={9} height={9} fill="#f25022" />
      <rect x={10} y={0} width={9} height={9} fill="#7fba00" />
      <rect x={0} y={10} width={9} height={9} fill="#00a4ef" />
      <rect x={10} y={10} width={9} height={9} fill="#ffb900" />
    </svg>
  );
}

function PersonIcon() {
  return (
    <svg className="empty-icon" width={48} height={48} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={1.5} aria-hidden="true">
      <circle cx={12} cy={8} r={4} />
      <path d="M4 21c0-4.4 3.6-8 8-8s8 3.6 8 8" />
    </svg>
  );
}

export function AccountsPage({ accounts, onChange, needAccount = false, loadError = null }: AccountsPageProps) {
  const [login, setLogin] = useState<LoginState>({ kind: 'idle' });
  const [actionError, setActionError] = useState<string | null>(null);
  const [asking, setAsking] = useState<{ uuid: string; username: string } | null>(null);

  useEffect(() => {
    const stopSuccess = subscribe('auth:success', () => {
      setLogin({ kind: 'idle' });
      onChange();
    });
    const stopError = subscribe<unknown>('auth:error', (payload, failure) =>
      setLogin({ kind: 'error', message: failureText(new CoreFailure(String(payload), failure)) }),
    );
    // The player closed the sign-in window: nothing failed, the page is at rest again.
    const stopCancel = subscribe('auth:cancel', () => setLogin({ kind: 'idle' }));
    return () => {
      stopSuccess();
      stopError();
      stopCancel();
    };
  }, [onChange]);

  const signIn = () => {
    setLogin({ kind: 'opening' });
    api.authOpenWindow().catch((e) => setLogin({ kind: 'error', message: failureText(e) }));
  };

  const activate = (uuid: string) => {
    setActionError(null);
    api.setActiveAccount(uuid).then(onChange, (e) => setActionError(t.activateFailed + failureText(e)));
  };

  const remove = (uuid: string) => {
    setAsking(null);
    setActionError(null);
    api.removeAccount(uuid).then(onChange, (e) => setActionError(t.removeFailed + failureText(e)));
  };

  return (
    <div className="page accounts-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
        <button className="btn primary big" disabled={login.kind === 'opening'} onClick={signIn}>
          {login.kind === 'opening' ? (
            <>
              <span className="spinner" />
              {t.signInOpen}
            </>
          ) : (
            <>
              <MicrosoftLogo />
              {t.signIn}
            </>
          )}
        </button>
      </header>

      {loadError !== null && (
        <RetryLine className="alert error list-error" text={loadError} onRetry={onChange} />
      )}
      {accounts.keyring_error !== undefined && (
        <div className="alert error keyring-error" role="alert">
          {accounts.accounts.some((a) => a.needs_sign_in) ? keyringUnreachableText : t.keyringTokensStayInFile}
        </div>
      )}
      {needAccount && !accounts.active_uuid && (
        <div className="alert error need-account" role="alert">
          {noAccountText}
        </div>
      )}
      {login.kind === 'error' && (
        <div className="error-box">
          <strong>{t.failedTitle}</strong>
          <div>{login.message}</div>
          <button className="btn ghost" onClick={() => setLogin({ kind: 'idle' })}>
            {t.ok}
          </button>
        </div>
      )}
      {actionError && <div className="alert error">{actionError}</div>}

      <div className="account-list">
        {accounts.accounts.length === 0 ? (
          <div className="empty">
            <PersonIcon />
            <p>{t.empty}</p>
            <button className="btn primary" onClick={signIn}>
              {t.signInNow}
            </button>
          </div>
        ) : (
          accounts.accounts.map((a) => {
            const isActive = a.uuid === accounts.active_uuid;
            return (
              <div key={a.uuid} className={isActive ? 'account-card active' : 'account-card'}>
                <Avatar className="account-card-head" src={avatarNoHelmUrl(a.uuid, 64)} name={a.username} size={56} />
                <div className="account-card-text">
                  <div className="username">{a.username}</div>
                  <div className="hint mono">{a.uuid}</div>
                </div>
                <div className="account-card-actions">
                  {a.needs_sign_in && <span className="tag needs-sign-in">{t.needsSignIn}</span>}
                  {isActive ? (
                    <span className="tag active">{t.activeTag}</span>
                  ) : (
                    <button className="btn" onClick={() => activate(a.uuid)}>
                      {t.activate}
                    </button>
                  )}
                  <button className="btn ghost danger" onClick={() => setAsking({ uuid: a.uuid, username: a.username })}>
                    {t.remove}
                  </button>
                </div>
              </div>
            );
          })
        )}
      </div>
      {asking && (
        <ConfirmDialog
          icon={t.removeIcon}
          question={t.removeQuestion(asking.username)}
          confirmLabel={t.remove}
          cancelLabel={t.cancel}
          onConfirm={() => remove(asking.uuid)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
