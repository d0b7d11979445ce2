import type { CSSProperties, MouseEvent, ReactNode } from 'react';
import { openExternal } from '../lib/links';

export interface ExternalLinkProps {
  href: string;
  className?: string;
  title?: string;
  style?: CSSProperties;
  children: ReactNode;
}

// A link that opens in a new window without a referrer: the click goes to the
// shell's URL opener, so the page itself never navigates.
export function ExternalLink({ href, className, title, style, children }: ExternalLinkProps) {
  const onClick = (e: MouseEvent<HTMLAnchorElement>) => {
    e.preventDefault();
    openExternal(href);
  };
  return (
    <a href={href} target="_blank" rel="noopener noreferrer" className={className} title={title} style={style} onClick={onClick}>
      {children}
    </a>
  );
}
