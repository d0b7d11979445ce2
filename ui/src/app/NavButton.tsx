import type { CSSProperties, ReactNode } from 'react';

export interface NavButtonProps {
  label: string;
  icon: ReactNode;
  accent: string;
  active: boolean;
  onClick: () => void;
}

export function NavButton({ label, icon, accent, active, onClick }: NavButtonProps) {
  const style = { '--nav-accent': accent } as CSSProperties;
  return (
    <button
      type="button"
      className={active ? 'nav-btn active' : 'nav-btn'}
      style={style}
      aria-current={active ? 'page' : undefined}
      onClick={onClick}
    >
      <span className="nav-icon">{icon}</span>
      <span className="nav-label">{label}</span>
    </button>
  );
}
