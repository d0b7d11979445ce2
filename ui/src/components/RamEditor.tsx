import { useState } from 'react';
import type { SyntheticEvent } from 'react';
import { api } from '../lib/api';
import type { Instance } from '../lib/types';
import * as t from './texts';

export const RAM_MAX_LOWEST = 1024;
export const RAM_MAX_HIGHEST = 32768;
export const RAM_MIN_LOWEST = 512;
export const RAM_STEP = 512;

/** MiB as GB: whole numbers without decimals, others with one. */
export function formatGb(mib: number): string {
  return mib % 1024 === 0 ? String(mib / 1024) : (mib / 1024).toFixed(1);
}

// Keys that move a range input; releasing one commits like releasing the pointer.
const sliderKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);

export interface RamEditorProps {
  instance: Instance;
  onChange: () => void;
}

export function RamEditor({ instance, onChange }: RamEditorProps) {
  const [seededFor, setSeededFor] = useState(instance.id);
  const [minimum, setMinimum] = useState(instance.min_ram_mb);
  const [maximum, setMaximum] = useState(instance.max_ram_mb);

  // Another instance re-seeds the sliders; a fresh record of the same one does not.
  if (seededFor !== instance.id) {
    setSeededFor(instance.id);
    setMinimum(instance.min_ram_mb);
    setMaximum(instance.max_ram_mb);
  }

  const save = (givenMin?: number, givenMax?: number) => {
    const newMin = givenMin ?? minimum;
    const newMax = Math.max(givenMax ?? maximum, newMin);
    setMinimum(newMin);
    setMaximum(newMax);
    api.updateInstanceRam(instance.id, newMin, newMax).then(onChange, () => {});
  };

  // The slider's own value is read at release: it is what the player sees.
  type Release = SyntheticEvent<HTMLInputElement>;
  const commitMax = (e: Release) => save(undefined, Number(e.currentTarget.value));
  const commitMin = (e: Release) => save(Number(e.currentTarget.value), undefined);
  const onKeyCommit = (commit: (e: Release) => void) => (e: Release & { key: string }) => {
    if (sliderKeys.has(e.key)) commit(e);
  };

  return (
    <div className="ram-editor">
      <div className="ram-row">
        <div className="ram-head">
          <span className="ram-label">{t.ramMax}</span>
          <span className="ram-value">
            <span className="ram-number">{formatGb(maximum)}</span>
            <span className="ram-unit">{t.ramUnit}</span>
          </span>
        </div>
        <input
          type="range"
          className="ram-slider"
          aria-label={t.ramMax}
          min={RAM_MAX_LOWEST}
          max={RAM_MAX_HIGHEST}
          step={RAM_STEP}
          value={maximum}
          onChange={(e) => setMaximum(Number(e.target.value))}
          onMouseUp={commitMax}
          onTouchEnd={commitMax}
          onKeyUp={onKeyCommit(commitMax)}
        />
      </div>
      <div className="ram-row">
        <div className="ram-head">
          <span className="ram-label">{t.ramMin}</span>
          <span className="ram-value">
            <span className="ram-number">{formatGb(minimum)}</span>
            <span className="ram-unit">{t.ramUnit}</span>
          </span>
        </div>
        <input
          type="range"
          className="ram-slider"
          aria-label={t.ramMin}
          min={RAM_MIN_LOWEST}
          max={maximum}
          step={RAM_STEP}
          value={minimum}
          onChange={(e) => setMinimum(Number(e.target.value))}
          onMouseUp={commitMin}
          onTouchEnd={commitMin}
          onKeyUp={onKeyCommit(commitMin)}
        />
      </div>
    </div>
  );
}
