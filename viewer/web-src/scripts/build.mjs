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

// The layout worker's code, built first and carried by the bundle as text:
// the page starts the worker from it, so no file is added to the served ones.
const worker = await esbuild.build({
  entryPoints: [path.join(here, "../src/layout-worker.js")],
  write: false,
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2020",
  minify: true,
  legalComments: "none",
  logLevel: "warning",
});
const workerSource = {
  name: "layout-worker-source",
  setup(build) {
    build.onResolve({ filter: /^layout-worker-source$/ }, () => ({ path: "layout-worker-source", namespace: "worker" }));
    build.onLoad({ filter: /.*/, namespace: "worker" }, () => ({
      contents: worker.outputFiles[0].text,
      loader: "text",
    }));
  },
};

await esbuild.build({
  entryPoints: [path.join(here, "../src/bundle.js")],
  plugins: [workerSource],
  outfile,
  bundle: true,
  format: "iife",
  platform: "browser",
  target: "es2020",
  minify: true,
  legalComments: "eof",
  logLevel: "warning",
});
