import './server.css';
import { useEffect, useRef, useState } from 'react';
import { Avatar } from '../../components/Avatar';
import { ExternalLink } from '../../components/ExternalLink';
import { Picture } from '../../components/Picture';
import { api } from '../../lib/api';
import { avatarUrl, gameServerAddress, hostOf, profileUrl, serverPort, serverWebAddress, serviceImage } from '../../lib/config';
import { failureLine, failureText } from '../../lib/errors';
import { openExternal } from '../../lib/links';
import { loaderLabel } from '../../lib/loader';
import { fetchServerStatus } from '../../lib/outside';
import { launchCounted } from '../../lib/playstats';
import { newestFirst } from '../../lib/time';
import type { Instance, ServerStatus } from '../../lib/types';
import { chartPaths, loadPlayerHistory, recordPlayerCount, type PlayerSample } from './history';
import * as t from './texts';

export const POLL_MS = 30_000;
const COPIED_MS = 1500;
const LAUNCHED_MS = 4000;

type JoinState = 'idle' | 'launching' | 'launched' | 'error';

export function PlayerHistoryChart({ points }: { points: PlayerSample[] }) {
  const { line, area, max } = chartPaths(points);
  return (
    <div className="player-chart">
      <svg viewBox="0 0 600 80" preserveAspectRatio="none" width="100%" height={90}>
        <path className="sparkline-area" d={area} />
        <path className="sparkline-line" d={line} />
      </svg>
      <div className="chart-legend">
        <span>{t.historyMax + max}</span>
        <span>{t.historyNow + points[points.length - 1].n}</span>
      </div>
    </div>
  );
}

export function motdText(status: ServerStatus | null): string | null {
  const clean = status?.motd?.clean;
  if (clean == null) return null;
  return Array.isArray(clean) ? clean.join('\n') : String(clean);
}

/**
 * Whether the join is refused: only when the last poll answered and said the server is offline.
 * While the status is unknown (still loading, or the poll failed) the join goes ahead, as it does
 * from home and the library.
 */
export function knownOffline(loading: boolean, error: string | null, status: ServerStatus | null): boolean {
  return !loading && error === null && status !== null && status.online !== true;
}

export function ServerPage() {
  const [status, setStatus] = useState<ServerStatus | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [loading, setLoading] = useState(true);
  const [copied, setCopied] = useState(false);
  // Said on the button until the next try.
  const [copyFailed, setCopyFailed] = useState(false);
  const [instances, setInstances] = useState<Instance[]>([]);
  const [selectedId, setSelectedId] = useState<string | null>(null);
  const [join, setJoin] = useState<JoinState>('idle');
  const [joinError, setJoinError] = useState<string | null>(null);
  const [instancesError, setInstancesError] = useState<string | null>(null);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [history, setHistory] = useState<PlayerSample[]>(loadPlayerHistory);
  const alive = useRef(true);

  useEffect(() => {
    alive.current = true;
    const poll = () => {
      fetchServerStatus().then(
        (reply) => {
          if (!alive.current) return;
          setStatus(reply);
          setError(null);
          if (reply.online === true && reply.players) setHistory(recordPlayerCount(Number(reply.players.online ?? 0)));
          setLoading(false);
        },
        (e) => {
          if (!alive.current) return;
          setError(failureText(e));
          setLoading(false);
        },
      );
    };
    poll();
    const timer = setInterval(poll, POLL_MS);
    api.listInstances().then(
      (list) => {
        if (!alive.current) return;
        setInstances(list);
        setSelectedId(newestFirst(list, (i) => i.last_played ?? '')[0]?.id ?? null);
      },
      (e: unknown) => alive.current && setInstancesError(failureLine(t.instancesFailed, e)),
    );
    return () => {
      alive.current = false;
      clearInterval(timer);
    };
  }, []);

  const online = status?.online === true;
  const offline = knownOffline(loading, error, status);
  // After a failed poll nobody knows: the pill says so rather than "Offline".
  const pill = loading
    ? { className: 'pill', text: t.pillLoading }
    : error !== null
      ? { className: 'pill unknown', text: t.pillUnknown }
      : online
        ? { className: 'pill on', text: t.pillOnline }
        : { className: 'pill off', text: t.pillOffline };
  const selected = instances.find((i) => i.id === selectedId) ?? null;
  const icon = serviceImage(status?.icon);
  const motd = motdText(status);
  const list = status?.players?.list ?? [];

  const copyAddress = () => {
    // Without a clipboard the write fails like any other.
    Promise.resolve()
      .then(() => navigator.clipboard.writeText(gameServerAddress))
      .then(
        () => {
          if (!alive.current) return;
          setCopyFailed(false);
          setCopied(true);
          setTimeout(() => alive.current && setCopied(false), COPIED_MS);
        },
        () => alive.current && setCopyFailed(true),
      );
  };

  const joinServer = () => {
    if (!selected) return;
    const id = selected.id;
    setJoin('launching');
    setJoinError(null);
    const server = { host: status?.host ?? gameServerAddress, port: status?.port ?? serverPort };
    launchCounted(id, () => api.launchInstance(id, server)).then(
      () => {
        if (!alive.current) return;
        setJoin('launched');
        setTimeout(() => alive.current && setJoin((s) => (s === 'launched' ? 'idle' : s)), LAUNCHED_MS);
      },
      (e) => {
        if (!alive.current) return;
        setJoinError(failureLine(t.joinFailed, e));
        setJoin('error');
      },
    );
  };

  return (
    <div className="page server-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
        <button className="btn" onClick={() => openExternal(serverWebAddress)}>
          {t.webButton(hostOf(serverWebAddress))}
        </button>
      </header>

      <div className="server-banner">
        <Picture className="server-icon" src={icon} width={80} height={80} alt="" fallback={<div className="server-icon placeholder">{t.iconFallback}</div>} />
        <div className="server-banner-body">
          <div className="server-name-row">
            <span className="server-name">{gameServerAddress}</span>
            <span className={pill.className}>{pill.text}</span>
          </div>
          {motd && <div className="server-motd">{motd}</div>}
          <div className="server-meta">
            <button className="copy-btn" onClick={copyAddress}>
              <span className="mono">{gameServerAddress}</span> {copyFailed && !copied ? (
                <span className="copy-state failed" role="alert">
                  {t.copyFailed}
                </span>
              ) : (
                <span className="copy-state">{copied ? t.copied : t.copy}</span>
              )}
            </button>
            {status?.version && <span>{t.mcPrefix + (status.version.name_clean ?? '')}</span>}
            {status?.players && <span>{t.playersCount(status.players.online ?? 0, status.players.max ?? 0)}</span>}
          </div>
          <div className="join-area">
            {instancesError !== null ? (
              <div className="join-error" role="alert">
                {instancesError}
              </div>
            ) : instances.length === 0 ? (
              <p className="hint">
                {t.noInstances}
                <br />
                {t.noInstancesHint}
              </p>
            ) : (
              <div className="join-row">
                <button
                  className="btn primary big join-btn"
                  disabled={!selected || join === 'launching' || offline}
                  title={selected ? t.joinTooltip(selected.name) : ''}
                  onClick={joinServer}
                >
                  {join === 'launching' ? (
                    <>
                      <span className="spinner" />
                      {t.joinLaunching}
                    </>
                  ) : join === 'launched' ? (
                    t.joinLaunched
                  ) : (
                    t.joinIdle
                  )}
                </button>
                {selected && (
                  <>
                    <span className="hint">{t.joinWith}</span>
                    <div className="picker">
                      <button
                        className="btn picker-btn"
                        title={selected.name}
                        disabled={instances.length < 2}
                        onClick={() => setPickerOpen((o) => !o)}
                      >
                        <span className="picker-name">{selected.name}</span>
                        {instances.length > 1 && <span>{t.caret}</span>}
                      </button>
                      {pickerOpen && instances.length > 1 && (
                        <div className="picker-menu">
                          {instances.map((i) => (
                            <button
                              key={i.id}
                              className={i.id === selectedId ? 'picker-item active' : 'picker-item'}
                              onClick={() => {
                                setSelectedId(i.id);
                                setPickerOpen(false);
                              }}
                            >
                              <span title={i.name}>{i.name}</span>
                              <span className="hint small">{loaderLabel(i.loader) + t.pickerSeparator + i.version_id}</span>
                            </button>
                          ))}
                        </div>
                      )}
                    </div>
                  </>
                )}
              </div>
            )}
            {offline && instances.length > 0 && <p className="hint join-hint">{t.joinNeedsOnline}</p>}
            {joinError && <div className="join-error">{joinError}</div>}
          </div>
        </div>
      </div>

      {error && <div className="error-box">{t.statusFailed + error}</div>}

      {history.length >= 3 && (
        <div className="card">
          <div className="card-title">{t.historyTitle}</div>
          <PlayerHistoryChart points={history} />
          <p className="hint small">{t.historyHint}</p>
        </div>
      )}

      {list.length > 0 ? (
        <div className="card">
          <div className="card-title">{t.playersTitle(list.length)}</div>
          <div className="player-grid">
            {list.map((p, i) => (
              <ExternalLink key={(p.uuid ?? '') + i} className="player-chip" href={profileUrl(p.uuid ?? '')}>
                <Avatar className="player-chip-head" src={avatarUrl(p.uuid ?? '', 40)} name={p.name_clean ?? ''} size={32} />
                <span>{p.name_clean}</span>
              </ExternalLink>
            ))}
          </div>
        </div>
      ) : (
        online &&
        (status?.players?.online ?? 0) > 0 && (
          <div className="card">
            <div className="card-title">{t.playersTitle(status!.players!.online!)}</div>
            <p className="hint">{t.playersHidden}</p>
          </div>
        )
      )}
    </div>
  );
}
