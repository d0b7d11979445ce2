import { useEffect, useRef, useState } from 'react';
import { gameServerAddress } from '../lib/config';
import { serverBoxCaption, serverBoxCopiedGlyph, serverBoxCopyGlyph, serverBoxTooltip } from './texts';

export const COPIED_MS = 1200;

export function ServerAddressBox() {
  const [copied, setCopied] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | undefined>(undefined);

  useEffect(() => () => clearTimeout(timer.current), []);

  const copy = async () => {
    try {
      await navigator.clipboard.writeText(gameServerAddress);
    } catch {
      return;
    }
    setCopied(true);
    clearTimeout(timer.current);
    timer.current = setTimeout(() => setCopied(false), COPIED_MS);
  };

  return (
    <button type="button" className="server-box" title={serverBoxTooltip} onClick={() => void copy()}>
      <span className="server-dot" />
      <span className="server-box-text">
        <span className="server-box-caption">{serverBoxCaption}</span>
        <span className="server-box-address">{gameServerAddress}</span>
      </span>
      <span className="server-box-glyph">{copied ? serverBoxCopiedGlyph : serverBoxCopyGlyph}</span>
    </button>
  );
}
