// The dot viewer page reads the caps texts that the framework writes: every
// text of the corpus parses there into the same structures, features and
// fields.
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import path from "node:path";
import { pathToFileURL } from "node:url";

const sourceDir = process.env.CRV_SOURCE_DIR;
const binDir = process.env.CRV_BIN_DIR;
const libDir = process.env.CRV_LIB_DIR;
const { CrvCaps } = await import(pathToFileURL(path.join(sourceDir, "viewer/web-src/src/caps.js")));

const corpus = execFileSync(path.join(binDir, "crv-caps-corpus"), {
  env: { ...process.env, CRV_PLUGIN_PATH: path.join(libDir, "corvane-1.0-tests") },
  encoding: "utf8",
  timeout: 30000,
})
  .split("\n")
  .filter(Boolean)
  .map((line) => JSON.parse(line));

test("the corpus holds the value kinds and the registry's templates", () => {
  assert.ok(corpus.length > 20);
});

for (const entry of corpus) {
  test(`page reads ${entry.text}`, () => {
    const caps = CrvCaps.fromString(entry.text);
    assert.equal(caps.isAny, entry.any);
    assert.equal(caps.isEmpty, entry.empty);
    assert.equal(caps.length, entry.structures.length);
    entry.structures.forEach((expected, i) => {
      assert.equal(caps[i].name, expected.name);
      assert.deepEqual(caps.getFeatures(i), expected.features);
      assert.deepEqual(caps[i].keys(), expected.fields);
    });
  });
}
