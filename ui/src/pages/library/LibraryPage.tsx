import { useCallback, useEffect, useLayoutEffect, useRef, useState } from 'react';
import type { ReactNode, RefObject } from 'react';
import { CrashDialog } from '../../components/CrashDialog';
import { CreateInstanceDialog } from '../../components/CreateInstanceDialog';
import { InstalledModsList } from '../../components/InstalledModsList';
import { useBringIntoView } from '../../components/InView';
import { InstanceResourceList } from '../../components/InstanceResourceList';
import { RamEditor } from '../../components/RamEditor';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { alertFailure, failureLine, failureText, isRetryable } from '../../lib/errors';
import { newJobId } from '../../lib/jobs';
import { loaderLabel } from '../../lib/loader';
import { instanceGradient, instanceIconText, isFavorite, setInstanceEmoji, toggleFavorite } from '../../lib/marks';
import { formatPlaytime, playStatsFor } from '../../lib/playstats';
import { instanceEmojiChoices } from '../../lib/texts';
import type { Instance } from '../../lib/types';
import { DeleteConfirm } from './DeleteConfirm';
import { FpsBoostDialog, type FpsBoostState } from './FpsBoostDialog';
import { progressOf, runStateOf } from './launchFlow';
import { ActionArea, GameLogCard, joinServer, ProgressBar, RunErrorBox, StatusDot } from './LaunchPieces';
import { LoaderPicker } from './LoaderPicker';
import * as t from './texts';
import { useLaunchFlow, type LaunchFlow, type LaunchSession } from './useLaunchFlow';

export type ContentTab = 'mods' | 'resourcepacks' | 'shaderpacks';

/** Instances that pass the search: blank text passes all, else name, version or loader contain it. */
export function filterInstances(instances: Instance[], search: string): Instance[] {
  if (search.trim() === '') return instances;
  const q = search.toLowerCase();
  return instances.filter(
    (i) => i.name.toLowerCase().includes(q) || i.version_id.toLowerCase().includes(q) || i.loader.toLowerCase().includes(q),
  );
}

/** Favourites first; inside both groups the core's order stays. */
export function displayOrder(instances: Instance[]): Instance[] {
  const fav = instances.filter((i) => isFavorite(i.id));
  return fav.concat(instances.filter((i) => !isFavorite(i.id)));
}

/** The selection after a reload: the requested instance, else the current choice, else the first. */
export function pickSelection(list: Instance[], initial: string | null, current: string | null): string | null {
  if (initial !== null && list.some((i) => i.id === initial)) return initial;
  if (current !== null) return current;
  return list[0]?.id ?? null;
}

function playedMinutes(id: string): number {
  return playStatsFor(id).minutes;
}

export interface LibraryPageProps {
  /** The frame's launch session: games are followed while the page is not shown. */
  launches: LaunchSession;
  initialInstanceId: string | null;
  onOpenDiscover?: (instanceId: string) => void;
}

export function LibraryPage({ launches, initialInstanceId, onOpenDiscover }: LibraryPageProps) {
  const [instances, setInstances] = useState<Instance[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [createOpen, setCreateOpen] = useState(false);
  const [deleteCandidate, setDeleteCandidate] = useState<Instance | null>(null);
  const [deleting, setDeleting] = useState(false);
  const [duplicating, setDuplicating] = useState(false);
  const [pvpBusy, setPvpBusy] = useState(false);
  const [contentTab, setContentTab] = useState<ContentTab>('mods');
  const [search, setSearch] = useState('');
  const [fpsRun, setFpsRun] = useState<FpsBoostState | null>(null);
  // Raised after every operation that changes an instance's folder behind the mods list's back.
  const [modsRefresh, setModsRefresh] = useState(0);
  const [emojiMenuOpen, setEmojiMenuOpen] = useState(false);
  const [advancedOpen, setAdvancedOpen] = useState(false);
  const [listError, setListError] = useState<string | null>(null);
  const [revealId, setRevealId] = useState<string | null>(null);
  const [, setMarkCounter] = useState(0);
  const bumpMarks = () => setMarkCounter((n) => n + 1);

  const flow = useLaunchFlow(launches);

  const logEnd = useRef<HTMLDivElement | null>(null);
  const initial = useRef(initialInstanceId);
  useLayoutEffect(() => {
    initial.current = initialInstanceId;
  });
  const alive = useRef(true);

  // Answers of overlapping reloads may arrive in any order; only the latest
  // request reflects every change made before it, so earlier ones are dropped.
  const reloadSeq = useRef(0);
  const reloadInstances = useCallback(async (): Promise<Instance[] | null> => {
    const mine = ++reloadSeq.current;
    const list = await api.listInstances();
    if (mine !== reloadSeq.current) return null;
    // The demo backend answers with the very list it edits in place; a fresh
    // array makes every reload draw the page again.
    setInstances([...list]);
    setSelectedId((cur) => pickSelection(list, initial.current, cur));
    setListError(null);
    return list;
  }, []);
  // A reload nobody waits for shows its failure above the list (the list stays as it was).
  const reloadQuietly = useCallback(() => {
    const run = reloadInstances();
    const mine = reloadSeq.current;
    return run.catch((e: unknown) => {
      if (mine === reloadSeq.current) setListError(failureLine(t.listFailed, e));
      return null;
    });
  }, [reloadInstances]);

  // A new or copied modpack is selected and its row brought into view, also when it lands at the
  // end of a long list; a search that would hide it is cleared.
  const showMade = (made: Instance) => {
    setSelectedId(made.id);
    setRevealId(made.id);
    setSearch((s) => (filterInstances([made], s).length === 0 ? '' : s));
  };

  useEffect(() => {
    alive.current = true;
    void reloadQuietly();
    return () => {
      alive.current = false;
    };
  }, [reloadQuietly]);

  useEffect(() => {
    logEnd.current?.scrollIntoView?.({ behavior: 'smooth' });
  }, [flow.gameLog]);

  const selected = instances.find((i) => i.id === selectedId) ?? null;

  const switchPvp = async (inst: Instance) => {
    setPvpBusy(true);
    try {
      await api.setPvpSettings(inst.id, !inst.pvp_settings_enabled);
      await reloadInstances();
    } catch (e) {
      alertFailure(t.pvpFailed, e);
    } finally {
      setPvpBusy(false);
    }
  };

  const duplicateInstance = async (id: string) => {
    setDuplicating(true);
    try {
      const copy = await api.duplicateInstance(id);
      await reloadInstances();
      showMade(copy);
    } catch (e) {
      alertFailure(t.duplicateFailed, e);
    } finally {
      setDuplicating(false);
    }
  };

  const deleteInstance = async (candidate: Instance) => {
    setDeleting(true);
    try {
      await api.deleteInstance(candidate.id);
    } catch (e) {
      setDeleting(false);
      setDeleteCandidate(null);
      alertFailure(t.deleteFailed, e);
      void reloadQuietly();
      return;
    }
    setDeleting(false);
    setDeleteCandidate(null);
    setSelectedId(null);
    void reloadQuietly();
  };

  // A boost's answer counts only while its dialog is open: after a cancel, the next run's dialog
  // is not the place for the old run's result.
  const fpsJob = useRef<string | null>(null);
  const fpsEnded = (id: string) => {
    flow.fpsBoostEnded(id);
    setModsRefresh((n) => n + 1);
  };
  const startFpsBoost = (id: string) => {
    const jobId = newJobId('fps');
    fpsJob.current = jobId;
    setFpsRun({ instanceId: id, jobId, state: 'running', result: null });
    api.fpsBoost(id, jobId).then(
      (result) => {
        if (!alive.current) return;
        fpsEnded(id);
        if (fpsJob.current === jobId) setFpsRun({ instanceId: id, jobId, state: 'done', result });
      },
      (e: unknown) => {
        if (!alive.current) return;
        fpsEnded(id);
        if (fpsJob.current === jobId)
          setFpsRun({
            instanceId: id,
            jobId,
            state: 'error',
            result: null,
            error: t.fpsFailed + (failureText(e) || t.fpsUnknownError),
            retryable: isRetryable(e),
          });
      },
    );
  };
  // The dialog goes at once; the core ends the run's request and its reply refreshes the list.
  const cancelFpsBoost = (run: FpsBoostState) => {
    fpsJob.current = null;
    setFpsRun(null);
    api.cancelJob(run.jobId).catch((e: unknown) => alertFailure(t.fpsCancelFailed, e));
  };

  const openFolder = (id: string) => {
    api.openInstanceFolder(id).catch((e: unknown) => alertFailure(t.openFolderFailed, e));
  };

  const crash = flow.pendingCrash;
  const crashedInstance = crash ? instances.find((i) => i.id === crash.instanceId) : undefined;

  return (
    <div className="page library" data-page="library">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <div className="hint">
            {instances.length}
            {t.countSuffix(instances.length)}
          </div>
        </div>
        <button type="button" className="btn primary" onClick={() => setCreateOpen(true)}>
          {t.newButton}
        </button>
      </header>

      <div className="library-body">
        <div className="instance-list">
          {listError !== null && (
            <RetryLine text={listError} onRetry={() => void reloadQuietly()} />
          )}
          {instances.length === 0 && listError !== null ? null : instances.length === 0 ? (
            <div className="instance-list-empty">
              <p className="hint">{t.emptyList}</p>
              <button type="button" className="btn primary" onClick={() => setCreateOpen(true)}>
                {t.firstButton}
              </button>
            </div>
          ) : (
            <>
              <input
                className="search-input"
                type="text"
                value={search}
                placeholder={t.searchPlaceholder}
                onChange={(e) => {
                  // A row the search hides and shows again is not brought into view again.
                  setRevealId(null);
                  setSearch(e.target.value);
                }}
              />
              {displayOrder(filterInstances(instances, search)).map((inst) => (
                <InstanceRow
                  key={inst.id}
                  instance={inst}
                  active={inst.id === selectedId}
                  reveal={inst.id === revealId}
                  onSelect={() => setSelectedId(inst.id)}
                  dot={<StatusDot state={runStateOf(flow.runStates, inst.id)} />}
                />
              ))}
            </>
          )}
        </div>

        {selected === null ? (
          <div className="instance-detail instance-detail-empty">
            <div className="big-emoji">{t.noSelectionIcon}</div>
            <div>{t.noSelectionLines[0]}</div>
            <div>{t.noSelectionLines[1]}</div>
          </div>
        ) : (
          <InstanceDetail
            instance={selected}
            flow={flow}
            emojiMenuOpen={emojiMenuOpen}
            onToggleEmojiMenu={() => setEmojiMenuOpen((o) => !o)}
            onChooseEmoji={(emoji) => {
              setInstanceEmoji(selected.id, emoji);
              setEmojiMenuOpen(false);
              bumpMarks();
            }}
            onToggleFavorite={() => {
              toggleFavorite(selected.id);
              bumpMarks();
            }}
            onDelete={() => setDeleteCandidate(selected)}
            fpsRunning={fpsRun?.state === 'running'}
            onFpsBoost={() => startFpsBoost(selected.id)}
            pvpBusy={pvpBusy}
            onPvp={() => void switchPvp(selected)}
            onReload={() => void reloadQuietly()}
            contentTab={contentTab}
            onContentTab={setContentTab}
            onOpenDiscover={onOpenDiscover}
            advancedOpen={advancedOpen}
            onToggleAdvanced={() => setAdvancedOpen((o) => !o)}
            duplicating={duplicating}
            onDuplicate={() => void duplicateInstance(selected.id)}
            onOpenFolder={() => openFolder(selected.id)}
            logEnd={logEnd}
            modsRefresh={modsRefresh}
          />
        )}
      </div>

      {createOpen && (
        <CreateInstanceDialog
          onClose={() => setCreateOpen(false)}
          onCreated={(created) => {
            setCreateOpen(false);
            void reloadQuietly().then((list) => {
              const made = list?.find((i) => i.id === created.id);
              if (made) showMade(made);
            });
          }}
        />
      )}
      {deleteCandidate && (
        <DeleteConfirm
          instance={deleteCandidate}
          busy={deleting}
          onConfirm={() => void deleteInstance(deleteCandidate)}
          onCancel={() => setDeleteCandidate(null)}
        />
      )}
      {fpsRun && (
        <FpsBoostDialog
          state={fpsRun.state}
          result={fpsRun.result}
          error={fpsRun.error}
          retryable={fpsRun.retryable}
          progress={progressOf(runStateOf(flow.runStates, fpsRun.instanceId))}
          onRetry={() => startFpsBoost(fpsRun.instanceId)}
          onCancel={() => cancelFpsBoost(fpsRun)}
          onClose={() => {
            fpsJob.current = null;
            setFpsRun(null);
            void reloadQuietly();
          }}
        />
      )}
      {crash && crashedInstance && (
        <CrashDialog
          key={crash.serial}
          instance={crashedInstance}
          analysis={crash.analysis}
          analysisError={crash.error}
          onClose={flow.clearPendingCrash}
          onChanged={() => setModsRefresh((n) => n + 1)}
          onRetry={() => {
            flow.clearPendingCrash();
            flow.startInstance(crashedInstance.id);
          }}
        />
      )}
    </div>
  );
}

interface InstanceRowProps {
  instance: Instance;
  active: boolean;
  /** Brought into view when this becomes true. */
  reveal: boolean;
  onSelect: () => void;
  dot: ReactNode;
}

function InstanceRow({ instance, active, reveal, onSelect, dot }: InstanceRowProps) {
  const minutes = playedMinutes(instance.id);
  const row = useBringIntoView<HTMLButtonElement>(reveal || null);
  return (
    <button ref={row} type="button" className={active ? 'instance-row active' : 'instance-row'} onClick={onSelect}>
      <span className="instance-icon" style={{ background: instanceGradient(instance.id) }}>
        {instanceIconText(instance)}
      </span>
      <span className="instance-row-text">
        <span className="instance-row-name">
          {isFavorite(instance.id) && <span title={t.favoriteTooltip}>{t.favoriteStar}</span>}
          {instance.name}
        </span>
        <span className="instance-row-meta">
          {loaderLabel(instance.loader)}
          {t.rowSeparator}
          {instance.version_id}
          {minutes >= 1 && t.rowPlaytimePrefix + formatPlaytime(minutes)}
        </span>
      </span>
      {dot}
    </button>
  );
}

interface InstanceDetailProps {
  instance: Instance;
  flow: LaunchFlow;
  emojiMenuOpen: boolean;
  onToggleEmojiMenu: () => void;
  onChooseEmoji: (emoji: string | null) => void;
  onToggleFavorite: () => void;
  onDelete: () => void;
  fpsRunning: boolean;
  onFpsBoost: () => void;
  pvpBusy: boolean;
  onPvp: () => void;
  onReload: () => void;
  contentTab: ContentTab;
  onContentTab: (tab: ContentTab) => void;
  onOpenDiscover?: (instanceId: string) => void;
  advancedOpen: boolean;
  onToggleAdvanced: () => void;
  duplicating: boolean;
  onDuplicate: () => void;
  onOpenFolder: () => void;
  logEnd: RefObject<HTMLDivElement | null>;
  modsRefresh: number;
}

function InstanceDetail(p: InstanceDetailProps) {
  const inst = p.instance;
  const state = runStateOf(p.flow.runStates, inst.id);
  const favorite = isFavorite(inst.id);
  const minutes = playedMinutes(inst.id);
  const vanilla = inst.loader === 'vanilla';
  const shownTab: ContentTab = p.contentTab === 'mods' && vanilla ? 'resourcepacks' : p.contentTab;
  const lines = p.flow.gameLog.filter((l) => l.instance_id === inst.id);

  const tab = (id: ContentTab, label: string) => (
    <button
      type="button"
      key={id}
      className={shownTab === id ? 'tab active' : 'tab'}
      onClick={() => p.onContentTab(id)}
    >
      {label}
    </button>
  );

  return (
    <div className="instance-detail">
      <div className="detail-head">
        <div className="detail-icon-wrap">
          <button
            type="button"
            className="instance-icon big icon-btn"
            style={{ background: instanceGradient(inst.id) }}
            title={t.iconTooltip}
            aria-label={t.iconTooltip}
            aria-expanded={p.emojiMenuOpen}
            onClick={p.onToggleEmojiMenu}
          >
            {instanceIconText(inst)}
          </button>
          {p.emojiMenuOpen && (
            <div className="emoji-menu">
              {instanceEmojiChoices.map((emoji) => (
                <button type="button" key={emoji} className="emoji-choice" onClick={() => p.onChooseEmoji(emoji)}>
                  {emoji}
                </button>
              ))}
              <button type="button" className="emoji-choice" title={t.noIconTooltip} aria-label={t.noIconTooltip} onClick={() => p.onChooseEmoji(null)}>
                {t.noIconLabel}
              </button>
            </div>
          )}
        </div>
        <div className="detail-title">
          <h2>
            {inst.name}{' '}
            <button
              type="button"
              className={favorite ? 'fav-toggle on' : 'fav-toggle'}
              title={favorite ? t.favOnTooltip : t.favOffTooltip}
              aria-label={favorite ? t.favOnTooltip : t.favOffTooltip}
              onClick={p.onToggleFavorite}
            >
              {favorite ? t.favOn : t.favOff}
            </button>
          </h2>
          <div className="hint">
            {loaderLabel(inst.loader)}
            {t.detailMinecraft}
            {inst.version_id}
            {t.detailSeparator}
            <span className="keep-together">
              {t.playtimeClock}
              {minutes >= 1 ? formatPlaytime(minutes) + t.playedSuffix : t.notPlayed}
            </span>
          </div>
        </div>
        <ActionArea
          state={state}
          onJoin={() => p.flow.startInstance(inst.id, joinServer)}
          onPlay={() => p.flow.startInstance(inst.id)}
          onStop={() => p.flow.stopInstance(inst.id)}
          onDelete={p.onDelete}
        />
      </div>

      <RunErrorBox state={state} />
      {p.flow.stopErrors[inst.id] !== undefined && (
        <div className="error-box" role="alert">
          {p.flow.stopErrors[inst.id]}
        </div>
      )}
      <ProgressBar state={state} />

      <div className="quick-options">
        {!vanilla && (
          <div className="quick-option">
            <div className="quick-text">
              <div className="quick-title">{t.fpsTitle}</div>
              <div className="hint">{t.fpsHint}</div>
            </div>
            <button type="button" className="btn primary" title={t.fpsTooltip} disabled={p.fpsRunning} onClick={p.onFpsBoost}>
              {t.fpsButton}
            </button>
          </div>
        )}
        <div className="quick-option">
          <div className="quick-text">
            <div className="quick-title">
              {t.pvpTitle}
              {inst.pvp_settings_enabled && <span className="tag active">{t.pvpOnTag}</span>}
            </div>
            <div className="hint">{t.pvpHint}</div>
          </div>
          <button
            type="button"
            className={inst.pvp_settings_enabled ? 'toggle-switch big on' : 'toggle-switch big'}
            title={inst.pvp_settings_enabled ? t.pvpSwitchOffTooltip : t.pvpSwitchOnTooltip}
            role="switch"
            aria-checked={inst.pvp_settings_enabled}
            aria-label={t.pvpTitle}
            disabled={p.pvpBusy}
            onClick={p.onPvp}
          >
            <span className="toggle-knob" />
          </button>
        </div>
      </div>

      <section className="card">
        <h3 className="card-title">{t.ramTitle}</h3>
        <div className="hint">{t.ramHint}</div>
        <RamEditor instance={inst} onChange={p.onReload} />
      </section>

      <section className="card">
        <div className="content-tabs">
          <div className="tabs">
            {!vanilla && tab('mods', t.tabMods)}
            {tab('resourcepacks', t.tabResourcepacks)}
            {tab('shaderpacks', t.tabShaders)}
          </div>
          {p.onOpenDiscover && (
            <button type="button" className="btn small-btn" onClick={() => p.onOpenDiscover!(inst.id)}>
              {t.addContent}
            </button>
          )}
        </div>
        {shownTab === 'mods' ? (
          <InstalledModsList instance={inst} refresh={p.modsRefresh} />
        ) : shownTab === 'resourcepacks' ? (
          <InstanceResourceList
            key="resourcepacks"
            instance={inst}
            subdir="resourcepacks"
            icon={t.resourcepackIcon}
            emptyHint={t.resourcepackEmpty}
          />
        ) : (
          <InstanceResourceList key="shaderpacks" instance={inst} subdir="shaderpacks" icon={t.shaderIcon} emptyHint={t.shaderEmpty} />
        )}
      </section>

      <button type="button" className="advanced-toggle" onClick={p.onToggleAdvanced}>
        {p.advancedOpen ? t.advancedExpanded : t.advancedCollapsed}
        {t.advancedLabel}
      </button>

      {p.advancedOpen && (
        <div className="advanced-grid">
          <section className="card">
            <h3 className="card-title">{t.loaderTitle}</h3>
            <div className="hint">{t.loaderHint}</div>
            <LoaderPicker instance={inst} onChanged={p.onReload} />
          </section>
          <section className="card">
            <h3 className="card-title">{t.actionsTitle}</h3>
            <div className="action-column">
              <button type="button" className="btn" onClick={p.onOpenFolder}>
                {t.openFolder}
              </button>
              <button type="button" className="btn" title={t.duplicateTooltip} disabled={p.duplicating} onClick={p.onDuplicate}>
                {p.duplicating ? (
                  <>
                    <span className="spinner" />
                    {t.duplicating}
                  </>
                ) : (
                  t.duplicate
                )}
              </button>
              <button type="button" className="btn danger ghost" onClick={p.onDelete}>
                {t.deleteModpack}
              </button>
            </div>
          </section>
        </div>
      )}

      <GameLogCard lines={lines} endRef={p.logEnd} />
    </div>
  );
}
