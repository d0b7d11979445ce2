import { FailureList } from '../../components/FailureList';
import { Modal } from '../../components/Modal';
import type { ListedFailure } from '../../lib/errors';
import type { ModrinthInstallReport } from '../../lib/types';
import * as t from './texts';

export type FpsBoostRunState = 'running' | 'done' | 'error';

export interface FpsBoostState {
  instanceId: string;
  /** The id under which the core can cancel the run. */
  jobId: string;
  state: FpsBoostRunState;
  result: ModrinthInstallReport | null;
  error?: string;
  retryable?: boolean;
}

export interface FpsBoostDialogProps {
  state: FpsBoostRunState;
  result: ModrinthInstallReport | null;
  error?: string;
  /** Whether a second try may help after a failure of the whole run. */
  retryable?: boolean;
  /** The step the core reported last ("fps:<mod>", mods done so far, all mods). */
  progress?: { stage: string; current: number; total: number } | null;
  onClose: () => void;
  /** Ends a running boost (the button and Escape). */
  onCancel: () => void;
  onRetry?: () => void;
}

export function FpsBoostDialog({ state, result, error, retryable, progress, onClose, onCancel, onRetry }: FpsBoostDialogProps) {
  const running = state === 'running';
  const step = running && progress && progress.stage.startsWith('fps:') && progress.stage !== 'fps:done' ? progress : null;
  const percent = step && step.total > 0 ? Math.min(100, (step.current / step.total) * 100) : 0;
  const skipped: ListedFailure[] = (result?.skipped ?? []).map((s) => ({ item: s.mod_id, failure: s.failure, text: s.reason }));
  // Nothing installed is no success: the failures take the headline's place.
  const nothingInstalled = result !== null && result.installed.length === 0 && skipped.length > 0;
  return (
    <Modal className="fps-modal" onBackdrop={() => !running && onClose()} onEscape={running ? onCancel : onClose}>
      <h2>{t.fpsDialogTitle}</h2>

      {running && (
        <>
          <p>{t.fpsRunning}</p>
          <p className="fps-step" aria-live="polite">
            {step ? t.fpsStep(step.stage.slice('fps:'.length), step.current, step.total) : t.fpsStarting}
          </p>
          <div className="progress-bar" role="progressbar" aria-valuemin={0} aria-valuemax={100} aria-valuenow={Math.round(percent)}>
            <div className="progress-fill" style={{ width: `${percent}%` }} />
          </div>
        </>
      )}

      {state === 'done' && result && nothingInstalled && <FailureList entries={skipped} nothingDone={t.fpsNothingDone} onRetry={onRetry} />}

      {state === 'done' && result && !nothingInstalled && (
        <>
          <div className="fps-block">
            <h4>{t.fpsInstalled(result.installed.length)}</h4>
            {result.installed.length === 0 ? (
              <p className="hint">{t.fpsNothing}</p>
            ) : (
              <ul>
                {result.installed.map((name, i) => (
                  <li key={i}>{name}</li>
                ))}
              </ul>
            )}
          </div>
          {skipped.length > 0 && (
            <div className="fps-block">
              <h4>{t.fpsSkipped(skipped.length)}</h4>
              <FailureList className="fps-skipped" entries={skipped} onRetry={onRetry} />
            </div>
          )}
          <p className="hint small">{t.fpsRestartHint}</p>
        </>
      )}

      {state === 'error' && (
        <div className="alert error" role="alert">
          {error || t.fpsUnknownError}
          {retryable && onRetry && (
            <button type="button" className="btn small-btn fps-retry" onClick={onRetry}>
              {t.fpsRetry}
            </button>
          )}
        </div>
      )}

      <div className="modal-actions">
        {running ? (
          <button type="button" className="btn" onClick={onCancel}>
            {t.fpsCancelButton}
          </button>
        ) : (
          <button type="button" className="btn primary" onClick={onClose}>
            {t.fpsCloseButton}
          </button>
        )}
      </div>
    </Modal>
  );
}
