import './stats.css';
import { useEffect, useState } from 'react';
import { RetryLine } from '../../components/RetryLine';
import { api } from '../../lib/api';
import { failureLine } from '../../lib/errors';
import { loaderLabel } from '../../lib/loader';
import { allPlayStats, formatPlaytime } from '../../lib/playstats';
import { relativeTime } from '../../lib/time';
import { barPercent, byDescending, computeTotals, mostPlayed, type StatsRow } from './statsRules';
import * as t from './texts';

export function StatsPage() {
  const [rows, setRows] = useState<StatsRow[] | null>(null);
  const [loadError, setLoadError] = useState<string | null>(null);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    let alive = true;
    api.listInstances().then(
      async (list) => {
        const counts = await Promise.all(
          list.map((i) =>
            api.listInstanceMods(i.id).then(
              (mods) => (Array.isArray(mods) ? mods.length : 0),
              () => null,
            ),
          ),
        );
        if (alive) setRows(list.map((instance, i) => (counts[i] === null ? { instance, mods: 0, modsUnread: true } : { instance, mods: counts[i] })));
      },
      (e: unknown) => alive && setLoadError(failureLine(t.loadFailed, e)),
    );
    return () => {
      alive = false;
    };
  }, [loads]);

  if (!rows) {
    const retry = () => {
      setLoadError(null);
      setLoads((n) => n + 1);
    };
    return (
      <div className="page stats-page">
        <h1>{t.title}</h1>
        {loadError !== null ? <RetryLine text={loadError} onRetry={retry} /> : <p className="hint">{t.loading}</p>}
      </div>
    );
  }

  const stats = allPlayStats();
  const totals = computeTotals(rows, stats);
  const tiles: [readonly [string, string], string | number][] = [
    [t.tiles.instances, rows.length],
    [t.tiles.mods, totals.mods],
    [t.tiles.played, totals.played],
    [t.tiles.ram, Math.round(totals.memoryMb / 1024)],
    [t.tiles.launches, totals.launches],
    [t.tiles.playtime, totals.minutes < 1 ? t.noPlaytime : formatPlaytime(totals.minutes)],
  ];
  const unread = rows.filter((r) => r.modsUnread).map((r) => r.instance.name);
  const ranked = totals.launches > 0 ? mostPlayed(rows.map((r) => r.instance), allPlayStats()) : [];

  return (
    <div className="page stats-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">{t.subtitle}</p>
        </div>
      </header>

      <div className="stat-tiles">
        {tiles.map(([[emoji, label], value]) => (
          <div className="stat-tile" key={label}>
            <span className="stat-emoji">{emoji}</span>
            <span className="stat-number">{value}</span>
            <span className="hint small">{label}</span>
          </div>
        ))}
      </div>

      {rows.length === 0 && <div className="empty-state">{t.empty}</div>}

      {totals.launches > 0 && (
        <div className="card">
          <div className="card-title">{t.mostPlayedTitle}</div>
          {ranked.map((e, i) => (
            <div className="rank-row" key={e.instance.id}>
              <span className="place">{t.place(i)}</span>
              <span className="rank-name">{e.instance.name}</span>
              <span className="hint small">{t.launchesHint(e.stats.launches)}</span>
              <span className="rank-right">{formatPlaytime(e.stats.minutes)}</span>
            </div>
          ))}
        </div>
      )}

      {rows.length > 0 && (
        <div className="card">
          <div className="card-title">{t.modsTitle}</div>
          {unread.length > 0 && <div className="alert error">{t.modsUnread(unread)}</div>}
          {byDescending(rows, (r) => r.mods).map((r) => (
            <div className="bar-row" key={r.instance.id}>
              <span className="bar-name">{r.instance.name}</span>
              <span className="bar-track">
                <span className="bar-fill" style={{ width: `${barPercent(r.mods, totals.largestMods)}%` }} />
              </span>
              <span className="bar-count">{r.modsUnread ? t.modsUnknown : r.mods}</span>
            </div>
          ))}
        </div>
      )}

      {rows.length > 0 && (
        <div className="card">
          <div className="card-title">{t.loadersTitle}</div>
          <div className="loader-chips">
            {byDescending(totals.loaders, ([, n]) => n).map(([loader, n]) => (
              <span className="loader-chip" key={loader}>
                {t.loaderCount(loaderLabel(loader), n)}
              </span>
            ))}
          </div>
        </div>
      )}

      {totals.recent.length > 0 && (
        <div className="card">
          <div className="card-title">{t.recentTitle}</div>
          {totals.recent.map((i, n) => (
            <div className="rank-row" key={i.id}>
              <span className="place">{t.place(n)}</span>
              <span className="rank-name">{i.name}</span>
              <span className="hint small">{t.recentHint(loaderLabel(i.loader), i.version_id)}</span>
              <span className="rank-right">{relativeTime(i.last_played!)}</span>
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
