import { Picture } from '../../components/Picture';
import { serviceImage } from '../../lib/config';
import type { CatalogueHit } from '../../lib/catalogue';
import { formatCount } from './discoverRules';
import * as t from './texts';

export function HitIcon({ hit, size }: { hit: CatalogueHit; size: number }) {
  const fallback = (
    <div className="mod-icon mod-icon-fallback" style={{ width: size, height: size }}>
      {hit.title.charAt(0).toUpperCase()}
    </div>
  );
  return <Picture className="mod-icon" src={serviceImage(hit.icon_url)} width={size} height={size} alt="" fallback={fallback} />;
}

export function HitCounts({ hit }: { hit: CatalogueHit }) {
  return (
    <>
      <span>{t.downloadsPrefix + formatCount(hit.downloads)}</span>
      <span>{t.followsPrefix + formatCount(hit.follows)}</span>
    </>
  );
}

export interface SearchResultCardProps {
  hit: CatalogueHit;
  installed: boolean;
  onClick: () => void;
}

export function SearchResultCard({ hit, installed, onClick }: SearchResultCardProps) {
  return (
    <button className={installed ? 'mod-card is-installed' : 'mod-card'} onClick={onClick}>
      {installed && <span className="installed-badge">{t.installedBadge}</span>}
      <HitIcon hit={hit} size={48} />
      <div className="mod-card-body">
        <div className="mod-card-title">{hit.title}</div>
        <div className="mod-card-desc">{hit.description}</div>
        <div className="mod-card-meta">
          <HitCounts hit={hit} />
          <span>{t.byPrefix + hit.author}</span>
        </div>
      </div>
    </button>
  );
}
