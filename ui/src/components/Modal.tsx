import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  /** Extra classes of the box beside `modal`. */
  className?: string;
  /** Called on a click on the backdrop and on Escape; clicks inside the box never reach it. */
  onBackdrop: () => void;
  children: ReactNode;
}

// Open dialogs, newest last: Escape closes only the one on top.
const openDialogs: HTMLElement[] = [];

const focusable =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

export interface DialogBoxOptions {
  /** Move the focus into the box when it opens (first control, else the box). */
  takeFocus?: boolean;
}

/**
 * What every dialog box of the page does: Escape closes it (only the one on
 * top), the focus moves into it when it opens (unless a field of it took it
 * already) and back to where it was when it closes, and its first heading
 * names it.
 */
export function useDialogBox(box: RefObject<HTMLElement | null>, onClose: () => void, { takeFocus = true }: DialogBoxOptions = {}) {
  const close = useRef(onClose);
  const titleId = useId();
  // Taken at the first render, before a field of the dialog can take the focus.
  const [before] = useState(() => (document.activeElement instanceof HTMLElement ? document.activeElement : null));

  // Before the browser handles the next event: an Escape right after a render must reach the
  // handler of that render (a dialog that just stopped refusing to close closes).
  useLayoutEffect(() => {
    close.current = onClose;
  });

  useEffect(() => {
    const dialog = box.current!;
    openDialogs.push(dialog);
    const heading = dialog.querySelector('h1, h2, h3');
    if (heading) {
      if (!heading.id) heading.id = titleId;
      dialog.setAttribute('aria-labelledby', heading.id);
    }
    if (takeFocus && !dialog.contains(document.activeElement)) {
      const first = dialog.querySelector<HTMLElement>(focusable);
      (first ?? dialog).focus();
    }
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== 'Escape' || openDialogs[openDialogs.length - 1] !== dialog) return;
      e.preventDefault();
      e.stopPropagation();
      close.current();
    };
    document.addEventListener('keydown', onKey);
    return () => {
      document.removeEventListener('keydown', onKey);
      openDialogs.splice(openDialogs.indexOf(dialog), 1);
      if (before && before.isConnected) before.focus();
    };
  }, [box, titleId, takeFocus, before]);
}

// Drawn into the document's body: the page's entry animation makes the page a
// containing block, which would shrink a fixed backdrop to the page's box.
export function Modal({ className, onBackdrop, children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  useDialogBox(box, onBackdrop);

  return createPortal(
    <div className="modal-backdrop" onClick={onBackdrop}>
      <div
        ref={box}
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        tabIndex={-1}
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
