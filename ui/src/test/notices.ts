import { pendingNotices } from '../lib/notices';

/** The texts of the notices waiting to be read, the shown one first. */
export function noticeTexts(): string[] {
  return pendingNotices().map((n) => n.text);
}
