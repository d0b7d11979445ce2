import { useLayoutEffect, useRef, type RefObject } from 'react';

/**
 * A ref for an element that is brought into view whenever `shown` becomes a new value: the outcome
 * or failure of a control the player just used, which in a small window may appear below the fold.
 * The nearest edge is enough; a line already in view does not move the page.
 */
export function useBringIntoView<T extends HTMLElement>(shown: unknown): RefObject<T | null> {
  const ref = useRef<T>(null);
  // Before the frame is drawn, so the line never flashes up out of place.
  useLayoutEffect(() => {
    if (shown !== null && shown !== undefined) ref.current?.scrollIntoView?.({ block: 'nearest' });
  }, [shown]);
  return ref;
}

/** A failure line standing beside the control it belongs to, brought into view when it appears. */
export function FailureBeside({ text, className = 'alert error' }: { text: string | null | undefined; className?: string }) {
  const line = useBringIntoView<HTMLDivElement>(text);
  if (text === null || text === undefined) return null;
  return (
    <div ref={line} className={className} role="alert">
      {text}
    </div>
  );
}
