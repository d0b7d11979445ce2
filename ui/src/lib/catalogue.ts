// Read-only requests to the Modrinth catalogue, made by the page itself.
// Installing a chosen file is always the core's work. No answer is kept: every
// call sends a new request.
import { catalogueUserAgent, modrinthApiUrl } from './config';
import { fetchJson } from './outside';

export interface CatalogueHit {
  project_id: string;
  slug: string;
  title: string;
  description: string;
  author: string;
  icon_url?: string | null;
  downloads: number;
  follows: number;
}

export interface CatalogueSearchAnswer {
  hits: CatalogueHit[];
}

export interface CatalogueCategory {
  name: string;
  project_type: string;
  header: string;
}

export interface CatalogueVersionFile {
  url: string;
  filename: string;
  primary: boolean;
  hashes: { sha1?: string };
}

export interface CatalogueDependency {
  version_id?: string | null;
  project_id?: string | null;
  dependency_type: string;
}

export interface CatalogueVersion {
  id: string;
  project_id: string;
  name: string;
  version_number: string;
  version_type: string;
  loaders: string[];
  game_versions: string[];
  files: CatalogueVersionFile[];
  dependencies: CatalogueDependency[];
}

export interface CatalogueProject {
  id: string;
  title: string;
  icon_url?: string | null;
}

export interface SearchOptions {
  gameVersion?: string | null;
  loader?: string | null;
  categories?: string[];
  limit?: number;
  offset?: number;
  /** Lets a caller give up on a request that a newer one has overtaken. */
  signal?: AbortSignal;
}

/** GET one address; a failure is an OutsideFailure (a status outside 2xx: "<address>: HTTP <status>"). */
export function modrinthGet<T>(url: string, signal?: AbortSignal): Promise<T> {
  return fetchJson<T>(url, { headers: { 'User-Agent': catalogueUserAgent }, signal });
}

/** The search address, with its parameters in the catalogue's documented order. */
export function searchUrl(projectType: string, query: string, options: SearchOptions = {}): string {
  const facets: string[][] = [[`project_type:${projectType}`]];
  if (options.loader) facets.push([`categories:${options.loader}`]);
  if (options.gameVersion) facets.push([`versions:${options.gameVersion}`]);
  for (const name of options.categories ?? []) facets.push([`categories:${name}`]);
  const params = new URLSearchParams();
  params.set('query', query);
  params.set('limit', String(options.limit ?? 30));
  params.set('offset', String(options.offset ?? 0));
  params.set('index', /\S/.test(query) ? 'relevance' : 'follows');
  params.set('facets', JSON.stringify(facets));
  return `${modrinthApiUrl}/search?${params.toString()}`;
}

export function modrinthSearch(
  projectType: string,
  query: string,
  options: SearchOptions = {},
): Promise<CatalogueSearchAnswer> {
  return modrinthGet<CatalogueSearchAnswer>(searchUrl(projectType, query, options), options.signal);
}

/** The project's versions, newest first, optionally only those for one game version and loader. */
export function modrinthProjectVersions(
  idOrSlug: string,
  gameVersion?: string | null,
  loader?: string | null,
): Promise<CatalogueVersion[]> {
  const params = new URLSearchParams();
  if (loader) params.set('loaders', JSON.stringify([loader]));
  if (gameVersion) params.set('game_versions', JSON.stringify([gameVersion]));
  const query = params.toString();
  const url = `${modrinthApiUrl}/project/${encodeURIComponent(idOrSlug)}/version${query ? `?${query}` : ''}`;
  return modrinthGet<CatalogueVersion[]>(url);
}

export async function modrinthProjects(ids: string[]): Promise<CatalogueProject[]> {
  if (ids.length === 0) return [];
  const params = new URLSearchParams({ ids: JSON.stringify(ids) });
  return modrinthGet<CatalogueProject[]>(`${modrinthApiUrl}/projects?${params.toString()}`);
}

export function modrinthVersion(id: string): Promise<CatalogueVersion> {
  return modrinthGet<CatalogueVersion>(`${modrinthApiUrl}/version/${encodeURIComponent(id)}`);
}

export function modrinthCategories(): Promise<CatalogueCategory[]> {
  return modrinthGet<CatalogueCategory[]>(`${modrinthApiUrl}/tag/category`);
}
