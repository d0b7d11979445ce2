// A loopback stand-in for the outside services the page asks itself: the
// Modrinth API, the server-status service, the ranks file and the image
// services. It serves answers of the real services' shape from a fixture,
// records every request and can hold back or fail any path on demand.
import { createServer, type IncomingMessage, type ServerResponse } from 'node:http';
import type { AddressInfo } from 'node:net';

export interface ServiceRequest {
  method: string;
  path: string;
  query: Record<string, string>;
  userAgent: string | undefined;
}

export interface Reply {
  status?: number;
  statusText?: string;
  body?: unknown;
  contentType?: string;
  /** Milliseconds to wait before answering. */
  delay?: number;
}

/** Answers one request: a Reply, or undefined for 404. */
export type Handler = (req: ServiceRequest) => Reply | undefined | Promise<Reply | undefined>;

export interface FakeServices {
  origin: string;
  requests: ServiceRequest[];
  /** Handlers by path prefix, longest match first; tests change them freely. */
  handlers: Map<string, Handler>;
  close(): Promise<void>;
}

const cors = {
  'access-control-allow-origin': '*',
  'access-control-allow-headers': '*',
  'access-control-allow-methods': 'GET, OPTIONS',
};

export async function startFakeServices(): Promise<FakeServices> {
  const handlers = new Map<string, Handler>();
  const requests: ServiceRequest[] = [];
  const server = createServer(async (req: IncomingMessage, res: ServerResponse) => {
    const url = new URL(req.url ?? '/', 'http://x');
    if (req.method === 'OPTIONS') {
      res.writeHead(204, cors).end();
      return;
    }
    const entry: ServiceRequest = {
      method: req.method ?? 'GET',
      path: url.pathname,
      query: Object.fromEntries(url.searchParams.entries()),
      userAgent: req.headers['user-agent'],
    };
    requests.push(entry);
    const prefix = [...handlers.keys()].filter((p) => url.pathname.startsWith(p)).sort((a, b) => b.length - a.length)[0];
    let reply: Reply | undefined;
    try {
      reply = prefix ? await handlers.get(prefix)!(entry) : undefined;
    } catch (e) {
      reply = { status: 500, body: String(e) };
    }
    if (!reply) reply = { status: 404, body: 'not found' };
    if (reply.delay) await new Promise((done) => setTimeout(done, reply!.delay));
    const raw = reply.body instanceof Buffer ? reply.body : typeof reply.body === 'string' ? reply.body : JSON.stringify(reply.body ?? null);
    const type = reply.contentType ?? (typeof reply.body === 'string' ? 'text/plain' : 'application/json');
    if (res.destroyed) return;
    res.writeHead(reply.status ?? 200, reply.statusText ?? '', { ...cors, 'content-type': type, 'cache-control': 'no-store' });
    res.end(raw);
  });
  await new Promise<void>((done) => server.listen(0, '127.0.0.1', done));
  const { port } = server.address() as AddressInfo;
  return {
    origin: `http://127.0.0.1:${port}`,
    requests,
    handlers,
    close: () =>
      new Promise<void>((done) => {
        server.closeAllConnections();
        server.close(() => done());
      }),
  };
}
