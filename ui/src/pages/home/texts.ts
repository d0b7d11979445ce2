// Texts of the home page.
import { gameServerAddress } from '../../lib/config';

export const dailyTips: string[] = [
  'Drück F4 im Spiel, um dein HUD vom Quarn Client zu verschieben.',
  'Halte C gedrückt, um zu zoomen — wie mit einem Fernrohr!',
  'Mit Rechtsshift öffnest du die Quarn-Client-Einstellungen im Spiel.',
  'Der 🚀 Spielen-Knopf bringt dich mit einem Klick direkt auf ' + gameServerAddress + '.',
  'In den Einstellungen kannst du die Farbe vom Launcher ändern. 🎨',
  'Drück die Tasten 1 bis 0, um schnell die Seiten zu wechseln!',
  'Auf der Statistik-Seite siehst du, wie viele Mods du installiert hast. 📊',
  'Probier mal das Ozean-Theme in den Einstellungen aus! 🌊',
  'Auf der Skin-Seite kannst du deinen Charakter in 3D drehen!',
  'Mehr RAM ist nicht immer besser — „Normal“ reicht meistens völlig.',
  'Im Entdecken-Tab findest du tausende Mods von Modrinth.',
  'FPS zu niedrig? Der FPS-Boost installiert dir die besten Performance-Mods.',
  'F3 + H im Spiel zeigt dir die Haltbarkeit von Werkzeugen an.',
  'Ein Schild in der zweiten Hand blockt Creeper-Explosionen ab!',
  'Katzen vertreiben Creeper — nimm eine mit auf deine Base. 🐱',
  'Bibliothek → Modpack anklicken → da kannst du Mods an- und ausschalten.',
  'Honig-Blöcke bremsen deinen Fall — praktisch für hohe Türme.',
  'Mit einem Boot kannst du Tiere einfangen und transportieren. ⛵',
];

export const greetings = {
  night: { text: 'Noch wach', emoji: '🌙' },
  morning: { text: 'Guten Morgen', emoji: '☀️' },
  day: { text: 'Hey', emoji: '👋' },
  evening: { text: 'Guten Abend', emoji: '🌆' },
  late: { text: 'Gute Nacht', emoji: '🌙' },
} as const;

export const nameSeparator = ', ';
export const titleEnd = '! ';
export const onlineSubtitle = (n: number) => `${gameServerAddress} ist online — ${n} Spieler warten auf dich!`;
export const defaultSubtitle = 'Such Mods, installier Modpacks oder spring direkt rein.';
export const playIdle = '▶ SPIELEN';
export const playLaunching = ' Starte…';
export const playLaunched = '✓ Gestartet';
export const playError = '✗ Fehler';
export const playTooltip = (name: string) => `Startet "${name}" und joint direkt auf ${gameServerAddress}`;
export const discoverButton = '🧭 Entdecken';
export const libraryButton = '📦 Modpacks';

export const widgetPlayers = (n: number) => `${n} Spieler online`;
export const widgetOnline = 'Online';
export const widgetOffline = 'Offline';
export const widgetMore = (n: number) => `+${n}`;
export const widgetLink = 'Zum Server →';

export const tipIcon = '💡';
export const tipLabel = 'Tipp des Tages';

export const clientIcon = '⚡';
export const clientTitle = 'Quarn Client ist aktiv';
export const clientHint = 'HUD, Komfort-Features & mehr — fest integriert, nichts zu installieren.';
export const clientBadge = 'AN';
export const clientKeys: [string, string][] = [
  ['Rechtsshift', 'Einstellungen öffnen'],
  ['F4', 'HUD bearbeiten / verschieben'],
  ['C', 'Zoom (halten)'],
];

export const newsTitle = '📰 News';
export const newsLead = 'Update für ';
export const newsArrow = ' → ';
export const newsOpen = 'Öffnen';
export const newsFailed = (names: string[]) => `Update-Prüfung fehlgeschlagen für: ${names.join(', ')}`;

export const favoritesTitle = '⭐ Favoriten';
export const recentTitle = 'Zuletzt gespielt';
export const recentEmpty = 'Noch nichts gespielt.';
export const recentFirst = 'Erstes Modpack erstellen';
export const cardMc = ' · MC ';
export const cardSeparator = ' · ';
export const cardPlaytimeClock = '⏱️ ';

// Failures the page would otherwise leave unsaid.
export const statusFailed = 'Server-Status konnte nicht abgerufen werden: ';
export const launchFailed = 'Start fehlgeschlagen: ';
export const instancesFailed = 'Modpacks konnten nicht geladen werden: ';
