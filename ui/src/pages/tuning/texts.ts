// Texts of the tuning page.
import type { BoostSkip, GcKind } from '../../lib/types';

export const title = 'Tuning';
export const loading = 'Lädt...';
export const subtitle = 'Performance-Optionen. Änderungen wirken erst beim nächsten Start.';
export const statusLabel = 'Status:';
export const errorPrefix = 'Fehler: ';

export const chooseTitle = 'Modpack wählen';

export const resetTitle = '🔄 Performance-Reset';
export const resetText = 'Setzt alle Optimierungen vom alten Ultra-Boost zurück (options.txt, Sodium, Mods, JVM, NVIDIA-Hint).';
export const resetBold = ' Wenn dein FPS schlechter wurde nach Ultra-Boost: hier klicken.';
export const resetButton = '🔄 ALLES ZURÜCKSETZEN';
export const resetBusy = 'Setze zurück...';
export const resetQuestion = 'Performance-Reset?';
export const resetDetail = [
  'Setzt ALLES vom alten Ultra-Boost zurück:',
  '• options.txt → Minecraft Defaults (Render 12, fancy, vsync an)',
  '• Sodium-Config gelöscht (baut neue Standards)',
  '• Alle Mods reaktiviert (voicechat, etc.)',
  '• Dorvo JVM-Flags aus',
  '• NVIDIA-Registry-Hint entfernt',
].join('\n');
export const resetConfirm = 'Zurücksetzen';
export const confirmIcon = '⚠️';
export const cancel = 'Abbrechen';
export const resetParts = {
  sodium: ['✓ Sodium', '✓ kein Sodium-Override'],
  options: ['✓ options.txt', '✓ keine options.txt'],
  gpu: ['✓ GPU-Hint', '✓ kein GPU-Hint'],
  always: ['✓ Mods', '✓ Dorvo'],
} as const;
export const resetDone = (parts: string[]) => `Alles zurückgesetzt: ${parts.join(', ')}. Starte Minecraft neu!`;

export const pvpTitle = '⚡ PvP-Boost';
export const pvpText = 'Deaktiviert FPS-Killer-Mods (Iris, Essential, WaveyCapes, Continuity) für maximale FPS. Wieder einschaltbar, jederzeit.';
export const pvpOn = 'AKTIV (max FPS)';
export const pvpOff = 'AUS (alle Mods aktiv)';
export const pvpOnButton = '⚡ Boost AN';
export const pvpOffButton = 'Boost AUS';
/** "1 Mod", "2 Mods". */
export const modCount = (n: number) => (n === 1 ? '1 Mod' : `${n} Mods`);
/** "1 Resource Pack", "2 Resource Packs". */
export const packCount = (n: number) => (n === 1 ? '1 Resource Pack' : `${n} Resource Packs`);
export const pvpDisabled = (names: string[]) => `${modCount(names.length)} deaktiviert: ${names.join(', ')}`;
/** The boost found no mod to switch off: it says so and is no success. */
export const pvpNothingDisabled = 'ℹ️ Nichts ausgeschaltet: keine der PvP-störenden Mods ist in diesem Modpack aktiv.';
export const pvpEnabled = (names: string[]) =>
  names.length ? `${modCount(names.length)} wieder aktiviert: ${names.join(', ')}` : 'Keine Mods wieder aktiviert (keine deaktivierten).';
export const boostSkipped = (pairs: BoostSkip[]) =>
  `⚠️ Übersprungen, weil beide Dateien da sind: ${pairs.map((p) => `${p.file} + ${p.blocked_by}`).join(', ')}`;

export const hardcoreTitle = '🔥 Hardcore-Server Modpack';
export const hardcoreLead = 'Erstellt das Modpack ';
export const hardcoreName = '„Hardcore Server"';
export const hardcoreText =
  ' (Fabric 1.21.4) und lädt alle Mods vom Hardcore-Server automatisch rein (BiomesOPlenty, Terralith, Dungeons&Taverns, Friends&Foes …).';
export const hardcoreBold = ' Beim Start des Modpacks werden neue Server-Mods automatisch nachgeladen.';
export const hardcoreButton = '🔥 Hardcore-Modpack erstellen / aktualisieren';
export const hardcoreBusy = 'Lädt Mods…';
export const hardcoreInstalled = (names: string[]) => `✅ Neu installiert (${names.length}): ${names.join(', ')}`;
export const hardcoreAlready = (n: number) => `ℹ️ Schon vorhanden: ${n}`;
export const hardcoreDisabled = (names: string[]) => `🛡️ Deaktiviert (Konflikt/Duplikat): ${names.join(', ')}`;
export const failedLead = '❌ Fehler: ';
export const nothingInstalled = 'nichts installiert';
export const hardcoreCurrent = '✅ Modpack ist aktuell.';

export const lagTitle = '🛠️ Lag-Fix-Pack';
export const lagText =
  'Installiert ein Standard-Anti-Lag-Bundle aus Modrinth in dieses Modpack: More\u00a0Culling, Noisium, Bedrockify, C2ME, Enhanced\u00a0Block\u00a0Entities, Cull\u00a0Leaves, Dimension\u00a0Leak\u00a0Fix, VMP, Debugify, Sodium\u00a0Shadowy\u00a0Path\u00a0Blocks (+ deps MidnightLib, YACL, Cloth\u00a0Config). Mods, die schon drin sind, werden übersprungen.';
export const lagButton = '🛠️ Lag-Fix installieren';
export const lagBusy = 'Lade Mods...';
export const lagCancel = 'Abbrechen';
/** Under the lag fix when its run belongs to another modpack than the one chosen. */
export const lagFor = (name: string) => `Für das Modpack „${name}“:`;
export const lagCancelFailed = 'Lag-Fix konnte nicht abgebrochen werden: ';
export const lagInstalled = (names: string[]) => `✅ Installiert (${names.length}): ${names.join(', ')}`;
export const lagAlready = (names: string[]) => `ℹ️ Schon da (${names.length}): ${names.join(', ')}`;
export const lagSkipped = (names: string[]) => `⚠️ Übersprungen: ${names.join(' · ')}`;

export const fastTitle = '⚡ Schnellstart';
export const fastLead = 'Überspringt Dorvos ';
export const fastOn = 'AKTIV (schneller Start)';
export const fastOff = 'AUS (Normal-Modus)';
export const fastOnButton = '⚡ Schnellstart AN';
export const fastOffButton = 'Schnellstart AUS';

export const gcTitle = '🗑️ Garbage Collector';
export const gcText = 'Bestimmt wie Java Speicher aufräumt. Andere Wahl = andere Trade-offs.';
export const gcOptions: { value: GcKind; label: string; sub: string; desc: string }[] = [
  { value: 'g1', label: 'G1GC', sub: 'Standard', desc: 'Ausgewogen. Pausen ~50ms. Gut für die meisten.' },
  { value: 'zgc', label: 'ZGC', sub: 'weniger Stutter', desc: 'Pausen unter 10ms. Bestes Gefühl, leicht weniger Peak-FPS.' },
  { value: 'parallel', label: 'ParallelGC', sub: 'max FPS', desc: 'Höchste Peak-FPS, aber spürbare GC-Pausen. Nur für PvP-Profis.' },
];

export const ramTitle = '💾 RAM-Zonen';
export const ramLead = 'Dein aktuelles Setup für ';
export const ramNoName = '—';
export const ramGbMax = ' GB max';
export const ramScale = ['0', '8 GB', '16 GB', '32 GB'];
export const ramHint = 'Im Modpack-Tab via "RAM" Slider änderbar.';
export const ramZones = {
  green: { label: '✅ OPTIMAL', advice: 'Perfekte Größe für Minecraft. Schnelle GC-Pausen, viel FPS.' },
  yellow: { label: '⚠️ OKAY', advice: 'Funktioniert, aber GC-Pausen werden spürbar. 8 GB wären besser.' },
  red: { label: '❌ ZU VIEL', advice: 'GC-Pausen werden lang, FPS leiden. Stell auf 8 GB für besseres Spielgefühl.' },
} as const;

export const packsTitle = '📦 Resource Packs';
export const packsLead = 'Jeder aktive Pack kostet VRAM und Lade-Zeit.';
export const packsActive = ' Aktiv: ';
export const packsTooMany = (n: number) => `Du hast ${n} Packs aktiv. Mehr als 5 hauen ordentlich auf FPS.`;
export const packsDisableAll = 'Alle deaktivieren';
export const packsLoading = 'Lädt...';
export const packsEmpty = 'Keine Resource Packs gefunden.';
export const packsConfirm = 'Wirklich ALLE Resource Packs deaktivieren?';
export const packsDisabled = (n: number) =>
  `${packCount(n)} deaktiviert. Nochmal aktivieren über die Liste oder direkt in Minecraft.`;

// Failures the page would otherwise leave unsaid.
export const loadFailed = 'Einstellungen konnten nicht geladen werden: ';
export const packsFailed = 'Resource Packs konnten nicht geladen werden: ';
export const switchFailed = 'Änderung fehlgeschlagen: ';
