// The game server's ranks and how each is drawn. The keys are the `rank`
// values of the ranks file on the download server.
import { ranksFileUrl } from '../../lib/config';
import { fetchJson } from '../../lib/outside';
import { contrastRatio, darkenColor } from '../../lib/theme';

export interface RankedPlayer {
  uuid: string;
  username: string;
  rank: string;
}

export interface RanksFile {
  players?: RankedPlayer[];
  ranks?: Record<string, string>;
}

export interface RankStyle {
  label: string;
  color: string;
  gradient: string;
  /** The rank's badge: its text colour and a background that text reads on (4.5:1). */
  pillText: string;
  pillGradient: string;
  textGlow: string;
  priority: number;
}

export const PILL_DARK_TEXT = '#120b26';
export const PILL_LIGHT_TEXT = '#ffffff';
const READABLE = 4.5;

const gradientOf = (first: string, second: string) => `linear-gradient(135deg, ${first}, ${second})`;

/**
 * Dark text on a light rank colour; where dark text does not read on both
 * ends, white text on the colour darkened just enough.
 */
export function pillColours(first: string, second: string): { pillText: string; pillGradient: string } {
  const reads = (text: string, a: string, b: string) => Math.min(contrastRatio(text, a), contrastRatio(text, b)) >= READABLE;
  if (reads(PILL_DARK_TEXT, first, second)) return { pillText: PILL_DARK_TEXT, pillGradient: gradientOf(first, second) };
  for (let step = 1; step <= 20; step++) {
    const a = darkenColor(first, step * 0.05);
    const b = darkenColor(second, step * 0.05);
    if (reads(PILL_LIGHT_TEXT, a, b)) return { pillText: PILL_LIGHT_TEXT, pillGradient: gradientOf(a, b) };
  }
  return { pillText: PILL_LIGHT_TEXT, pillGradient: gradientOf('#000000', '#000000') };
}

const style = (label: string, color: string, second: string, glow: string, priority: number, first = color): RankStyle => ({
  label,
  color,
  gradient: gradientOf(first, second),
  ...pillColours(first, second),
  textGlow: glow,
  priority,
});

export const TOP_RANK = 'owner';
/** An older key of the top rank that some entries still carry. */
export const RANK_ALIAS = 'founder';

export const rankStyles: Record<string, RankStyle> = {
  owner: style('Owner', '#ff5d8f', '#ff7aa3', 'rgba(255, 93, 143, 0.5)', 100),
  admin: style('Admin', '#f5a93b', '#f6c75c', 'rgba(245, 169, 59, 0.5)', 80),
  developer: style('Developer', '#06b6d4', '#22d3ee', 'rgba(6, 182, 212, 0.5)', 70),
  moderator: style('Moderator', '#a78bfa', '#c4b5fd', 'rgba(167, 139, 250, 0.5)', 65),
  builder: style('Builder', '#2fd17b', '#5be39e', 'rgba(47, 209, 123, 0.5)', 60),
  supporter: style('Supporter', '#34d399', '#6ee7b7', 'rgba(52, 211, 153, 0.5)', 55),
  creator: style('Creator', '#fbbf24', '#fde047', 'rgba(251, 191, 36, 0.5)', 50),
  vip: style('VIP', '#ec4899', '#f472b6', 'rgba(236, 72, 153, 0.5)', 45),
  hardcore: style('Hardcore', '#dc2626', '#ef4444', 'rgba(220, 38, 38, 0.5)', 40),
  member: style('Member', '#6b7280', '#9ca3af', 'rgba(107, 114, 128, 0.3)', 10),
};
rankStyles[RANK_ALIAS] = rankStyles[TOP_RANK];

export const FALLBACK_COLOR = '#8a90a4';
export const FALLBACK_GLOW = 'rgba(138, 144, 164, 0.3)';

export function canonicalRank(key: string): string {
  return key === RANK_ALIAS ? TOP_RANK : key;
}

export function rankStyle(key: string): RankStyle {
  if (Object.prototype.hasOwnProperty.call(rankStyles, key)) return rankStyles[key];
  return style(key, FALLBACK_COLOR, FALLBACK_COLOR, FALLBACK_GLOW, 0, '#565d72');
}

export interface RankGroupData {
  rank: string;
  players: RankedPlayer[];
}

/** Players grouped by rank (alias folded in), names sorted, groups highest rank first. */
export function groupByRank(players: RankedPlayer[]): RankGroupData[] {
  const groups = new Map<string, RankedPlayer[]>();
  for (const p of players) {
    const key = canonicalRank(String(p.rank));
    if (!groups.has(key)) groups.set(key, []);
    groups.get(key)!.push(p);
  }
  const list = [...groups.entries()].map(([rank, members]) => ({
    rank,
    players: [...members].sort((a, b) => String(a.username).localeCompare(String(b.username))),
  }));
  return list
    .map((g, i) => ({ g, i }))
    .sort((a, b) => rankStyle(b.g.rank).priority - rankStyle(a.g.rank).priority || a.i - b.i)
    .map((e) => e.g);
}

/** GET the ranks file; a failure is an OutsideFailure. */
export function fetchRanks(): Promise<RanksFile> {
  return fetchJson<RanksFile>(ranksFileUrl);
}
