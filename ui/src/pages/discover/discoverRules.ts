// The discover page's rules: counts, the file of a version and the order in
// which a mod and its required dependencies are installed.
import { api } from '../../lib/api';
import {
  modrinthProjects,
  modrinthProjectVersions,
  modrinthVersion,
  type CatalogueVersion,
  type CatalogueVersionFile,
} from '../../lib/catalogue';
import type { InstallModArgs } from '../../lib/types';

export function formatCount(n: number): string {
  if (n >= 1_000_000) return (n / 1_000_000).toFixed(1) + 'M';
  if (n >= 1_000) return (n / 1_000).toFixed(1) + 'k';
  return String(n);
}

/** The primary file, else the first; none for a version without files. */
export function fileOf(version: CatalogueVersion): CatalogueVersionFile | null {
  const files = version.files ?? [];
  return files.find((f) => f.primary === true) ?? files[0] ?? null;
}

export function requiredDependencies(version: CatalogueVersion) {
  return (version.dependencies ?? []).filter((d) => d.dependency_type === 'required');
}

/**
 * The required dependencies of a version, resolved one after another in their
 * listed order: by version id, else the newest matching version of the
 * project; one with neither, or with no match, is left out. Dependencies of
 * dependencies are not followed.
 */
export async function resolveDependencies(
  version: CatalogueVersion,
  gameVersion: string | null,
  loader: string | null,
): Promise<CatalogueVersion[]> {
  const out: CatalogueVersion[] = [];
  for (const dep of requiredDependencies(version)) {
    if (dep.version_id) {
      out.push(await modrinthVersion(dep.version_id));
    } else if (dep.project_id) {
      const found = await modrinthProjectVersions(dep.project_id, gameVersion, loader);
      if (found.length > 0) out.push(found[0]);
    }
  }
  return out;
}

/** Installs a mod version and its required dependencies into one instance, the chosen version first. */
export async function installModWithDependencies(
  instanceId: string,
  version: CatalogueVersion,
  gameVersion: string | null,
  loader: string | null,
): Promise<void> {
  const deps = await resolveDependencies(version, gameVersion, loader);
  const all = [version, ...deps];
  const projects = await modrinthProjects(all.map((v) => v.project_id));
  for (const v of all) {
    const file = fileOf(v);
    if (!file) continue;
    const project = projects.find((p) => p.id === v.project_id);
    const args: InstallModArgs = {
      instance_id: instanceId,
      url: file.url,
      filename: file.filename,
      project_id: v.project_id,
      version_id: v.id,
      version_number: v.version_number,
    };
    if (file.hashes?.sha1) args.sha1 = file.hashes.sha1;
    if (project?.title != null) args.project_title = project.title;
    if (project?.icon_url != null) args.icon_url = project.icon_url;
    await api.installMod(args);
  }
}
