import { useEffect, useRef, useState } from 'react';
import { gameServerAddress } from '../lib/config';
import { serverBoxCaption, serverBoxCopiedGlyph, serverBoxCopyFailed, serverBoxCopyGlyph, serverBoxTooltip } from './texts';

export const COPIED_MS = 1200;

export function ServerAddressBox() {
  const [copied, setCopied] = useState(false);
  // Said in place of the caption until the next try.
  const [failed, setFailed] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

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
      <span className="server-dot" />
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
