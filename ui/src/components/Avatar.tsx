import { useState } from 'react';

export interface AvatarProps {
  className: string;
  src: string;
  /** The player's name: its first letter stands in when the picture cannot be loaded. */
  name: string;
  size: number;
}

/** A player's head from the avatar service, or their initial when it does not load. */
export function Avatar({ className, src, name, size }: AvatarProps) {
  const [failedSrc, setFailedSrc] = useState<string | null>(null);
  if (failedSrc === src) {
    return (
      <span
        className={`${className} avatar-initial`}
        style={{ width: size, height: size, lineHeight: `${size}px`, fontSize: Math.round(size * 0.5) }}
        aria-hidden="true"
      >
        {(name.trim()[0] ?? '?').toUpperCase()}
      </span>
    );
  }
  return <img className={className} src={src} width={size} height={size} alt="" onError={() => setFailedSrc(src)} />;
}
