import { readFileSync } from 'node:fs';
import { defineConfig } from 'vitest/config';

const pkg = JSON.parse(readFileSync(new URL('./package.json', import.meta.url), 'utf8'));

// The bundle is served both from the plug-in's own URI scheme root and from a plain
// http server, so every asset path must be relative and every file extension must be
// one the plug-in's resource server knows (".js", never ".mjs"; no source maps).
export default defineConfig({
  base: './',
  define: { __APP_VERSION__: JSON.stringify(pkg.version) },
  plugins: [
    {
      // Every asset is same-origin; CORS-mode requests on the plug-in's custom scheme
      // gain nothing and depend on how the web view treats that scheme.
      name: 'plain-asset-tags',
      transformIndexHtml: { order: 'post', handler: (html: string) => html.replace(/ crossorigin(="[^"]*")?/g, '') },
    },
  ],
  // The page message table lives beside the plug-in's code, outside the app's folder.
  server: { fs: { allow: ['.', '../webview/PageMessages.json'] } },
  build: {
    // The plug-in build may point this straight at the bundle's Resources/WebApp.
    outDir: process.env.HELMDECK_WEBAPP_OUT || 'dist',
    emptyOutDir: true,
    sourcemap: false,
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    rollupOptions: {
      output: {
        entryFileNames: 'assets/[name]-[hash].js',
        chunkFileNames: 'assets/[name]-[hash].js',
        assetFileNames: 'assets/[name]-[hash][extname]',
      },
    },
  },
  test: {
    include: ['tests/unit/**/*.test.ts'],
    // The exhaustive tables walk every scale and chord; on a loaded machine they outlast
    // Vitest's 5 s default without anything being wrong.
    testTimeout: 60000,
  },
});
