// Read-only requests to the Modrinth catalogue, made by the page itself.
// Installing a chosen file is always the core's work.
import { catalogueUserAgent, modrinthApiUrl } from './config';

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

/** GET one address; a status outside 2xx fails with "<address>: HTTP <status>". */
export async function modrinthGet<T>(url: string): Promise<T> {
  const res = await fetch(url, { headers: { 'User-Agent': catalogueUserAgent } });
  if (res.status < 200 || res.status > 299) throw new Error(`${url}: HTTP ${res.status}`);
  return (await res.json()) as T;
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
