import { useEffect, useState } from 'react';
import { api } from '../lib/api';
import { failureLine } from '../lib/errors';
import type { Instance, ResourceEntry } from '../lib/types';
import { ConfirmDialog } from './ConfirmDialog';
import { ActionFailure, formatFileSize, ListFailure, pageOf, Pager } from './paging';
import * as t from './texts';

export interface InstanceResourceListProps {
  instance: Instance;
  subdir: string;
  icon: string;
  emptyHint: string;
}

export function InstanceResourceList({ instance, subdir, icon, emptyHint }: InstanceResourceListProps) {
  const [entries, setEntries] = useState<ResourceEntry[]>([]);
  const [busyFile, setBusyFile] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [asking, setAsking] = useState<ResourceEntry | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [shownFor, setShownFor] = useState(`${instance.id}/${subdir}`);
  // Every reload asks again; the list is loading until the newest request answered.
  const [reloads, setReloads] = useState(0);
  const [answered, setAnswered] = useState<string | null>(null);
  const id = instance.id;
  const request = `${id}/${subdir}\n${reloads}`;
  const loading = answered !== request;
  const reload = () => setReloads((n) => n + 1);

  if (shownFor !== `${instance.id}/${subdir}`) {
    setShownFor(`${instance.id}/${subdir}`);
    setPage(0);
    setActionError(null);
  }

  // Overlapping loads: only the newest one's answer is kept.
  useEffect(() => {
    let current = true;
    api.listInstanceResources(id, subdir).then(
      (list) => {
        if (!current) return;
        setLoadError(null);
        setEntries(list);
        setAnswered(request);
      },
      (e) => current && setLoadError(failureLine(t.resourcesFailed, e)),
    );
    return () => {
      current = false;
    };
  }, [id, subdir, request]);

  // A failed switch or removal says so and reads the list again: the core may
  // have changed part of it, and the rows show what is really there.
  const act = async (entry: ResourceEntry, run: () => Promise<unknown>, lead: string) => {
    setBusyFile(entry.filename);
    setActionError(null);
    try {
      await run();
    } catch (e) {
      setActionError(failureLine(lead, e));
    } finally {
      setBusyFile(null);
      reload();
    }
  };

  const toggle = (entry: ResourceEntry) =>
    act(
      entry,
      () => api.setResourceEnabled(id, subdir, entry.filename, !entry.enabled),
      entry.enabled ? t.switchOffFailed(entry.filename) : t.switchOnFailed(entry.filename),
    );

  const remove = (entry: ResourceEntry) => {
    setAsking(null);
    void act(entry, () => api.removeInstanceResource(id, subdir, entry.filename), t.removeFailed(entry.filename));
  };

  if (loadError !== null && entries.length === 0) return <ListFailure text={loadError} onRetry={reload} />;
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
      <ActionFailure text={actionError} />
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
