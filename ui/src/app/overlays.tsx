// Slots of the overlays that float above every page. Each one is filled by its
// own component as the pages behind it are built; until then they draw nothing.
import type { AccountStore } from '../lib/types';
import type { PageId } from './pages';

export interface PlayerCardProps {
  accounts: AccountStore;
}

export function PlayerCard(_props: PlayerCardProps) {
  return null;
}

export function UpdatePill() {
  return null;
}

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (page: PageId) => void;
  onOpenInstance: (instanceId?: string) => void;
}

export function CommandPalette(_props: CommandPaletteProps) {
  return null;
}

export interface CreeperGameProps {
  onClose: () => void;
}

export function CreeperGame(_props: CreeperGameProps) {
  return null;
}
