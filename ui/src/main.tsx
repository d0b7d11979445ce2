import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { loadFirstPage } from './app/renderPage';
import { restoreAccent, restoreTheme } from './lib/theme';
import { installUiSounds } from './lib/sounds';
import './styles/fonts.css';
import './styles/app.css';

// Theme and accent are restored before the first render, so the default
// palette never flashes.
installUiSounds();
restoreTheme();
restoreAccent();

// The frame appears together with its first page (its chunk is preloaded by index.html); a page
// that cannot be fetched is reported by the frame as on any visit.
void loadFirstPage().then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
