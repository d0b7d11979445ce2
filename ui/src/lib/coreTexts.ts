// German words for the names of the core's progress stages. The German form of
// its failures is failureText (errors.ts).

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
export const keyringUnreachableText =
  'Der Schlüsselbund ist nicht erreichbar. Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.';
