import { useEffect, useRef } from 'react';
import * as t from './texts';
import { RetryLine } from './RetryLine';

export const PAGE_SIZE = 6;

/** Rounds to one decimal place, halves upward, and writes it with that place. */
function oneDecimal(x: number): string {
  return (Math.round(x * 10) / 10).toFixed(1);
}

export function formatFileSize(bytes: number): string {
  if (bytes > 1_000_000) return `${oneDecimal(bytes / 1_048_576)} MB`;
  if (bytes > 1_000) return `${oneDecimal(bytes / 1_024)} KB`;
  return `${bytes} B`;
}

/** The page to show (lowered to the last page) and its slice of entries. */
export function pageOf<T>(entries: T[], page: number): { pages: number; page: number; rows: T[] } {
  const pages = Math.ceil(entries.length / PAGE_SIZE);
  const shown = Math.max(0, Math.min(page, pages - 1));
  return { pages, page: shown, rows: entries.slice(shown * PAGE_SIZE, shown * PAGE_SIZE + PAGE_SIZE) };
}

export interface PagerProps {
  page: number;
  pages: number;
  onPage: (page: number) => void;
}

export function Pager({ page, pages, onPage }: PagerProps) {
  return (
    <div className="mods-pager">
      <button type="button" className="btn small-btn" disabled={page === 0} onClick={() => onPage(page - 1)}>
        {t.pagerBack}
      </button>
      {Array.from({ length: pages }, (_, i) => (
        <button
          type="button"
          key={i}
          className={i === page ? 'mods-pager-dot active' : 'mods-pager-dot'}
          title={t.pagerDotTooltip(i + 1)}
          onClick={() => onPage(i)}
        />
      ))}
      <span className="mods-pager-pos">{t.pagerPosition(page + 1, pages)}</span>
      <button type="button" className="btn small-btn" disabled={page >= pages - 1} onClick={() => onPage(page + 1)}>
        {t.pagerNext}
      </button>
    </div>
  );
}

/** A content list that could not be read: what failed and a way to ask again. */
export function ListFailure({ text, onRetry }: { text: string; onRetry: () => void }) {
  return (
    <div className="installed-mods">
      <RetryLine text={text} onRetry={onRetry} />
    </div>
  );
}

/** What a switch or removal in a content list failed at; the list below shows what is really there. */
export function ActionFailure({ text }: { text: string | null }) {
  const box = useRef<HTMLDivElement | null>(null);
  // The row that failed may sit at the window's lower edge: its line is brought into view.
  useEffect(() => {
    if (text !== null) box.current?.scrollIntoView?.({ block: 'nearest' });
  }, [text]);
  if (text === null) return null;
  return (
    <div ref={box} className="error-box action-error" role="alert">
      {text}
    </div>
  );
}
