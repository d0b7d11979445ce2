import { describe, expect, it } from 'vitest';
import {
  appendLog,
  GAME_LOG_LIMIT,
  isCrashExit,
  onExit,
  onFpsBoostEnded,
  onLogLine,
  onProgress,
  onStart,
  runStateOf,
  type LogEntry,
} from './launchFlow';

const line = (id: string, n: number) => ({ instance_id: id, stream: 'stdout' as const, line: `line ${n}` });

describe('the shared game log', () => {
  it('holds the newest 500 lines of all games together', () => {
    let log: LogEntry[] = [];
    for (let n = 1; n <= 600; n++) log = appendLog(log, line(n % 3 === 0 ? 'other' : 'mine', n), n);
    expect(log).toHaveLength(GAME_LOG_LIMIT);
    expect(log[0].line).toBe('line 101');
    expect(log.at(-1)!.line).toBe('line 600');
    // The other game's lines push the selected game's older lines out too.
    expect(log.filter((l) => l.instance_id === 'mine')).toHaveLength(333);
  });
});

describe('run states', () => {
  it('follow start, progress, first output and exit', () => {
    let s = onStart({}, 'a');
    expect(runStateOf(s, 'a')).toEqual({ kind: 'installing', stage: 'starting', current: 0, total: 0 });
    s = onProgress(s, { instance_id: 'a', stage: 'libraries', current: 12, total: 40 });
    expect(runStateOf(s, 'a')).toEqual({ kind: 'installing', stage: 'libraries', current: 12, total: 40 });
    s = onLogLine(s, line('a', 1));
    expect(runStateOf(s, 'a')).toEqual({ kind: 'running' });
    expect(onLogLine(s, line('a', 2))).toBe(s);
    // Progress overrides even a running game; ids of no listed instance get entries too.
    expect(runStateOf(onProgress(s, { instance_id: 'a', stage: 'assets', current: 0, total: 0 }), 'a').kind).toBe('installing');
    expect(runStateOf(onProgress(s, { instance_id: 'modpack', stage: 'modpack-files', current: 1, total: 9 }), 'modpack').kind).toBe(
      'installing',
    );
    expect(runStateOf(onExit(s, 'a'), 'a')).toEqual({ kind: 'idle' });
    expect(runStateOf({}, 'never')).toEqual({ kind: 'idle' });
  });

  it('return to idle when the FPS boost is done, or when its answer arrives without "fps:done"', () => {
    let s = onProgress({}, { instance_id: 'a', stage: 'fps:sodium', current: 0, total: 3 });
    expect(runStateOf(s, 'a').kind).toBe('installing');
    expect(runStateOf(onProgress(s, { instance_id: 'a', stage: 'fps:done', current: 3, total: 3 }), 'a')).toEqual({ kind: 'idle' });
    expect(runStateOf(onFpsBoostEnded(s, 'a'), 'a')).toEqual({ kind: 'idle' });
    // A launch under way is not the boost's to end.
    s = onProgress({}, { instance_id: 'a', stage: 'libraries', current: 1, total: 4 });
    expect(onFpsBoostEnded(s, 'a')).toBe(s);
  });

  it.each([
    [0, false],
    [null, false],
    [undefined, false],
    [1, true],
    [-1, true],
    [143, true],
  ])('exit code %j is a crash: %j', (code, crash) => {
    expect(isCrashExit(code)).toBe(crash);
  });
});
