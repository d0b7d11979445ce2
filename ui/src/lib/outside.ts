// Requests the page sends to outside services itself (the catalogue, the server
// status, the ranks file). A request that takes too long is given up, so a page
// never waits without end; every failure is an OutsideFailure that names the
// address and what went wrong, for failureText to put into German words.
import { serverStatusRequestUrl } from './config';
import { requestTimedOut } from './texts';
import type { ServerStatus } from './types';

export const OUTSIDE_TIMEOUT_MS = 20_000;

/** no answer at all, no answer in time, an error status, or a body that is not the expected JSON */
export type OutsideFailureKind = 'network' | 'timeout' | 'status' | 'data';

export class OutsideFailure extends Error {
  constructor(
    readonly kind: OutsideFailureKind,
    readonly url: string,
    readonly status = 0,
    options?: ErrorOptions,
  ) {
    const message =
      kind === 'timeout' ? requestTimedOut + url : kind === 'status' ? `${url}: HTTP ${status}` : kind === 'data' ? `${url}: unreadable answer` : `${url}: no connection`;
    super(message, options);
    this.name = 'OutsideFailure';
  }
}

/**
 * fetch with an upper bound on the wait. No answer fails as "network", the
 * bound as "timeout"; a request the caller aborts fails as fetch has it.
 */
export async function fetchWithTimeout(url: string, init: RequestInit = {}, ms = OUTSIDE_TIMEOUT_MS): Promise<Response> {
  const timeout = new AbortController();
  const timer = setTimeout(() => timeout.abort(), ms);
  const outer = init.signal;
  const onOuter = () => timeout.abort();
  outer?.addEventListener('abort', onOuter);
  try {
    return await fetch(url, { ...init, signal: timeout.signal });
  } catch (e) {
    if (outer?.aborted) throw e;
    throw new OutsideFailure(timeout.signal.aborted ? 'timeout' : 'network', url, 0, { cause: e });
  } finally {
    clearTimeout(timer);
    outer?.removeEventListener('abort', onOuter);
  }
}

/** GET a JSON document; a status outside 2xx fails as "status", a body that is no JSON as "data". */
export async function fetchJson<T>(url: string, init: RequestInit = {}): Promise<T> {
  const res = await fetchWithTimeout(url, init);
  if (res.status < 200 || res.status > 299) throw new OutsideFailure('status', url, res.status);
  try {
    return (await res.json()) as T;
  } catch (e) {
    if (init.signal?.aborted) throw e;
    throw new OutsideFailure('data', url, res.status, { cause: e });
  }
}

let statusRequest: Promise<ServerStatus> | null = null;

/** The game server's live status. Callers that ask while a request is under way share it. */
export function fetchServerStatus(): Promise<ServerStatus> {
  statusRequest ??= fetchJson<ServerStatus>(serverStatusRequestUrl(), { cache: 'no-store' }).finally(() => {
    statusRequest = null;
  });
  return statusRequest;
}
