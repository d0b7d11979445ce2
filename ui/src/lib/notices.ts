// Notices for the player (a failure with nowhere else to go, a done sweeping action), shown
// one at a time in the page's own dialog: the environment's message box would speak the
// system's language and draw nothing of the page around it.

export interface Notice {
  id: number;
  text: string;
}

type Listener = () => void;

let queue: readonly Notice[] = [];
let nextId = 1;
const listeners = new Set<Listener>();

function changed(next: readonly Notice[]) {
  queue = next;
  for (const l of listeners) l();
}

/** Shows a notice after those already waiting; it returns at once. */
export function showNotice(text: string): void {
  changed([...queue, { id: nextId++, text }]);
}

/** Closes the notice on top; the next one waiting takes its place. */
export function dismissNotice(): void {
  changed(queue.slice(1));
}

/** The waiting notices, the one shown first; the same list until one comes or goes. */
export function pendingNotices(): readonly Notice[] {
  return queue;
}

export function subscribeNotices(listener: Listener): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}
