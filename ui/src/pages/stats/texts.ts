// Texts of the stats page.
export const title = '📊 Statistik';
export const loading = 'Lade...';
export const subtitle = 'Deine Zahlen auf einen Blick';
export const tiles = {
  instances: ['📦', 'Modpacks'],
  mods: ['🧩', 'Mods installiert'],
  played: ['🎮', 'davon schon gespielt'],
  ram: ['🧠', 'GB RAM verteilt'],
  launches: ['▶', 'Spiel-Starts'],
  playtime: ['⏱️', 'Spielzeit (seit Update)'],
} as const;
export const noPlaytime = '0';
export const mostPlayedTitle = '🎮 Meist gespielt';
export const launchesHint = (n: number) => `▶ ${n}×`;
export const modsTitle = '🧩 Mods pro Modpack';
export const loadersTitle = '⚙️ Deine Loader';
export const loaderCount = (label: string, n: number) => `${label}×${n}`;
export const recentTitle = '🏆 Zuletzt gespielt';
export const recentHint = (loader: string, version: string) => `${loader} · ${version}`;
export const empty = 'Noch keine Modpacks — erstell erst eins, dann gibt\'s hier Zahlen! 📈';
export const medals = ['🥇', '🥈', '🥉'];
export const place = (i: number) => (i < 3 ? medals[i] : `${i + 1}.`);
// Failures the page would otherwise leave unsaid.
export const loadFailed = 'Modpacks konnten nicht geladen werden: ';
export const modsUnread = (names: string[]) => `Mods konnten nicht gelesen werden bei: ${names.join(', ')} (nicht mitgezählt)`;
export const modsUnknown = '?';
