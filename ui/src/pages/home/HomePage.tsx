import './home.css';
import { useCallback, useEffect, useRef, useState, type CSSProperties } from 'react';
import { Avatar } from '../../components/Avatar';
import { Picture } from '../../components/Picture';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { modrinthProjectVersions } from '../../lib/catalogue';
import { avatarUrl, gameServerAddress, serverPort, serviceImage } from '../../lib/config';
import { failureLine } from '../../lib/errors';
import { loaderLabel } from '../../lib/loader';
import { instanceEmoji, isFavorite } from '../../lib/marks';
import { fetchServerStatus } from '../../lib/outside';
import { formatPlaytime, launchCounted, playStatsFor } from '../../lib/playstats';
import { relativeTime } from '../../lib/time';
import type { AccountStore, Instance, ServerStatus } from '../../lib/types';
import { colorForId, greetingForHour, recentInstances, tipOfTheDay } from './homeRules';
import * as t from './texts';

export interface HomePageProps {
  onOpenLibrary: (instanceId?: string) => void;
  onOpenDiscover: () => void;
  onOpenServer: () => void;
  accounts: AccountStore;
}

export interface ModpackNews {
  instance: Instance;
  latest_version: string;
}

type LaunchState = 'idle' | 'launching' | 'launched' | 'error';

const RESET_MS = 4000;

export interface ModpackNewsCheck {
  news: ModpackNews[];
  /** The catalogue modpacks whose check failed. */
  failed: Instance[];
}

/** Update news for catalogue modpacks, in instance-list order, and the modpacks that could not be checked. */
export async function checkModpackNews(list: Instance[]): Promise<ModpackNewsCheck> {
  if (!Array.isArray(list)) return { news: [], failed: [] };
  const found = await Promise.all(
    list.map(async (instance): Promise<ModpackNews | Instance | null> => {
      const pack = instance.modpack;
      if (!pack) return null;
      try {
        const versions = await modrinthProjectVersions(pack.project_id);
        const newest = versions[0];
        return newest && newest.id !== pack.version_id ? { instance, latest_version: newest.version_number } : null;
      } catch {
        return instance;
      }
    }),
  );
  return {
    news: found.filter((n): n is ModpackNews => n !== null && 'latest_version' in n),
    failed: found.filter((n): n is Instance => n !== null && !('latest_version' in n)),
  };
}

function InstanceCard({ instance, onOpen, showIcon, recent }: { instance: Instance; onOpen: () => void; showIcon: boolean; recent: boolean }) {
  const emoji = instanceEmoji(instance.id);
  const icon = showIcon ? serviceImage(instance.modpack?.icon_url) : null;
  const minutes = playStatsFor(instance.id).minutes;
  return (
    <button className="home-card" style={{ '--card-color': colorForId(instance.id) } as CSSProperties} onClick={onOpen}>
      <div className="home-card-tile">
        <Picture src={icon} alt="" width={44} height={44} fallback={emoji ?? instance.name.charAt(0).toUpperCase()} />
      </div>
      <div className="home-card-text">
        <div className="home-card-name">{instance.name}</div>
        <div className="home-card-meta">
          {loaderLabel(instance.loader)}
          {t.cardMc}
          {instance.version_id}
          {minutes >= 1 && (
            <>
              {t.cardSeparator}
              <span className="keep-together">{t.cardPlaytimeClock + formatPlaytime(minutes)}</span>
            </>
          )}
        </div>
        {recent && instance.last_played && <div className="home-card-when">{relativeTime(instance.last_played)}</div>}
      </div>
    </button>
  );
}

export function HomePage({ onOpenLibrary, onOpenDiscover, onOpenServer, accounts }: HomePageProps) {
  const [instances, setInstances] = useState<Instance[]>([]);
  const [news, setNews] = useState<ModpackNewsCheck>({ news: [], failed: [] });
  const [status, setStatus] = useState<ServerStatus | null>(null);
  const [statusError, setStatusError] = useState<string | null>(null);
  const [listError, setListError] = useState<string | null>(null);
  const [listed, setListed] = useState(false);
  const [launch, setLaunch] = useState<LaunchState>('idle');
  // Why the last start failed, until the next one.
  const [launchError, setLaunchError] = useState<string | null>(null);
  const launchRef = useRef<LaunchState>('idle');
  const alive = useRef(true);

  const loadStatus = useCallback(() => {
    fetchServerStatus().then(
      (s) => {
        if (!alive.current) return;
        setStatus(s);
        setStatusError(null);
      },
      (e: unknown) => alive.current && setStatusError(failureLine(t.statusFailed, e)),
    );
  }, []);

  const loadInstances = useCallback(() => {
    api.listInstances().then(
      (list) => {
        if (!alive.current) return;
        setInstances(list);
        setListed(true);
        setListError(null);
        void checkModpackNews(list).then((n) => alive.current && setNews(n));
      },
      (e: unknown) => alive.current && setListError(failureLine(t.instancesFailed, e)),
    );
  }, []);

  useEffect(() => {
    alive.current = true;
    loadStatus();
    loadInstances();
    return () => {
      alive.current = false;
    };
  }, [loadStatus, loadInstances]);

  const active = accounts.accounts.find((a) => a.uuid === accounts.active_uuid);
  const greeting = greetingForHour();
  const recent = recentInstances(instances);
  const favorites = instances.filter((i) => isFavorite(i.id)).slice(0, 4);
  const target = recent[0] ?? instances[0] ?? null;
  const online = status?.online === true;
  // Only a status service that says the server is offline takes the start away: while it is
  // being asked, or when it cannot be asked (a train, a firewall), the server may well be up.
  const knownOffline = status !== null && !online && statusError === null;

  const setLaunchState = (s: LaunchState) => {
    launchRef.current = s;
    if (alive.current) setLaunch(s);
  };

  const launchToServer = () => {
    if (!target || launchRef.current === 'launching') return;
    setLaunchState('launching');
    setLaunchError(null);
    const done = (s: LaunchState) => {
      setLaunchState(s);
      setTimeout(() => setLaunchState('idle'), RESET_MS);
    };
    const id = target.id;
    launchCounted(id, () => api.launchInstance(id, { host: gameServerAddress, port: serverPort })).then(
      () => done('launched'),
      (e: unknown) => {
        if (alive.current) setLaunchError(failureLine(t.launchFailed, e));
        done('error');
      },
    );
  };

  const playLabel =
    launch === 'launching' ? (
      <>
        <span className="spinner" />
        {t.playLaunching}
      </>
    ) : launch === 'launched' ? (
      t.playLaunched
    ) : launch === 'error' ? (
      t.playError
    ) : (
      t.playIdle
    );

  const list = status?.players?.list ?? [];

  return (
    <div className="page home-page">
      <header className="home-hero">
        {active && <Avatar className="home-head" src={avatarUrl(active.uuid, 96)} name={active.username} size={64} />}
        <div className="home-hero-text">
          <h1>
            {greeting.text}
            {active && t.nameSeparator + active.username}
            {t.titleEnd}
            {greeting.emoji}
          </h1>
          <p className="hint">{online ? t.onlineSubtitle(status?.players?.online ?? 0) : t.defaultSubtitle}</p>
          <div className="home-actions">
            {!knownOffline && target && (
              <button className="btn primary big play-btn" disabled={launch === 'launching'} title={t.playTooltip(target.name)} onClick={launchToServer}>
                {playLabel}
              </button>
            )}
            <button className="btn" onClick={onOpenDiscover}>
              {t.discoverButton}
            </button>
            <button className="btn" onClick={() => onOpenLibrary()}>
              {t.libraryButton}
            </button>
          </div>
          {launchError !== null && (
            <div className="error-box home-launch-error" role="alert">
              {launchError}
            </div>
          )}
        </div>
      </header>

      {statusError !== null && <RetryLine className="error-box list-error home-failure" text={statusError} onRetry={loadStatus} />}
      {listError !== null && <RetryLine text={listError} onRetry={loadInstances} />}

      {status && (
        <button className="server-widget" onClick={onOpenServer}>
          <span className={`sw-dot ${online ? 'on' : 'off'}`} />
          <span className="sw-address">{gameServerAddress}</span>
          <span className="sw-info">
            {online ? (status.players ? t.widgetPlayers(status.players.online ?? 0) : t.widgetOnline) : t.widgetOffline}
          </span>
          {list.length > 0 && (
            <span className="sw-heads">
              {list.slice(0, 5).map((p, i) => (
                <Avatar
                  key={(p.uuid ?? '') + i}
                  className="sw-head"
                  src={avatarUrl(p.uuid ?? '', 32)}
                  name={p.name_clean ?? ''}
                  size={22}
                  label={p.name_clean ?? ''}
                />
              ))}
              {list.length > 5 && <span className="sw-more">{t.widgetMore(list.length - 5)}</span>}
            </span>
          )}
          <span className="sw-link">{t.widgetLink}</span>
        </button>
      )}

      <div className="tip-card card">
        <span className="tip-icon">{t.tipIcon}</span>
        <div>
          <div className="tip-label">{t.tipLabel}</div>
          <div className="tip-text">{tipOfTheDay()}</div>
        </div>
      </div>

      <div className="quarn-client-card card">
        <div className="qc-head">
          <span className="qc-icon">{t.clientIcon}</span>
          <div>
            <div className="qc-title">{t.clientTitle}</div>
            <div className="hint">{t.clientHint}</div>
          </div>
          <span className="qc-badge">{t.clientBadge}</span>
        </div>
        <div className="qc-keys">
          {t.clientKeys.map(([key, what]) => (
            <div className="qc-key" key={key}>
              <kbd>{key}</kbd>
              <span>{what}</span>
            </div>
          ))}
        </div>
      </div>

      {(news.news.length > 0 || news.failed.length > 0) && (
        <div className="news-card card">
          <h2>{t.newsTitle}</h2>
          {news.failed.length > 0 && <div className="alert error small">{t.newsFailed(news.failed.map((i) => i.name))}</div>}
          {news.news.map((n) => (
            <div className="news-row" key={n.instance.id}>
              <div>
                <div>
                  {t.newsLead}
                  <strong>{n.instance.modpack?.name}</strong>
                </div>
                <div className="hint">
                  {n.instance.modpack?.version_number}
                  {t.newsArrow}
                  {n.latest_version}
                </div>
              </div>
              <button className="btn" onClick={() => onOpenLibrary(n.instance.id)}>
                {t.newsOpen}
              </button>
            </div>
          ))}
        </div>
      )}

      {favorites.length > 0 && (
        <section className="home-section">
          <h2>{t.favoritesTitle}</h2>
          <div className="home-cards">
            {favorites.map((i) => (
              <InstanceCard key={i.id} instance={i} onOpen={() => onOpenLibrary(i.id)} showIcon={false} recent={false} />
            ))}
          </div>
        </section>
      )}

      <section className="home-section">
        <h2>{t.recentTitle}</h2>
        {recent.length === 0 ? (
          <div className="empty-state">
            <p>{t.recentEmpty}</p>
            {/* A first modpack is offered only when the list was read and holds none. */}
            {listed && instances.length === 0 && (
              <button className="btn primary" onClick={() => onOpenLibrary()}>
                {t.recentFirst}
              </button>
            )}
          </div>
        ) : (
          <div className="home-cards">
            {recent.map((i) => (
              <InstanceCard key={i.id} instance={i} onOpen={() => onOpenLibrary(i.id)} showIcon recent />
            ))}
          </div>
        )}
      </section>
    </div>
  );
}
