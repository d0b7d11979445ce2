import { describe, expect, it } from 'vitest';
import { CoreFailure, type FailureCause } from './bridge';
import { failureGroups, failureLine, failureText, groupLine, isAlreadyRunning, isRetryable, listedFailures } from './errors';
import { OutsideFailure } from './outside';

const core = (kind: string, facts: Omit<FailureCause, 'kind'> = {}, text = 'english text of the core') =>
  new CoreFailure(text, { kind, ...facts });

describe('the German text of a failure', () => {
  it.each([
    // Services, named as the player knows them, whatever curl or the TLS library said.
    [core('host_unknown', { host: 'api.modrinth.com', path: '/v2/project/sodium/version' }), 'Modrinth ist nicht erreichbar.'],
    [core('connection_refused', { host: 'piston-meta.mojang.com' }), 'Mojang ist nicht erreichbar.'],
    [core('unreachable', { host: 'maven.fabricmc.net' }), 'Fabric ist nicht erreichbar.'],
    [core('timed_out', { host: 'user.auth.xboxlive.com' }), 'Xbox Live antwortet nicht (Zeitüberschreitung).'],
    [core('secure_connection_failed', { host: 'login.live.com' }), 'Microsoft ist nicht sicher erreichbar (Zertifikat abgelehnt).'],
    [core('connection_lost', { host: 'cdn.modrinth.com' }), 'Modrinth hat die Verbindung abgebrochen.'],
    [core('answer_unreadable', { host: 'dl.quarn.app' }), 'Der Quarn-Download-Server hat eine unlesbare Antwort geschickt.'],
    [core('network_failed', { host: 'mirror.example.org:8443' }), 'mirror.example.org:8443 ist nicht erreichbar.'],
    // A missing file is named with the host it was asked from.
    [
      core('http_status', { host: 'maven.minecraftforge.net', status: 404, path: '/net/minecraftforge/forge/1.21.4-54.0.0/forge-1.21.4-54.0.0-installer.jar' }),
      'Die Datei forge-1.21.4-54.0.0-installer.jar fehlt auf maven.minecraftforge.net (HTTP 404).',
    ],
    [core('http_status', { host: 'meta.fabricmc.net', status: 503, path: '/v2/x' }), 'Fabric hat gerade Probleme (HTTP 503).'],
    [core('http_status', { host: 'api.minecraftservices.com', status: 403 }), 'Mojang verweigert den Zugriff (HTTP 403).'],
    [core('http_status', { host: 'api.modrinth.com', status: 429 }), 'Modrinth ist gerade überlastet (HTTP 429).'],
    [core('http_status', { host: 'api.modrinth.com', status: 418 }), 'Modrinth meldet einen Fehler (HTTP 418).'],
    // Files, by the class of the system's error and the path.
    [core('not_a_folder', { path: '/data/instances/a/mods' }), '/data/instances/a/mods ist kein Ordner.'],
    [core('access_denied', { path: '/data/instances.json' }), 'Kein Zugriff auf /data/instances.json.'],
    [core('access_denied'), 'Kein Zugriff auf eine Datei.'],
    [core('disk_full', { path: '/data/x.jar' }), 'Der Datenträger ist voll (/data/x.jar).'],
    [core('file_failed', { path: '/data/x', code: 5 }), 'Dateifehler bei /data/x (Fehler 5).'],
    [core('download_corrupt', { path: '/data/a.jar' }), 'Download beschädigt (Prüfsumme passt nicht): /data/a.jar'],
    // The game and the accounts.
    [core('no_account'), 'Kein Konto ausgewählt. Melde dich an oder wähle ein Konto aus, um zu spielen.'],
    [core('sign_in_needed', {}, 'auth: account Alex needs a new sign-in'), 'Die Anmeldedaten dieses Kontos fehlen. Bitte melde dich neu an.'],
    [core('no_java'), 'Keine passende Java-Version gefunden.'],
    [core('instance_not_found', { subject: '3f1c' }), 'Dieses Modpack gibt es nicht mehr.'],
    [core('version_not_found', { subject: '1.99' }), 'Die Minecraft-Version 1.99 gibt es nicht.'],
    [core('already_running', { subject: '3f1c' }), 'Dieses Modpack läuft bereits.'],
    [
      core('keyring_unreachable'),
      'Der Schlüsselbund ist nicht erreichbar. Melde dich neu an, um zu spielen – deine gespeicherten Anmeldungen bleiben im Schlüsselbund erhalten.',
    ],
    [core('not_configured', { subject: 'download_server' }), 'Für diesen Launcher ist kein Download-Server eingerichtet.'],
    [core('unknown_command', { subject: 'list_instance_mods' }), 'Diese Funktion gibt es in dieser Launcher-Version nicht.'],
    // "other", a kind this page does not know yet and a refusal without a cause: the core's text.
    [core('other', {}, 'FPS-Boost braucht einen Mod-Loader.'), 'FPS-Boost braucht einen Mod-Loader.'],
    [core('a_kind_from_a_newer_core', {}, 'Neuer Fall'), 'Neuer Fall'],
    [new CoreFailure('Prüfsumme stimmt nicht'), 'Prüfsumme stimmt nicht'],
  ])('core failure %#', (error, german) => expect(failureText(error)).toBe(german));

  it('reads no English: a text the core sends beside a known kind is never shown', () => {
    const curl = 'http: error sending request for url (https://api.modrinth.com/v2/x): Could not resolve host: api.modrinth.com';
    expect(failureText(core('host_unknown', { host: 'api.modrinth.com' }, curl))).toBe('Modrinth ist nicht erreichbar.');
    // Without a cause (a stand-in of the shell), no pattern turns a text into another.
    expect(failureText('io: disk full')).toBe('io: disk full');
  });

  it.each([
    [new OutsideFailure('network', 'https://api.modrinth.com/v2/search?query=a%20b'), 'Modrinth ist nicht erreichbar.'],
    [new OutsideFailure('timeout', 'https://api.mcstatus.io/v2/status/java/x'), 'Der Server-Status-Dienst antwortet nicht (Zeitüberschreitung).'],
    [new OutsideFailure('status', 'https://api.modrinth.com/v2/search?facets=%5B%5D', 503), 'Modrinth hat gerade Probleme (HTTP 503).'],
    [new OutsideFailure('status', 'https://dl.quarn.app/ranks.json', 404), 'Die Datei ranks.json fehlt auf dl.quarn.app (HTTP 404).'],
    [new OutsideFailure('data', 'https://dl.quarn.app/ranks.json', 200), 'Der Quarn-Download-Server hat eine unlesbare Antwort geschickt.'],
    [new Error('Keine Datei'), 'Keine Datei'],
  ])('outside or page failure %#', (error, german) => expect(failureText(error)).toBe(german));

  it('puts the lead-in before the German text, and a core failure reads as its text where code wants text', () => {
    expect(failureLine('Laden fehlgeschlagen: ', core('disk_full'))).toBe('Laden fehlgeschlagen: Der Datenträger ist voll.');
    const refused = core('no_java', {}, 'no compatible java found');
    expect(String(refused)).toBe('no compatible java found');
    expect(`${refused}`).toBe('no compatible java found');
  });

  it('knows the refusal of a second start and what a second try may cure', () => {
    expect(isAlreadyRunning(core('already_running', { subject: 'abc' }))).toBe(true);
    expect(isAlreadyRunning('instance is already running: abc')).toBe(false);
    expect(isRetryable(core('host_unknown', { host: 'api.modrinth.com' }))).toBe(true);
    expect(isRetryable(core('http_status', { host: 'api.modrinth.com', status: 502 }))).toBe(true);
    expect(isRetryable(core('http_status', { host: 'api.modrinth.com', status: 404 }))).toBe(false);
    expect(isRetryable(core('access_denied'))).toBe(false);
    expect(isRetryable(new OutsideFailure('timeout', 'https://api.modrinth.com/v2/x'))).toBe(true);
  });
});

describe('a list of failures', () => {
  const offline = { kind: 'host_unknown', host: 'api.modrinth.com' };

  it('speaks once per cause, naming the items of each, in the order the causes came', () => {
    const groups = failureGroups([
      { item: 'sodium', failure: offline, text: 'http: error sending request … Could not resolve host' },
      { item: 'dynamic-fps', failure: null, text: 'kein primary file' },
      { item: 'lithium', failure: { ...offline, path: '/v2/project/lithium/version' }, text: 'http: … lithium' },
      { item: 'krypton', failure: null, text: 'kein primary file' },
    ]);
    expect(groups.map((g) => [g.items, groupLine(g, null), g.retryable])).toEqual([
      [['sodium', 'lithium'], 'Modrinth ist nicht erreichbar.', true],
      [['dynamic-fps', 'krypton'], 'kein primary file', false],
    ]);
  });

  it('says what was left undone when one cause stopped everything', () => {
    const eight = ['sodium', 'lithium', 'ferrite-core', 'entityculling', 'dynamic-fps', 'immediatelyfast', 'krypton', 'loadmyresources'];
    const [group, ...rest] = failureGroups(eight.map((item) => ({ item, failure: offline, text: 'http: …' })));
    expect(rest).toEqual([]);
    expect(groupLine(group, 'nichts installiert')).toBe('Modrinth ist nicht erreichbar – nichts installiert.');
  });

  it('reads the lag-fix and hardcore lists with their causes, the item cut from the core text', () => {
    const entries = listedFailures(
      ['Vanilla-Instance: keine Mod-Installation möglich', 'yacl: invalid filename', 'ebe: invalid filename'],
      [
        { item: '', failure: { kind: 'other' } },
        { item: 'yacl', failure: { kind: 'other' } },
        { item: 'ebe', failure: { kind: 'other' } },
      ],
    );
    expect(failureGroups(entries).map((g) => [g.items, g.cause])).toEqual([
      [[], 'Vanilla-Instance: keine Mod-Installation möglich'],
      [['yacl', 'ebe'], 'invalid filename'],
    ]);
    // A result of an older core without causes is read from its texts.
    expect(listedFailures(['x: boom'], undefined)).toEqual([{ item: '', failure: undefined, text: 'x: boom' }]);
  });
});
