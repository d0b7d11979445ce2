import { FailureList } from '../../components/FailureList';
import { Modal } from '../../components/Modal';
import type { ListedFailure } from '../../lib/errors';
import type { ModrinthInstallReport } from '../../lib/types';
import * as t from './texts';

export type FpsBoostRunState = 'running' | 'done' | 'error';

export interface FpsBoostState {
  instanceId: string;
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
  onClose: () => void;
  onRetry?: () => void;
}

export function FpsBoostDialog({ state, result, error, retryable, onClose, onRetry }: FpsBoostDialogProps) {
  const running = state === 'running';
  const skipped: ListedFailure[] = (result?.skipped ?? []).map((s) => ({ item: s.mod_id, failure: s.failure, text: s.reason }));
  // Nothing installed is no success: the failures take the headline's place.
  const nothingInstalled = result !== null && result.installed.length === 0 && skipped.length > 0;
  return (
    <Modal className="fps-modal" onBackdrop={() => !running && onClose()}>
      <h2>{t.fpsDialogTitle}</h2>

      {running && (
        <>
          <p>{t.fpsRunning}</p>
          <div className="progress-bar">
            <div className="progress-fill" style={{ width: '100%' }} />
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
        <button type="button" className="btn primary" disabled={running} onClick={onClose}>
          {running ? t.fpsBusyButton : t.fpsCloseButton}
        </button>
      </div>
    </Modal>
  );
}
