import { describe, expect, it } from 'vitest';
import { coreErrorText, failureLine, stageLabel } from './coreTexts';

describe('German words for core texts', () => {
  it.each([
    ['starting', 'Starte…'],
    ['libraries', 'Bibliotheken'],
    ['java-manifest', 'Java wird gesucht'],
    ['fabric-libs', 'Fabric-Bibliotheken'],
    ['neoforge-processors', 'NeoForge wird eingerichtet'],
    ['forge-installer', 'Forge-Installer wird geladen'],
    ['quilt-ready', 'Quilt bereit'],
    ['modpack-files', 'Modpack-Dateien'],
    ['fps:sodium', 'FPS-Boost: sodium'],
    ['fps:done', 'FPS-Boost fertig'],
    // Unknown names, also a known suffix after an unknown loader, come as they are after a lead-in.
    ['shaders', 'Schritt: shaders'],
    ['optifine-libs', 'Schritt: optifine-libs'],
  ])('stage %s → %s', (stage, label) => expect(stageLabel(stage)).toBe(label));

  it.each([
    ['no account selected', 'Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.'],
    ['no compatible java found', 'Keine passende Java-Version gefunden.'],
    ['instance not found: abc', 'Modpack nicht gefunden: abc'],
    ['http: HTTP 503 for https://x.test/v', 'Netzwerkfehler: HTTP 503 for https://x.test/v'],
    ['hash mismatch for /data/a.jar', 'Download beschädigt (Prüfsumme passt nicht): /data/a.jar'],
    ['Command list_instance_mods not found', 'Diese Funktion kennt der Launcher nicht: list_instance_mods'],
    [
      'keyring: cannot be reached: Could not connect: No such file or directory',
      'Der Schlüsselbund ist nicht erreichbar (Could not connect: No such file or directory). Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.',
    ],
    ['keyring: locked', 'Schlüsselbund-Fehler: locked'],
    ['something new', 'something new'],
    // Only a text that starts with a known case's lead is that case.
    ['not an io: error', 'not an io: error'],
  ])('error %s', (text, german) => expect(coreErrorText(text)).toBe(german));

  it('puts the lead-in before the German or unchanged text', () => {
    expect(failureLine('Laden fehlgeschlagen: ', 'io: disk full')).toBe('Laden fehlgeschlagen: Dateifehler: disk full');
    expect(failureLine('Laden fehlgeschlagen: ', 'odd')).toBe('Laden fehlgeschlagen: odd');
  });
});
