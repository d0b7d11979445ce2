import './team.css';
import { useEffect, useState, type CSSProperties } from 'react';
import { Avatar } from '../../components/Avatar';
import { ExternalLink } from '../../components/ExternalLink';
import { RetryLine } from '../../components/RetryLine';
import { avatarUrl, profileUrl } from '../../lib/config';
import { failureLine } from '../../lib/errors';
import { fetchRanks, groupByRank, rankStyle, type RankedPlayer, type RanksFile } from './ranks';
import * as t from './texts';

export function PlayerChip({ player, accent }: { player: RankedPlayer; accent: string }) {
  return (
    <ExternalLink className="player-chip team-chip" href={profileUrl(player.uuid)} style={{ '--chip-accent': accent } as CSSProperties}>
      <Avatar className="team-chip-head" src={avatarUrl(player.uuid, 48)} name={player.username} size={40} loading="lazy" />
      <span>{player.username}</span>
    </ExternalLink>
  );
}

export function RankGroup({ rank, players }: { rank: string; players: RankedPlayer[] }) {
  const s = rankStyle(rank);
  return (
    <section className="rank-group">
      <div className="rank-head">
        <span className="rank-pill" style={{ background: s.pillGradient, color: s.pillText, boxShadow: `0 4px 18px ${s.textGlow}` }}>
          {s.label}
        </span>
        <span className="rank-count">{players.length}</span>
        <span className="rank-divider" style={{ background: `linear-gradient(90deg, ${s.color}, transparent)` }} />
      </div>
      <div className="team-grid">
        {players.map((p, i) => (
          <PlayerChip key={p.uuid + i} player={p} accent={s.color} />
        ))}
      </div>
    </section>
  );
}

export function TeamPage() {
  const [data, setData] = useState<RanksFile | null>(null);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [loads, setLoads] = useState(0);

  useEffect(() => {
    let alive = true;
    fetchRanks().then(
      (d) => {
        if (!alive) return;
        setData(d);
        setLoading(false);
      },
      (e) => {
        if (!alive) return;
        setError(failureLine(t.loadFailed, e));
        setLoading(false);
      },
    );
    return () => {
      alive = false;
    };
  }, [loads]);

  const retry = () => {
    setError(null);
    setLoading(true);
    setLoads((n) => n + 1);
  };

  const players = Array.isArray(data?.players) ? data!.players : null;
  const groups = players ? groupByRank(players) : [];

  return (
    <div className="page team-page">
      <header className="page-header">
        <div>
          <h1>{t.title}</h1>
          <p className="hint">
            {t.subtitle}
            {players && (
              <>
                {t.membersSeparator}
                <span className="mono">{t.members(players.length)}</span>
              </>
            )}
          </p>
        </div>
      </header>
      {loading && <p className="hint">{t.loading}</p>}
      {error !== null && <RetryLine text={error} onRetry={retry} />}
      {data && !players && <div className="error-box">{t.noList}</div>}
      <div className="rank-groups">
        {groups.map((g) => (
          <RankGroup key={g.rank} rank={g.rank} players={g.players} />
        ))}
      </div>
    </div>
  );
}
