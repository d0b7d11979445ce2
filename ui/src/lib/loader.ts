import { loaderLabels } from './texts';

export function loaderLabel(loader: string): string {
  return Object.prototype.hasOwnProperty.call(loaderLabels, loader) ? loaderLabels[loader] : String(loader);
}
