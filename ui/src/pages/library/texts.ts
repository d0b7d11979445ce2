// Texts of the library page ("Modpacks"), its launch flow and game log.
import { gameServerAddress } from '../../lib/config';

export const title = 'Modpacks';
export const countSuffix = (n: number) => (n === 1 ? ' Modpack' : ' Modpacks');
export const newButton = '+ Neues Modpack';

// List column
export const emptyList = 'Noch keine Modpacks.';
export const firstButton = 'Erstes Modpack erstellen';
export const listFailed = 'Modpacks konnten nicht geladen werden: ';
export const searchPlaceholder = '🔍  Suchen...';
export const favoriteStar = '⭐ ';
export const favoriteTooltip = 'Favorit';
export const rowSeparator = ' · ';
export const rowPlaytimePrefix = ' · ⏱️ ';

// Nothing selected
export const noSelectionIcon = '👈';
export const noSelectionLines = ['Wähle links ein Modpack aus —', 'oder erstell ein neues!'] as const;

// Detail head
export const iconTooltip = 'Icon ändern';
export const noIconLabel = '✕';
export const noIconTooltip = 'Kein Icon';
export const favOn = '⭐';
export const favOff = '☆';
export const favOnTooltip = 'Favorit entfernen';
export const favOffTooltip = 'Als Favorit anpinnen';
export const detailMinecraft = ' · Minecraft ';
export const detailSeparator = ' · ';
export const playtimeClock = '⏱️ ';
export const playedSuffix = ' gespielt';
export const notPlayed = 'Noch nicht gespielt';

// Quick options
export const fpsTitle = '⚡ FPS-Boost';
export const fpsHint = "Ruckelt's? Ein Klick installiert die besten Mods für mehr FPS.";
export const fpsButton = 'Starten';
export const fpsTooltip = 'Installiert Sodium/Lithium/FerriteCore etc. von Modrinth';
export const pvpTitle = '⚔ PvP-Modus';
export const pvpOnTag = 'AN';
export const pvpHint = 'Schaltet die besten Kampf-Einstellungen ein — gilt ab dem nächsten Start.';
export const pvpSwitchOffTooltip = 'Ausschalten';
export const pvpSwitchOnTooltip = 'Einschalten';

// RAM and content cards
export const ramTitle = '🧠 RAM';
export const ramHint = 'Wie viel Arbeitsspeicher dieses Modpack bekommt.';
export const addContent = '+ Hinzufügen';
export const tabMods = '🧩 Mods';
export const tabResourcepacks = '🎨 Resource Packs';
export const tabShaders = '✨ Shader';
export const resourcepackIcon = '🎨';
export const resourcepackEmpty = 'Keine Resource Packs. Geh zu Entdecken → Resource Packs zum Hinzufügen.';
export const shaderIcon = '✨';
export const shaderEmpty = 'Keine Shader. Geh zu Entdecken → Shaders zum Hinzufügen.';

// Advanced section
export const advancedCollapsed = '▸';
export const advancedExpanded = '▾';
export const advancedLabel = ' Erweitert (für Profis)';
export const loaderTitle = 'Loader';
export const loaderHint = 'Die Mod-Technik. Nur wechseln, wenn du weißt warum — sonst passen die Mods nicht mehr.';
export const actionsTitle = 'Aktionen';
export const openFolder = 'Ordner öffnen';
export const duplicate = 'Duplizieren';
export const duplicateTooltip = 'Kopie dieses Modpacks mit allen Mods erstellen';
export const duplicating = ' Dupliziere…';
export const deleteModpack = 'Modpack löschen';

export const loaderPickerHints = {
  fabric: 'für Mods',
  quilt: 'Fabric-Fork',
  forge: 'klassisch',
  neoforge: 'Forge-Nachfolger',
  vanilla: 'ohne Mods',
} as const;

// Delete confirmation
export const confirmIcon = '🗑';
export const confirmTitle = 'Modpack löschen?';
export const confirmBody = ' wird endgültig entfernt. Alle Welt-Daten und Mods gehen verloren.';
export const confirmDelete = 'Löschen';
export const confirmCancel = 'Abbrechen';

// FPS boost dialog
export const fpsDialogTitle = '⚡ FPS Boost';
export const fpsRunning = 'Lade Performance-Mods von Modrinth (Sodium, Lithium, FerriteCore, …)';
export const fpsInstalled = (n: number) => `✅ Installiert (${n})`;
export const fpsNothing = 'Nichts installiert.';
export const fpsSkipped = (n: number) => `⚠️ Übersprungen (${n})`;
export const fpsNothingDone = 'nichts installiert';
export const fpsRetry = '↻ Nochmal versuchen';
export const fpsRestartHint = 'Starte das Modpack neu, damit die Mods aktiv werden.';
export const fpsUnknownError = 'Unbekannter Fehler';
export const fpsCancelButton = 'Abbrechen';
export const fpsStarting = 'Frage Modrinth …';
/** The mod being fetched and how many of all are done. */
export const fpsStep = (mod: string, done: number, total: number) => `${mod} – ${done}/${total}`;
export const fpsCancelFailed = 'FPS-Boost konnte nicht abgebrochen werden: ';
export const fpsCloseButton = 'Schließen';

// Failures shown in the message box
export const pvpFailed = 'PvP-Modus fehlgeschlagen: ';
export const duplicateFailed = 'Duplizieren fehlgeschlagen: ';
export const openFolderFailed = 'Ordner öffnen fehlgeschlagen: ';
export const deleteFailed = 'Löschen fehlgeschlagen: ';
export const loaderFailed = 'Loader-Wechsel fehlgeschlagen: ';
export const crashAnalysisFailed = 'Crash-Analyse fehlgeschlagen: ';
export const stopFailed = 'Stoppen fehlgeschlagen: ';

// Launch flow
export const dotRunning = 'Läuft';
export const dotInstalling = 'Lädt';
export const stopButton = '⏹ Stoppen';
export const joinButton = `🚀 Auf ${gameServerAddress} spielen`;
export const joinTooltip = `Startet das Modpack und joint direkt auf den ${gameServerAddress}-Server`;
export const playButton = '▶ Spielen';
export const deleteButton = '🗑 Löschen';
export const deleteTooltip = 'Dieses Modpack löschen';
export const errorLead = 'Fehler:';
export const logTitle = 'Spiel-Log';
export const fpsFailed = 'FPS-Boost fehlgeschlagen: ';
