// The overlays that float above every page, each in its own module.
import { lazy, Suspense } from 'react';
import type { CreeperGameProps } from './CreeperGame';

export { PlayerCard, type PlayerCardProps } from './PlayerCard';

export { UpdatePill } from '../components/UpdatePill';

export { CommandPalette, type CommandPaletteProps } from './CommandPalette';

// The mini-game is found by few players: its code is fetched when it first opens.
const LazyCreeperGame = lazy(() => import('./CreeperGame').then((m) => ({ default: m.CreeperGame })));

export function CreeperGame(props: CreeperGameProps) {
  return (
    <Suspense fallback={null}>
      <LazyCreeperGame {...props} />
    </Suspense>
  );
}
