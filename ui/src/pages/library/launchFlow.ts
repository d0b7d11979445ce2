// Run states of instances and the shared game log, as pure updates that the
// library page applies to its state.
import type { CrashAnalysis, GameLogLine, InstallProgress } from '../../lib/types';

export type InstanceRunState =
  | { kind: 'idle' }
  | { kind: 'installing'; stage: string; current: number; total: number }
  | { kind: 'running'; notice?: string }
  | { kind: 'error'; message: string };

export type RunStates = Record<string, InstanceRunState>;

export interface PendingCrashAnalysis {
  instanceId: string;
  analysis: CrashAnalysis;
  /** Tells one pending analysis from the next, so a newer one opens a fresh dialog. */
  serial: number;
  /** Why there is no analysis (the dialog then opens with none). */
  error?: string;
}

/** A log line with a number that stays with it while older lines drop out. */
export type LogEntry = GameLogLine & { seq: number };

export const GAME_LOG_LIMIT = 500;
export const STARTING_STAGE = 'starting';
export const FPS_STAGE_PREFIX = 'fps:';
export const FPS_DONE_STAGE = 'fps:done';

const idle: InstanceRunState = { kind: 'idle' };
const running: InstanceRunState = { kind: 'running' };

export function runStateOf(states: RunStates, id: string): InstanceRunState {
  return states[id] ?? idle;
}

function withState(states: RunStates, id: string, next: InstanceRunState): RunStates {
  return { ...states, [id]: next };
}

export function onStart(states: RunStates, id: string): RunStates {
  return withState(states, id, { kind: 'installing', stage: STARTING_STAGE, current: 0, total: 0 });
}

export function onStartFailed(states: RunStates, id: string, message: string): RunStates {
  return withState(states, id, { kind: 'error', message });
}

/** The core refused a start because the game still runs: it is shown as running, with the refusal. */
export function onStartRefused(states: RunStates, id: string, notice: string): RunStates {
  return withState(states, id, { kind: 'running', notice });
}

// The FPS boost reports its steps like a launch; its last step hands the
// instance back, or its start buttons would stay hidden behind "fps:done".
export function onProgress(states: RunStates, p: InstallProgress): RunStates {
  if (p.stage === FPS_DONE_STAGE) return withState(states, p.instance_id, idle);
  return withState(states, p.instance_id, { kind: 'installing', stage: p.stage, current: p.current, total: p.total });
}

/** After the FPS boost has answered: an instance still showing one of its steps is idle again. */
export function onFpsBoostEnded(states: RunStates, id: string): RunStates {
  const s = runStateOf(states, id);
  return s.kind === 'installing' && s.stage.startsWith(FPS_STAGE_PREFIX) ? withState(states, id, idle) : states;
}

/** The step an installing instance reported last, or null. */
export function progressOf(state: InstanceRunState): { stage: string; current: number; total: number } | null {
  return state.kind === 'installing' ? { stage: state.stage, current: state.current, total: state.total } : null;
}

export function onLogLine(states: RunStates, line: GameLogLine): RunStates {
  return runStateOf(states, line.instance_id).kind === 'running' ? states : withState(states, line.instance_id, running);
}

export function onExit(states: RunStates, id: string): RunStates {
  return withState(states, id, idle);
}

/** The log with one more line, holding the newest GAME_LOG_LIMIT lines of all instances. */
export function appendLog(log: LogEntry[], line: GameLogLine, seq: number): LogEntry[] {
  const kept = log.length >= GAME_LOG_LIMIT ? log.slice(log.length - GAME_LOG_LIMIT + 1) : log.slice();
  kept.push({ instance_id: line.instance_id, stream: line.stream, line: line.line, seq });
  return kept;
}

/** An exit code that is present and not 0 means the game crashed. */
export function isCrashExit(code: number | null | undefined): boolean {
  return code !== null && code !== undefined && code !== 0;
}
