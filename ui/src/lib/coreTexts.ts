// German words for what the core reports in English: the display texts of its
// errors and the names of its progress stages. A text the page does not know
// is shown as it comes, after a German lead-in (every error line has one).

export const unknownStageLead = 'Schritt: ';

const loaderNames: Record<string, string> = {
  fabric: 'Fabric',
  quilt: 'Quilt',
  forge: 'Forge',
  neoforge: 'NeoForge',
};

const fixedStages: Record<string, string> = {
  starting: 'Starte…',
  manifest: 'Version wird gesucht',
  client: 'Spiel wird geladen',
  libraries: 'Bibliotheken',
  assets: 'Grafiken & Sounds',
  ready: 'Spiel bereit',
  'java-manifest': 'Java wird gesucht',
  java: 'Java wird geladen',
  'modpack-download': 'Modpack wird geladen',
  'modpack-files': 'Modpack-Dateien',
  'modpack-overrides': 'Modpack wird eingerichtet',
  'fps:done': 'FPS-Boost fertig',
};

const loaderStageSuffixes: Record<string, (loader: string) => string> = {
  meta: (l) => `${l} wird vorbereitet`,
  libs: (l) => `${l}-Bibliotheken`,
  ready: (l) => `${l} bereit`,
  installer: (l) => `${l}-Installer wird geladen`,
  processors: (l) => `${l} wird eingerichtet`,
};

/** The German name of a progress stage ("libraries" → "Bibliotheken"). */
export function stageLabel(stage: string): string {
  const fixed = fixedStages[stage];
  if (fixed) return fixed;
  if (stage.startsWith('fps:')) return `FPS-Boost: ${stage.slice(4)}`;
  const dash = stage.indexOf('-');
  if (dash > 0) {
    const loader = loaderNames[stage.slice(0, dash)];
    const suffix = loaderStageSuffixes[stage.slice(dash + 1)];
    if (loader && suffix) return suffix(loader);
  }
  return unknownStageLead + stage;
}

export const noAccountText = 'Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.';

/** The keyring could not be reached at start: the accounts need a new sign-in. */
export function keyringUnreachableText(why: string): string {
  return `Der Schlüsselbund ist nicht erreichbar (${why}). Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.`;
}

const keyringUnreachableLead = 'keyring: cannot be reached: ';

const exactErrors: Record<string, string> = {
  'no account selected': noAccountText,
  'no compatible java found': 'Keine passende Java-Version gefunden.',
  'auth declined': 'Die Anmeldung wurde abgelehnt.',
  'auth expired': 'Die Anmeldung ist abgelaufen. Bitte melde dich neu an.',
};

// Error cases whose display text is a fixed lead followed by a detail.
const leadErrors: [string, string][] = [
  ['instance not found: ', 'Modpack nicht gefunden: '],
  ['version not found: ', 'Minecraft-Version nicht gefunden: '],
  ['hash mismatch for ', 'Download beschädigt (Prüfsumme passt nicht): '],
  ['http: ', 'Netzwerkfehler: '],
  ['io: ', 'Dateifehler: '],
  ['json: ', 'Unlesbare Daten: '],
  ['keyring: ', 'Schlüsselbund-Fehler: '],
  ['auth: ', 'Anmeldung fehlgeschlagen: '],
  ['unsafe path: ', 'Unsicherer Dateipfad: '],
];

/**
 * The German form of a core error text. Known cases get German words (keeping
 * their detail, e.g. the address or the path); any other text comes back as it
 * is, for the caller's German lead-in.
 */
export function coreErrorText(text: string): string {
  const exact = exactErrors[text];
  if (exact) return exact;
  if (text.startsWith(keyringUnreachableLead)) return keyringUnreachableText(text.slice(keyringUnreachableLead.length));
  for (const [lead, german] of leadErrors) if (text.startsWith(lead)) return german + text.slice(lead.length);
  const missing = /^Command (\S+) not found$/.exec(text);
  if (missing) return `Diese Funktion kennt der Launcher nicht: ${missing[1]}`;
  return text;
}

/** A failure line: a German lead-in and the German form of the error. */
export function failureLine(lead: string, error: unknown): string {
  return lead + coreErrorText(String(error));
}
