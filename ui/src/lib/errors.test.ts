import { describe, expect, it } from 'vitest';
import { CoreFailure, type FailureCause } from './bridge';
import { readFileSync } from 'node:fs';
import { failureGroups, failureLine, failureText, groupLine, isAlreadyRunning, isRetryable, listedFailures, placeName } from './errors';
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
    // Files, by the class of the system's error and the name the player knows.
    [core('not_a_folder', { path: '/data/instances/a/mods' }), 'mods ist kein Ordner.'],
    [core('access_denied', { path: '/data/instances.json' }), 'Kein Zugriff auf Modpack-Liste „instances.json“.'],
    [core('access_denied'), 'Kein Zugriff auf eine Datei.'],
    [core('disk_full', { path: '/data/x.jar' }), 'Der Datenträger ist voll (/data/x.jar).'],
    [core('read_only', { path: '/ro/QuarnLauncher/instances/3f1c2a' }), 'Der Datenträger ist schreibgeschützt.'],
    [core('read_only', { path: '/ro/QuarnLauncher/.settings.json.tmp-0123456789ab' }), 'Der Datenträger ist schreibgeschützt (Einstellungen „settings.json“).'],
    [core('file_failed', { path: '/data/x', code: 5 }), 'Dateifehler bei /data/x (Fehler 5).'],
    [core('download_corrupt', { path: '/data/a.jar' }), 'Download beschädigt (Prüfsumme passt nicht): /data/a.jar'],
    // Outside data that does not read is the outside's, never the launcher's own.
    [core('archive_entry_damaged', { path: 'overrides/config/a.toml' }), 'Eine Datei im Archiv ist beschädigt (overrides/config/a.toml).'],
    [core('archive_too_large', { path: 'mods/big.jar' }), 'Das Archiv ist größer, als der Launcher erlaubt (mods/big.jar).'],
    [core('pack_invalid', { path: 'modrinth.index.json' }), 'Die Modpack-Datei ist ungültig (modrinth.index.json).'],
    [core('answer_unreadable', { host: 'login.live.com', path: '/oauth20_token.srf' }), 'Microsoft hat eine unlesbare Antwort geschickt.'],
    // The loaders: a service without a build for the version is no missing file.
    [core('loader_build_missing', { host: 'maven.neoforged.net', subject: '1.21.99' }), 'NeoForge hat keinen Build für Minecraft 1.21.99.'],
    [core('loader_build_missing', { host: 'meta.fabricmc.net' }), 'Fabric hat keinen passenden Build.'],
    [
      core('http_status', { host: 'maven.neoforged.net', status: 404, path: '/api/maven/versions/releases/net/neoforged/neoforge' }),
      'NeoForge findet dazu nichts (HTTP 404).',
    ],
    [core('loader_step_failed', { subject: 'net.minecraftforge.installertools.ConsoleTool' }), 'Ein Installationsschritt des Mod-Loaders ist fehlgeschlagen.'],
    // A refusal of the account services asks for a new sign-in; other services' do not.
    [
      core('http_status', { host: 'api.minecraftservices.com', status: 401, path: '/minecraft/profile/skins' }),
      'Mojang nimmt die Anmeldung nicht mehr an (HTTP 401). Bitte melde dich neu an.',
    ],
    [core('http_status', { host: 'api.modrinth.com', status: 401 }), 'Modrinth verweigert den Zugriff (HTTP 401).'],
    [core('server_address_invalid', { subject: 'bad host' }), 'Die Serveradresse bad host ist ungültig.'],
    [core('sign_in_declined'), 'Die Anmeldung wurde abgelehnt.'],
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

describe('the table of causes', () => {
  // The core's names, read from its one list of them; a new cause without German words fails here.
  const coreCauses = [...readFileSync('../src/core/error.cpp', 'utf8').matchAll(/case Cause::\w+:\s*return "(\w+)";/g)]
    .map((m) => m[1])
    .filter((name) => name !== 'unspecified' && name !== 'other');
  const contract = readFileSync('../docs/architecture.md', 'utf8');

  it('reads the core list', () => expect(coreCauses.length).toBeGreaterThan(50));

  it.each(coreCauses)('%s reads in German and is in the contract', (kind) => {
    const english = 'english text of the core';
    const facts = { host: 'api.modrinth.com', status: 500, path: '/data/a.jar', subject: '1.21.4', code: 5 };
    const text = failureText(core(kind, facts, english));
    expect(text).not.toBe(english);
    expect(contract).toContain('`' + kind + '`');
  });
});

describe('the name of a place', () => {
  it.each([
    ['/home/jörg/.local/share/QuarnLauncher/.settings.json.tmp-0123456789ab', 'Einstellungen „settings.json“'],
    ['/d/QuarnLauncher/instances/3f1c2a/.options.txt.quarn-pvp.bak.tmp-0123456789ab', 'options.txt.quarn-pvp.bak'],
    ['/d/QuarnLauncher/instances/3f1c2a/mods/sodium.0123456789ab-1f.part', 'sodium'],
    ['C:\\Users\\x\\QuarnLauncher\\instances\\3f1c2a\\mods\\sodium.jar', 'sodium.jar'],
    ['/d/QuarnLauncher/instances/3f1c2a', undefined],
    ['/d/QuarnLauncher/instances/.import-0b1c', undefined],
    ['/d/QuarnLauncher', '/d/QuarnLauncher'],
    ['/usr/bin/.quarn-launcher.tmp-0123456789ab', '/usr/bin/quarn-launcher'],
    [undefined, undefined],
  ])('%s', (path, name) => expect(placeName(path)).toBe(name));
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

  it('groups causes that carry a file by the cause, the files or items named once', () => {
    const boost = ['sodium', 'lithium', 'ferrite-core'].map((item) => ({
      item,
      failure: { kind: 'download_corrupt', path: `/home/x/.local/share/QuarnLauncher/instances/3f1c/mods/${item}.jar` },
      text: `hash mismatch for /home/x/.local/share/QuarnLauncher/instances/3f1c/mods/${item}.jar`,
    }));
    const lag = ['a.jar', 'b.jar'].map((file) => ({
      item: '',
      failure: { kind: 'read_only', path: `/ro/QuarnLauncher/instances/3f1c/mods/${file}` },
      text: 'io: Read-only file system (os error 30)',
    }));
    const missing = ['x-1.jar', 'y-2.jar'].map((file) => ({
      item: '',
      failure: { kind: 'http_status', host: 'cdn.modrinth.com', status: 404, path: `/data/abc/versions/1/${file}` },
      text: 'http: …',
    }));
    expect(failureGroups([...boost, ...lag, ...missing, boost[0]]).map((g) => [g.items, groupLine(g, null)])).toEqual([
      [['sodium', 'lithium', 'ferrite-core'], 'Download beschädigt (Prüfsumme passt nicht).'],
      [['a.jar', 'b.jar'], 'Der Datenträger ist schreibgeschützt.'],
      [['x-1.jar', 'y-2.jar'], 'Eine Datei fehlt auf cdn.modrinth.com (HTTP 404).'],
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
