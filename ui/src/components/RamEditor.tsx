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
  return (
    <div className="ram-editor">
      <RamSlider
        label={t.ramMax}
        value={maximum}
        min={RAM_MAX_LOWEST}
        max={RAM_MAX_HIGHEST}
        onInput={setMaximum}
        onRelease={(value) => save(undefined, value)}
      />
      <RamSlider
        label={t.ramMin}
        value={minimum}
        min={RAM_MIN_LOWEST}
        max={maximum}
        onInput={setMinimum}
        onRelease={(value) => save(value, undefined)}
      />
    </div>
  );
}

interface RamSliderProps {
  label: string;
  value: number;
  min: number;
  max: number;
  onInput: (value: number) => void;
  onRelease: (value: number) => void;
}

function RamSlider({ label, value, min, max, onInput, onRelease }: RamSliderProps) {
  const release = (e: SyntheticEvent<HTMLInputElement>) => onRelease(Number(e.currentTarget.value));
  return (
    <div className="ram-row">
      <div className="ram-head">
        <span className="ram-label">{label}</span>
        <span className="ram-value">
          <span className="ram-number">{formatGb(value)}</span>
          <span className="ram-unit">{t.ramUnit}</span>
        </span>
      </div>
      <input
        type="range"
        className="ram-slider"
        aria-label={label}
        min={min}
        max={max}
        step={RAM_STEP}
        value={value}
        onChange={(e) => onInput(Number(e.target.value))}
        onMouseUp={release}
        onTouchEnd={release}
        onKeyUp={(e) => {
          if (sliderKeys.has(e.key)) release(e);
        }}
      />
    </div>
  );
}
