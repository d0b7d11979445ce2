// Texts of the shared components: instance dialogs, installed-content lists
// and the crash help dialog.

// Create dialog
export const createTitle = 'Neues Modpack';
export const nameLabel = 'Name';
export const namePlaceholder = 'z.B. Vanilla 1.21';
export const loaderLabelText = 'Loader';
export const searchLabel = 'Suche';
export const searchPlaceholder = '1.21...';
export const snapshotsLabel = 'Snapshots zeigen';
export const cancel = 'Abbrechen';
export const create = 'Erstellen';
export const creating = 'Erstelle...';
export const versionsFailed = 'Minecraft-Versionen konnten nicht geladen werden: ';
export const retry = '↻ Nochmal versuchen';
export const typedVersionHint = 'Ohne Liste: Gib die Minecraft-Version unter „Suche" genau ein (z.B. 1.21.4).';
export const typedVersionTag = 'eingegeben';

export const createLoaderHints = {
  fabric: 'für Mods (empfohlen)',
  quilt: 'Fabric-Fork',
  forge: 'klassisch',
  neoforge: 'Forge-Nachfolger',
  vanilla: 'ohne Mods',
} as const;

// RAM editor
export const ramMax = 'Max';
export const ramMin = 'Min';
export const ramUnit = 'GB';
export const ramSaveFailed = 'RAM konnte nicht gespeichert werden: ';

// Installed mods
export const modsLoading = 'Lade Mods...';
export const modsEmptyLead = 'Keine Mods installiert. Geh zur ';
export const modsEmptyPage = 'Entdecken';
export const modsEmptyTail = '-Seite zum Browsen.';
export const modsCount = (n: number) => `🧩 ${n} Mod${n === 1 ? '' : 's'}`;
export const modsDisabledCount = (n: number) => ` · ${n} deaktiviert`;
export const modsUpdateCount = (n: number) => ` · ⬆ ${n} Update${n === 1 ? '' : 's'}`;
export const updateCheckFailed = (names: string[]) => `⚠️ Update-Prüfung fehlgeschlagen für: ${names.join(', ')}`;
export const updateAll = '⬆ Alle aktualisieren';
export const updatingAll = ' Aktualisiere…';
export const modsFilterPlaceholder = '🔍 Mod suchen…';
export const modsNoMatch = (filter: string) => `Kein Mod passt zu „${filter}".`;
export const modNoIcon = '⌬';
export const disabledSuffix = ' · deaktiviert';
export const updateButton = (version: string) => `↑ ${version}`;
export const updateTooltip = (version: string) => `Update auf ${version}`;
export const switchOffTooltip = 'Deaktivieren';
export const switchOnTooltip = 'Aktivieren';
export const removeButton = '✕';
export const removeQuestion = (filename: string) => `"${filename}" entfernen?`;
export const removeLabel = (name: string) => `${name} entfernen`;
export const removeIcon = '🗑';
export const removeConfirm = 'Entfernen';
export const updateFailed = (name: string) => `${name} konnte nicht aktualisiert werden: `;
export const updateAllFailedLead = 'Nicht aktualisiert: ';

// Resource packs and shaders
export const resourcesLoading = 'Lade...';

// Failures of the installed-content lists
export const modsFailed = 'Mods konnten nicht geladen werden: ';
export const resourcesFailed = 'Liste konnte nicht geladen werden: ';

// Failed switches and removals in the installed-content lists
export const switchOnFailed = (name: string) => `${name} konnte nicht aktiviert werden: `;
export const switchOffFailed = (name: string) => `${name} konnte nicht deaktiviert werden: `;
export const removeFailed = (name: string) => `${name} konnte nicht entfernt werden: `;

// Pager
export const pagerBack = '‹ Zurück';
export const pagerNext = 'Weiter ›';
export const pagerDotTooltip = (page: number) => `Seite ${page}`;
export const pagerPosition = (page: number, pages: number) => `${page} / ${pages}`;

// Crash help dialog
export const crashIcon = '⚠';
export const crashTitle = 'Spiel ist abgestürzt';
export const crashNothingFound = 'Konnte das Problem nicht automatisch erkennen.';
export const crashFound = (n: number) => `${n} Problem${n === 1 ? '' : 'e'} erkannt`;
export const crashFixable = (n: number) => ` · ${n} davon auto-fixbar`;
export const crashNoPattern = 'Wir konnten kein bekanntes Muster im Crash-Report erkennen. Schau ins Log für Details.';
export const crashShowLog = '▸ Log anzeigen';
export const crashHideLog = '▾ Log einklappen';
export const crashClose = 'Schließen';
export const crashRetryFixed = '▶ Erneut starten';
export const crashRetryAnyway = 'Trotzdem nochmal starten';
export const crashFixedTag = '✓ Gefixt';
export const crashFixBusy = '...';

export const crashMissingTitle = (mod: string) => `Fehlende Mod: ${mod}`;
export const crashMissingWantedBy = (by: string) => `wird von "${by}" benötigt`;
export const crashMissingSomeone = 'wird von einer installierten Mod benötigt';
export const crashMissingFix = 'Installieren';
export const crashOutdatedTitle = (mod: string) => `Veraltete Mod: ${mod}`;
export const crashOutdatedDesc = (have: string, need: string) => `Hast ${have}, gebraucht ${need}`;
export const crashOutdatedUnknownHave = '?';
export const crashOutdatedUnknownNeed = 'neuere Version';
export const crashOutdatedFix = 'Updaten';
export const crashCrashingTitle = (mod: string) => `Mod stürzt ab: ${mod}`;
export const crashCrashingFix = 'Deaktivieren';
export const crashOomTitle = 'Nicht genug RAM';
export const crashOomDesc = (from: string, to: string) => `Erhöht max RAM von ${from} GB auf ${to} GB`;
export const crashOomFix = 'RAM erhöhen';
export const crashUnknownTitle = 'Unbekannter Crash';

export const crashMissingNotFound = (mod: string) => `Mod "${mod}" auf Modrinth nicht gefunden`;
export const crashNoUpdate = (mod: string) => `Kein passendes Update für "${mod}" gefunden`;
export const crashNoFile = 'Keine Datei zu deaktivieren gefunden';
export const crashCannotFix = 'Diesen Crash können wir nicht automatisch fixen';

// Update notice
export const updateOffer = (version: string) => `Update ${version}`;
export const updateLoading = (percent: number) => `Lädt ${percent}%`;
export const updateLoadingUnknown = 'Lädt ...';
export const updatePillFailed = '⚠ Update fehlgeschlagen';

// Failure lists
export const failureItemsSeparator = ' — ';

// Notice dialog
export const noticeOk = 'OK';
export const createFailed = (name: string) => `Modpack „${name}“ konnte nicht erstellt werden: `;
export const fixFailed = 'Reparatur fehlgeschlagen: ';
