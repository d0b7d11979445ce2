import './skin.css';
import { useEffect, useRef, useState, type DragEvent } from 'react';
import { ConfirmDialog } from '../../components/ConfirmDialog';
import { ExternalLink } from '../../components/ExternalLink';
import { useBringIntoView } from '../../components/InView';
import { Picture } from '../../components/Picture';
import { api } from '../../lib/api';
import { bodyUrl, skinImageUrl, skinSites } from '../../lib/config';
import { failureLine } from '../../lib/errors';
import type { Account, AccountStore, SkinInfo } from '../../lib/types';
import { checkSkinFile, probeWebGL, type PendingSkin } from './skinRules';
import { SkinPreview3D } from './SkinPreview3D';
import * as t from './texts';

// Decided once per page load.
export const hasWebGL = probeWebGL();

const TICK_MS = 60;

export interface SkinPageProps {
  accounts: AccountStore;
}

type Variant = 'classic' | 'slim';

function ResetOutcome({ outcome }: { outcome: { ok: boolean; text: string } | null }) {
  const line = useBringIntoView<HTMLDivElement>(outcome);
  if (!outcome) return null;
  return (
    <div ref={line} className={outcome.ok ? 'alert ok small reset-outcome' : 'alert error small reset-outcome'} role={outcome.ok ? undefined : 'alert'}>
      {outcome.text}
    </div>
  );
}

export function SkinPage({ accounts }: SkinPageProps) {
  const active = accounts.accounts.find((a) => a.uuid === accounts.active_uuid) ?? null;
  if (!active) {
    return (
      <div className="page skin-page">
        <header className="page-header">
          <h1>{t.title}</h1>
        </header>
        <div className="empty-state">{t.signedOut}</div>
      </div>
    );
  }
  // Another account starts afresh: no file, message or skin of the previous one.
  return <SkinEditor key={active.uuid} account={active} />;
}

function SkinEditor({ account }: { account: Account }) {
  const uuid = account.uuid;
  const [current, setCurrent] = useState<SkinInfo | null>(null);
  const [pending, setPending] = useState<PendingSkin | null>(null);
  const [variant, setVariant] = useState<Variant>('classic');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [currentError, setCurrentError] = useState<string | null>(null);
  const [tick, setTick] = useState(0);
  const [previewBlank, setPreviewBlank] = useState(false);
  const [askingReset, setAskingReset] = useState(false);
  const [resetOutcome, setResetOutcome] = useState<{ ok: boolean; text: string } | null>(null);
  const fileInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    api.skinCurrent(uuid).then(
      (skin) => {
        setCurrent(skin);
        if (skin) setVariant(skin.variant);
      },
      (e: unknown) => setCurrentError(failureLine(t.currentFailed, e)),
    );
  }, [uuid]);

  useEffect(() => {
    if (hasWebGL) return;
    const timer = setInterval(() => {
      if (!document.hidden && document.hasFocus()) setTick((n) => n + 1);
    }, TICK_MS);
    return () => clearInterval(timer);
  }, []);

  const choose = async (file: File | undefined) => {
    if (!file) return;
    const result = await checkSkinFile(file);
    if (!result.ok) {
      setError(result.error);
      return;
    }
    setError(null);
    setSuccess(null);
    setPending(result.skin);
  };

  const refreshCurrent = async () => {
    setCurrent(await api.skinCurrent(uuid));
    setCurrentError(null);
  };

  const upload = async () => {
    if (!pending) return;
    setBusy(true);
    setError(null);
    setSuccess(null);
    setResetOutcome(null);
    try {
      await api.skinUpload(uuid, variant, pending.b64);
      setSuccess(t.uploaded);
      setPending(null);
      await refreshCurrent();
    } catch (e) {
      setError(failureLine(t.uploadFailed, e));
    } finally {
      setBusy(false);
    }
  };

  // The reset's outcome stands under its button: below the cards it would be out of view in a
  // small window.
  const reset = async () => {
    setAskingReset(false);
    setBusy(true);
    setError(null);
    setSuccess(null);
    setResetOutcome(null);
    try {
      await api.skinReset(uuid);
      setResetOutcome({ ok: true, text: t.resetDone });
      await refreshCurrent();
    } catch (e) {
      setResetOutcome({ ok: false, text: failureLine(t.resetFailed, e) });
    } finally {
      setBusy(false);
    }
  };

  const onDrop = (e: DragEvent) => {
    e.preventDefault();
    void choose(e.dataTransfer.files[0]);
  };

  const previewVariant = pending ? variant : (current?.variant ?? 'classic');
  const storedVariant = current?.variant ?? 'classic';

  return (
    <div className="page skin-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
      </header>
      <div className="skin-grid">
        <div className="skin-card">
          <h2>{pending ? t.previewPending : t.previewCurrent}</h2>
          {hasWebGL ? (
            <>
              <div className={previewBlank ? 'skin3d-wrap blank' : 'skin3d-wrap'}>
                <SkinPreview3D
                  skinUrl={pending ? pending.dataUrl : skinImageUrl(uuid)}
                  variant={previewVariant}
                  onBlank={setPreviewBlank}
                />
              </div>
              {!previewBlank && <p className="hint small">{t.mouseHint}</p>}
            </>
          ) : (
            <div className="skin-preview-wrap" style={{ transform: `translateY(${Math.sin(tick / 18) * 3}px)` }}>
              <Picture
                key={current?.url ?? ''}
                className="skin-body"
                src={bodyUrl(uuid, 300)}
                width={220}
                alt={t.bodyAlt}
                fallback={
                  <p className="hint small skin3d-failure" role="alert">
                    {t.previewSkinFailed}
                  </p>
                }
              />
            </div>
          )}
          <div className="username">{account.username}</div>
          {currentError && (
            <div className="alert error small" role="alert">
              {currentError}
            </div>
          )}
          <span className={`variant-pill ${storedVariant}`}>{storedVariant === 'slim' ? t.slimTag : t.classicTag}</span>
          <button className="btn ghost" disabled={busy} onClick={() => setAskingReset(true)}>
            {t.resetButton}
          </button>
          <ResetOutcome outcome={resetOutcome} />
        </div>

        <div className="skin-card">
          <h2>{t.newTitle}</h2>
          <div
            className={pending ? 'skin-drop has-file' : 'skin-drop'}
            tabIndex={0}
            role="button"
            onDragOver={(e) => e.preventDefault()}
            onDrop={onDrop}
            onClick={() => fileInput.current?.click()}
            onKeyDown={(e) => {
              if (e.key === 'Enter' || e.key === ' ') fileInput.current?.click();
            }}
          >
            {pending ? (
              <img className="skin-flat" src={pending.dataUrl} width={256} height={256} alt={t.previewAlt} />
            ) : (
              <>
                <div className="skin-drop-icon">{t.dropIcon}</div>
                <div>
                  {t.dropLine1}
                  <br />
                  {t.dropLine2}
                </div>
                <div className="hint small">{t.dropHint}</div>
              </>
            )}
          </div>
          <input
            ref={fileInput}
            type="file"
            accept="image/png"
            hidden
            onChange={(e) => {
              const file = e.target.files?.[0];
              e.target.value = '';
              void choose(file);
            }}
          />
          <div className="variant-toggle">
            <button className={variant === 'classic' ? 'variant-btn active' : 'variant-btn'} onClick={() => setVariant('classic')}>
              {t.classicButton}
              <small>{t.classicSub}</small>
            </button>
            <button className={variant === 'slim' ? 'variant-btn active' : 'variant-btn'} onClick={() => setVariant('slim')}>
              {t.slimButton}
              <small>{t.slimSub}</small>
            </button>
          </div>
          {pending && <div className="hint small skin-file-name">{pending.name}</div>}
          <button className="btn primary" disabled={!pending || busy} onClick={() => void upload()}>
            {busy ? t.uploadBusy : t.uploadButton}
          </button>
        </div>
      </div>

      {error && <div className="alert error">{error}</div>}
      {success && <div className="alert ok">{success}</div>}

      <details className="skin-info">
        <summary>{t.infoSummary}</summary>
        <ul>
          {skinSites.map((s) => (
            <li key={s.url}>
              <ExternalLink href={s.url}>{s.name}</ExternalLink>
            </li>
          ))}
        </ul>
        <p className="hint small">{t.infoText}</p>
      </details>
      {askingReset && (
        <ConfirmDialog
          icon={t.resetIcon}
          question={t.resetQuestion}
          confirmLabel={t.resetConfirm}
          cancelLabel={t.cancel}
          onConfirm={() => void reset()}
          onCancel={() => setAskingReset(false)}
        />
      )}
    </div>
  );
}
