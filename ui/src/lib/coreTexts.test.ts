import { describe, expect, it } from 'vitest';
import { stageLabel } from './coreTexts';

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
});
