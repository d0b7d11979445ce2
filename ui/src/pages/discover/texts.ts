// Texts of the discover page and its project dialog.

export const discoverTabs = [
  { type: 'mod', label: 'Mods', emoji: '🧩' },
  { type: 'modpack', label: 'Modpacks', emoji: '📦' },
  { type: 'shader', label: 'Shaders', emoji: '✨' },
  { type: 'resourcepack', label: 'Resource Packs', emoji: '🎨' },
] as const;

export type DiscoverType = (typeof discoverTabs)[number]['type'];

export const loaderChoices = [
  { value: 'fabric', label: 'Fabric' },
  { value: 'quilt', label: 'Quilt' },
  { value: 'forge', label: 'Forge' },
  { value: 'neoforge', label: 'NeoForge' },
] as const;

// Spoken name of the loader choice beside the search field.
export const loaderSelectLabel = 'Loader';
export const title = 'Entdecken';
export const subtitle = 'Mods & Modpacks finden';
export const searchPlaceholder = (label: string) => `🔍  ${label} suchen...`;
export const versionPlaceholder = 'MC Version';
export const vanillaWarning = (name: string) =>
  `⚠ Dein Modpack "${name}" ist Vanilla — stell den Loader auf Fabric um damit Mods geladen werden.`;
export const searching = 'Suche...';
export const nothingFound = 'Nichts gefunden.';
export const sideTitle = 'Installieren in';
export const sideEmpty = 'Erstmal ein Modpack erstellen.';
export const sideSeparator = ' · ';

export const installedBadge = '✓ Installiert';
export const downloadsPrefix = '⬇ ';
export const followsPrefix = '★ ';
export const byPrefix = 'von ';

export const installedFor = (name: string | null) => (name ? `✓ Für „${name}“ installiert` : '✓ Für dieses Modpack installiert');
export const siteLinkPrefix = 'auf ';
export const versionsTitle = 'Versionen';
export const versionsLoading = 'Lade Versionen...';
export const versionsEmpty = 'Keine kompatible Version gefunden.';
export const versionMc = ' · MC';
export const noLoaders = '—';
export const dependencyHint = (n: number) => (n === 1 ? '+ 1 Abhängigkeit wird mitinstalliert' : `+ ${n} Abhängigkeiten werden mitinstalliert`);
export const installButton = 'Installieren';
export const installingButton = 'Lädt...';
export const installedButton = '✓ Installiert';
export const closeButton = 'Schließen';
export const noTarget = 'Kein Modpack ausgewählt';

// Failures the page would otherwise leave unsaid.
export const instancesFailed = 'Modpacks konnten nicht geladen werden: ';
export const categoriesFailed = 'Kategorien konnten nicht geladen werden.';
export const installedFailed = 'Installierte Mods konnten nicht gelesen werden: ';
export const searchFailed = 'Suche fehlgeschlagen: ';
export const versionsFailed = 'Versionen konnten nicht geladen werden: ';
export const installFailed = 'Installation fehlgeschlagen: ';
export const noFile = 'Diese Version hat keine Datei zum Herunterladen.';
