// The one place where a failure becomes the German text the player reads. The
// core names the cause of every failed command (a stable kind with its facts,
// listed in docs/architecture.md); the page's own requests to outside services
// fail as OutsideFailure; this table turns both into German words, so no page
// ever reads the English of a library. Every page and every notice shows
// failures through failureText or failureLine; lists of failures (one per mod
// of a pack) are grouped by cause through failureGroups.
import { CoreFailure, isCoreFailure, type FailureCause } from './bridge';
import { avatarServiceUrl, hostOf, modrinthApiUrl, ranksFileUrl, skinImageServiceUrl, statusServiceUrl } from './config';
import { keyringUnreachableText, noAccountText } from './coreTexts';
import { showNotice } from './notices';
import { OutsideFailure } from './outside';
import type { ItemFailure } from './types';

export type { FailureCause };

const domainOf = (address: string) => hostOf(address).replace(/^(api|dl|cdn)\./, '');

// Services by the domain their hosts end in, named as the player knows them. Each
// name is the subject of the sentences below, so it may carry its article.
const services: [string, string][] = [
  [domainOf(modrinthApiUrl), 'Modrinth'],
  ['mojang.com', 'Mojang'],
  ['minecraft.net', 'Mojang'],
  ['minecraftservices.com', 'Mojang'],
  ['live.com', 'Microsoft'],
  ['microsoftonline.com', 'Microsoft'],
  ['xboxlive.com', 'Xbox Live'],
  ['fabricmc.net', 'Fabric'],
  ['quiltmc.org', 'Quilt'],
  ['minecraftforge.net', 'Forge'],
  ['neoforged.net', 'NeoForge'],
  [domainOf(ranksFileUrl), 'Der Quarn-Download-Server'],
  [hostOf(statusServiceUrl), 'Der Server-Status-Dienst'],
  [hostOf(avatarServiceUrl), 'Der Avatar-Dienst'],
  [hostOf(skinImageServiceUrl), 'Der Skin-Dienst'],
];

/** The service a host belongs to, by name; an unknown host names itself. */
export function serviceName(host: string): string {
  const name = host.replace(/:\d+$/, '').toLowerCase();
  for (const [domain, service] of services) if (name === domain || name.endsWith('.' + domain)) return service;
  return host;
}

/** The last part of a request's path: the file a service was asked for. */
function fileOf(path: string | undefined): string | undefined {
  const last = path?.split('/').filter(Boolean).pop();
  if (!last) return undefined;
  try {
    return decodeURIComponent(last);
  } catch {
    return last;
  }
}

function statusSentence(s: string, f: FailureCause): string {
  const status = f.status ?? 0;
  const file = fileOf(f.path);
  if ((status === 404 || status === 410) && file && f.host) return `Die Datei ${file} fehlt auf ${f.host} (HTTP ${status})`;
  if (status === 401 || status === 403) return `${s} verweigert den Zugriff (HTTP ${status})`;
  if (status === 429) return `${s} ist gerade überlastet (HTTP ${status})`;
  if (status >= 500) return `${s} hat gerade Probleme (HTTP ${status})`;
  return `${s} meldet einen Fehler (HTTP ${status})`;
}

// Sentences without their closing mark, so a list can add what was left undone.
const networkSentences: Record<string, (s: string, f: FailureCause) => string> = {
  host_unknown: (s) => `${s} ist nicht erreichbar`,
  connection_refused: (s) => `${s} ist nicht erreichbar`,
  unreachable: (s) => `${s} ist nicht erreichbar`,
  network_failed: (s) => `${s} ist nicht erreichbar`,
  timed_out: (s) => `${s} antwortet nicht (Zeitüberschreitung)`,
  secure_connection_failed: (s) => `${s} ist nicht sicher erreichbar (Zertifikat abgelehnt)`,
  connection_lost: (s) => `${s} hat die Verbindung abgebrochen`,
  http_status: statusSentence,
  answer_unreadable: (s) => `${s} hat eine unlesbare Antwort geschickt`,
  answer_too_large: (s) => `${s} hat eine zu große Antwort geschickt`,
  too_many_redirects: (s) => `${s} leitet die Anfrage endlos weiter`,
  address_refused: (s) => `${s} ist nur über eine sichere Adresse erlaubt`,
};

const at = (f: FailureCause) => (f.path ? ` (${f.path})` : '');

const fileSentences: Record<string, (f: FailureCause) => string> = {
  file_not_found: (f) => (f.path ? `${f.path} gibt es nicht` : 'Eine Datei fehlt'),
  access_denied: (f) => (f.path ? `Kein Zugriff auf ${f.path}` : 'Kein Zugriff auf eine Datei'),
  disk_full: (f) => `Der Datenträger ist voll${at(f)}`,
  not_a_folder: (f) => (f.path ? `${f.path} ist kein Ordner` : 'Ein Ordner ist eine Datei'),
  is_a_folder: (f) => (f.path ? `${f.path} ist ein Ordner, keine Datei` : 'Eine Datei ist ein Ordner'),
  file_exists: (f) => (f.path ? `${f.path} gibt es schon` : 'Eine Datei gibt es schon'),
  read_only: (f) => `Der Datenträger ist schreibgeschützt${at(f)}`,
  file_in_use: (f) => (f.path ? `${f.path} wird gerade von einem anderen Programm benutzt` : 'Eine Datei wird gerade benutzt'),
  name_too_long: (f) => `Ein Dateiname ist zu lang${at(f)}`,
  file_failed: (f) => `Dateifehler${f.path ? ` bei ${f.path}` : ''}${f.code ? ` (Fehler ${f.code})` : ''}`,
};

const fixedSentences: Record<string, string> = {
  data_unreadable: 'Gespeicherte Daten des Launchers sind beschädigt',
  archive_unreadable: 'Ein Archiv ist beschädigt und lässt sich nicht lesen',
  no_java: 'Keine passende Java-Version gefunden',
  already_running: 'Dieses Modpack läuft bereits',
  instance_not_found: 'Dieses Modpack gibt es nicht mehr',
  sign_in_pending: 'Die Anmeldung ist noch nicht abgeschlossen',
  sign_in_declined: 'Die Anmeldung wurde abgelehnt',
  sign_in_expired: 'Die Anmeldung ist abgelaufen. Bitte melde dich neu an',
  sign_in_failed: 'Die Anmeldung ist fehlgeschlagen. Bitte melde dich neu an',
  sign_in_needed: 'Die Anmeldedaten dieses Kontos fehlen. Bitte melde dich neu an',
  keyring_failed: 'Der Schlüsselbund hat die Anmeldedaten nicht herausgegeben',
  unknown_command: 'Diese Funktion gibt es in dieser Launcher-Version nicht',
  bad_argument: 'Der Launcher hat eine fehlerhafte Anfrage abgelehnt',
};

// The kinds whose sentence is already a whole message with its own marks, or ends in a path.
const wholeMessages: Record<string, (f: FailureCause) => string> = {
  no_account: () => noAccountText,
  keyring_unreachable: () => keyringUnreachableText,
  download_corrupt: (f) => `Download beschädigt (Prüfsumme passt nicht)${f.path ? `: ${f.path}` : ''}`,
  unsafe_path: (f) => `Unsicherer Dateiname${f.path ? `: ${f.path}` : ''}`,
};

const withSubject: Record<string, (f: FailureCause) => string> = {
  program_not_started: (f) => `Der Dateimanager${f.subject ? ` (${f.subject})` : ''} ließ sich nicht starten`,
  version_not_found: (f) => (f.subject ? `Die Minecraft-Version ${f.subject} gibt es nicht` : 'Diese Minecraft-Version gibt es nicht'),
  not_configured: (f) =>
    f.subject === 'download_server' ? 'Für diesen Launcher ist kein Download-Server eingerichtet' : 'Diese Funktion ist in diesem Launcher nicht eingerichtet',
};

/**
 * The cause in words, without the closing full stop; undefined for a kind
 * the page does not know and for "other", whose text says it all.
 */
function causeSentence(f: FailureCause): string | undefined {
  const network = networkSentences[f.kind];
  if (network) return network(serviceName(f.host ?? ''), f);
  const file = fileSentences[f.kind];
  if (file) return file(f);
  const fixed = fixedSentences[f.kind];
  if (fixed) return fixed;
  return withSubject[f.kind]?.(f);
}

const fullStop = (sentence: string) => (/[.!?]$/.test(sentence) ? sentence : sentence + '.');

function causeText(f: FailureCause | undefined, text: string): string {
  if (!f) return text;
  const whole = wholeMessages[f.kind];
  if (whole) return whole(f);
  const sentence = causeSentence(f);
  return sentence === undefined ? text : fullStop(sentence);
}

const outsideKinds = { network: 'unreachable', timeout: 'timed_out', status: 'http_status', data: 'answer_unreadable' } as const;

/** A failed request of the page itself, as the core names the same causes. */
function outsideCause(e: OutsideFailure): FailureCause {
  let path: string | undefined;
  try {
    path = new URL(e.url).pathname;
  } catch {
    path = undefined;
  }
  return { kind: outsideKinds[e.kind], host: hostOf(e.url), status: e.status || undefined, path };
}

/** The causes a second try may cure: the network, a busy or failing service. */
export function isRetryable(error: unknown): boolean {
  const f = isCoreFailure(error) ? error.failure : error instanceof OutsideFailure ? outsideCause(error) : undefined;
  if (!f) return false;
  if (f.kind === 'http_status') return f.status === 429 || (f.status ?? 0) >= 500;
  return ['host_unknown', 'connection_refused', 'unreachable', 'network_failed', 'timed_out', 'connection_lost'].includes(f.kind);
}

/** The refusal of a start because the instance's game still runs. */
export function isAlreadyRunning(error: unknown): boolean {
  return isCoreFailure(error) && error.failure?.kind === 'already_running';
}

/**
 * The German text of a failure: a failed command by its cause (its own text
 * where the cause is "other", as the core's German texts are), a failed
 * request of the page by the service and the reason, an error raised in the
 * page by its message.
 */
export function failureText(error: unknown): string {
  if (isCoreFailure(error)) return causeText(error.failure, error.message);
  if (error instanceof OutsideFailure) return causeText(outsideCause(error), error.message);
  if (error instanceof Error) return error.message;
  return String(error);
}

/** A failure line: a German lead-in and the German text of the failure. */
export function failureLine(lead: string, error: unknown): string {
  return lead + failureText(error);
}

/** Shows a failure in the page's notice dialog without waiting for it. */
export function alertFailure(lead: string, error: unknown): void {
  showNotice(failureLine(lead, error));
}

/** One entry of a list of failures that a result reports: the item, its cause and the core's text for it. */
export interface ListedFailure {
  item: string;
  failure: FailureCause | null | undefined;
  text: string;
}

/** A result's error texts with the causes the core gave beside them (in the same order). */
export function listedFailures(errors: string[], failures: ItemFailure[] | undefined): ListedFailure[] {
  return errors.map((text, i) => ({ item: failures?.[i]?.item ?? '', failure: failures?.[i]?.failure, text }));
}

/** A failed command as the only entry of a list. */
export function listedError(error: unknown): ListedFailure {
  const failure = isCoreFailure(error) ? error.failure : error instanceof OutsideFailure ? outsideCause(error) : undefined;
  return { item: '', failure, text: failureText(error) };
}

/** Entries that failed for one cause: the cause in words (a sentence of this table without its full stop, or the core's own text) and the items. */
export interface FailureGroup {
  cause: string;
  sentence: boolean;
  items: string[];
  retryable: boolean;
}

/**
 * The entries grouped by cause, in the order each cause first appears: eight
 * mods that failed because Modrinth is unreachable are one group, not eight
 * lines. An entry whose cause the page cannot name keeps its own text (without
 * the item that leads it) and is grouped with entries of the same text.
 */
export function failureGroups(entries: ListedFailure[]): FailureGroup[] {
  const groups = new Map<string, FailureGroup>();
  for (const e of entries) {
    const f = e.failure ?? undefined;
    const own = e.item && e.text.startsWith(e.item + ': ') ? e.text.slice(e.item.length + 2) : e.text;
    const whole = f && wholeMessages[f.kind];
    const sentence = whole ? whole(f) : f && causeSentence(f);
    const cause = sentence ?? own;
    let group = groups.get(cause);
    if (!group) {
      group = { cause, sentence: sentence !== undefined, items: [], retryable: isRetryable(new CoreFailure(e.text, f)) };
      groups.set(cause, group);
    }
    if (e.item) group.items.push(e.item);
  }
  return [...groups.values()];
}

/** A group as one line: "Modrinth ist nicht erreichbar – nichts installiert." when it is the only one and nothing was done. */
export function groupLine(group: FailureGroup, nothingDone: string | null): string {
  if (nothingDone !== null) return `${group.cause.replace(/[.!?]$/, '')} – ${nothingDone}.`;
  return group.sentence ? fullStop(group.cause) : group.cause;
}
