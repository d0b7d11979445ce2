import { Modal } from './Modal';

export interface ConfirmDialogProps {
  icon: string;
  /** The question; a question of several lines is headed by its first line, the rest below it. */
  question: string;
  confirmLabel: string;
  cancelLabel: string;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The page's own yes/no question, drawn like the modpack delete confirmation. */
export function ConfirmDialog({ icon, question, confirmLabel, cancelLabel, busy = false, onConfirm, onCancel }: ConfirmDialogProps) {
  const [heading, ...rest] = question.split('\n');
  // The empty line under the heading is the gap the box already draws.
  const body = rest.join('\n').replace(/^\n+/, '');
  return (
    <Modal className="confirm-modal" onBackdrop={onCancel}>
      <div className="confirm-icon" aria-hidden="true">
        {icon}
      </div>
      <h2>{heading}</h2>
      {body && <p className="confirm-text">{body}</p>}
      <div className="confirm-actions">
        <button type="button" className="btn confirm-delete" disabled={busy} onClick={onConfirm}>
          {confirmLabel}
        </button>
        <button type="button" className="btn confirm-cancel" autoFocus onClick={onCancel}>
          {cancelLabel}
        </button>
      </div>
    </Modal>
  );
}
