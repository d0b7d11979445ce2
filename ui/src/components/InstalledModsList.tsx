import { useEffect, useRef, useState } from 'react';
import { api } from '../lib/api';
import { modrinthProjectVersions } from '../lib/catalogue';
import { failureLine, listedError, type ListedFailure } from '../lib/errors';
import type { InstallModArgs, Instance, ModEntry } from '../lib/types';
import { ConfirmDialog } from './ConfirmDialog';
import { FailureList } from './FailureList';
import { Picture } from './Picture';
import { ActionFailure, formatFileSize, ListFailure, PAGE_SIZE, pageOf, Pager } from './paging';
import * as t from './texts';

export interface ModUpdateOffer {
  version_id: string;
  version_number: string;
  url: string;
  filename: string;
  sha1: string;
}

export type ModOffers = Record<string, ModUpdateOffer>;

export interface ModUpdateCheck {
  offers: ModOffers;
  /** Names of the mods whose question failed, in list order. */
  failed: string[];
}

/** Asks the catalogue about every catalogue mod at once; a failed question gives no offer and names the mod. */
export async function findModUpdates(mods: ModEntry[], instance: Pick<Instance, 'loader' | 'version_id'>): Promise<ModUpdateCheck> {
  const loader = instance.loader === 'vanilla' ? null : instance.loader;
  const offers: ModOffers = {};
  const asked = mods.filter((m) => m.project_id && m.version_id);
  const answers = await Promise.allSettled(
    asked.map(async (m) => {
      const versions = await modrinthProjectVersions(m.project_id!, instance.version_id, loader);
      const newest = versions[0];
      if (!newest || newest.id === m.version_id) return;
      const file = newest.files.find((f) => f.primary) ?? newest.files[0];
      if (!file) return;
      offers[m.filename] = {
        version_id: newest.id,
        version_number: newest.version_number,
        url: file.url,
        filename: file.filename,
        sha1: file.hashes?.sha1 ?? '',
      };
    }),
  );
  const failed = asked.filter((_, k) => answers[k].status === 'rejected').map((m) => m.project_title ?? m.filename);
  return { offers, failed };
}

/**
 * Puts the offered version in place of an installed mod in one step of the
 * core: the new file comes first, the old one goes only once it is there, and
 * a switched-off mod stays switched off.
 */
export async function replaceMod(instanceId: string, mod: ModEntry, offer: ModUpdateOffer): Promise<void> {
  const args: InstallModArgs = {
    instance_id: instanceId,
    url: offer.url,
    filename: offer.filename,
    version_id: offer.version_id,
    version_number: offer.version_number,
    replaces: mod.filename,
  };
  if (mod.project_id) args.project_id = mod.project_id;
  if (offer.sha1) args.sha1 = offer.sha1;
  if (mod.project_title) args.project_title = mod.project_title;
  if (mod.icon_url) args.icon_url = mod.icon_url;
  await api.installMod(args);
}

const offerTarget = (i: Instance) => `${i.id}\n${i.version_id}\n${i.loader}`;

export function filterMods(mods: ModEntry[], filter: string): ModEntry[] {
  const q = filter.trim().toLowerCase();
  if (q === '') return mods;
  return mods.filter((m) => `${m.project_title ?? ''} ${m.filename}`.toLowerCase().includes(q));
}

/**
 * The offers that still hold after the list was read again: a mod still in place at another
 * version than the one offered. An update puts the new file in place, so its offer goes.
 */
export function offersStillOpen(offers: ModOffers, mods: ModEntry[]): ModOffers {
  const kept: ModOffers = {};
  for (const m of mods) {
    const offer = offers[m.filename];
    if (offer && offer.version_id !== m.version_id) kept[m.filename] = offer;
  }
  return kept;
}

export interface InstalledModsListProps {
  instance: Instance;
  /** Raised by the page after an operation that changed the folder (the FPS boost, a crash fix). */
  refresh?: number;
}

export function InstalledModsList({ instance, refresh = 0 }: InstalledModsListProps) {
  const [mods, setMods] = useState<ModEntry[]>([]);
  const [offers, setOffers] = useState<ModOffers>({});
  const [checkFailed, setCheckFailed] = useState<string[]>([]);
  const [busyFile, setBusyFile] = useState<string | null>(null);
  const [page, setPage] = useState(0);
  const [filter, setFilter] = useState('');
  const [updatingAll, setUpdatingAll] = useState(false);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [asking, setAsking] = useState<ModEntry | null>(null);
  const [actionError, setActionError] = useState<string | null>(null);
  const [updateFailures, setUpdateFailures] = useState<ListedFailure[]>([]);
  const [shownFor, setShownFor] = useState(instance.id);
  // Every reload asks again; the list is loading until the newest request answered.
  const [reloads, setReloads] = useState(0);
  const [answered, setAnswered] = useState<string | null>(null);
  const { id, loader, version_id: versionId } = instance;
  const request = `${offerTarget(instance)}\n${refresh}\n${reloads}`;
  // The catalogue is asked once per instance, game version, loader and outside change; a reload
  // after an action of this list keeps the offers that still hold (an update of twenty mods is
  // twenty questions, not twenty times twenty).
  const checkFor = `${offerTarget(instance)}\n${refresh}`;
  const checked = useRef<string | null>(null);
  const loading = answered !== request;
  const reload = () => setReloads((n) => n + 1);

  // Another instance starts without the previous one's rows. Offers were found
  // for one game version and loader: they go as soon as either changes.
  if (shownFor !== instance.id) {
    setShownFor(instance.id);
    setPage(0);
    setFilter('');
    setMods([]);
    setLoadError(null);
    setActionError(null);
    setUpdateFailures([]);
  }
  const target = offerTarget(instance);
  const [offersFor, setOffersFor] = useState(target);
  if (offersFor !== target) {
    setOffersFor(target);
    setOffers({});
    setCheckFailed([]);
  }

  // Overlapping loads: only the newest one's answers are kept.
  useEffect(() => {
    let current = true;
    (async () => {
      let list: ModEntry[];
      try {
        list = await api.listInstanceMods(id);
      } catch (e) {
        if (current) setLoadError(failureLine(t.modsFailed, e));
        return;
      }
      if (!current) return;
      setLoadError(null);
      setMods(list);
      setAnswered(request);
      if (checked.current === checkFor) {
        setOffers((o) => offersStillOpen(o, list));
        return;
      }
      checked.current = checkFor;
      const found = await findModUpdates(list, { loader, version_id: versionId });
      if (!current) return;
      setOffers(found.offers);
      setCheckFailed(found.failed);
    })();
    return () => {
      current = false;
    };
  }, [id, loader, versionId, request, checkFor]);

  // A failed switch or removal says so and reads the list again: the core may
  // have changed part of it, and the rows show what is really there.
  const toggle = async (mod: ModEntry) => {
    setBusyFile(mod.filename);
    setActionError(null);
    try {
      await api.setModEnabled(instance.id, mod.filename, !mod.enabled);
    } catch (e) {
      const name = mod.project_title ?? mod.filename;
      setActionError(failureLine(mod.enabled ? t.switchOffFailed(name) : t.switchOnFailed(name), e));
    } finally {
      setBusyFile(null);
      reload();
    }
  };

  const remove = async (mod: ModEntry) => {
    setAsking(null);
    setBusyFile(mod.filename);
    setActionError(null);
    try {
      await api.removeInstanceMod(instance.id, mod.filename);
    } catch (e) {
      setActionError(failureLine(t.removeFailed(mod.project_title ?? mod.filename), e));
    } finally {
      setBusyFile(null);
      reload();
    }
  };

  // Gives the failure of an update that did not happen, or null. Either way the list is read
  // again: it shows what is really in the folder.
  const updateOne = async (mod: ModEntry, offer: ModUpdateOffer | undefined): Promise<{ item: string; error: unknown } | null> => {
    if (!offer || !mod.project_id) return null;
    setBusyFile(mod.filename);
    try {
      await replaceMod(instance.id, mod, offer);
      return null;
    } catch (e) {
      return { item: mod.project_title ?? mod.filename, error: e };
    } finally {
      setBusyFile(null);
      reload();
    }
  };

  const update = async (mod: ModEntry, offer: ModUpdateOffer | undefined) => {
    setActionError(null);
    setUpdateFailures([]);
    const failed = await updateOne(mod, offer);
    setActionError(failed && failureLine(t.updateFailed(failed.item), failed.error));
  };

  // A failure does not stop the walk; the failures are listed once per cause.
  const updateAll = async () => {
    setUpdatingAll(true);
    setActionError(null);
    setUpdateFailures([]);
    const walk = mods.map((m) => [m, offers[m.filename]] as const);
    const failed: ListedFailure[] = [];
    try {
      for (const [mod, offer] of walk) {
        if (!offer) continue;
        const entry = await updateOne(mod, offer);
        if (entry !== null) failed.push({ ...listedError(entry.error), item: entry.item });
      }
    } finally {
      setUpdatingAll(false);
      setUpdateFailures(failed);
    }
  };

  if (loadError !== null && mods.length === 0) return <ListFailure text={loadError} onRetry={reload} />;
  if (loading && mods.length === 0) return <div className="installed-mods hint">{t.modsLoading}</div>;
  if (mods.length === 0) {
    return (
      <div className="installed-mods">
        <div className="hint empty-hint">
          {t.modsEmptyLead}
          <b>{t.modsEmptyPage}</b>
          {t.modsEmptyTail}
        </div>
      </div>
    );
  }

  const disabledCount = mods.filter((m) => !m.enabled).length;
  const offerCount = Object.keys(offers).length;
  const shown = filterMods(mods, filter);
  const view = pageOf(shown, page);

  return (
    <div className="installed-mods">
      <div className="mods-toolbar">
        <span className="hint small">
          {t.modsCount(mods.length)}
          {disabledCount > 0 && t.modsDisabledCount(disabledCount)}
          {offerCount > 0 && t.modsUpdateCount(offerCount)}
        </span>
        {offerCount >= 2 && (
          <button
            type="button"
            className="btn primary small-btn"
            disabled={updatingAll || busyFile !== null}
            onClick={() => void updateAll()}
          >
            {updatingAll ? (
              <>
                <span className="spinner" />
                {t.updatingAll}
              </>
            ) : (
              t.updateAll
            )}
          </button>
        )}
        {mods.length > PAGE_SIZE && (
          <input
            className="search-input small mods-filter"
            type="text"
            value={filter}
            placeholder={t.modsFilterPlaceholder}
            onChange={(e) => {
              setFilter(e.target.value);
              setPage(0);
            }}
          />
        )}
      </div>

      {checkFailed.length > 0 && <div className="hint small update-check-failed">{t.updateCheckFailed(checkFailed)}</div>}
      <ActionFailure text={actionError} />
      <FailureList lead={t.updateAllFailedLead} entries={updateFailures} />
      {shown.length === 0 && <div className="hint">{t.modsNoMatch(filter)}</div>}

      {view.rows.map((mod) => {
        const offer = offers[mod.filename];
        const busy = busyFile === mod.filename;
        return (
          <div key={mod.filename} className={mod.enabled ? 'installed-mod-row' : 'installed-mod-row disabled'}>
            <div className="installed-mod-icon">
              <Picture src={mod.icon_url} alt="" fallback={t.modNoIcon} />
            </div>
            <div className="installed-mod-text">
              <div className="installed-mod-name">{mod.project_title ?? mod.filename}</div>
              <div className="installed-mod-hint">
                {mod.version_number ?? formatFileSize(mod.size)}
                {!mod.enabled && t.disabledSuffix}
              </div>
            </div>
            {offer && (
              <button
                type="button"
                className="btn primary small-btn"
                title={t.updateTooltip(offer.version_number)}
                disabled={busy}
                onClick={() => void update(mod, offer)}
              >
                {t.updateButton(offer.version_number)}
              </button>
            )}
            <button
              type="button"
              className={mod.enabled ? 'toggle-switch on' : 'toggle-switch'}
              title={mod.enabled ? t.switchOffTooltip : t.switchOnTooltip}
              role="switch"
              aria-checked={mod.enabled}
              aria-label={mod.project_title ?? mod.filename}
              disabled={busy}
              onClick={() => void toggle(mod)}
            >
              <span className="toggle-knob" />
            </button>
            <button
              type="button"
              className="btn ghost danger"
              aria-label={t.removeLabel(mod.project_title ?? mod.filename)}
              disabled={busy}
              onClick={() => setAsking(mod)}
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
          onConfirm={() => void remove(asking)}
          onCancel={() => setAsking(null)}
        />
      )}
    </div>
  );
}
