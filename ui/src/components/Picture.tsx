import { useState, type ImgHTMLAttributes, type ReactNode } from 'react';

export interface PictureProps extends Omit<ImgHTMLAttributes<HTMLImageElement>, 'src' | 'onError'> {
  /** The picture's address; none draws the stand-in at once. */
  src: string | null | undefined;
  /** Drawn in the picture's place when there is none or it does not load. */
  fallback: ReactNode;
}

/**
 * A picture from an outside service, which may be unreachable (a train, a
 * firewall): one that does not load gives its place to the stand-in, never to
 * the web view's broken-picture sign. Another address is tried afresh.
 */
export function Picture({ src, fallback, ...img }: PictureProps) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (!src || failedSrc === src) return <>{fallback}</>;
  return <img {...img} src={src} onError={() => setFailedSrc(src)} />;
}
