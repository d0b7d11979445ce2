import * as t from './texts';

/** A line saying what could not be read, with a button that asks again. */
export function RetryLine({ text, onRetry, className = 'error-box list-error' }: { text: string; onRetry: () => void; className?: string }) {
  return (
    <div className={className} role="alert">
      <span>{text}</span>
      <button type="button" className="btn small-btn" onClick={onRetry}>
        {t.retry}
      </button>
    </div>
  );
}
