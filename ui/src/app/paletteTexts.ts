// Texts of the command palette.
import type { PageId } from './pages';

export const pageEntries: [PageId, string][] = [
  ['home', '🏠 Gehe zu: Home'],
  ['library', '📦 Gehe zu: Modpacks'],
  ['discover', '🧭 Gehe zu: Entdecken'],
  ['server', '🌐 Gehe zu: Server'],
  ['accounts', '👤 Gehe zu: Accounts'],
  ['team', '👥 Gehe zu: Team'],
  ['skin', '🧍 Gehe zu: Skin'],
  ['stats', '📊 Gehe zu: Statistik'],
  ['tuning', '🔧 Gehe zu: Tuning'],
  ['settings', '⚙️ Gehe zu: Einstellungen'],
];
export const launchLabel = (name: string) => `▶ Starte: ${name}`;
export const openLabel = (name: string) => `📂 Öffne: ${name}`;
export const openHint = 'in der Bibliothek';
export const themeLabel = (emoji: string, name: string) => `🖼️ Theme: ${emoji} ${name}`;
export const accentLabel = (name: string) => `🎨 Farbe: ${name}`;
export const launchFailed = 'Start fehlgeschlagen: ';
export const instancesFailed = 'Modpacks konnten nicht geladen werden: ';
/** Spoken name of the palette dialog. */
export const dialogLabel = 'Suche';
export const placeholder = 'Was suchst du? (Seiten, Modpacks, Themes …)';
export const empty = 'Nichts gefunden 🤷';
export const footer = [
  { key: '↑↓', text: ' wählen · ' },
  { key: 'Enter', text: ' ausführen · ' },
  { key: 'Esc', text: ' schließen' },
];
