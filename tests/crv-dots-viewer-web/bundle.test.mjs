// The served pages load the one bundle, find every global they use in it, and
// ask nothing of any other origin; every embedded file is served as it is.

import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { WEB_DIR, startSession, staysOnOrigin } from "./harness.mjs";

const GRAPH = `digraph pipeline {
  subgraph cluster_src { label="FakeSrc\\nsrc\\n[>]"; src_src [label="src"]; }
  subgraph cluster_sink { label="FakeSink\\nsink\\n[>]"; sink_sink [label="sink"]; }
  src_src -> sink_sink [tooltip="video/x-raw, width=(int)320"];
}`;

const MIME_TYPES = {
  ".html": "text/html",
  ".css": "text/css",
  ".js": "text/javascript",
  ".png": "image/png",
  ".jpeg": "image/jpeg",
};

function webFiles(dir = WEB_DIR) {
  return fs.readdirSync(dir, { withFileTypes: true }).flatMap((entry) => {
    const full = path.join(dir, entry.name);
    return entry.isDirectory() ? webFiles(full) : [path.relative(WEB_DIR, full).split(path.sep).join("/")];
  });
}

let session;
before(async () => {
  session = await startSession({ dots: { "a.dot": GRAPH } });
});
after(() => session?.stop());

describe("pages", { timeout: 60_000 }, () => {
  // The list page also lays its graph out for a preview and the full-screen view.
  const pages = [["/?pipeline=a.dot", [".preview svg .node", "#graph svg .node"]], ["/pipeline.html", []]];
  for (const [pathname, rendered] of pages) {
    test(`${pathname} loads the bundle and its globals work offline`, async () => {
      session.context.requests.length = 0;
      const page = await session.open(pathname);
      for (const selector of rendered) await page.locator(selector).first().waitFor({ state: "attached" });
      const origin = new URL(session.viewer.url).origin;

      const found = await page.evaluate(async () => {
        const names = ["d3", "Fuse", "Graphviz", "CrvCaps", "CrvStructure", "unwrapValue", "valueToStringBare"];
        const result = { types: Object.fromEntries(names.map((name) => [name, typeof window[name]])) };
        result.graphviz = [typeof window.d3.graphviz, typeof window.d3.select(document.body).graphviz];
        const engine = await window.Graphviz.load();
        result.svg = engine.layout("digraph { a -> b }", "svg", "dot").includes("<svg");
        result.fuse = new window.Fuse([{ title: "pipeline" }], { keys: ["title"] }).search("pipe").length;
        const caps = window.CrvCaps.fromString("video/x-raw, width=(int)320, framerate=(fraction)30/1");
        result.caps = [caps.length, caps[0].name, caps[0].width, window.valueToStringBare(caps[0].getTyped("framerate"))];
        result.unwrapped = window.unwrapValue({ type: "int", value: 7 });
        result.structure = window.CrvStructure.fromString("s, a=(string)x").get("a");
        return result;
      });

      assert.deepEqual(found, {
        types: {
          d3: "object", Fuse: "function", Graphviz: "function", CrvCaps: "function",
          CrvStructure: "function", unwrapValue: "function", valueToStringBare: "function",
        },
        graphviz: ["function", "function"],
        svg: true,
        fuse: 1,
        caps: [1, "video/x-raw", 320, "30/1"],
        unwrapped: 7,
        structure: "x",
      });
      await page.waitForLoadState("networkidle");
      const requests = [...session.context.requests];
      assert.ok(requests.includes(`${origin}/dist/bundle.js`), `no request for the bundle in ${requests.join(", ")}`);
      const foreign = requests.filter((url) => !staysOnOrigin(url, origin));
      assert.deepEqual(foreign, [], "requests left the page's origin");
      assert.deepEqual(page.pageErrors, []);
      await page.close();
    });
  }
});

describe("embedded files", { timeout: 60_000 }, () => {
  const files = webFiles();

  test("the web folder holds the bundle", () => {
    assert.ok(files.includes("dist/bundle.js"), files.join(", "));
  });

  for (const file of files) {
    test(`${file} answers with its MIME type and its bytes`, async () => {
      const response = await fetch(`${session.viewer.url}/${file}`, { signal: AbortSignal.timeout(10_000) });
      assert.equal(response.status, 200);
      assert.equal(response.headers.get("content-type"), MIME_TYPES[path.extname(file)]);
      const body = Buffer.from(await response.arrayBuffer());
      assert.ok(body.equals(fs.readFileSync(path.join(WEB_DIR, file))), `${file}: served bytes differ`);
    });
  }
});
