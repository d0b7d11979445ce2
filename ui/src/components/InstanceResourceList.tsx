import { useCallback, useEffect, useRef, useState } from 'react';
import { api } from '../lib/api';
import { failureLine } from '../lib/coreTexts';
import type { Instance, ResourceEntry } from '../lib/types';
import { ConfirmDialog } from './ConfirmDialog';
import { formatFileSize, ListFailure, pageOf, Pager } from './paging';
import * as t from './texts';

export interface InstanceResourceListProps {
  instance: Instance;
  subdir: string;
  icon: string;
  emptyHint: string;
}

export function InstanceResourceList({ instance, subdir, icon, emptyHint }: InstanceResourceListProps) {
  const [entries, setEntries] = useState<ResourceEntry[]>([]);
  const [loading, setLoading] = useState(true);
  const [busyFile, setBusyFile] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [asking, setAsking] = useState<ResourceEntry | null>(null);
  const [shownFor, setShownFor] = useState(`${instance.id}/${subdir}`);
  const loadSeq = useRef(0);

  if (shownFor !== `${instance.id}/${subdir}`) {
    setShownFor(`${instance.id}/${subdir}`);
    setPage(0);
  }

  const id = instance.id;
  const load = useCallback(async () => {
    const mine = ++loadSeq.current;
    setLoading(true);
    try {
      const list = await api.listInstanceResources(id, subdir);
      if (mine !== loadSeq.current) return;
      setLoadError(null);
      setEntries(list);
      setLoading(false);
    } catch (e) {
      if (mine === loadSeq.current) setLoadError(failureLine(t.resourcesFailed, e));
    }
  }, [id, subdir]);

  useEffect(() => {
    void load();
  }, [load]);

  const act = async (entry: ResourceEntry, run: () => Promise<unknown>) => {
    setBusyFile(entry.filename);
    try {
      await run();
      void load();
    } catch {
      /* nothing is reported */
    } finally {
      setBusyFile(null);
    }
  };

  const toggle = (entry: ResourceEntry) =>
    act(entry, () => api.setResourceEnabled(id, subdir, entry.filename, !entry.enabled));

  const remove = (entry: ResourceEntry) => {
    setAsking(null);
    void act(entry, () => api.removeInstanceResource(id, subdir, entry.filename));
  };

  if (loadError !== null && entries.length === 0) return <ListFailure text={loadError} onRetry={() => void load()} />;
  if (loading && entries.length === 0) return <div className="installed-mods hint">{t.resourcesLoading}</div>;
  if (entries.length === 0) {
    return (
      <div className="installed-mods">
        <div className="hint empty-hint">{emptyHint}</div>
      </div>
    );
  }

  const view = pageOf(entries, page);
  return (
    <div className="installed-mods">
      {view.rows.map((entry) => {
        const busy = busyFile === entry.filename;
        return (
          <div key={entry.filename} className={entry.enabled ? 'installed-mod-row' : 'installed-mod-row disabled'}>
            <div className="installed-mod-icon">{icon}</div>
            <div className="installed-mod-text">
              <div className="installed-mod-name">{entry.filename.replace(/\.zip$/, '')}</div>
              <div className="installed-mod-hint">
                {formatFileSize(entry.size)}
                {!entry.enabled && t.disabledSuffix}
              </div>
            </div>
            <button
              type="button"
              className={entry.enabled ? 'toggle-switch on' : 'toggle-switch'}
              title={entry.enabled ? t.switchOffTooltip : t.switchOnTooltip}
              role="switch"
              aria-checked={entry.enabled}
              aria-label={entry.filename}
              disabled={busy}
              onClick={() => void toggle(entry)}
            >
              <span className="toggle-knob" />
            </button>
            <button
              type="button"
              className="btn ghost danger"
              aria-label={t.removeLabel(entry.filename)}
              disabled={busy}
              onClick={() => setAsking(entry)}
            >
              {t.removeButton}
            </button>
          </div>
        );
      })}
      {view.pages > 1 && <Pager page={view.page} pages={view.pages} onPage={setPage} />}
      {asking && (
        <ConfirmDialog
          icon={t.removeIcon}
          question={t.removeQuestion(asking.filename)}
          confirmLabel={t.removeConfirm}
          cancelLabel={t.cancel}
          onConfirm={() => remove(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
