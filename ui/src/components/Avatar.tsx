import { Picture } from './Picture';

export interface AvatarProps {
  className: string;
  src: string;
  /** The player's name: its first letter stands in when the picture cannot be loaded. */
  name: string;
  size: number;
  /** Names the head for readers and as its tooltip, where no name stands beside it. */
  label?: string;
  loading?: 'lazy' | 'eager';
}

/** A player's head from the avatar service, or their initial when it does not load. */
export function Avatar({ className, src, name, size, label, loading }: AvatarProps) {
  const initial = (
    <span
      className={`${className} avatar-initial`}
      style={{ width: size, height: size, lineHeight: `${size}px`, fontSize: Math.round(size * 0.5) }}
      title={label}
      {...(label ? { role: 'img', 'aria-label': label } : { 'aria-hidden': true })}
    >
      {(name.trim()[0] ?? '?').toUpperCase()}
    </span>
  );
  return (
    <Picture className={className} src={src} width={size} height={size} alt={label ?? ''} title={label} loading={loading} fallback={initial} />
  );
}
