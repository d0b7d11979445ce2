import { Modal } from '../../components/Modal';
import type { Instance } from '../../lib/types';
import * as t from './texts';

export interface DeleteConfirmProps {
  instance: Instance;
  busy: boolean;
  onConfirm: () => void;
  onCancel: () => void;
}

export function DeleteConfirm({ instance, busy, onConfirm, onCancel }: DeleteConfirmProps) {
  return (
    <Modal className="confirm-modal" onBackdrop={onCancel}>
      <div className="confirm-icon">{t.confirmIcon}</div>
      <h2>{t.confirmTitle}</h2>
      <p>
        <b>{instance.name}</b>
        {t.confirmBody}
      </p>
      <div className="confirm-actions">
        <button type="button" className="btn confirm-delete" disabled={busy} onClick={onConfirm}>
          {t.confirmDelete}
        </button>
        <button type="button" className="btn confirm-cancel" autoFocus onClick={onCancel}>
          {t.confirmCancel}
        </button>
      </div>
    </Modal>
  );
}
