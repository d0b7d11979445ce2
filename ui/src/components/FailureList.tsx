// The failures of a list (one per mod of a pack) grouped by cause: one line per
// cause naming the items it hit, so eight mods that failed because Modrinth is
// unreachable read as one sentence, with a retry when a second try may help.
import { failureGroups, groupLine, type ListedFailure } from '../lib/errors';
import * as t from './texts';

export interface FailureListProps {
  entries: ListedFailure[];
  /** What was left undone when nothing of the list succeeded ("nichts installiert"); then one cause reads as one line. */
  nothingDone?: string;
  /** Put before the list ("❌ Fehler: "). */
  lead?: string;
  className?: string;
  onRetry?: () => void;
}

export function FailureList({ entries, nothingDone, lead = '', className = 'alert error', onRetry }: FailureListProps) {
  const groups = failureGroups(entries);
  if (groups.length === 0) return null;
  const retry = onRetry !== undefined && groups.some((g) => g.retryable);
  const [only] = groups;
  // Nothing done for one cause: that cause alone says it all.
  const oneLine = groups.length === 1 && nothingDone !== undefined;
  return (
    <div className={`${className} failure-list`} role="alert">
      {oneLine ? (
        <span>
          {lead}
          {groupLine(only, nothingDone)}
        </span>
      ) : (
        <>
          {lead && <span>{lead}</span>}
          <ul className="failure-groups">
            {groups.map((g) => (
              <li key={g.cause}>
                {g.items.length > 0 && (
                  <>
                    <b>{g.items.join(', ')}</b>
                    {t.failureItemsSeparator}
                  </>
                )}
                {groupLine(g, null)}
              </li>
            ))}
          </ul>
        </>
      )}
      {retry && (
        <button type="button" className="btn small-btn" onClick={onRetry}>
          {t.retry}
        </button>
      )}
    </div>
  );
}
