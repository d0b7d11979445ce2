import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { modrinthGet, modrinthProjects, modrinthProjectVersions, modrinthVersion, searchUrl } from './catalogue';

const api = 'https://api.modrinth.com/v2';
const decoded = (url: string) => {
  const u = new URL(url);
  return { path: u.pathname, params: [...u.searchParams.entries()] };
};

describe('search address', () => {
  it.each([
    ['empty query: follows', 'mod', '', {}, [['query', ''], ['limit', '30'], ['offset', '0'], ['index', 'follows'], ['facets', '[["project_type:mod"]]']]],
    ['blank query stays untrimmed', 'mod', '  ', {}, [['query', '  '], ['limit', '30'], ['offset', '0'], ['index', 'follows'], ['facets', '[["project_type:mod"]]']]],
    [
      'text query: relevance, sent as typed',
      'shader',
      ' iris ',
      { limit: 5, offset: 10 },
      [['query', ' iris '], ['limit', '5'], ['offset', '10'], ['index', 'relevance'], ['facets', '[["project_type:shader"]]']],
    ],
    [
      'loader right after the type, then version, then categories in the given order',
      'mod',
      'x',
      { loader: 'fabric', gameVersion: '1.21.4', categories: ['utility', 'adventure'] },
      [
        ['query', 'x'],
        ['limit', '30'],
        ['offset', '0'],
        ['index', 'relevance'],
        ['facets', '[["project_type:mod"],["categories:fabric"],["versions:1.21.4"],["categories:utility"],["categories:adventure"]]'],
      ],
    ],
  ])('%s', (_name, type, query, options, params) => {
    const url = searchUrl(type, query, options);
    expect(url.startsWith(`${api}/search?`)).toBe(true);
    expect(decoded(url).params).toEqual(params);
  });

  it('form-encodes the parameters', () => {
    const url = searchUrl('mod', 'a&b=c d', {});
    expect(url).toContain('query=a%26b%3Dc+d&');
    expect(url).toContain('facets=%5B%5B%22project_type%3Amod%22%5D%5D');
  });
});

describe('requests', () => {
  let urls: string[];
  let headers: (Headers | undefined)[];
  let status = 200;
  let body: unknown = [];

  beforeEach(() => {
    urls = [];
    headers = [];
    status = 200;
    body = [];
    vi.stubGlobal(
      'fetch',
      vi.fn(async (url: string, init?: RequestInit) => {
        urls.push(url);
        headers.push(new Headers(init?.headers));
        return new Response(JSON.stringify(body), { status });
      }),
    );
  });
  afterEach(() => vi.unstubAllGlobals());

  it('sends the user agent and fails with the address and status outside 2xx', async () => {
    status = 503;
    await expect(modrinthGet(`${api}/tag/category?x=1`)).rejects.toThrow(`${api}/tag/category?x=1: HTTP 503`);
    expect(headers[0]!.get('User-Agent')).toBe('app.quarn.launcher/0.5 (dl.quarn.app)');
  });

  it('encodes ids in paths and filters as JSON lists', async () => {
    await modrinthVersion('a/b c');
    await modrinthProjectVersions('fabric api?', '1.21.4', 'fabric');
    await modrinthProjectVersions('sodium');
    await modrinthProjects(['AA', 'b"b']);
    expect(urls.map(decoded)).toEqual([
      { path: '/v2/version/a%2Fb%20c', params: [] },
      { path: '/v2/project/fabric%20api%3F/version', params: [['loaders', '["fabric"]'], ['game_versions', '["1.21.4"]']] },
      { path: '/v2/project/sodium/version', params: [] },
      { path: '/v2/projects', params: [['ids', '["AA","b\\"b"]']] },
    ]);
  });

  it('answers an empty project list without a request', async () => {
    expect(await modrinthProjects([])).toEqual([]);
    expect(urls).toEqual([]);
  });

  it('gives up on a request that does not answer', async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      'fetch',
      vi.fn(
        (_url: string, init?: RequestInit) =>
          new Promise((_res, rej) => init?.signal?.addEventListener('abort', () => rej(new DOMException('aborted', 'AbortError')))),
      ),
    );
    const pending = modrinthGet(`${api}/tag/category`);
    const check = expect(pending).rejects.toThrow(`Zeitüberschreitung: ${api}/tag/category`);
    await vi.advanceTimersByTimeAsync(20_000);
    await check;
    vi.useRealTimers();
  });
});
