import { useEffect, useRef, useState } from 'react';
import { gameServerAddress } from '../lib/config';
import { failureLine } from '../lib/errors';
import { fetchServerStatus } from '../lib/outside';
import {
  serverBoxCaption,
  serverBoxCopiedGlyph,
  serverBoxCopyFailed,
  serverBoxCopyGlyph,
  serverBoxTooltip,
  serverDotAsking,
  serverDotFailed,
  serverDotOffline,
  serverDotOnline,
} from './texts';

export const COPIED_MS = 1200;
export const SERVER_DOT_POLL_MS = 60_000;

type DotState = { kind: 'asking' } | { kind: 'online' } | { kind: 'offline' } | { kind: 'failed'; reason: string };

/** The server's status for the dot: green only while the status service says online. */
function useServerDot(): DotState {
  const [dot, setDot] = useState<DotState>({ kind: 'asking' });
  useEffect(() => {
    let alive = true;
    const ask = () =>
      fetchServerStatus().then(
        (s) => alive && setDot({ kind: s.online === true ? 'online' : 'offline' }),
        (e: unknown) => alive && setDot({ kind: 'failed', reason: failureLine(serverDotFailed, e) }),
      );
    void ask();
    const timer = setInterval(() => void ask(), SERVER_DOT_POLL_MS);
    return () => {
      alive = false;
      clearInterval(timer);
    };
  }, []);
  return dot;
}

const dotLabel = (dot: DotState) =>
  dot.kind === 'online' ? serverDotOnline : dot.kind === 'offline' ? serverDotOffline : dot.kind === 'failed' ? dot.reason : serverDotAsking;

export function ServerAddressBox() {
  const [copied, setCopied] = useState(false);
  // Said in place of the caption until the next try.
  const [failed, setFailed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);
  const dot = useServerDot();

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(gameServerAddress);
    } catch {
      setFailed(true);
      return;
    }
    setFailed(false);
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <button type="button" className="server-box" title={serverBoxTooltip} onClick={() => void copy()}>
      <span className={`server-dot ${dot.kind}`} role="img" aria-label={dotLabel(dot)} title={dotLabel(dot)} />
      <span className="server-box-text">
        {failed ? (
          <span className="server-box-caption failed" role="alert">
            {serverBoxCopyFailed}
          </span>
        ) : (
          <span className="server-box-caption">{serverBoxCaption}</span>
        )}
        <span className="server-box-address">{gameServerAddress}</span>
      </span>
      <span className="server-box-glyph">{copied ? serverBoxCopiedGlyph : serverBoxCopyGlyph}</span>
    </button>
  );
}
