import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import { App } from './app/App';
import { restoreAccent, restoreTheme } from './lib/theme';
import { installUiSounds } from './lib/sounds';
import './styles/app.css';

// Theme and accent are restored before the first render, so the default
// palette never flashes.
installUiSounds();
restoreTheme();
restoreAccent();

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
