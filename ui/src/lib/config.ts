// Addresses the page uses on its own, outside the core. These are deployment
// data: change them here, in one place. Path parts are added by the callers
// through the helpers below, which encode every outside value.

/** Host name under which players join the maker's game server (no port). */
export const gameServerAddress = 'play.quarn.app';

/** Port used for joining when no other is known. */
export const serverPort = 25565;

/** Secure web address of the game server's web page. */
export const serverWebAddress = 'https://quarn.app';

/**
 * Public server-status service. The page asks
 * `${statusServiceUrl}/v2/status/java/${gameServerAddress}`.
 */
export const statusServiceUrl = 'https://api.mcstatus.io';

/** Public avatar image service: heads under /avatar/, body pictures under /body/. */
export const avatarServiceUrl = 'https://mc-heads.net';

/** Public skin image service: a player's skin texture under /skins/. */
export const skinImageServiceUrl = 'https://crafatar.com';

/** Public player profile site: /profile/ followed by a UUID. */
export const profileSiteUrl = 'https://namemc.com';

/** The ranks file on the maker's download server. */
export const ranksFileUrl = 'https://dl.quarn.app/ranks.json';

/** Modrinth catalogue API (version 2) and web site. */
export const modrinthApiUrl = 'https://api.modrinth.com/v2';
export const modrinthSiteUrl = 'https://modrinth.com';

/** Where the catalogue keeps project icons; the page shows pictures from no other catalogue host. */
export const modrinthImageUrl = 'https://cdn.modrinth.com';

/** Public skin catalogue sites named on the skin page. */
export const skinSites: { name: string; url: string }[] = [
  { name: 'NameMC', url: 'https://namemc.com/minecraft-skins' },
  { name: 'The Skindex', url: 'https://www.minecraftskins.com' },
  { name: 'Planet Minecraft', url: 'https://www.planetminecraft.com/skins/' },
];

/** Sent as "User-Agent" with every catalogue request, as the catalogue asks of its clients. */
export const catalogueUserAgent = `app.quarn.launcher/0.5 (${new URL(ranksFileUrl).host})`;

/** The launcher's own version, shown in the sidebar. */
export const launcherVersion = '0.17.3';

const seg = (value: string | number) => encodeURIComponent(String(value));

export function avatarUrl(uuid: string, size: number): string {
  return `${avatarServiceUrl}/avatar/${seg(uuid)}/${seg(size)}`;
}

/** A head without the hat layer, as the account cards show it. */
export function avatarNoHelmUrl(uuid: string, size: number): string {
  return `${avatarUrl(uuid, size)}/nohelm`;
}

export function bodyUrl(uuid: string, size: number): string {
  return `${avatarServiceUrl}/body/${seg(uuid)}/${seg(size)}`;
}

export function skinImageUrl(uuid: string): string {
  return `${skinImageServiceUrl}/skins/${seg(uuid)}`;
}

export function profileUrl(uuid: string): string {
  return `${profileSiteUrl}/profile/${seg(uuid)}`;
}

export function serverStatusUrl(address: string = gameServerAddress): string {
  return `${statusServiceUrl}/v2/status/java/${seg(address)}`;
}

export function serverStatusRequestUrl(): string {
  return `${serverStatusUrl()}?query=false`;
}

/** The profile site, the avatar and skin services and the catalogue's image host. */
const imageOrigins = [avatarServiceUrl, skinImageServiceUrl, modrinthImageUrl].map((u) => new URL(u).origin);

/**
 * A picture address from an outside answer, kept only when it points at one of
 * the configured image services over https (or is an inline PNG/JPEG/WebP/GIF);
 * anything else gives null, and the caller draws its own stand-in.
 */
export function serviceImage(address: string | null | undefined): string | null {
  if (!address) return null;
  if (/^data:image\/(png|jpeg|webp|gif);base64,[A-Za-z0-9+/=]*$/.test(address)) return address;
  try {
    const u = new URL(address);
    return u.protocol === 'https:' && imageOrigins.includes(u.origin) ? u.href : null;
  } catch {
    return null;
  }
}

/** The host name of a web address, or the address itself when it cannot be parsed. */
export function hostOf(address: string): string {
  try {
    return new URL(address).host;
  } catch {
    return address;
  }
}
