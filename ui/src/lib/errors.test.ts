import { describe, expect, it } from 'vitest';
import { failureLine, failureText, isAlreadyRunning } from './errors';
import { OutsideFailure } from './outside';

describe('the German text of a failure', () => {
  it.each([
    ['no account selected', 'Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.'],
    ['no compatible java found', 'Keine passende Java-Version gefunden.'],
    ['instance not found: abc', 'Modpack nicht gefunden: abc'],
    ['http: HTTP 503 for https://x.test/v', 'Netzwerkfehler: HTTP 503 for https://x.test/v'],
    ['io: permission denied (os error 13)', 'Dateifehler: permission denied (os error 13)'],
    ['zip: bad central directory', 'Archiv-Fehler: bad central directory'],
    ['hash mismatch for /data/a.jar', 'Download beschädigt (Prüfsumme passt nicht): /data/a.jar'],
    ['instance is already running: 3f1c', 'Dieses Modpack läuft bereits.'],
    [
      'keyring: cannot be reached: Could not connect: No such file or directory',
      'Der Schlüsselbund ist nicht erreichbar (Could not connect: No such file or directory). Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.',
    ],
    ['keyring: locked', 'Schlüsselbund-Fehler: locked'],
    [
      'http: error sending request for url (https://sessionserver.mojang.com/session/minecraft/profile/ab): Could not resolve host: sessionserver.mojang.com',
      'Keine Verbindung zu sessionserver.mojang.com.',
    ],
    ['http: error sending request for url (https://api.modrinth.com/v2/x): operation timed out', 'api.modrinth.com antwortet nicht (Zeitüberschreitung).'],
    ['http: HTTP status server error (503 Service Unavailable) for url (https://meta.fabricmc.net/v2/x)', 'meta.fabricmc.net meldet einen Fehler (HTTP 503).'],
    ['http: error decoding response body for url (http://127.0.0.1:8080/v): expected value', '127.0.0.1:8080 hat eine unlesbare Antwort geschickt.'],
    ['Command list_instance_mods not found', 'Diese Funktion kennt der Launcher nicht: list_instance_mods'],
    ['something new', 'something new'],
    // Only a text that starts with a known case's lead is that case.
    ['not an io: error', 'not an io: error'],
  ])('core error %s', (text, german) => expect(failureText(text)).toBe(german));

  it.each([
    [new OutsideFailure('network', 'https://api.modrinth.com/v2/search?query=a%20b'), 'Keine Verbindung zu api.modrinth.com.'],
    [new OutsideFailure('timeout', 'https://api.mcsrvstat.us/3/x'), 'api.mcsrvstat.us antwortet nicht (Zeitüberschreitung).'],
    [new OutsideFailure('status', 'https://api.modrinth.com/v2/search?facets=%5B%5D', 503), 'api.modrinth.com meldet einen Fehler (HTTP 503).'],
    [new OutsideFailure('data', 'https://dl.quarn.app/ranks.json', 200), 'dl.quarn.app hat eine unlesbare Antwort geschickt.'],
    [new TypeError('Load failed'), 'Keine Verbindung zum Internet.'],
    [new TypeError('Failed to fetch'), 'Keine Verbindung zum Internet.'],
    [new Error('Keine Datei'), 'Keine Datei'],
  ])('outside or page failure %#', (error, german) => expect(failureText(error)).toBe(german));

  it('puts the lead-in before the German or unchanged text', () => {
    expect(failureLine('Laden fehlgeschlagen: ', 'io: disk full')).toBe('Laden fehlgeschlagen: Dateifehler: disk full');
    expect(failureLine('Laden fehlgeschlagen: ', 'odd')).toBe('Laden fehlgeschlagen: odd');
  });

  it('knows the refusal of a second start', () => {
    expect(isAlreadyRunning('instance is already running: abc')).toBe(true);
    expect(isAlreadyRunning('io: instance is already running: abc')).toBe(false);
    expect(isAlreadyRunning(new Error('instance is already running: abc'))).toBe(false);
  });
});
