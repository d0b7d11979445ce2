import { Modal } from './Modal';

export interface ConfirmDialogProps {
  icon: string;
  question: string;
  /** What agreeing does, below the question; line breaks are kept. */
  detail?: string;
  confirmLabel: string;
  cancelLabel: string;
  busy?: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

/** The page's own yes/no question, drawn like the modpack delete confirmation. */
export function ConfirmDialog({ icon, question, detail, confirmLabel, cancelLabel, busy = false, onConfirm, onCancel }: ConfirmDialogProps) {
  return (
    <Modal className="confirm-modal" onBackdrop={onCancel}>
      <div className="confirm-icon" aria-hidden="true">
        {icon}
      </div>
      <h2>{question}</h2>
      {detail && <p className="confirm-detail">{detail}</p>}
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
