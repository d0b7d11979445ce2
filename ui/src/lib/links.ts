// Opening outside web addresses. Inside the shell every address goes through
// its URL opener to the system browser; only https addresses are ever opened,
// whatever an outside answer put into them.
import { isDemoMode, openUrl } from './bridge';
import { alertFailure } from './errors';
import { openAddressFailed } from './texts';

export function isHttpsAddress(address: string): boolean {
  try {
    return new URL(address).protocol === 'https:';
  } catch {
    return false;
  }
}

/** Opens an https address in the system browser; other addresses are ignored. A failure is shown in a message box. */
export function openExternal(address: string): void {
  if (!isHttpsAddress(address)) return;
  if (isDemoMode) {
    window.open(address, '_blank', 'noopener,noreferrer');
    return;
  }
  openUrl(address).catch((e: unknown) => alertFailure(openAddressFailed, e));
}
