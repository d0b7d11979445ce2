import { useEffect, useState, type ImgHTMLAttributes, type ReactNode } from 'react';

export interface PictureProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'onError' | 'onLoad'> {
  /** The picture's address; none draws the stand-in at once. */
  src: string | null | undefined;
  /** Drawn in the picture's place when there is none or it does not load. */
  fallback: ReactNode;
}

/**
 * How long a picture may take before its stand-in takes its place: on a network
 * that connects and never answers, the web view would wait for minutes and
 * leave a hole.
 */
export const PICTURE_WAIT_MS = 6000;

/**
 * A picture from an outside service, which may be unreachable (a train, a
 * firewall) or silent: one that does not load, or not in PICTURE_WAIT_MS,
 * gives its place to the stand-in, never to the web view's broken-picture
 * sign or a hole. Another address is tried afresh.
 */
export function Picture({ src, fallback, ...img }: PictureProps) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  const [loadedSrc, setLoadedSrc] = useState<string | null>(null);
  const waiting = !!src && failedSrc !== src && loadedSrc !== src;
  useEffect(() => {
    if (!waiting) return;
    const timer = setTimeout(() => setFailedSrc(src), PICTURE_WAIT_MS);
    return () => clearTimeout(timer);
  }, [waiting, src]);
  if (!src || failedSrc === src) return <>{fallback}</>;
  return <img {...img} src={src} onLoad={() => setLoadedSrc(src)} onError={() => setFailedSrc(src)} />;
}
