// What the launch flow puts on the library page: status dots, the action area,
// the start error, the progress bar and the game log.
import type { RefObject } from 'react';
import { gameServerAddress, serverPort } from '../../lib/config';
import { stageLabel } from '../../lib/coreTexts';
import type { JoinServer } from '../../lib/types';
import type { InstanceRunState, LogEntry } from './launchFlow';
import * as t from './texts';

export const joinServer: JoinServer = { host: gameServerAddress, port: serverPort };

export function StatusDot({ state }: { state: InstanceRunState }) {
  if (state.kind === 'running') return <span className="dot running" title={t.dotRunning} />;
  if (state.kind === 'installing') return <span className="dot installing" title={t.dotInstalling} />;
  return null;
}

export interface ActionAreaProps {
  state: InstanceRunState;
  onJoin: () => void;
  onPlay: () => void;
  onStop: () => void;
  onDelete: () => void;
}

export function ActionArea({ state, onJoin, onPlay, onStop, onDelete }: ActionAreaProps) {
  if (state.kind === 'running') {
    return (
      <div className="action-area">
        <button type="button" className="btn danger big" onClick={onStop}>
          {t.stopButton}
        </button>
      </div>
    );
  }
  if (state.kind === 'installing') {
    return (
      <div className="action-area">
        <button type="button" className="btn big" disabled>
          <span className="spinner" />
          <span className="install-stage">
            {stageLabel(state.stage)}
            {state.total > 0 && ` ${state.current}/${state.total}`}
          </span>
        </button>
      </div>
    );
  }
  return (
    <div className="action-area">
      <button type="button" className="btn big" title={t.joinTooltip} onClick={onJoin}>
        {t.joinButton}
      </button>
      <button type="button" className="btn primary big" onClick={onPlay}>
        {t.playButton}
      </button>
      <button type="button" className="btn danger ghost" title={t.deleteTooltip} onClick={onDelete}>
        {t.deleteButton}
      </button>
    </div>
  );
}

export function RunErrorBox({ state }: { state: InstanceRunState }) {
  const message = state.kind === 'error' ? state.message : state.kind === 'running' ? state.notice : undefined;
  if (message === undefined) return null;
  return (
    <div className="error-box" role="alert">
      <b>{t.errorLead}</b> {message}
    </div>
  );
}

export function ProgressBar({ state }: { state: InstanceRunState }) {
  if (state.kind !== 'installing' || state.total <= 0) return null;
  const percent = Math.min(100, (state.current / state.total) * 100);
  return (
    <div className="progress-bar">
      <div className="progress-fill" style={{ width: `${percent}%` }} />
    </div>
  );
}

export interface GameLogCardProps {
  lines: LogEntry[];
  endRef: RefObject<HTMLDivElement | null>;
}

export function GameLogCard({ lines, endRef }: GameLogCardProps) {
  if (lines.length === 0) return null;
  return (
    <section className="card log-card">
      <h3 className="card-title">{t.logTitle}</h3>
      <div className="log-pane">
        {lines.map((l) => (
          <div key={l.seq} className={`log-line ${l.stream}`}>
            {l.line}
          </div>
        ))}
        <div className="log-end" ref={endRef} />
      </div>
    </section>
  );
}
