import { useEffect, useState } from 'react';
import { Modal } from '../../components/Modal';
import { ExternalLink } from '../../components/ExternalLink';
import { api } from '../../lib/api';
import { subscribe } from '../../lib/bridge';
import { modrinthProjectVersions, type CatalogueHit, type CatalogueVersion } from '../../lib/catalogue';
import { hostOf, modrinthSiteUrl } from '../../lib/config';
import { failureLine } from '../../lib/errors';
import type { InstallModpackArgs, InstallProgress } from '../../lib/types';
import { fileOf, installModWithDependencies, requiredDependencies } from './discoverRules';
import { HitCounts, HitIcon } from './SearchResultCard';
import * as t from './texts';
import type { DiscoverType } from './texts';

export interface ProjectDetailDialogProps {
  type: DiscoverType;
  hit: CatalogueHit;
  targetId: string | null;
  targetName: string | null;
  alreadyInstalled: boolean;
  loader: string | null;
  gameVersion: string | null;
  onInstalled: () => void;
  /** A modpack became a new instance (its id). */
  onImported?: (instanceId: string) => void;
  onClose: () => void;
}

export function projectPageUrl(type: string, slug: string): string {
  return `${modrinthSiteUrl}/${encodeURIComponent(type)}/${encodeURIComponent(slug)}`;
}

export function ProjectDetailDialog(props: ProjectDetailDialogProps) {
  const { type, hit, targetId, targetName, alreadyInstalled, loader, gameVersion, onInstalled, onImported, onClose } = props;
  // Versions are shown only for the project, game version and loader they were asked for.
  const [fetched, setFetched] = useState<{ key: string; versions: CatalogueVersion[] } | null>(null);
  const [busy, setBusy] = useState<string | null>(null);
  const [installed, setInstalled] = useState<Set<string>>(new Set());
  const [error, setError] = useState<string | null>(null);
  const [progress, setProgress] = useState<InstallProgress | null>(null);

  const versionsKey = JSON.stringify([hit.slug, gameVersion, loader]);
  const versions = fetched?.key === versionsKey ? fetched.versions : null;

  useEffect(() => {
    let current = true;
    modrinthProjectVersions(hit.slug, gameVersion, loader).then(
      (v) => current && setFetched({ key: versionsKey, versions: v }),
      (e) => current && setError(failureLine(t.versionsFailed, e)),
    );
    return () => {
      current = false;
    };
  }, [hit.slug, gameVersion, loader, versionsKey]);

  useEffect(() => subscribe<InstallProgress>('install:progress', (p) => setProgress(p)), []);

  const markInstalled = (id: string) => setInstalled((s) => new Set(s).add(id));

  const install = async (v: CatalogueVersion) => {
    if (type === 'mod') {
      if (!targetId) {
        setError(t.noTarget);
        return;
      }
      if (!fileOf(v)) {
        setError(t.noFile);
        return;
      }
      setBusy(v.id);
      setError(null);
      try {
        await installModWithDependencies(targetId, v, gameVersion, loader);
        markInstalled(v.id);
        onInstalled();
      } catch (e) {
        setError(failureLine(t.installFailed, e));
      } finally {
        setBusy(null);
      }
      return;
    }
    if (type === 'shader' || type === 'resourcepack') {
      if (!targetId) {
        setError(t.noTarget);
        return;
      }
      const file = fileOf(v);
      if (!file) {
        setError(t.noFile);
        return;
      }
      setBusy(v.id);
      setError(null);
      try {
        await api.installResource(targetId, type === 'shader' ? 'shaderpacks' : 'resourcepacks', file.url, file.filename, file.hashes?.sha1);
        markInstalled(v.id);
      } catch (e) {
        setError(failureLine(t.installFailed, e));
      } finally {
        setBusy(null);
      }
      return;
    }
    const file = fileOf(v);
    if (!file) {
      setError(t.noFile);
      return;
    }
    setBusy(v.id);
    setError(null);
    const args: InstallModpackArgs = {
      mrpack_url: file.url,
      project_id: v.project_id,
      version_id: v.id,
      version_number: v.version_number,
      name: hit.title,
    };
    if (hit.icon_url) args.icon_url = hit.icon_url;
    try {
      const made = await api.installModpack(args);
      markInstalled(v.id);
      onImported?.(made);
    } catch (e) {
      setError(failureLine(t.installFailed, e));
    } finally {
      setBusy(null);
      setProgress(null);
    }
  };

  const site = projectPageUrl(type, hit.slug);
  const percent = progress && progress.total > 0 ? (progress.current / progress.total) * 100 : 30;

  return (
    <Modal className="project-dialog" onBackdrop={onClose}>
      <div className="project-head">
        <HitIcon hit={hit} size={72} />
        <div>
          <h2>{hit.title}</h2>
          <div className="hint">{t.byPrefix + hit.author}</div>
          {alreadyInstalled && <span className="installed-badge">{t.installedFor(targetName)}</span>}
          <div className="mod-card-meta">
            <HitCounts hit={hit} />
          </div>
          <ExternalLink href={site} className="project-link">
            {t.siteLinkPrefix + hostOf(modrinthSiteUrl)}
          </ExternalLink>
        </div>
      </div>
      <p className="project-desc">{hit.description}</p>
      {error && <div className="error-box">{error}</div>}
      {busy && progress && (
        <div className="progress-bar">
          <div className="progress-fill" style={{ width: `${percent}%` }} />
        </div>
      )}
      <h3>{t.versionsTitle}</h3>
      {versions === null ? (
        <p className="hint">{t.versionsLoading}</p>
      ) : versions.length === 0 ? (
        <p className="hint">{t.versionsEmpty}</p>
      ) : (
        <div className="version-list">
          {versions.slice(0, 12).map((v) => {
            const deps = requiredDependencies(v).length;
            const done = installed.has(v.id);
            const loading = busy === v.id;
            return (
              <div className={`mod-version-row ${v.version_type}`} key={v.id}>
                <div className="mod-version-text">
                  <div className="mod-version-name">{v.name}</div>
                  <div className="hint">
                    {v.version_number}
                    {' · '}
                    {v.loaders?.length ? v.loaders.join(', ') : t.noLoaders}
                    {t.versionMc}
                    {' '}
                    {(v.game_versions ?? []).slice(0, 3).join(', ')}
                  </div>
                  {type === 'mod' && deps > 0 && <div className="hint dep-hint">{t.dependencyHint(deps)}</div>}
                </div>
                <span className={`version-type ${v.version_type}`}>{v.version_type}</span>
                <button className="btn primary" disabled={done || loading} onClick={() => void install(v)}>
                  {done ? t.installedButton : loading ? t.installingButton : t.installButton}
                </button>
              </div>
            );
          })}
        </div>
      )}
      <div className="modal-actions">
        <button className="btn ghost" onClick={onClose}>
          {t.closeButton}
        </button>
      </div>
    </Modal>
  );
}
