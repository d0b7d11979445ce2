import type { ReactNode } from 'react';
import { createPortal } from 'react-dom';

export interface ModalProps {
  /** Extra classes of the box beside `modal`. */
  className?: string;
  /** Called on a click on the backdrop; clicks inside the box never reach it. */
  onBackdrop: () => void;
  children: ReactNode;
}

// Drawn into the document's body: the page's entry animation makes the page a
// containing block, which would shrink a fixed backdrop to the page's box.
export function Modal({ className, onBackdrop, children }: ModalProps) {
  return createPortal(
    <div className="modal-backdrop" onClick={onBackdrop}>
      <div
        className={className ? `modal ${className}` : 'modal'}
        role="dialog"
        aria-modal="true"
        onClick={(e) => e.stopPropagation()}
      >
        {children}
      </div>
    </div>,
    document.body,
  );
}
