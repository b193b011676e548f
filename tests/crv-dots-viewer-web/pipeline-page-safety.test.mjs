// The standalone viewer page against what it cannot trust: markup in labels,
// file names and the URL, script links in graphs, and DOT text that the
// layout engine refuses.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startSession } from "./harness.mjs";
import {
  clickGroup, detailPanel, fixture, fixturePath, infoPanel, pageState, paste, waitForError, waitForGraph,
} from "./pipeline-page-helpers.mjs";

const MARKUP_NAME = `<img src=x onerror="window.__injected='name'">.dot`;

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.stop());

// Nothing of the hostile texts may have become markup or run.
async function assertNothingInjected(page) {
  assert.deepEqual(await page.evaluate(() => ({
    injected: window.__injected ?? null,
    marked: document.querySelectorAll(".injected").length,
    images: document.querySelectorAll("img, image").length,
    scripts: Array.from(document.scripts, (script) => script.src || script.type),
  })), { injected: null, marked: 0, images: 0, scripts: [`${session.viewer.url}/dist/bundle.js`, "module"] });
  assert.deepEqual(page.pageErrors, []);
}

describe("hostile input", { timeout: 120_000 }, () => {
  test("labels and the file name are shown as text in every panel", async () => {
    const page = await session.open("/pipeline.html");
    await page.setInputFiles("#file-input",
      { name: MARKUP_NAME, mimeType: "text/plain", buffer: Buffer.from(fixture("hostile.dot")) });
    await waitForGraph(page, 2);
    assert.equal((await pageState(page)).filename, MARKUP_NAME);
    assert.deepEqual((await infoPanel(page))[1].items, [
      `<img src=x onerror="window.__injected='type'">: <b class="injected">name</b>`,
      "CrvFakeSink: plain",
    ]);

    await clickGroup(page, "cluster", "cluster_evil_0x1");
    const element = await detailPanel(page);
    assert.equal(element.title, `<b class="injected">name</b>`);
    assert.equal(element.type, `<img src=x onerror="window.__injected='type'">`);
    assert.deepEqual(element.sections[0].rows[2], ["State", `<script>window.__injected='state'</script>`]);
    assert.deepEqual(element.sections[0].lines, ["Parameters", `location="</div><img class=injected src=x>"`]);
    assert.deepEqual(element.sections[1].rows, [["src", `<i class="injected">src</i>`]]);

    await clickGroup(page, "node", "evil_0x1_src");
    assert.deepEqual((await detailPanel(page)).sections[0].rows,
      [["ID", "evil_0x1_src"], ["Label", `<i class="injected">src</i>`]]);

    await clickGroup(page, "edge", "evil_0x1_src->plain_0x2_sink");
    assert.deepEqual((await detailPanel(page)).sections[1].lines,
      [`video/x-raw\n  name: <img src=x onerror="window.__injected='caps'">`]);
    await assertNothingInjected(page);
    await page.close();
  });

  test("graph links lead only to http(s) and relative addresses", async () => {
    const page = await session.open("/pipeline.html");
    await page.setInputFiles("#file-input", fixturePath("hostile.dot"));
    await waitForGraph(page, 2);
    const links = await page.evaluate(() => Array.from(document.querySelectorAll("#pipeline-container svg a"),
      (link) => Array.from(link.attributes).filter((attr) => attr.localName === "href").map((attr) => attr.value)));
    assert.deepEqual(links.flat().sort(), ["https://example.invalid/pads/sink", "other.dot"]);
    assert.ok(links.length >= 5, `every link of the graph is still there, some without address: ${links.length}`);

    // a click on a link text that was a script link does nothing but select
    await clickGroup(page, "node", "evil_0x1_src");
    await clickGroup(page, "cluster", "cluster_evil_0x1", 1);
    await clickGroup(page, "edge", "evil_0x1_src->plain_0x2_sink");
    assert.equal(new URL(page.url()).pathname, "/pipeline.html");
    await assertNothingInjected(page);
    await page.close();
  });

  test("a name from the URL is shown as text, with or without stored data", async () => {
    const search = `?pipeline=${encodeURIComponent(MARKUP_NAME)}`;
    const page = await session.open(`/pipeline.html${search}`);
    assert.equal((await waitForError(page)).error,
      `No pipeline data found for "${MARKUP_NAME}". Navigate from the pipeline list to load pipeline data.`);
    await assertNothingInjected(page);

    await page.evaluate(([key, text]) => sessionStorage.setItem(key, text), [`dot-${MARKUP_NAME}`, fixture("small.dot")]);
    await page.reload();
    await waitForGraph(page, 2);
    assert.equal((await pageState(page)).filename, MARKUP_NAME);
    await assertNothingInjected(page);
    await page.close();
  });
});

describe("DOT the layout engine refuses", { timeout: 120_000 }, () => {
  const load = {
    paste: (page, text) => paste(page, text),
    file: (page, text) => page.setInputFiles("#file-input",
      { name: "broken.dot", mimeType: "text/plain", buffer: Buffer.from(text) }),
    storage: async (page, text) => {
      await page.evaluate((dot) => sessionStorage.setItem("dot-broken.dot", dot), text);
      await page.goto(`${session.viewer.url}/pipeline.html?pipeline=broken.dot`);
    },
  };
  const cases = [
    { how: "paste", text: "hello", error: "syntax error in line 1 near 'hello'" },
    { how: "paste", text: "digraph {", error: "syntax error in line 1" },
    { how: "file", text: "graph { a -> b }", error: "syntax error in line 1 near '->'" },
    { how: "storage", text: "digraph {\n  a -> ;\n}", error: "syntax error in line 2 near ';'" },
    { how: "paste", text: "// only a comment", error: "The DOT text holds no graph" },
    { how: "file", text: "\u0000\u0001binary", error: "The DOT text holds no graph" },
  ];

  for (const { how, text, error } of cases) {
    test(`${JSON.stringify(text)} by ${how} shows the engine's error on the drop zone`, async () => {
      // a fresh page each time: the first render is also the one that waits for the engine
      const page = await session.open("/pipeline.html");
      await load[how](page, text);
      assert.deepEqual({ ...(await waitForError(page)), filename: undefined },
        { dropZone: true, view: false, error, filename: undefined });
      assert.deepEqual(page.pageErrors, []);

      await page.setInputFiles("#file-input", fixturePath("small.dot"));
      await waitForGraph(page, 2);
      assert.equal((await pageState(page)).error, null, "the next good graph loads");
      await page.close();
    });
  }
});
