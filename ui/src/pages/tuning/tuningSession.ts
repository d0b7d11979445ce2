// What the tuning page keeps while the player looks at other pages: the modpack chosen and the
// lag fix that runs or ran, so that coming back shows the run and its result, and a second press
// goes to the same modpack.
import { useSyncExternalStore } from 'react';
import { api } from '../../lib/api';
import { failureLine, listedError } from '../../lib/errors';
import { newJobId } from '../../lib/jobs';
import { showNotice } from '../../lib/notices';
import type { LagFixResult } from '../../lib/types';
import * as t from './texts';

export interface LagFixRun {
  instanceId: string;
  jobId: string;
  /** Null while it runs. */
  result: LagFixResult | null;
}

export interface TuningSession {
  chosenId: string | null;
  lagFix: LagFixRun | null;
}

const empty: TuningSession = { chosenId: null, lagFix: null };
let state: TuningSession = empty;
const listeners = new Set<() => void>();

function update(next: Partial<TuningSession>) {
  state = { ...state, ...next };
  for (const l of listeners) l();
}

function subscribe(listener: () => void) {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useTuningSession(): TuningSession {
  return useSyncExternalStore(subscribe, () => state);
}

export function tuningSession(): TuningSession {
  return state;
}

export function chooseInstance(id: string | null) {
  if (state.chosenId !== id) update({ chosenId: id });
}

/** A failed command as the result's only error, with its cause. */
export function failedLagFix(error: unknown): LagFixResult {
  const listed = listedError(error);
  return {
    installed: [],
    already_present: [],
    skipped: [],
    errors: [listed.text],
    failures: [{ item: '', failure: listed.failure ?? { kind: 'other' } }],
  };
}

export function startLagFix(instanceId: string): Promise<void> {
  const jobId = newJobId('lagfix');
  update({ lagFix: { instanceId, jobId, result: null } });
  // Only the run still shown takes its answer: a cancelled one ends without a word.
  const settle = (result: LagFixResult) => {
    if (state.lagFix?.jobId === jobId) update({ lagFix: { instanceId, jobId, result } });
  };
  return api.tuningInstallLagFix(instanceId, jobId).then(settle, (e: unknown) => settle(failedLagFix(e)));
}

/** Ends the running lag fix: its line goes at once, the core ends the request it waits for. */
export function cancelLagFix() {
  const run = state.lagFix;
  if (!run || run.result !== null) return;
  update({ lagFix: null });
  api.cancelJob(run.jobId).catch((e: unknown) => showNotice(failureLine(t.lagCancelFailed, e)));
}

/** Forgets everything (tests start from a fresh session). */
export function resetTuningSession() {
  state = empty;
  for (const l of listeners) l();
}
