// The one place where a failure becomes the German text the player reads: the
// display text of a core error (the core rejects a command with it), a failed
// request to an outside service, or an error raised in the page. Every page and
// every notice shows failures through failureText or failureLine.
import { hostOf } from './config';
import { keyringUnreachableText, noAccountText } from './coreTexts';
import { showNotice } from './notices';
import { OutsideFailure } from './outside';
import {
  outsideNoConnection,
  outsideNoConnectionAnywhere,
  outsideStatus,
  outsideTimedOut,
  outsideUnreadable,
} from './texts';

const alreadyRunningLead = 'instance is already running: ';
const keyringUnreachableLead = 'keyring: cannot be reached: ';

const exactErrors: Record<string, string> = {
  'no account selected': noAccountText,
  'no compatible java found': 'Keine passende Java-Version gefunden.',
  'auth declined': 'Die Anmeldung wurde abgelehnt.',
  'auth expired': 'Die Anmeldung ist abgelaufen. Bitte melde dich neu an.',
  'auth pending': 'Die Anmeldung ist noch nicht abgeschlossen.',
};

// Error cases whose display text is a fixed lead followed by a detail.
const leadErrors: [string, string][] = [
  ['instance not found: ', 'Modpack nicht gefunden: '],
  ['version not found: ', 'Minecraft-Version nicht gefunden: '],
  ['hash mismatch for ', 'Download beschädigt (Prüfsumme passt nicht): '],
  ['http: ', 'Netzwerkfehler: '],
  ['io: ', 'Dateifehler: '],
  ['json: ', 'Unlesbare Daten: '],
  ['zip: ', 'Archiv-Fehler: '],
  ['keyring: ', 'Schlüsselbund-Fehler: '],
  ['auth: ', 'Anmeldung fehlgeschlagen: '],
  ['unsafe path: ', 'Unsicherer Dateipfad: '],
];

/** The refusal of a start because the instance's game still runs. */
export function isAlreadyRunning(error: unknown): boolean {
  return typeof error === 'string' && error.startsWith(alreadyRunningLead);
}

// The core's failed requests to outside services ("http: error sending request for url (…): …",
// "http: HTTP status server error (503 …) for url (…)", …) read as the page's own failed requests
// do: the service by its host, the reason in German.
function coreHttpText(text: string): string | undefined {
  const status = /^http: HTTP status (?:client|server) error \((\d{3})[^)]*\) for url \((.*)\)$/.exec(text);
  if (status) return outsideStatus(hostOf(status[2]), Number(status[1]));
  const failed = /^http: error (sending request|reading response body|decoding response body) for url \((.*?)\): (.*)$/.exec(text);
  if (!failed) return undefined;
  const host = hostOf(failed[2]);
  if (failed[1] === 'decoding response body') return outsideUnreadable(host);
  if (/timed out/i.test(failed[3])) return outsideTimedOut(host);
  return outsideNoConnection(host);
}

function coreText(text: string): string {
  const http = coreHttpText(text);
  if (http) return http;
  const exact = exactErrors[text];
  if (exact) return exact;
  if (text.startsWith(alreadyRunningLead)) return 'Dieses Modpack läuft bereits.';
  if (text.startsWith(keyringUnreachableLead)) return keyringUnreachableText(text.slice(keyringUnreachableLead.length));
  for (const [lead, german] of leadErrors) if (text.startsWith(lead)) return german + text.slice(lead.length);
  const missing = /^Command (\S+) not found$/.exec(text);
  if (missing) return `Diese Funktion kennt der Launcher nicht: ${missing[1]}`;
  return text;
}

function outsideText(e: OutsideFailure): string {
  const host = hostOf(e.url);
  switch (e.kind) {
    case 'timeout':
      return outsideTimedOut(host);
    case 'status':
      return outsideStatus(host, e.status);
    case 'data':
      return outsideUnreadable(host);
    case 'network':
      return outsideNoConnection(host);
  }
}

/**
 * The German text of a failure. A core error text gets German words for its
 * case and keeps its detail (an address, a path); a text the page does not
 * know comes back as it is, for the caller's German lead-in.
 */
export function failureText(error: unknown): string {
  if (error instanceof OutsideFailure) return outsideText(error);
  // A fetch that did not go through fetchWithTimeout names no address.
  if (error instanceof TypeError && /fetch|load failed|network/i.test(error.message)) return outsideNoConnectionAnywhere;
  if (error instanceof Error) return error.message;
  return coreText(String(error));
}

/** A failure line: a German lead-in and the German text of the failure. */
export function failureLine(lead: string, error: unknown): string {
  return lead + failureText(error);
}

/** Shows a failure in the page's notice dialog without waiting for it. */
export function alertFailure(lead: string, error: unknown): void {
  showNotice(failureLine(lead, error));
}
