// The standalone viewer page: loading a graph by chooser, drop, paste and
// session storage; the information panel; selection and details; drill-down
// zoom; the resizable detail panel; the graph theme.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startSession } from "./harness.mjs";
import {
  clickGroup, detailPanel, fixture, fixturePath, infoPanel, pageState, paste, selectedTitles,
  waitFor, waitForError, waitForGraph,
} from "./pipeline-page-helpers.mjs";

const EMPTY_DETAIL = "Click an element, pad, or edge to view details";

let session;
before(async () => {
  session = await startSession();
});
after(() => session?.stop());

async function openWith(file) {
  const page = await session.open("/pipeline.html");
  await page.setInputFiles("#file-input", fixturePath(file));
  return page;
}

describe("loading", { timeout: 120_000 }, () => {
  test("a chosen file is shown with its name, counts and top-level elements", async () => {
    const page = await openWith("playback.dot");
    await waitForGraph(page, 5);

    assert.deepEqual(await pageState(page), { dropZone: false, view: true, error: null, filename: "playback.dot" });
    assert.deepEqual(await infoPanel(page), [
      { heading: "Pipeline", items: ["Elements: 5", "Pads: 8", "Edges: 5"] },
      { heading: "Top-Level Elements", items: ["CrvVideoTestSrc: src", "CrvDecodeBin: dec", "CrvFakeSink: sink"] },
    ]);
    assert.equal((await detailPanel(page)).empty, EMPTY_DETAIL);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  test("dropping two files shows the first one", async () => {
    const page = await session.open("/pipeline.html");
    const dataTransfer = await page.evaluateHandle((files) => {
      const transfer = new DataTransfer();
      for (const { name, text } of files) transfer.items.add(new File([text], name));
      return transfer;
    }, [{ name: "small.dot", text: fixture("small.dot") }, { name: "playback.dot", text: fixture("playback.dot") }]);

    await page.dispatchEvent("#drop-zone", "dragover", { dataTransfer });
    assert.ok(await page.locator("#drop-zone.drag-over").count(), "a file dragged over marks the drop zone");
    await page.dispatchEvent("#drop-zone", "dragleave", { dataTransfer });
    assert.equal(await page.locator("#drop-zone.drag-over").count(), 0);

    await page.dispatchEvent("#drop-zone", "dragover", { dataTransfer });
    await page.dispatchEvent("#drop-zone", "drop", { dataTransfer });
    await waitForGraph(page, 2);
    assert.equal((await pageState(page)).filename, "small.dot");
    assert.equal(await page.locator("#drop-zone.drag-over").count(), 0);
    await page.close();
  });

  test("pasted DOT loads as pasted content; a blank paste is refused", async () => {
    const page = await session.open("/pipeline.html");
    assert.equal(await page.locator("#dot-input").isVisible(), false);
    assert.equal(await page.locator("#load-dot-btn").isVisible(), false);
    await page.click("#paste-btn");
    assert.equal(await page.locator("#dot-input").isVisible(), true);
    assert.equal(await page.locator("#load-dot-btn").isVisible(), true);

    await paste(page, "  \n\t  ");
    assert.deepEqual(await waitForError(page),
      { dropZone: true, view: false, error: "Please paste DOT content first", filename: "" });

    await paste(page, fixture("small.dot"));
    await waitForGraph(page, 2);
    assert.deepEqual(await pageState(page), { dropZone: false, view: true, error: null, filename: "pasted content" });

    await page.click("#load-another");
    assert.equal(await page.locator("#dot-input").isVisible(), true, "the paste box stays open");
    await page.click("#paste-btn");
    assert.equal(await page.locator("#dot-input").isVisible(), false, "the paste box closes with its toggle");
    assert.equal(await page.locator("#load-dot-btn").isVisible(), false);
    await page.close();
  });

  test("Load another file returns to the drop zone with a cleared chooser", async () => {
    const page = await openWith("small.dot");
    await waitForGraph(page, 2);
    await page.click("#load-another");
    assert.deepEqual({ ...(await pageState(page)), filename: undefined },
      { dropZone: true, view: false, error: null, filename: undefined });
    assert.equal(await page.$eval("#file-input", (input) => input.files.length), 0);

    // choosing the same file again is a change, so it loads again
    await page.setInputFiles("#file-input", fixturePath("small.dot"));
    await waitForGraph(page, 2);
    await page.setInputFiles("#file-input", fixturePath("playback.dot"));
    await waitForGraph(page, 5);
    await page.close();
  });

  test("a graph handed over in session storage is loaded once under its name", async () => {
    const page = await session.open("/pipeline.html");
    await page.evaluate((text) => sessionStorage.setItem("dot-sub/a b.dot", text), fixture("small.dot"));
    await page.goto(`${session.viewer.url}/pipeline.html?pipeline=${encodeURIComponent("sub/a b.dot")}`);
    await waitForGraph(page, 2);
    assert.equal((await pageState(page)).filename, "sub/a b.dot");
    assert.equal(await page.evaluate(() => sessionStorage.getItem("dot-sub/a b.dot")), null);

    await page.reload();
    assert.deepEqual(await waitForError(page), {
      dropZone: true,
      view: false,
      error: 'No pipeline data found for "sub/a b.dot". Navigate from the pipeline list to load pipeline data.',
      filename: "",
    });
    // the drop zone stays usable
    await page.setInputFiles("#file-input", fixturePath("small.dot"));
    await waitForGraph(page, 2);
    assert.equal((await pageState(page)).error, null);
    await page.close();
  });

  test("a fresh tab with a pipeline parameter tells that no data was handed over", async () => {
    const page = await session.open("/pipeline.html?pipeline=a.dot");
    assert.equal((await waitForError(page)).error,
      'No pipeline data found for "a.dot". Navigate from the pipeline list to load pipeline data.');
    await page.close();
  });
});

describe("selection and details", { timeout: 120_000 }, () => {
  let page;
  before(async () => {
    page = await openWith("playback.dot");
    await waitForGraph(page, 5);
  });
  after(() => page?.close());

  test("an element shows its properties, parameters, pads and connections", async () => {
    await clickGroup(page, "cluster", "cluster_src_0x1");
    assert.deepEqual(await selectedTitles(page), ["cluster cluster_src_0x1", "edge src_0x1_src->dec_0x2_sink"]);
    assert.deepEqual(await detailPanel(page), {
      empty: null,
      title: "src",
      type: "CrvVideoTestSrc",
      sections: [
        {
          heading: "Properties",
          rows: [["Type", "CrvVideoTestSrc"], ["Name", "src"], ["State", "[>]"]],
          lines: ["Parameters", "num-buffers=100\npattern=ball"],
        },
        { heading: "Pads (1)", rows: [["src", "src [>][]"]], lines: [] },
        {
          heading: "Connections (1)",
          rows: [],
          lines: ["src_0x1_src → dec_0x2_sink", "video/x-raw\n  format: I420\n  width: 320\n  height: 240"],
        },
      ],
      zoomButton: null,
    });
  });

  test("a bin lists its pads, connections and children and highlights every edge inside", async () => {
    await clickGroup(page, "cluster", "cluster_dec_0x2");
    assert.deepEqual(await selectedTitles(page), [
      "cluster cluster_dec_0x2",
      "edge codec_0x4_src->dec_0x2_src",
      "edge dec_0x2_sink->parse_0x3_sink",
      "edge dec_0x2_src->sink_0x5_sink",
      "edge parse_0x3_src->codec_0x4_sink",
      "edge src_0x1_src->dec_0x2_sink",
    ]);
    const detail = await detailPanel(page);
    assert.equal(detail.title, "dec");
    assert.deepEqual(detail.sections.map((section) => section.heading),
      ["Properties", "Pads (2)", "Connections (4)", "Children (2)"]);
    assert.deepEqual(detail.sections[1].rows, [["sink", "sink [>][]"], ["src", "src [>][]"]]);
    assert.deepEqual(detail.sections[2].lines, [
      "src_0x1_src → dec_0x2_sink", "video/x-raw\n  format: I420\n  width: 320\n  height: 240",
      "dec_0x2_sink → parse_0x3_sink",
      "dec_0x2_src → sink_0x5_sink", "video/x-raw\n  format: NV12",
      "codec_0x4_src → dec_0x2_src", "video/x-raw\n  format: NV12",
    ]);
    assert.deepEqual(detail.sections[3].rows, [["parse", "CrvH264Parse"], ["codec", "CrvH264Dec"]]);
    assert.equal(detail.zoomButton, "Zoom into element");
  });

  test("a pad shows its peers with their caps and highlights its links", async () => {
    await clickGroup(page, "node", "dec_0x2_sink");
    assert.deepEqual(await selectedTitles(page), [
      "edge dec_0x2_sink->parse_0x3_sink", "edge src_0x1_src->dec_0x2_sink", "node dec_0x2_sink",
    ]);
    assert.deepEqual(await detailPanel(page), {
      empty: null,
      title: "dec_0x2_sink",
      type: "Pad",
      sections: [
        { heading: "Properties", rows: [["ID", "dec_0x2_sink"], ["Label", "sink [>][]"]], lines: [] },
        {
          heading: "Connections",
          rows: [],
          lines: ["→ src_0x1_src", "Caps", "video/x-raw\n  format: I420\n  width: 320\n  height: 240", "→ parse_0x3_sink"],
        },
      ],
      zoomButton: null,
    });
  });

  test("an edge shows its pads and caps", async () => {
    await clickGroup(page, "edge", "dec_0x2_src->sink_0x5_sink");
    assert.deepEqual(await selectedTitles(page), ["edge dec_0x2_src->sink_0x5_sink"]);
    assert.deepEqual(await detailPanel(page), {
      empty: null,
      title: "Edge",
      type: "dec_0x2_src → sink_0x5_sink",
      sections: [
        { heading: "Properties", rows: [["Source Pad", "dec_0x2_src"], ["Sink Pad", "sink_0x5_sink"]], lines: [] },
        { heading: "Caps", rows: [], lines: ["video/x-raw\n  format: NV12"] },
      ],
      zoomButton: null,
    });
  });

  test("an element without a state line shows the state as unknown", async () => {
    const other = await openWith("small.dot");
    await waitForGraph(other, 2);
    await clickGroup(other, "cluster", "cluster_out_0x11");
    assert.deepEqual((await detailPanel(other)).sections[0].rows,
      [["Type", "CrvFakeAudioSink"], ["Name", "out"], ["State", "unknown"]]);
    await other.close();
  });

  test("a click on the background clears the selection", async () => {
    await clickGroup(page, "node", "sink_0x5_sink");
    const box = await page.locator("#pipeline-container").boundingBox();
    await page.mouse.click(box.x + 3, box.y + 3);
    assert.deepEqual(await selectedTitles(page), []);
    assert.equal((await detailPanel(page)).empty, EMPTY_DETAIL);
  });

  test("Zoom into element centres the element with a margin", async () => {
    await clickGroup(page, "cluster", "cluster_parse_0x3");
    assert.equal((await detailPanel(page)).zoomButton, null, "a plain element has no children to zoom into");
    await clickGroup(page, "cluster", "cluster_dec_0x2");

    // where the bin lies in view box units, through the zoom transform
    const placement = () => page.evaluate(() => {
      const svg = document.querySelector("#pipeline-container svg");
      const group = Array.from(svg.querySelectorAll("g.cluster"))
        .find((cluster) => cluster.querySelector("title").textContent === "cluster_dec_0x2");
      const box = group.getBBox();
      const matrix = svg.querySelector("g").transform.baseVal.consolidate().matrix;
      const view = svg.viewBox.baseVal;
      return {
        scale: matrix.a,
        centreX: matrix.a * (box.x + box.width / 2) + matrix.e - view.width / 2,
        centreY: matrix.d * (box.y + box.height / 2) + matrix.f - view.height / 2,
        marginX: (view.width - matrix.a * box.width) / 2 / matrix.a,
        marginY: (view.height - matrix.d * box.height) / 2 / matrix.d,
      };
    });
    const before = await placement();
    await page.click("#drilldown-btn");
    let last = null;
    const after = await waitFor(async () => {
      const now = await placement();
      const settled = last && JSON.stringify(now) !== JSON.stringify(before) && JSON.stringify(now) === JSON.stringify(last);
      last = now;
      return settled && now;
    }, { interval: 250, what: "the zoom to settle" });

    assert.ok(Math.abs(after.centreX) < 0.5 && Math.abs(after.centreY) < 0.5, JSON.stringify(after));
    assert.ok(Math.min(after.marginX, after.marginY) > 39.5 && Math.min(after.marginX, after.marginY) < 40.5,
      `40 units on the tighter side: ${JSON.stringify(after)}`);

    // a new graph starts fitted again
    await page.click("#load-another");
    await page.setInputFiles("#file-input", fixturePath("small.dot"));
    await waitForGraph(page, 2);
    const scale = await page.evaluate(() =>
      document.querySelector("#pipeline-container svg g").transform.baseVal.consolidate().matrix.a);
    assert.equal(scale, 1);
  });
});

describe("layout controls", { timeout: 60_000 }, () => {
  test("the detail panel resizes between 200 px and 60 % of the window", async () => {
    const page = await openWith("small.dot");
    await waitForGraph(page, 2);
    const width = () => page.locator("#detail-panel").evaluate((panel) => panel.getBoundingClientRect().width);
    assert.equal(await width(), 300);

    const handle = await page.locator("#detail-resize-handle").boundingBox();
    const x = handle.x + handle.width / 2;
    const y = handle.y + handle.height / 2;
    await page.mouse.move(x, y);
    await page.mouse.down();
    assert.equal(await page.locator("#detail-resize-handle.active").count(), 1);
    const viewport = page.viewportSize();
    for (const [to, expected] of [[x - 100, 400], [0, viewport.width * 0.6], [x + 50, 250], [viewport.width, 200]]) {
      await page.mouse.move(to, y);
      assert.equal(await width(), expected, `dragged to ${to}`);
    }
    await page.mouse.up();
    assert.equal(await page.locator("#detail-resize-handle.active").count(), 0);
    await page.mouse.move(x - 300, y);
    assert.equal(await width(), 200, "the drag ends with the button");
    await page.close();
  });

  test("the graph theme toggles and is kept for the next visit", async () => {
    const page = await openWith("small.dot");
    await waitForGraph(page, 2);
    const theme = () => page.evaluate(() => ({
      light: document.body.classList.contains("svg-light-theme"),
      button: document.getElementById("svg-theme-btn").textContent,
      stored: localStorage.getItem("svg-theme"),
    }));
    await page.evaluate(() => localStorage.removeItem("svg-theme"));
    await page.reload();
    assert.deepEqual(await theme(), { light: false, button: "☀ Light SVGs", stored: null });
    await page.setInputFiles("#file-input", fixturePath("small.dot"));
    await page.click("#svg-theme-btn");
    assert.deepEqual(await theme(), { light: true, button: "🌙 Dark SVGs", stored: "light" });
    await page.reload();
    assert.deepEqual(await theme(), { light: true, button: "🌙 Dark SVGs", stored: "light" });
    await page.setInputFiles("#file-input", fixturePath("small.dot"));
    await page.click("#svg-theme-btn");
    assert.deepEqual(await theme(), { light: false, button: "☀ Light SVGs", stored: "dark" });
    await page.close();
  });
});
