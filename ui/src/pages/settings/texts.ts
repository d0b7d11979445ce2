// Texts of the settings page.
import { gameServerAddress, launcherVersion } from '../../lib/config';

export const title = 'Einstellungen';
export const loading = 'Lade...';
export const subtitle = 'So einfach wie möglich gehalten ✨';
export const savedPill = '✓ gespeichert';

export const ramTitle = '🧠 Arbeitsspeicher';
export const ramHintLead = 'Wie viel Power Minecraft bekommt. Im Zweifel: ';
export const ramHintBold = 'Normal';
export const ramHintEnd = '.';
export const ramPresets = [
  { key: 'low', emoji: '🟢', label: 'Wenig', sub: 'für ältere PCs', mb: 4096 },
  { key: 'normal', emoji: '🔵', label: 'Normal', sub: 'empfohlen', mb: 8192 },
  { key: 'high', emoji: '🟣', label: 'Viel', sub: 'für große Modpacks', mb: 12288 },
] as const;
export const gbSuffix = ' GB';

export const themeTitle = '🖼️ Theme';
export const themeHint = 'Der komplette Look vom Launcher — such dir einen aus!';
export const accentTitle = '🎨 Farbe';
export const accentHint = 'Such dir die Hauptfarbe vom Launcher aus.';

export const advancedClosed = '▸';
export const advancedOpen = '▾';
export const advancedLabel = ' Erweitert (für Profis)';
export const exactRamTitle = 'Genauer RAM-Wert';
export const maxRamLabel = 'Maximaler RAM';
export const maxRamSub = 'Mehr ist nicht immer besser';
export const minRamLabel = 'Minimaler RAM';
export const minRamSub = 'Wird beim Start sofort reserviert';
export const gbUnit = 'GB';
export const javaTitle = 'Java';
export const javaHint = 'Normalerweise wird Java automatisch gefunden. Nur ändern, wenn du weißt, was du tust.';
export const javaLabel = 'Eigener Java-Pfad (optional)';
// An example of the system the launcher runs on.
export const javaPlaceholderWindows = 'z.B. C:\\Program Files\\Java\\jdk-21\\bin\\javaw.exe';
export const javaPlaceholderLinux = 'z.B. /usr/lib/jvm/java-21-openjdk-amd64/bin/java';

export const soundTitle = '🔊 Sounds';
export const soundLabel = 'Klick- und Hover-Sounds im Launcher';

export const helpTitle = '❓ Hilfe';
export const faqClosed = '▸ ';
export const faqOpen = '▾ ';

/** One answer piece: plain text, bold text or a keyboard key. */
export type FaqPiece = string | { b: string } | { k: string };
export const faq: { q: string; a: FaqPiece[] }[] = [
  {
    q: 'Minecraft startet nicht — was tun?',
    a: [
      'Geh in die ',
      { b: 'Modpacks' },
      '-Seite, wähle dein Modpack und schau, ob ein Fehler angezeigt wird. Der Crash-Helfer schlägt oft direkt eine Lösung vor. Hilft das nicht: Modpack duplizieren und die Kopie testen.',
    ],
  },
  {
    q: `Wie joine ich auf ${gameServerAddress}?`,
    a: [
      'Am schnellsten: Auf ',
      { b: 'Home' },
      ' den großen ',
      { b: '▶ SPIELEN' },
      '-Knopf drücken — das startet dein Modpack und joint automatisch. Oder über die ',
      { b: 'Server' },
      '-Seite mit „Direkt beitreten".',
    ],
  },
  {
    q: 'Meine FPS sind schlecht!',
    a: ['Modpack auswählen → ', { b: 'FPS-Boost' }, ' drücken. Das installiert die besten Performance-Mods (Sodium & Co.) automatisch.'],
  },
  {
    q: 'Wie installiere ich Mods?',
    a: [
      'Auf ',
      { b: 'Entdecken' },
      ' nach dem Mod suchen → Modpack als Ziel wählen → installieren. Wichtig: Dein Modpack braucht einen Mod-Loader (z.B. 🧵 Fabric), Vanilla kann keine Mods.',
    ],
  },
  {
    q: 'Was ist Strg+K?',
    a: [
      'Die ',
      { b: 'Befehls-Palette' },
      '! Drück ',
      { k: 'Strg' },
      '+',
      { k: 'K' },
      ' und tipp einfach los — Seiten öffnen, Modpacks starten, Theme wechseln, alles ohne Maus.',
    ],
  },
];

export const aboutTitle = 'Über';
export const aboutVersion = 'Version';
export const aboutVersionValue = 'v' + launcherVersion;
export const aboutBuild = 'Build';
export const aboutData = 'Daten-Ordner';
export const buildLinux = 'linux-x64';
export const buildWindows = 'windows-x64';
export const dataLoading = '…';
export const dataFailed = 'Daten-Ordner unbekannt: ';

// Failures the page would otherwise leave unsaid.
export const loadFailed = 'Einstellungen konnten nicht geladen werden: ';
export const saveFailed = 'Speichern fehlgeschlagen: ';
