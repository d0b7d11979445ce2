import { useEffect, useMemo, useRef, useState } from 'react';
import { api } from '../lib/api';
import { failureLine } from '../lib/errors';
import { showNotice } from '../lib/notices';
import type { Instance, Loader, VersionEntry } from '../lib/types';
import { LoaderTab } from './LoaderTab';
import { Modal } from './Modal';
import { RetryLine } from './RetryLine';
import * as t from './texts';

export const VERSION_ROWS_SHOWN = 200;

const loaderOrder: Loader[] = ['fabric', 'quilt', 'forge', 'neoforge', 'vanilla'];

export interface CreateInstanceDialogProps {
  onClose: () => void;
  /** Called once with the new instance; the host shows it. */
  onCreated: (created: Instance) => void;
}

export function CreateInstanceDialog({ onClose, onCreated }: CreateInstanceDialogProps) {
  const [name, setName] = useState('');
  const [showSnapshots, setShowSnapshots] = useState(false);
  const [versions, setVersions] = useState<VersionEntry[]>([]);
  const [selected, setSelected] = useState('');
  const [search, setSearch] = useState('');
  const [loader, setLoader] = useState<Loader>('fabric');
  const [creating, setCreating] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [attempt, setAttempt] = useState(0);
  // Only the answer to the latest request counts, so the list always matches the checkbox.
  const request = useRef(0);

  useEffect(() => {
    const mine = ++request.current;
    api.listVersions(showSnapshots).then(
      (list) => {
        if (mine !== request.current) return;
        setListError(null);
        setVersions(list);
        if (list.length > 0) setSelected((cur) => (cur === '' ? list[0].id : cur));
      },
      (e: unknown) => {
        if (mine !== request.current) return;
        setListError(failureLine(t.versionsFailed, e));
      },
    );
  }, [showSnapshots, attempt]);

  const filtered = useMemo(() => {
    const q = search.toLowerCase();
    return versions.filter((v) => v.id.toLowerCase().includes(q));
  }, [versions, search]);

  // Without a version list (offline) the version is the one typed into the search field: the
  // core takes any version id and fetches the version when the instance is first started.
  const typedVersion = listError !== null && versions.length === 0 ? search.trim() : '';
  const version = selected !== '' ? selected : typedVersion;

  const trimmed = name.trim();
  const canCreate = !creating && trimmed !== '' && version !== '';

  const submit = async () => {
    if (trimmed === '' || version === '') return;
    setCreating(true);
    try {
      const created = await api.createInstance(trimmed, version);
      if (loader !== 'vanilla') await api.setInstanceLoader(created.id, loader);
      onCreated(created);
    } catch (e) {
      showNotice(failureLine(t.createFailed(trimmed), e));
    } finally {
      setCreating(false);
    }
  };

  return (
    <Modal className="create-modal" onBackdrop={onClose}>
      <h2>{t.createTitle}</h2>

      <label className="field">
        <span className="field-label">{t.nameLabel}</span>
        <input
          className="text-input"
          type="text"
          value={name}
          placeholder={t.namePlaceholder}
          autoFocus
          onChange={(e) => setName(e.target.value)}
        />
      </label>

      <div className="field">
        <span className="field-label">{t.loaderLabelText}</span>
        <div className="loader-tabs">
          {loaderOrder.map((value) => (
            <LoaderTab key={value} value={value} current={loader} onClick={setLoader} hint={t.createLoaderHints[value]} />
          ))}
        </div>
      </div>

      <label className="field">
        <span className="field-label">{t.searchLabel}</span>
        <input
          className="text-input"
          type="text"
          value={search}
          placeholder={t.searchPlaceholder}
          onChange={(e) => setSearch(e.target.value)}
        />
      </label>

      <label className="checkbox">
        <input type="checkbox" checked={showSnapshots} onChange={(e) => setShowSnapshots(e.target.checked)} />
        <span>{t.snapshotsLabel}</span>
      </label>

      {listError !== null && (
        <RetryLine className="error-box version-error" text={listError} onRetry={() => setAttempt((n) => n + 1)} />
      )}
      {listError !== null && versions.length === 0 && <p className="hint">{t.typedVersionHint}</p>}

      <div className="version-list">
        {typedVersion !== '' && (
          <div className="version-row active">
            <span className="version-id">{typedVersion}</span>
            <span className="tag">{t.typedVersionTag}</span>
          </div>
        )}
        {filtered.slice(0, VERSION_ROWS_SHOWN).map((v) => (
          <button
            type="button"
            key={v.id}
            className={v.id === selected ? 'version-row active' : 'version-row'}
            onClick={() => setSelected(v.id)}
          >
            <span className="version-id">{v.id}</span>
            <span className={`tag ${v.type}`}>{v.type}</span>
          </button>
        ))}
      </div>

      <div className="modal-actions">
        <button type="button" className="btn ghost" onClick={onClose}>
          {t.cancel}
        </button>
        <button type="button" className="btn primary" disabled={!canCreate} onClick={() => void submit()}>
          {creating ? t.creating : t.create}
        </button>
      </div>
    </Modal>
  );
}
