// Builds the page's bundle: node scripts/build.mjs [output file]
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const outfile = path.resolve(process.argv[2] ?? path.join(here, "../../web/dist/bundle.js"));

let esbuild;
try {
  esbuild = await import("esbuild");
} catch (error) {
  console.error(`esbuild is not installed in ${path.dirname(here)} (run scripts/setup): ${error.message}`);
  process.exit(1);
}

await esbuild.build({
  entryPoints: [path.join(here, "../src/bundle.js")],
  outfile,
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2020",
  minify: true,
  legalComments: "eof",
  logLevel: "warning",
});
