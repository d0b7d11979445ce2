import { useEffect, useId, useLayoutEffect, useRef, useState, type ReactNode, type RefObject } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  /** Extra classes of the box beside `modal`. */
  className?: string;
  /** Called on a click on the backdrop and on Escape; clicks inside the box never reach it. */
  onBackdrop: () => void;
  /** Called on Escape in place of onBackdrop (a running job: Escape cancels it, a stray click does not). */
  onEscape?: () => void;
  children: ReactNode;
}

// Open dialogs, newest last: Escape closes only the one on top.
const openDialogs: HTMLElement[] = [];

const focusable =
  'button:not([disabled]), [href], input:not([disabled]), select:not([disabled]), textarea:not([disabled]), [tabindex]:not([tabindex="-1"])';

/** The controls of a box that Tab can reach, in document order (hidden ones left out). */
function tabStops(box: HTMLElement): HTMLElement[] {
  const shown = (el: HTMLElement) => (typeof el.checkVisibility === 'function' ? el.checkVisibility() : !el.closest('[hidden]'));
  return [...box.querySelectorAll<HTMLElement>(focusable)].filter(shown);
}

/**
 * The Tab key, with or without Shift. WebKitGTK names Shift+Tab by the keysym
 * X gives it (ISO_Left_Tab), which the web view reports as key "Unidentified";
 * its physical key is still "Tab".
 */
function isTabKey(e: KeyboardEvent): boolean {
  return e.key === 'Tab' || e.code === 'Tab';
}

/** Tab and Shift+Tab go round the box's controls and never leave it. */
function keepTabInside(box: HTMLElement, e: KeyboardEvent) {
  const stops = tabStops(box);
  const at = document.activeElement;
  const inside = at instanceof HTMLElement && at !== box && box.contains(at);
  if (stops.length === 0) {
    e.preventDefault();
    box.focus();
  } else if (e.shiftKey && (!inside || at === stops[0])) {
    e.preventDefault();
    stops[stops.length - 1].focus();
  } else if (!e.shiftKey && (!inside || at === stops[stops.length - 1])) {
    e.preventDefault();
    stops[0].focus();
  }
}

export interface DialogBoxOptions {
  /** Move the focus into the box when it opens (first control, else the box). */
  takeFocus?: boolean;
}

/**
 * What every dialog box of the page does: Escape closes it (only the one on
 * top), the focus moves into it when it opens (unless a field of it took it
 * already), stays inside the box on top while it is open (Tab goes round its
 * controls) and goes back to where it was when it closes, and its first
 * heading names it.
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
    const onTop = () => openDialogs[openDialogs.length - 1] === dialog;
    const onKey = (e: KeyboardEvent) => {
      if (!onTop()) return;
      if (isTabKey(e)) {
        keepTabInside(dialog, e);
        return;
      }
      if (e.key !== 'Escape') return;
      e.preventDefault();
      e.stopPropagation();
      close.current();
    };
    // Whatever moves the focus out (a script, a click the backdrop let through) brings it back.
    const onFocusIn = (e: FocusEvent) => {
      if (!onTop() || !(e.target instanceof Node) || dialog.contains(e.target)) return;
      (tabStops(dialog)[0] ?? dialog).focus();
    };
    document.addEventListener('keydown', onKey);
    document.addEventListener('focusin', onFocusIn);
    return () => {
      document.removeEventListener('keydown', onKey);
      document.removeEventListener('focusin', onFocusIn);
      openDialogs.splice(openDialogs.indexOf(dialog), 1);
      if (before && before.isConnected) before.focus();
    };
  }, [box, titleId, takeFocus, before]);
}

// Drawn into the document's body: the page's entry animation makes the page a
// containing block, which would shrink a fixed backdrop to the page's box.
export function Modal({ className, onBackdrop, onEscape, children }: ModalProps) {
  const box = useRef<HTMLDivElement>(null);
  useDialogBox(box, onEscape ?? onBackdrop);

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
