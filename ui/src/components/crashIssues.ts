import type { CrashIssue, Instance } from '../lib/types';
import * as t from './texts';

export interface CrashIssueView {
  icon: string;
  title: string;
  desc: string;
  fixLabel: string;
  fixable: boolean;
}

export const RAM_CEILING_MB = 32768;
export const RAM_RAISE_MB = 2048;
export const UNKNOWN_REASON_SHOWN = 200;

/** The memory the out-of-memory fix asks for: 2 GB more, at most 32 GB. */
export function raisedMaxRam(instance: Pick<Instance, 'max_ram_mb'>): number {
  return Math.min(RAM_CEILING_MB, instance.max_ram_mb + RAM_RAISE_MB);
}

export function describeCrashIssue(issue: CrashIssue, instance: Pick<Instance, 'max_ram_mb'>): CrashIssueView {
  switch (issue.kind) {
    case 'missing_mod':
      return {
        icon: '🧩',
        title: t.crashMissingTitle(issue.mod_id),
        desc: issue.wanted_by ? t.crashMissingWantedBy(issue.wanted_by) : t.crashMissingSomeone,
        fixLabel: t.crashMissingFix,
        fixable: true,
      };
    case 'outdated_mod':
      return {
        icon: '↑',
        title: t.crashOutdatedTitle(issue.mod_id),
        desc: t.crashOutdatedDesc(
          issue.current_version ?? t.crashOutdatedUnknownHave,
          issue.required_version ?? t.crashOutdatedUnknownNeed,
        ),
        fixLabel: t.crashOutdatedFix,
        fixable: true,
      };
    case 'crashing_mod':
      return {
        icon: '💥',
        title: t.crashCrashingTitle(issue.mod_id),
        desc: issue.reason,
        fixLabel: t.crashCrashingFix,
        fixable: !!issue.filename,
      };
    case 'out_of_memory':
      // The instance record, not the issue's figure, tells the memory it had.
      return {
        icon: '⚡',
        title: t.crashOomTitle,
        desc: t.crashOomDesc((instance.max_ram_mb / 1024).toFixed(1), (raisedMaxRam(instance) / 1024).toFixed(1)),
        fixLabel: t.crashOomFix,
        fixable: true,
      };
    default:
      return {
        icon: '❓',
        title: t.crashUnknownTitle,
        desc: String((issue as { reason?: unknown }).reason ?? '').slice(0, UNKNOWN_REASON_SHOWN),
        fixLabel: '',
        fixable: false,
      };
  }
}
