import { defineConfig } from 'vitest/config';

// The end-to-end suite drives the built page in a real chromium; one browser
// at a time keeps it predictable on a loaded machine.
export default defineConfig({
  test: {
    environment: 'node',
    include: ['e2e/**/*.e2e.ts'],
    testTimeout: 30_000,
    hookTimeout: 60_000,
    fileParallelism: false,
  },
});
