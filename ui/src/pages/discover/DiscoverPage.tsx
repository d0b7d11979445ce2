import './discover.css';
import { useEffect, useRef, useState } from 'react';
import { Picture } from '../../components/Picture';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { modrinthCategories, modrinthSearch, type CatalogueCategory, type CatalogueHit } from '../../lib/catalogue';
import { serviceImage } from '../../lib/config';
import { failureLine } from '../../lib/errors';
import { loaderLabel } from '../../lib/loader';
import { instanceGradient } from '../../lib/marks';
import type { Instance, ModEntry } from '../../lib/types';
import { ProjectDetailDialog } from './ProjectDetailDialog';
import { SearchResultCard } from './SearchResultCard';
import * as t from './texts';
import type { DiscoverType } from './texts';

export const SEARCH_DELAY_MS = 250;

const noProjects: ReadonlySet<string> = new Set();

export interface DiscoverPageProps {
  initialTargetId: string | null;
}

export function DiscoverPage({ initialTargetId }: DiscoverPageProps) {
  const [type, setType] = useState<DiscoverType>('mod');
  const [query, setQuery] = useState('');
  const [loader, setLoader] = useState('fabric');
  const [gameVersion, setGameVersion] = useState('');
  const [selected, setSelected] = useState<string[]>([]);
  const [tags, setTags] = useState<CatalogueCategory[]>([]);
  const [tagsFailed, setTagsFailed] = useState(false);
  const [instances, setInstances] = useState<Instance[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const [listLoads, setListLoads] = useState(0);
  // An imported modpack is chosen as the target once the list holds it, as a created one is.
  const importedId = useRef<string | null>(null);
  const [targetId, setTargetId] = useState<string | null>(null);
  const [hits, setHits] = useState<CatalogueHit[]>([]);
  // The search whose answer (hits or failure) is shown: a newer one is loading.
  const [answer, setAnswer] = useState<{ key: string; error: string | null } | null>(null);
  const [openHit, setOpenHit] = useState<CatalogueHit | null>(null);
  // Without its list (error set) no card can be marked as installed, and the page says so.
  const [installed, setInstalled] = useState<{ id: string; projects: Set<string>; error?: string } | null>(null);
  const [installedReloads, setInstalledReloads] = useState(0);
  const searchInput = useRef<HTMLInputElement>(null);

  useEffect(() => {
    searchInput.current?.focus();
    let alive = true;
    modrinthCategories().then(
      (c) => alive && setTags(c),
      () => alive && setTagsFailed(true),
    );
    return () => {
      alive = false;
    };
  }, []);

  useEffect(() => {
    let alive = true;
    api.listInstances().then(
      (list) => {
        if (!alive) return;
        setInstances(list);
        setListError(null);
        if (list.length > 0) {
          const wanted = importedId.current ?? initialTargetId;
          importedId.current = null;
          const target = list.find((i) => i.id === wanted) ?? list[0];
          setTargetId(target.id);
          setGameVersion(target.version_id);
          setLoader(target.loader === 'vanilla' ? 'fabric' : target.loader);
        }
      },
      (e: unknown) => alive && setListError(failureLine(t.instancesFailed, e)),
    );
    return () => {
      alive = false;
    };
  }, [initialTargetId, listLoads]);

  // Enabled catalogue mods of the target, asked again after each install.
  useEffect(() => {
    if (!targetId) return;
    let current = true;
    const projects = (mods: ModEntry[]) => new Set(mods.filter((m) => m.enabled && m.project_id).map((m) => m.project_id as string));
    api.listInstanceMods(targetId).then(
      (mods) => current && setInstalled({ id: targetId, projects: projects(mods) }),
      (e: unknown) => current && setInstalled({ id: targetId, projects: new Set(), error: failureLine(t.installedFailed, e) }),
    );
    return () => {
      current = false;
    };
  }, [targetId, installedReloads]);
  const installedProjects = (targetId !== null && installed?.id === targetId && installed.projects) || noProjects;
  const installedError = targetId !== null && installed?.id === targetId ? (installed.error ?? null) : null;

  // Each change starts a new waiting search; only the newest may touch hits and
  // the answer, and the one it overtook is also cancelled on the wire.
  const selectedKey = selected.join('\u0000');
  const searchKey = JSON.stringify([type, query, gameVersion, loader, selectedKey]);
  const loading = answer?.key !== searchKey;
  const searchError = loading ? null : answer.error;
  useEffect(() => {
    let current = true;
    const abort = new AbortController();
    const timer = setTimeout(() => {
      modrinthSearch(type, query, {
        gameVersion: gameVersion || null,
        loader: type === 'mod' ? loader : null,
        categories: selected,
        signal: abort.signal,
      }).then(
        (found) => {
          if (!current) return;
          setHits(found.hits);
          setAnswer({ key: searchKey, error: null });
        },
        (e) => current && setAnswer({ key: searchKey, error: failureLine(t.searchFailed, e) }),
      );
    }, SEARCH_DELAY_MS);
    return () => {
      current = false;
      clearTimeout(timer);
      abort.abort();
    };
    // searchKey stands for the selection's content and order.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [searchKey]);

  const chooseTab = (next: DiscoverType) => {
    setType(next);
    setSelected([]);
  };

  const chooseTarget = (instance: Instance) => {
    setTargetId(instance.id);
    setGameVersion(instance.version_id);
    if (instance.loader !== 'vanilla') setLoader(instance.loader);
  };

  const toggleCategory = (name: string) =>
    setSelected((list) => (list.includes(name) ? list.filter((n) => n !== name) : [...list, name]));

  const target = instances.find((i) => i.id === targetId) ?? null;
  const tab = t.discoverTabs.find((d) => d.type === type)!;
  const chips = tags.filter((c) => c.project_type === type && c.header === 'categories');
  const versionLoader = type === 'mod' || type === 'modpack' ? loader : null;

  return (
    <div className="page discover-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
      </header>

      <div className="discover-tabs">
        {t.discoverTabs.map((d) => (
          <button key={d.type} className={d.type === type ? 'tab active' : 'tab'} onClick={() => chooseTab(d.type)}>
            {d.emoji} {d.label}
          </button>
        ))}
      </div>

      <div className={type === 'modpack' ? 'discover-layout single' : 'discover-layout'}>
        <div className="discover-main">
          <div className="filter-row">
            <input
              ref={searchInput}
              className="search-input"
              placeholder={t.searchPlaceholder(tab.label)}
              value={query}
              onChange={(e) => setQuery(e.target.value)}
            />
            {type === 'mod' && (
              <select className="loader-select" aria-label={t.loaderSelectLabel} value={loader} onChange={(e) => setLoader(e.target.value)}>
                {t.loaderChoices.map((c) => (
                  <option key={c.value} value={c.value}>
                    {c.label}
                  </option>
                ))}
              </select>
            )}
            <input
              className="version-input"
              placeholder={t.versionPlaceholder}
              value={gameVersion}
              onChange={(e) => setGameVersion(e.target.value)}
            />
          </div>

          {chips.length > 0 && (
            <div className="category-chips">
              {chips.map((c) => (
                <button key={c.name} className={selected.includes(c.name) ? 'chip active' : 'chip'} onClick={() => toggleCategory(c.name)}>
                  {c.name}
                </button>
              ))}
            </div>
          )}
          {tagsFailed && <p className="hint small">{t.categoriesFailed}</p>}

          {type === 'mod' && target?.loader === 'vanilla' && <div className="alert warn">{t.vanillaWarning(target.name)}</div>}
          {type === 'mod' && installedError !== null && (
            <RetryLine text={installedError} onRetry={() => setInstalledReloads((n) => n + 1)} />
          )}
          {searchError && <div className="error-box">{searchError}</div>}

          <div className="result-grid">
            {loading && hits.length === 0 ? (
              <p className="hint">{t.searching}</p>
            ) : !loading && hits.length === 0 && !searchError ? (
              <p className="hint">{t.nothingFound}</p>
            ) : (
              hits.map((hit) => (
                <SearchResultCard
                  key={hit.project_id}
                  hit={hit}
                  installed={type === 'mod' && installedProjects.has(hit.project_id)}
                  onClick={() => setOpenHit(hit)}
                />
              ))
            )}
          </div>
        </div>

        {type !== 'modpack' && (
          <aside className="discover-side">
            <div className="side-title">{t.sideTitle}</div>
            {listError !== null && (
              <RetryLine className="alert error small list-error" text={listError} onRetry={() => setListLoads((n) => n + 1)} />
            )}
            {instances.length === 0 && listError !== null ? null : instances.length === 0 ? (
              <p className="hint">{t.sideEmpty}</p>
            ) : (
              instances.map((i) => {
                const tile = (
                  <span className="target-icon" style={{ background: instanceGradient(i.id) }}>
                    {i.name.charAt(0).toUpperCase()}
                  </span>
                );
                return (
                  <button key={i.id} className={i.id === targetId ? 'target-row active' : 'target-row'} onClick={() => chooseTarget(i)}>
                    <Picture className="target-icon" src={serviceImage(i.modpack?.icon_url)} width={32} height={32} alt="" fallback={tile} />
                    <span className="target-text">
                      <span className="target-name">{i.name}</span>
                      <span className="hint">
                        {loaderLabel(i.loader)}
                        {t.sideSeparator}
                        {i.version_id}
                      </span>
                    </span>
                  </button>
                );
              })
            )}
          </aside>
        )}
      </div>

      {openHit && (
        <ProjectDetailDialog
          type={type}
          hit={openHit}
          targetId={targetId}
          targetName={target?.name ?? null}
          alreadyInstalled={type === 'mod' && installedProjects.has(openHit.project_id)}
          loader={versionLoader}
          gameVersion={gameVersion || null}
          onInstalled={() => setInstalledReloads((n) => n + 1)}
          onImported={(id) => {
            importedId.current = id;
            setListLoads((n) => n + 1);
          }}
          onClose={() => setOpenHit(null)}
        />
      )}
    </div>
  );
}
