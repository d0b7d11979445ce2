// The update notice at the top right of every page: hidden until the core reports
// a newer build, then an offer; pressing it starts the self-update and shows the
// download as a percentage from the core's "update:progress" events. The core
// starts the new build and ends the launcher; a failure turns the pill red.
import { useEffect, useRef, useState } from 'react';
import { api } from '../lib/api';
import { subscribe } from '../lib/bridge';
import { failureText } from '../lib/errors';
import type { UpdateInfo, UpdateProgress } from '../lib/types';
import * as t from './texts';

/** Checked at mount and then every 30 minutes. */
export const updateCheckIntervalMs = 1_800_000;

export type UpdateState =
  | { kind: 'checking' }
  | { kind: 'up_to_date' }
  | { kind: 'available'; info: UpdateInfo }
  | { kind: 'downloading'; downloaded: number; total: number }
  | { kind: 'error'; message: string };

/** "Lädt 50%", or "Lädt ..." while the total is unknown; halves round up. */
export function downloadLabel(downloaded: number, total: number): string {
  return total > 0 ? t.updateLoading(Math.floor((downloaded / total) * 100 + 0.5)) : t.updateLoadingUnknown;
}

export function UpdatePill() {
  const [state, setState] = useState<UpdateState>({ kind: 'checking' });
  const mounted = useRef(true);

  useEffect(() => {
    mounted.current = true;
    const check = () => {
      api.checkUpdate().then(
        (info) => {
          if (!mounted.current) return;
          setState(info.update_available ? { kind: 'available', info } : { kind: 'up_to_date' });
        },
        () => {
          if (mounted.current) setState({ kind: 'up_to_date' });
        },
      );
    };
    check();
    const timer = window.setInterval(check, updateCheckIntervalMs);
    const stop = subscribe<UpdateProgress>('update:progress', (payload) => {
      setState({ kind: 'downloading', downloaded: Number(payload[1]) || 0, total: Number(payload[2]) || 0 });
    });
    return () => {
      mounted.current = false;
      window.clearInterval(timer);
      stop();
    };
  }, []);

  // The frame keeps a band free for the notice while it is shown (the body class "update-shown").
  const shown = state.kind === 'available' || state.kind === 'downloading' || state.kind === 'error';
  useEffect(() => {
    document.body.classList.toggle('update-shown', shown);
    return () => document.body.classList.remove('update-shown');
  }, [shown]);

  const start = (info: UpdateInfo) => {
    setState({ kind: 'downloading', downloaded: 0, total: 0 });
    api.applyUpdate(info.download_url).catch((e: unknown) => {
      if (mounted.current) setState({ kind: 'error', message: failureText(e) });
    });
  };

  switch (state.kind) {
    case 'available':
      return (
        <button type="button" className="update-pill" title={state.info.notes ?? ''} onClick={() => start(state.info)}>
          <span className="update-arrow">↓</span>
          {t.updateOffer(state.info.latest_version)}
        </button>
      );
    case 'downloading':
      return (
        <button type="button" className="update-pill downloading" disabled>
          <span className="spinner" />
          {downloadLabel(state.downloaded, state.total)}
        </button>
      );
    case 'error':
      // The reason stands under the pill: a player whose update keeps failing learns what to change.
      return (
        <div className="update-failure" role="alert">
          <button type="button" className="update-pill error" title={state.message} onClick={() => setState({ kind: 'up_to_date' })}>
            {t.updatePillFailed}
          </button>
          <p className="update-reason">{state.message}</p>
        </div>
      );
    default:
      return null;
  }
}
