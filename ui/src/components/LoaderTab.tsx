import { loaderLabel } from '../lib/loader';
import type { Loader } from '../lib/types';

export interface LoaderTabProps {
  value: Loader;
  current: Loader;
  onClick: (value: Loader) => void;
  hint: string;
  disabled?: boolean;
}

export function LoaderTab({ value, current, onClick, hint, disabled }: LoaderTabProps) {
  return (
    <button
      type="button"
      className={value === current ? 'loader-tab active' : 'loader-tab'}
      disabled={disabled}
      onClick={() => onClick(value)}
    >
      <span className="loader-tab-label">{loaderLabel(value)}</span>
      <span className="loader-tab-hint">{hint}</span>
    </button>
  );
}
