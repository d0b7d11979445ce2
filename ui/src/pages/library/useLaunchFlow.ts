import { useEffect, useLayoutEffect, useMemo, useState, useSyncExternalStore } from 'react';
import { api } from '../../lib/api';
import { subscribeInOrder } from '../../lib/bridge';
import { failureLine, failureText, isAlreadyRunning } from '../../lib/errors';
import { launchCounted, recordGameExit } from '../../lib/playstats';
import type { AccountStore, CrashAnalysis, GameExit, GameLogLine, InstallProgress, JoinServer } from '../../lib/types';
import {
  appendLog,
  isCrashExit,
  onExit,
  onFpsBoostEnded,
  onLogLine,
  onProgress,
  onStart,
  onStartFailed,
  onStartRefused,
  type LogEntry,
  type PendingCrashAnalysis,
  type RunStates,
} from './launchFlow';
import { crashAnalysisFailed, stopFailed } from './texts';

export interface LaunchState {
  runStates: RunStates;
  gameLog: LogEntry[];
  pendingCrash: PendingCrashAnalysis | null;
  /** Why the last stop of an instance failed, until it is started, stopped or ends. */
  stopErrors: Record<string, string>;
}

export interface LaunchFlow extends LaunchState {
  startInstance: (id: string, server?: JoinServer) => void;
  stopInstance: (id: string) => void;
  clearPendingCrash: () => void;
  fpsBoostEnded: (id: string) => void;
}

const noAnalysis: CrashAnalysis = { log_path: null, crash_path: null, raw_excerpt: '', issues: [] };

interface Frame {
  accounts: AccountStore;
  onNeedAccount: () => void;
}

/**
 * Starts and stops games and follows them through the core's events. The frame
 * holds one for the whole session (useLaunchSession), so the run state of every
 * instance, its console lines and its stop outlive a visit of the library page.
 * Only the pages that show it (useLaunchFlow) draw again on a new log line.
 */
export class LaunchSession {
  private state: LaunchState = { runStates: {}, gameLog: [], pendingCrash: null, stopErrors: {} };
  private readonly listeners = new Set<() => void>();
  private readonly counters = { log: 0, crash: 0 };
  // Instances whose game the player has asked to stop: their end is no crash,
  // whatever exit code the ended process reports.
  private readonly stopRequested = new Set<string>();

  constructor(private frame: Frame) {}

  /** The account store and the way to the accounts page that starts use. */
  setFrame(frame: Frame) {
    this.frame = frame;
  }

  readonly subscribe = (listener: () => void) => {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  };

  readonly getState = () => this.state;

  private update(change: (s: LaunchState) => LaunchState) {
    const next = change(this.state);
    if (next === this.state) return;
    this.state = next;
    for (const listener of this.listeners) listener();
  }

  private setRunStates(change: (s: RunStates) => RunStates) {
    this.update((s) => ({ ...s, runStates: change(s.runStates) }));
  }

  private forgetStopError(id: string) {
    this.update((s) => {
      if (!(id in s.stopErrors)) return s;
      const rest = { ...s.stopErrors };
      delete rest[id];
      return { ...s, stopErrors: rest };
    });
  }

  /** Follows the core's events until the returned function is called. */
  follow(): () => void {
    return subscribeInOrder([
      ['install:progress', (p: InstallProgress) => this.setRunStates((s) => onProgress(s, p))],
      [
        'game:log',
        (p: GameLogLine) => {
          const seq = ++this.counters.log;
          this.update((s) => ({ ...s, gameLog: appendLog(s.gameLog, p, seq), runStates: onLogLine(s.runStates, p) }));
        },
      ],
      [
        'game:exit',
        (p: GameExit) => {
          const id = p.instance_id;
          recordGameExit(id);
          this.setRunStates((s) => onExit(s, id));
          this.forgetStopError(id);
          const asked = this.stopRequested.delete(id);
          if (asked || !isCrashExit(p.code)) return;
          // The game crashed either way: a failed analysis opens the dialog without one and says why.
          const pending = (analysis: CrashAnalysis, error?: string) =>
            this.update((s) => ({ ...s, pendingCrash: { instanceId: id, analysis, serial: ++this.counters.crash, error } }));
          api.analyzeCrash(id).then(
            (analysis) => pending(analysis),
            (e: unknown) => pending(noAnalysis, failureLine(crashAnalysisFailed, e)),
          );
        },
      ],
    ]);
  }

  readonly startInstance = (id: string, server?: JoinServer) => {
    const { accounts, onNeedAccount } = this.frame;
    if (!accounts.active_uuid) {
      onNeedAccount();
      return;
    }
    this.stopRequested.delete(id);
    this.forgetStopError(id);
    this.setRunStates((s) => onStart(s, id));
    launchCounted(id, () => api.launchInstance(id, server)).catch((e: unknown) =>
      this.setRunStates((s) => (isAlreadyRunning(e) ? onStartRefused(s, id, failureText(e)) : onStartFailed(s, id, failureText(e)))),
    );
  };

  readonly stopInstance = (id: string) => {
    this.stopRequested.add(id);
    this.forgetStopError(id);
    // A stop that did not happen leaves the next end of the game judged on its own, and says so.
    api.stopInstance(id).catch((e: unknown) => {
      this.stopRequested.delete(id);
      this.update((s) => ({ ...s, stopErrors: { ...s.stopErrors, [id]: failureLine(stopFailed, e) } }));
    });
  };

  readonly clearPendingCrash = () => this.update((s) => (s.pendingCrash === null ? s : { ...s, pendingCrash: null }));

  readonly fpsBoostEnded = (id: string) => this.setRunStates((s) => onFpsBoostEnded(s, id));
}

/** The frame's launch session: made once, following the core's events while the frame is shown. */
export function useLaunchSession(accounts: AccountStore, onNeedAccount: () => void): LaunchSession {
  const [session] = useState(() => new LaunchSession({ accounts, onNeedAccount }));
  // The latest props for starts, taken as each render is committed.
  useLayoutEffect(() => session.setFrame({ accounts, onNeedAccount }));
  useEffect(() => session.follow(), [session]);
  return session;
}

/** What a page shows of the session, drawn again whenever it changes. */
export function useLaunchFlow(session: LaunchSession): LaunchFlow {
  const state = useSyncExternalStore(session.subscribe, session.getState);
  return useMemo(
    () => ({
      ...state,
      startInstance: session.startInstance,
      stopInstance: session.stopInstance,
      clearPendingCrash: session.clearPendingCrash,
      fpsBoostEnded: session.fpsBoostEnded,
    }),
    [state, session],
  );
}
