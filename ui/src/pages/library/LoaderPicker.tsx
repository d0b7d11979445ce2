import { useState } from 'react';
import { LoaderTab } from '../../components/LoaderTab';
import { api } from '../../lib/api';
import { alertFailure } from '../../lib/errors';
import type { Instance, Loader } from '../../lib/types';
import * as t from './texts';

const loaderOrder: Loader[] = ['fabric', 'quilt', 'forge', 'neoforge', 'vanilla'];

export interface LoaderPickerProps {
  instance: Instance;
  onChanged: () => void;
}

export function LoaderPicker({ instance, onChanged }: LoaderPickerProps) {
  const [busy, setBusy] = useState(false);

  const choose = async (loader: Loader) => {
    setBusy(true);
    try {
      await api.setInstanceLoader(instance.id, loader);
    } catch (e) {
      alertFailure(t.loaderFailed, e);
      return;
    } finally {
      setBusy(false);
    }
    onChanged();
  };

  return (
    <div className="loader-tabs loader-picker">
      {loaderOrder.map((value) => (
        <LoaderTab
          key={value}
          value={value}
          current={instance.loader}
          hint={t.loaderPickerHints[value]}
          disabled={busy}
          onClick={(v) => void choose(v)}
        />
      ))}
    </div>
  );
}
