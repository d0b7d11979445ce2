// Texts of the application frame (sidebar, overlays' frame parts, badge).

export const navLabels = {
  home: 'Home',
  library: 'Modpacks',
  discover: 'Entdecken',
  server: 'Server',
  accounts: 'Accounts',
  team: 'Team',
  skin: 'Skin',
  stats: 'Statistik',
  tuning: 'Tuning',
  settings: 'Einstellungen',
} as const;

export const brandName = 'quarn';
export const brandLogoAlt = 'quarn';
export const brandVersionPrefix = 'launcher · v';

export const webLinkIcon = '🌐';
export const webLinkArrow = '↗';

export const serverBoxTooltip = 'IP kopieren';
export const serverBoxCaption = 'Server';
export const serverBoxCopyGlyph = '⧉';
export const serverBoxCopiedGlyph = '✓';
export const serverBoxCopyFailed = 'Kopieren fehlgeschlagen';
export const serverDotOnline = 'Server online';
export const serverDotOffline = 'Server offline';
export const serverDotAsking = 'Server-Status wird abgefragt…';
export const serverDotFailed = 'Server-Status unbekannt: ';

export const paletteTipLead = '🔍 Suche: ';
export const paletteTipKeys = ['Strg', '+', 'K'] as const;

export const accountHintSignedIn = 'Microsoft';
export const accountHintSignedOut = 'Nicht eingeloggt';

export const demoBadge = '🧪 Demo-Modus (Browser)';

export const pageLoading = 'Lade...';
export const pageLoadFailed = 'Diese Seite konnte nicht geladen werden.';

// A failed read of the account list, shown on the accounts page.
export const accountsFailed = 'Accounts konnten nicht geladen werden: ';

// The player card's rank, when the ranks file cannot be read.
export const rankFailed = '⚠️ Rang konnte nicht geladen werden';
