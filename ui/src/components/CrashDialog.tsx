import { useState } from 'react';
import { api } from '../lib/api';
import { failureLine } from '../lib/errors';
import type { CrashAnalysis, CrashIssue, Instance } from '../lib/types';
import { describeCrashIssue, raisedMaxRam } from './crashIssues';
import { Modal } from './Modal';
import * as t from './texts';

export interface CrashIssueRowProps {
  issue: CrashIssue;
  busy: boolean;
  fixed: boolean;
  onFix: () => void;
  instance: Instance;
}

export function CrashIssueRow({ issue, busy, fixed, onFix, instance }: CrashIssueRowProps) {
  const view = describeCrashIssue(issue, instance);
  return (
    <div className={fixed ? 'crash-issue fixed' : 'crash-issue'}>
      <span className="crash-issue-icon">{view.icon}</span>
      <div className="crash-issue-text">
        <div className="crash-issue-title">{view.title}</div>
        <div className="crash-issue-desc">{view.desc}</div>
      </div>
      {view.fixable &&
        (fixed ? (
          <span className="tag active">{t.crashFixedTag}</span>
        ) : (
          <button type="button" className="btn primary small-btn" disabled={busy} onClick={onFix}>
            {busy ? t.crashFixBusy : view.fixLabel}
          </button>
        ))}
    </div>
  );
}

/** Sends the fix for one finding; fails with the text the dialog shows. */
async function applyFix(issue: CrashIssue, instance: Instance): Promise<void> {
  switch (issue.kind) {
    case 'missing_mod':
      if (!(await api.fixMissingMod(instance.id, issue.mod_id))) throw new Error(t.crashMissingNotFound(issue.mod_id));
      return;
    case 'outdated_mod':
      if (!(await api.fixOutdatedMod(instance.id, issue.mod_id))) throw new Error(t.crashNoUpdate(issue.mod_id));
      return;
    case 'crashing_mod':
      if (!issue.filename) throw new Error(t.crashNoFile);
      await api.fixCrashingMod(instance.id, issue.filename);
      return;
    case 'out_of_memory':
      await api.fixOom(instance.id, raisedMaxRam(instance));
      return;
    default:
      throw new Error(t.crashCannotFix);
  }
}

export interface CrashDialogProps {
  instance: Instance;
  analysis: CrashAnalysis;
  /** Why the analysis is missing, if it is. */
  analysisError?: string;
  onClose: () => void;
  onRetry: () => void;
  /** After every fix, done or not: it may have changed the instance's folder. */
  onChanged?: () => void;
}

export function CrashDialog({ instance, analysis, analysisError, onClose, onRetry, onChanged }: CrashDialogProps) {
  const [fixing, setFixing] = useState<number | null>(null);
  const [fixed, setFixed] = useState<ReadonlySet<number>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [logShown, setLogShown] = useState(false);

  const issues = analysis.issues;
  // Auto-fixable are the findings that show a fix button, so the head's count equals the buttons.
  const fixableCount = issues.filter((i) => describeCrashIssue(i, instance).fixable).length;
  const allFixed = fixableCount > 0 && fixed.size >= fixableCount;

  const fix = async (index: number) => {
    setFixing(index);
    setError(null);
    try {
      await applyFix(issues[index], instance);
      setFixed((prev) => new Set(prev).add(index));
    } catch (e) {
      setError(failureLine(t.fixFailed, e));
    } finally {
      setFixing(null);
      onChanged?.();
    }
  };

  let summary = t.crashNothingFound;
  if (issues.length > 0) {
    summary = t.crashFound(issues.length) + (fixableCount > 0 ? t.crashFixable(fixableCount) : '');
  }

  return (
    <Modal className="crash-modal" onBackdrop={onClose}>
      <div className="crash-head">
        <span className="crash-icon">{t.crashIcon}</span>
        <div>
          <h2>{t.crashTitle}</h2>
          <div className="hint">{summary}</div>
        </div>
      </div>

      {analysisError && (
        <div className="error-box" role="alert">
          {analysisError}
        </div>
      )}
      {error !== null && <div className="error-box">{error}</div>}

      {issues.length > 0 ? (
        <div className="crash-issues">
          {issues.map((issue, i) => (
            <CrashIssueRow
              key={i}
              issue={issue}
              busy={fixing === i}
              fixed={fixed.has(i)}
              onFix={() => void fix(i)}
              instance={instance}
            />
          ))}
        </div>
      ) : (
        <div className="crash-no-pattern hint">{t.crashNoPattern}</div>
      )}

      {!analysisError && (
        <button type="button" className="btn ghost small-btn" onClick={() => setLogShown((v) => !v)}>
          {logShown ? t.crashHideLog : t.crashShowLog}
        </button>
      )}
      {logShown && <pre className="crash-log">{analysis.raw_excerpt}</pre>}

      <div className="modal-actions">
        <button type="button" className="btn ghost" onClick={onClose}>
          {t.crashClose}
        </button>
        {allFixed ? (
          <button type="button" className="btn primary big" onClick={onRetry}>
            {t.crashRetryFixed}
          </button>
        ) : (
          <button type="button" className="btn primary" onClick={onRetry}>
            {t.crashRetryAnyway}
          </button>
        )}
      </div>
    </Modal>
  );
}
