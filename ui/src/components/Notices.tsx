import { useSyncExternalStore } from 'react';
import { dismissNotice, pendingNotices, subscribeNotices } from '../lib/notices';
import { Modal } from './Modal';
import { noticeOk } from './texts';

/** The notice on top of the queue, in the page's own dialog. */
export function Notices() {
  const notices = useSyncExternalStore(subscribeNotices, pendingNotices);
  const notice = notices[0];
  if (!notice) return null;
  // Keyed by the notice: the next one is a new dialog, which takes the focus again.
  return (
    <Modal key={notice.id} className="notice-modal" onBackdrop={dismissNotice}>
      <h2 className="notice-text">{notice.text}</h2>
      <div className="modal-actions">
        <button type="button" className="btn primary" onClick={dismissNotice}>
          {noticeOk}
        </button>
      </div>
    </Modal>
  );
}
