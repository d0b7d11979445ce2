import './palette.css';
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from 'react';
import { useDialogBox } from '../components/Modal';
import { api } from '../lib/api';
import { failureLine } from '../lib/errors';
import type { Instance } from '../lib/types';
import type { PageId } from './pages';
import { buildEntries, filterEntries, type PaletteEntry } from './paletteEntries';
import * as t from './paletteTexts';

export interface CommandPaletteProps {
  open: boolean;
  onClose: () => void;
  onNavigate: (page: PageId) => void;
  onOpenInstance: (instanceId?: string) => void;
}

const FOCUS_DELAY_MS = 30;

export function CommandPalette({ open, ...rest }: CommandPaletteProps) {
  // Each opening starts afresh: empty query, first entry, a new instance list.
  return open ? <PaletteBox {...rest} /> : null;
}

function PaletteBox({ onClose, onNavigate, onOpenInstance }: Omit<CommandPaletteProps, 'open'>) {
  const [query, setQuery] = useState('');
  const [index, setIndex] = useState(0);
  const [instances, setInstances] = useState<Instance[]>([]);
  const [listError, setListError] = useState<string | null>(null);
  const input = useRef<HTMLInputElement>(null);
  const box = useRef<HTMLDivElement>(null);
  // The field takes the focus a moment after opening; Escape closes.
  useDialogBox(box, onClose, { takeFocus: false });

  useEffect(() => {
    let alive = true;
    api.listInstances().then(
      (list) => alive && setInstances(list),
      // The pages and themes stay usable; the missing modpacks are named.
      (e: unknown) => alive && setListError(failureLine(t.instancesFailed, e)),
    );
    const timer = setTimeout(() => input.current?.focus(), FOCUS_DELAY_MS);
    return () => {
      alive = false;
      clearTimeout(timer);
    };
  }, []);

  const entries = useMemo(() => buildEntries(instances, onNavigate, onOpenInstance), [instances, onNavigate, onOpenInstance]);
  const results = useMemo(() => filterEntries(entries, query), [entries, query]);

  const run = (entry: PaletteEntry | undefined) => {
    if (!entry) return;
    entry.run();
    onClose();
  };

  const onKeyDown = (e: KeyboardEvent<HTMLInputElement>) => {
    if (e.key === 'ArrowDown') {
      e.preventDefault();
      setIndex((i) => Math.max(0, Math.min(i + 1, results.length - 1)));
    } else if (e.key === 'ArrowUp') {
      e.preventDefault();
      setIndex((i) => Math.max(i - 1, 0));
    } else if (e.key === 'Enter') {
      e.preventDefault();
      run(results[index]);
    }
  };

  return (
    <div className="palette-backdrop" onClick={onClose}>
      <div ref={box} className="palette" role="dialog" aria-modal="true" aria-label={t.dialogLabel} onClick={(e) => e.stopPropagation()}>
        <input
          ref={input}
          className="palette-input"
          placeholder={t.placeholder}
          value={query}
          onChange={(e) => {
            setQuery(e.target.value);
            setIndex(0);
          }}
          onKeyDown={onKeyDown}
        />
        {listError !== null && (
          <div className="palette-error" role="alert">
            {listError}
          </div>
        )}
        <div className="palette-list">
          {results.length === 0 ? (
            <div className="palette-empty">{t.empty}</div>
          ) : (
            results.map((entry, i) => (
              <button
                key={entry.id}
                className={i === index ? 'palette-item active' : 'palette-item'}
                onMouseEnter={() => setIndex(i)}
                onClick={() => run(entry)}
              >
                <span className="palette-label">{entry.label}</span>
                {entry.hint && <span className="palette-hint">{entry.hint}</span>}
              </button>
            ))
          )}
        </div>
        <div className="palette-footer">
          {t.footer.map((f) => (
            <span key={f.key}>
              <kbd>{f.key}</kbd>
              {f.text}
            </span>
          ))}
        </div>
      </div>
    </div>
  );
}
