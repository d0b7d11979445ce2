import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import { api } from '../../lib/api';
import { subscribeInOrder } from '../../lib/bridge';
import { failureLine, failureText, isAlreadyRunning } from '../../lib/errors';
import { recordGameExit, recordLaunch } from '../../lib/playstats';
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

export interface LaunchFlow {
  runStates: RunStates;
  gameLog: LogEntry[];
  pendingCrash: PendingCrashAnalysis | null;
  /** Why the last stop of an instance failed, until it is started, stopped or ends. */
  stopErrors: Record<string, string>;
  startInstance: (id: string, server?: JoinServer) => void;
  stopInstance: (id: string) => void;
  clearPendingCrash: () => void;
  fpsBoostEnded: (id: string) => void;
}

const noAnalysis: CrashAnalysis = { log_path: null, crash_path: null, raw_excerpt: '', issues: [] };

/**
 * Starts and stops games and follows them through the core's events. The frame
 * holds it for the whole session, so the run state of every instance, its
 * console lines and its stop outlive a visit of the library page.
 */
export function useLaunchFlow(accounts: AccountStore, onNeedAccount: () => void): LaunchFlow {
  const [runStates, setRunStates] = useState<RunStates>({});
  const [gameLog, setGameLog] = useState<LogEntry[]>([]);
  const [pendingCrash, setPendingCrash] = useState<PendingCrashAnalysis | null>(null);
  const [stopErrors, setStopErrors] = useState<Record<string, string>>({});
  const forgetStopError = useCallback(
    (id: string) =>
      setStopErrors((errors) => {
        if (!(id in errors)) return errors;
        const rest = { ...errors };
        delete rest[id];
        return rest;
      }),
    [],
  );
  const counters = useRef({ log: 0, crash: 0 });
  // Instances whose game the player has asked to stop: their end is no crash,
  // whatever exit code the ended process reports.
  const stopRequested = useRef(new Set<string>());
  // The latest props for the stable start callback, taken as each render is committed.
  const props = useRef({ accounts, onNeedAccount });
  useLayoutEffect(() => {
    props.current = { accounts, onNeedAccount };
  });

  useEffect(
    () =>
      subscribeInOrder([
        ['install:progress', (p: InstallProgress) => setRunStates((s) => onProgress(s, p))],
        [
          'game:log',
          (p: GameLogLine) => {
            const seq = ++counters.current.log;
            setGameLog((log) => appendLog(log, p, seq));
            setRunStates((s) => onLogLine(s, p));
          },
        ],
        [
          'game:exit',
          (p: GameExit) => {
            const id = p.instance_id;
            recordGameExit(id);
            setRunStates((s) => onExit(s, id));
            forgetStopError(id);
            const asked = stopRequested.current.delete(id);
            if (asked || !isCrashExit(p.code)) return;
            // The game crashed either way: a failed analysis opens the dialog without one and says why.
            api.analyzeCrash(id).then(
              (analysis) => setPendingCrash({ instanceId: id, analysis, serial: ++counters.current.crash }),
              (e: unknown) =>
                setPendingCrash({
                  instanceId: id,
                  analysis: noAnalysis,
                  serial: ++counters.current.crash,
                  error: failureLine(crashAnalysisFailed, e),
                }),
            );
          },
        ],
      ]),
    [forgetStopError],
  );

  const startInstance = useCallback((id: string, server?: JoinServer) => {
    const { accounts: acc, onNeedAccount: needAccount } = props.current;
    if (!acc.active_uuid) {
      needAccount();
      return;
    }
    stopRequested.current.delete(id);
    forgetStopError(id);
    setRunStates((s) => onStart(s, id));
    recordLaunch(id);
    api.launchInstance(id, server).catch((e: unknown) =>
      setRunStates((s) => (isAlreadyRunning(e) ? onStartRefused(s, id, failureText(e)) : onStartFailed(s, id, failureText(e)))),
    );
  }, [forgetStopError]);

  const stopInstance = useCallback(
    (id: string) => {
      stopRequested.current.add(id);
      forgetStopError(id);
      // A stop that did not happen leaves the next end of the game judged on its own, and says so.
      api.stopInstance(id).catch((e: unknown) => {
        stopRequested.current.delete(id);
        setStopErrors((errors) => ({ ...errors, [id]: failureLine(stopFailed, e) }));
      });
    },
    [forgetStopError],
  );

  const clearPendingCrash = useCallback(() => setPendingCrash(null), []);
  const fpsBoostEnded = useCallback((id: string) => setRunStates((s) => onFpsBoostEnded(s, id)), []);

  return { runStates, gameLog, pendingCrash, stopErrors, startInstance, stopInstance, clearPendingCrash, fpsBoostEnded };
}
