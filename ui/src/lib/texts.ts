// Texts of the shared page services that reach the player.

export const loaderLabels: Record<string, string> = {
  fabric: '🧵 Fabric',
  quilt: '🪡 Quilt',
  forge: '⚒️ Forge',
  neoforge: '🦊 NeoForge',
  vanilla: '🍦 Vanilla',
};

export const themeNames = {
  quarn: 'Quarn Lila',
  ozean: 'Ozean',
  wald: 'Wald',
  sunset: 'Sunset',
  mitternacht: 'Mitternacht',
} as const;

export const accentNames = {
  lavender: 'Lila',
  pink: 'Pink',
  blue: 'Blau',
  green: 'Grün',
  orange: 'Orange',
  red: 'Rot',
} as const;

// An outside address the system browser could not be asked to open.
export const openAddressFailed = 'Adresse konnte nicht geöffnet werden: ';

export const playtimeNone = '—';
export const playtimeMinutesSuffix = ' min';
export const playtimeHoursSuffix = ' h';

// Demo backend
export const demoCopySuffix = ' (Kopie)';
export const demoUnknownInstanceName = 'Instanz';
export const demoCrashExcerpt = 'Demo-Modus: kein echter Crash-Log vorhanden.';
export const demoUnknownCommandWarning = '[demo] Unbekanntes Kommando: ';

// Icons a player may give an instance, in the order the emoji menu offers them.
export const instanceEmojiChoices = [
  '⛏️',
  '🗡️',
  '🏰',
  '🐉',
  '🌋',
  '🌊',
  '🚀',
  '🎃',
  '💎',
  '🔥',
  '🌲',
  '⚡',
  '🍀',
  '👑',
  '🧨',
  '🛡️',
] as const;

// Relative times ("vor 5 min")
export const justNow = 'gerade eben';
export const agoPrefix = 'vor ';
export const agoMinutes = ' min';
export const agoHours = ' h';
export const agoDays = ' Tagen';

// Outside requests (the German words of their failures are lib/errors.ts)
export const requestTimedOut = 'Zeitüberschreitung: ';
