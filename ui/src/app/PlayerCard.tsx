import './playerCard.css';
import { useEffect, useState, type CSSProperties } from 'react';
import { avatarServiceUrl } from '../lib/config';
import type { AccountStore } from '../lib/types';
import { canonicalRank, fetchRanks, FALLBACK_COLOR, FALLBACK_GLOW, rankStyle } from '../pages/team/ranks';
import { rankFailed } from './texts';

export const RANKS_REFRESH_MS = 300_000;

export interface PlayerCardProps {
  accounts: AccountStore;
}

function bodyByName(name: string): string {
  return `${avatarServiceUrl}/body/${encodeURIComponent(name)}/300`;
}

/** The mark of an account whose pictures by name and by UUID both failed. */
function bodyGone(uuid: string): string {
  return `gone:${uuid}`;
}

function bodyByUuid(uuid: string): string {
  return `${avatarServiceUrl}/body/${encodeURIComponent(uuid)}/300`;
}

// The active player's card in the bottom right corner, coloured by the rank
// the ranks file gives them. The file is read again every five minutes; while
// the last read failed, the card keeps the ranks it had and says so.
export function PlayerCard({ accounts }: PlayerCardProps) {
  const [ranks, setRanks] = useState<Record<string, string>>({});
  const [failedBody, setFailedBody] = useState<string | null>(null);
  const [ranksFailed, setRanksFailed] = useState(false);

  useEffect(() => {
    let alive = true;
    const load = () =>
      fetchRanks().then(
        (file) => {
          if (!alive) return;
          const readable = file !== null && typeof file === 'object' && typeof file.ranks === 'object' && file.ranks !== null;
          if (readable) setRanks(file.ranks!);
          setRanksFailed(!readable);
        },
        () => alive && setRanksFailed(true),
      );
    void load();
    const timer = setInterval(load, RANKS_REFRESH_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);

  const active = accounts.accounts.find((a) => a.uuid === accounts.active_uuid);
  if (!active) return null;
  const key = Object.prototype.hasOwnProperty.call(ranks, active.uuid.toLowerCase()) ? ranks[active.uuid.toLowerCase()] : undefined;
  const style = key !== undefined ? rankStyle(canonicalRank(String(key))) : null;
  const byName = bodyByName(active.username);
  // Once the picture by name has failed, the one by UUID is tried, and never again after that.
  const src = failedBody === byName ? bodyByUuid(active.uuid) : byName;

  // A landmark of its own: it floats beside the page, outside the main area.
  return (
    <aside
      className="player-card"
      aria-label={active.username}
      style={{ '--rank-color': style?.color ?? FALLBACK_COLOR, '--rank-glow': style?.textGlow ?? FALLBACK_GLOW } as CSSProperties}
    >
      <div className="player-card-aura" />
      {style && (
        <span className="player-card-rank" style={{ background: style.pillGradient, color: style.pillText }}>
          {style.label}
        </span>
      )}
      <div className="player-card-name">{active.username}</div>
      {ranksFailed && <div className="player-card-failure">{rankFailed}</div>}
      <div className="player-card-body">
        {failedBody === bodyGone(active.uuid) ? (
          // Neither picture loads: the player's initial stands in, as for the head pictures.
          <span className="player-card-initial" aria-hidden="true">
            {(active.username.trim()[0] ?? '?').toUpperCase()}
          </span>
        ) : (
          <img
            src={src}
            alt={active.username}
            onError={() => setFailedBody(src === byName ? byName : bodyGone(active.uuid))}
          />
        )}
      </div>
    </aside>
  );
}
