import { Modal } from '../../components/Modal';
import type { ModrinthInstallReport } from '../../lib/types';
import * as t from './texts';

export type FpsBoostRunState = 'running' | 'done' | 'error';

export interface FpsBoostState {
  instanceId: string;
  state: FpsBoostRunState;
  result: ModrinthInstallReport | null;
  error?: string;
}

export interface FpsBoostDialogProps {
  state: FpsBoostRunState;
  result: ModrinthInstallReport | null;
  error?: string;
  onClose: () => void;
}

export function FpsBoostDialog({ state, result, error, onClose }: FpsBoostDialogProps) {
  const running = state === 'running';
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

      {state === 'done' && result && (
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
          {result.skipped.length > 0 && (
            <div className="fps-block">
              <h4>{t.fpsSkipped(result.skipped.length)}</h4>
              <ul>
                {result.skipped.map((s, i) => (
                  <li key={i}>
                    <b>{s.mod_id}</b>
                    {t.fpsSkipSeparator}
                    {s.reason}
                  </li>
                ))}
              </ul>
            </div>
          )}
          <p className="hint small">{t.fpsRestartHint}</p>
        </>
      )}

      {state === 'error' && <div className="alert error">{error || t.fpsUnknownError}</div>}

      <div className="modal-actions">
        <button type="button" className="btn primary" disabled={running} onClick={onClose}>
          {running ? t.fpsBusyButton : t.fpsCloseButton}
        </button>
      </div>
    </Modal>
  );
}
