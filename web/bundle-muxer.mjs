// Bundles the muxer the page writes videos with into one ES module of the
// site, with the packages pinned in web/package-lock.json (npm ci in web/),
// so that the page fetches nothing from elsewhere. Works offline.
//
//   node web/bundle-muxer.mjs OUT.js
import { copyFileSync, mkdirSync } from 'node:fs';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';

const here = dirname(fileURLToPath(import.meta.url));
const out = process.argv[2];
if (!out) {
  console.error('usage: node web/bundle-muxer.mjs OUT.js');
  process.exit(2);
}

let esbuild;
try {
  esbuild = await import('esbuild');
} catch {
  console.error(`bundle-muxer.mjs: no esbuild in ${join(here, 'node_modules')}: run npm ci in web/ (scripts/setup.sh --web does)`);
  process.exit(1);
}

await esbuild.build({
  entryPoints: [join(here, 'muxer.js')],
  outfile: out,
  bundle: true,
  format: 'esm',
  platform: 'browser',
  target: 'es2022',
  minify: true,
  // The package's licence notices stay with its code.
  legalComments: 'eof',
  logLevel: 'warning',
});
// Its licence (MPL-2.0) beside it in the site, the source being the npm
// package named there.
mkdirSync(join(dirname(out), '..', 'licenses'), { recursive: true });
copyFileSync(join(here, 'node_modules', 'mediabunny', 'LICENSE'), join(dirname(out), '..', 'licenses', 'mediabunny.txt'));
