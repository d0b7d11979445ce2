// The page's side of the shell. The shell injects one global object before any
// page script runs; everything the page needs from the shell goes through it.
//
// Contract of the injected object (window.__QUARN_BRIDGE__):
//   invoke(command, args)  -> Promise resolving with the command's parsed JSON
//                             result, rejecting with the failure text (a string)
//   request(command, args) -> Promise resolving with the core's whole answer:
//                             { ok: true, value } or { ok: false, value: <the
//                             failure text>, failure: <its cause> }
//   listen(event, handler) -> Promise resolving, once the shell has registered
//                             the subscription, to a function that ends it; the
//                             handler receives { event, payload } with the
//                             payload decoded from JSON
//   openUrl(url)           -> Promise; opens the address in the system browser
//
// Without that object the page runs in an ordinary browser: every command is
// answered by the demo backend, subscriptions and the URL opener fail.

export interface BridgeEvent<T = unknown> {
  event: string;
  payload: T;
  /** Beside the payload (the failure's text) of a failure event: its cause. */
  failure?: FailureCause;
}

export type Unlisten = () => void;

/**
 * Why a command failed, as the core names it: a stable kind (the list is in
 * docs/architecture.md) and the facts the core knew. lib/errors.ts puts it
 * into German words.
 */
export interface FailureCause {
  kind: string;
  host?: string;
  status?: number;
  path?: string;
  subject?: string;
  code?: number;
}

export interface BridgeReply {
  ok: boolean;
  value: unknown;
  failure?: FailureCause;
}

export interface QuarnBridge {
  invoke(command: string, args: Record<string, unknown>): Promise<unknown>;
  /** Offered by the shell; a stand-in without it is asked through invoke. */
  request?(command: string, args: Record<string, unknown>): Promise<BridgeReply>;
  listen(event: string, handler: (event: BridgeEvent) => void): Promise<Unlisten>;
  openUrl(url: string): Promise<void>;
}

export const BRIDGE_GLOBAL = '__QUARN_BRIDGE__';

declare global {
  interface Window {
    __QUARN_BRIDGE__?: QuarnBridge;
  }
}

function findBridge(): QuarnBridge | undefined {
  if (typeof window === 'undefined') return undefined;
  const candidate = window[BRIDGE_GLOBAL];
  return candidate && typeof candidate.invoke === 'function' ? candidate : undefined;
}

// Settled once when the script loads; the page never re-checks.
const bridge = findBridge();

/** True when the page runs in a browser window without the shell. */
export const isDemoMode: boolean = typeof window !== 'undefined' && bridge === undefined;

/**
 * A command the core refused: its message is the core's text, which it also
 * gives wherever it is read as text (String(), a template), and `failure` its
 * cause, for failureText.
 */
export class CoreFailure extends Error {
  readonly failure: FailureCause | undefined;

  constructor(text: string, failure?: FailureCause) {
    super(text);
    this.name = 'CoreFailure';
    this.failure = failure;
  }

  override toString(): string {
    return this.message;
  }
}

/** A CoreFailure, also one made by another copy of this module (a test that reloads the modules). */
export function isCoreFailure(error: unknown): error is CoreFailure {
  return error instanceof Error && error.name === 'CoreFailure';
}

/** Sends a command; a refusal rejects with a CoreFailure (with the shell's answer) or as the stand-in rejected. */
export function bridgeInvoke(command: string, args: Record<string, unknown>): Promise<unknown> {
  if (!bridge) return Promise.reject(new Error('no shell bridge'));
  if (!bridge.request) return bridge.invoke(command, args);
  return bridge.request(command, args).then((reply) => {
    if (reply.ok) return reply.value;
    throw new CoreFailure(typeof reply.value === 'string' ? reply.value : JSON.stringify(reply.value), reply.failure);
  });
}

/** Subscribes to a core event. Rejects outside the shell. */
export function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<Unlisten> {
  if (!bridge) return Promise.reject(new Error('no shell bridge'));
  return bridge.listen(event, handler as (event: BridgeEvent) => void);
}

/** Opens an address in the system browser. Rejects outside the shell. */
export function openUrl(url: string): Promise<void> {
  if (!bridge) return Promise.reject(new Error('no shell bridge'));
  return bridge.openUrl(url);
}

/**
 * Subscribes for as long as the caller wants and returns a synchronous cleanup.
 * A cleanup that runs before the shell has confirmed the subscription ends it as
 * soon as the confirmation arrives; a failed subscription is ignored.
 */
export function subscribe<T>(event: string, handler: (payload: T, failure?: FailureCause) => void): Unlisten {
  let stopped = false;
  let unlisten: Unlisten | undefined;
  listen<T>(event, (e) => {
    if (!stopped) handler(e.payload, e.failure);
  }).then(
    (fn) => {
      if (stopped) fn();
      else unlisten = fn;
    },
    () => {},
  );
  return () => {
    stopped = true;
    if (unlisten) {
      unlisten();
      unlisten = undefined;
    }
  };
}

/**
 * Subscribes to several events one after the other, each once the shell has
 * registered the previous one, and returns a synchronous cleanup that ends
 * every subscription registered so far (and any that is still being made).
 * A failed subscription ends the chain; the ones before it stay.
 */
export function subscribeInOrder(subs: [string, (payload: never) => void][]): Unlisten {
  let stopped = false;
  const made: Unlisten[] = [];
  void (async () => {
    for (const [event, handler] of subs) {
      let fn: Unlisten;
      try {
        fn = await listen<never>(event, (e) => {
          if (!stopped) handler(e.payload);
        });
      } catch {
        return;
      }
      if (stopped) {
        fn();
        return;
      }
      made.push(fn);
    }
  })();
  return () => {
    stopped = true;
    for (const fn of made.splice(0)) fn();
  };
}
