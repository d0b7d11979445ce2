/// <reference types="vitest/config" />
import { defineConfig, type Plugin } from 'vite';
import react from '@vitejs/plugin-react';

// The page the launcher opens on is its own chunk like every page, but it is needed at once:
// the built index.html names its script and style files for preloading, so they are fetched
// beside the frame's bundle instead of after the frame has rendered, and so is the Latin face
// of the page's type. The other pages still load on their first visit.
function preloadFirstPage(sourceEnd: string): Plugin {
  return {
    name: 'quarn-preload-first-page',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, ctx) {
        const chunks = Object.values(ctx.bundle ?? {}).flatMap((c) => (c.type === 'chunk' ? [c] : []));
        const page = chunks.find((c) => c.facadeModuleId?.endsWith(sourceEnd));
        if (!page) throw new Error(`no chunk for the first page (${sourceEnd})`);
        const byName = new Map(chunks.map((c) => [c.fileName, c]));
        const scripts: string[] = [];
        const styles: string[] = [];
        const visit = (name: string) => {
          const chunk = byName.get(name);
          // The entry chunk is in the page already.
          if (!chunk || chunk.isEntry || scripts.includes(name)) return;
          scripts.push(name);
          chunk.imports.forEach(visit);
          for (const css of chunk.viteMetadata?.importedCss ?? []) if (!styles.includes(css)) styles.push(css);
        };
        visit(page.fileName);
        // The Latin face of the page's type is needed for the first text: fetched beside the scripts.
        const font = Object.keys(ctx.bundle ?? {}).find((name) => /inter-latin-wght-normal-[\w-]+\.woff2$/.test(name));
        if (!font) throw new Error('no Latin face of the page type in the bundle');
        return [
          {
            tag: 'link',
            attrs: { rel: 'preload', as: 'font', type: 'font/woff2', crossorigin: true, href: `/${font}` },
            injectTo: 'head' as const,
          },
          ...styles.map((href) => ({
            tag: 'link',
            attrs: { rel: 'stylesheet', crossorigin: true, href: `/${href}` },
            injectTo: 'head' as const,
          })),
          ...scripts.map((href) => ({
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: `/${href}` },
            injectTo: 'head' as const,
          })),
        ];
      },
    },
  };
}

export default defineConfig({
  plugins: [react(), preloadFirstPage('/src/pages/home/HomePage.tsx')],
  // The shell serves the page files from the root of its own scheme.
  base: '/',
  build: {
    outDir: 'dist',
    emptyOutDir: true,
  },
  test: {
    environment: 'jsdom',
    include: ['src/**/*.test.{ts,tsx}'],
    setupFiles: ['src/test/setup.ts'],
    restoreMocks: true,
    // The first test of a file loads the whole page module graph; on a loaded machine that alone
    // can take several seconds.
    testTimeout: 20_000,
  },
});
