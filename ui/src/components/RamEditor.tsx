import { useState } from 'react';
import type { SyntheticEvent } from 'react';
import { api } from '../lib/api';
import { failureLine } from '../lib/errors';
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
  const [saveError, setSaveError] = useState<string | null>(null);

  // Another instance re-seeds the sliders; a fresh record of the same one does not.
  if (seededFor !== instance.id) {
    setSeededFor(instance.id);
    setMinimum(instance.min_ram_mb);
    setMaximum(instance.max_ram_mb);
    setSaveError(null);
  }

  const save = (givenMin?: number, givenMax?: number) => {
    const newMin = givenMin ?? minimum;
    const newMax = Math.max(givenMax ?? maximum, newMin);
    setMinimum(newMin);
    setMaximum(newMax);
    // A failed save keeps the sliders where the player left them and says so.
    api.updateInstanceRam(instance.id, newMin, newMax).then(
      () => {
        setSaveError(null);
        onChange();
      },
      (e: unknown) => setSaveError(failureLine(t.ramSaveFailed, e)),
    );
  };

  // Both sliders share one scale, so a handle's place means the same amount on
  // either; a value outside its own limits (Max under 1 GB, Min over Max) is
  // held at the limit while it is dragged. The slider's own value is read at
  // release: it is what the player sees.
  const clampMax = (v: number) => Math.max(RAM_MAX_LOWEST, v);
  const clampMin = (v: number) => Math.min(maximum, v);
  return (
    <div className="ram-editor">
      <RamSlider
        label={t.ramMax}
        value={maximum}
        onInput={(v) => setMaximum(clampMax(v))}
        onRelease={(value) => save(undefined, clampMax(value))}
      />
      <RamSlider
        label={t.ramMin}
        value={minimum}
        onInput={(v) => setMinimum(clampMin(v))}
        onRelease={(value) => save(clampMin(value), undefined)}
      />
      {saveError !== null && (
        <div className="error-box" role="alert">
          {saveError}
        </div>
      )}
    </div>
  );
}

interface RamSliderProps {
  label: string;
  value: number;
  onInput: (value: number) => void;
  onRelease: (value: number) => void;
}

function RamSlider({ label, value, onInput, onRelease }: RamSliderProps) {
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
        aria-valuetext={`${formatGb(value)} ${t.ramUnit}`}
        min={RAM_MIN_LOWEST}
        max={RAM_MAX_HIGHEST}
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
