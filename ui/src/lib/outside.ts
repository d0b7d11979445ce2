// Requests the page sends to outside services itself (not the catalogue). A
// request that takes too long is given up, so a page never waits without end.
import { serverStatusRequestUrl } from './config';
import { requestTimedOut } from './texts';
import type { ServerStatus } from './types';

export const OUTSIDE_TIMEOUT_MS = 20_000;

/** fetch with an upper bound on the wait; the bound's failure reads "Zeitüberschreitung: <address>". */
export async function fetchWithTimeout(url: string, init: RequestInit = {}, ms = OUTSIDE_TIMEOUT_MS): Promise<Response> {
  const timeout = new AbortController();
  const timer = setTimeout(() => timeout.abort(), ms);
  const outer = init.signal;
  const onOuter = () => timeout.abort();
  outer?.addEventListener('abort', onOuter);
  try {
    return await fetch(url, { ...init, signal: timeout.signal });
  } catch (e) {
    if (timeout.signal.aborted && !outer?.aborted) throw new Error(requestTimedOut + url, { cause: e });
    throw e;
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener('abort', onOuter);
  }
}

/**
 * The game server's live status. An error status fails with the reply's status
 * text, or "HTTP <status>" when the reply carries none (HTTP/2 never does).
 */
export async function fetchServerStatus(): Promise<ServerStatus> {
  const res = await fetchWithTimeout(serverStatusRequestUrl(), { cache: 'no-store' });
  if (!res.ok) throw new Error(res.statusText || `HTTP ${res.status}`);
  return (await res.json()) as ServerStatus;
}

/** The failure text of an outside request: the message of an Error, else the value as text. */
export function outsideErrorText(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}
