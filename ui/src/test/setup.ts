import { afterEach } from 'vitest';
import { cleanup } from '@testing-library/react';
import { dismissNotice, pendingNotices } from '../lib/notices';

afterEach(() => {
  cleanup();
  while (pendingNotices().length > 0) dismissNotice();
  window.localStorage.clear();
  document.documentElement.removeAttribute('style');
  document.body.className = '';
});
