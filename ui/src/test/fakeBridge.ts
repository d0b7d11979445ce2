// A stand-in for the shell's bridge in component tests. Install it before the
// command layer is loaded (inside vi.hoisted), since the page decides once, at
// load, whether it runs inside the shell.
import type { BridgeEvent, BridgeReply, FailureCause, QuarnBridge } from '../lib/bridge';

/** A refusal of the core with its cause, as the shell answers it; throw it from an answer. */
export interface CoreRefusal {
  text: string;
  failure: FailureCause;
}

export function coreFailure(kind: string, facts: Omit<FailureCause, 'kind'> = {}, text: string = kind): CoreRefusal {
  return { text, failure: { kind, ...facts } };
}

const isRefusal = (e: unknown): e is CoreRefusal => typeof e === 'object' && e !== null && 'failure' in e && 'text' in e;

type Handler = (e: BridgeEvent) => void;
/** A fixed answer, or a function of the arguments; a thrown value (a text, a CoreRefusal) refuses the call. */
export type Answer = unknown | ((args: Record<string, unknown>) => unknown);

export interface FakeBridge {
  bridge: QuarnBridge;
  answers: Record<string, Answer>;
  calls: { command: string; args: Record<string, unknown> }[];
  /** Commands sent so far, in order. */
  commands(): string[];
  /** `failure`: the cause a failure event carries beside its text. */
  emit(event: string, payload: unknown, failure?: FailureCause): void;
  listeners(event: string): number;
  reset(): void;
}

export function installFakeBridge(): FakeBridge {
  const handlers = new Map<string, Set<Handler>>();
  const fake: FakeBridge = {
    answers: {},
    calls: [],
    bridge: {
      async invoke(command, args) {
        const reply = await fake.bridge.request!(command, args);
        if (reply.ok) return reply.value;
        throw reply.value;
      },
      // The shell's answer: a thrown text refuses without a cause, a thrown CoreRefusal with one.
      async request(command, args): Promise<BridgeReply> {
        fake.calls.push({ command, args });
        if (!(command in fake.answers)) return { ok: false, value: `Command ${command} not found`, failure: { kind: 'unknown_command', subject: command } };
        const a = fake.answers[command];
        try {
          return { ok: true, value: typeof a === 'function' ? await (a as (args: Record<string, unknown>) => unknown)(args) : structuredClone(a) };
        } catch (e) {
          return isRefusal(e) ? { ok: false, value: e.text, failure: e.failure } : { ok: false, value: e };
        }
      },
      async listen(event, handler) {
        if (!handlers.has(event)) handlers.set(event, new Set());
        handlers.get(event)!.add(handler);
        return () => void handlers.get(event)!.delete(handler);
      },
      async openUrl() {},
    },
    commands: () => fake.calls.map((c) => c.command),
    emit(event, payload, failure) {
      for (const h of [...(handlers.get(event) ?? [])]) h(failure === undefined ? { event, payload } : { event, payload, failure });
    },
    listeners: (event) => handlers.get(event)?.size ?? 0,
    reset() {
      fake.answers = {};
      fake.calls = [];
    },
  };
  window.__QUARN_BRIDGE__ = fake.bridge;
  return fake;
}

/** A promise with its settling functions, for answers that a test releases by hand. */
export function deferred<T = unknown>() {
  let resolve!: (v: T) => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<T>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}
