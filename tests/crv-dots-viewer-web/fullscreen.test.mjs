// The full-screen view against the real viewer: chain highlighting, the
// Escape steps, tooltips (shortened labels, caps layout, edges with compass
// ports), wheel zoom and pan, cluster zoom, text selection, links between
// graphs, Save SVG, and hostile graphs staying inert.

import assert from "node:assert/strict";
import fs from "node:fs";
import { after, before, describe, test } from "node:test";
import { startSession, waitFor } from "./harness.mjs";

const LONG_CAPS = "caps=video/x-raw, format=(string)NV12, width=(int)1920, height=(int)1080, framerate=(fraction)30/1";
const LINE_81 = `long ${"x".repeat(76)}`;
const LINE_80 = `len80=${"y".repeat(74)}`;
const LONG_TARGET = `deep/${"n".repeat(70)}.dot`;

// A source, a bin whose ghost pad leads to an inner element, a sink, and one
// element on the side. Dumps join an element's own pads by invisible edges,
// which the SVG leaves out, so a chain follows the links alone.
const CHAIN = `digraph pipeline {
  subgraph cluster_src { label="FakeSrc\\nsrc\\n[>]"; src_src [label="src"]; }
  subgraph cluster_bin { label="Bin\\nbin\\n[>]"; bin_sink [label="sink"];
    subgraph cluster_conv { label="Convert\\nconv\\n[>]\\n${LONG_CAPS}\\n${LINE_81}\\n${LINE_80}";
      conv_sink [label="sink"]; conv_src [label="src"]; }
  }
  subgraph cluster_sink { label="FakeSink\\nsink\\n[>]\\npipeline-dot=\\"sub/a b.dot\\""; sink_sink [label="sink"]; }
  subgraph cluster_side { label="Side\\nside\\npipeline-dot=${LONG_TARGET}"; side_src [label="src"]; side_sink [label="sink"]; }
  src_src -> bin_sink [label="raw", tooltip="video/x-raw(memory:SystemMemory), width=(int)320; audio/x-raw, rate=(int)48000"];
  bin_sink -> conv_sink;
  conv_sink -> conv_src [style="invis"];
  conv_src -> sink_sink;
  side_src:s -> side_sink:n [label="ported", tooltip="audio/x-raw, rate=(int)44100, channels=(int)2"];
}`;

const LINKED = `digraph linked { subgraph cluster_linked { label="Linked\\nlinked"; linked_src [label="src"]; } }`;

const HOSTILE = `digraph hostile {
  subgraph cluster_h { label="Hostile\\nh";
    js [label="script", URL="javascript:window.__pwned=1"];
    jsCase [label="case", href="  JavaScript:window.__pwned=2"];
    data [label="data", URL="data:text/html,<script>window.__pwned=3</script>"];
    web [label="web", URL="https://example.invalid/x"];
    rel [label="relative", URL="other.dot"];
    img [label="<img src=x onerror=window.__pwned=4>"];
    fake [label="fake button", id="save-svg"];
  }
}`;

const graphSvg = (page) => page.locator("#overlay #graph svg");

async function openView(page, session, name) {
  await page.goto(`${session.viewer.url}/?pipeline=${encodeURIComponent(name)}`);
  await graphSvg(page).waitFor();
  await waitFor(() => page.evaluate(() => document.querySelector("#overlay #graph [data-name]") !== null),
    { what: "the view to be ready" });
}

const transform = (page) => page.evaluate(() => {
  const { x, y, k } = window.d3.zoomTransform(document.querySelector("#overlay #graph svg"));
  return { x, y, k };
});

// Screen centre of an element of the graph.
async function centreOf(page, selector) {
  const box = await page.locator(selector).first().boundingBox();
  return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
}

const dimmed = (page) => page.evaluate(() => [...document.querySelectorAll("#overlay #graph g.node, #overlay #graph g.edge")]
  .filter((group) => group.style.opacity === "0.35").map((group) => group.getAttribute("data-name")).sort());

const overlayOpen = async (page) => (await page.locator("#overlay").count()) === 1;

describe("full-screen view", { timeout: 120_000 }, () => {
  let session;
  let page;
  before(async () => {
    session = await startSession({
      dots: {
        "chain.dot": CHAIN, "sub/a b.dot": LINKED, "0:00:01.5-foo.dot": LINKED, "hostile.dot": HOSTILE,
        "refused.dot": "digraph { a -> }",
      },
    });
    page = await session.open("/");
  });
  after(() => session?.stop());

  test("clicking a pad highlights its whole chain; the background clears it", async () => {
    await openView(page, session, "chain.dot");
    await page.locator("#overlay g.node[data-name='conv_sink'] text").click();
    assert.deepEqual(await dimmed(page), [
      "conv_src", "conv_src->sink_sink", "side_sink", "side_src", "side_src->side_sink", "sink_sink",
    ]);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll("#overlay g.node, #overlay g.edge")]
      .filter((g) => g.style.filter === "grayscale(1)").length), 6);
    // drawn on top: the chain's five groups now end their parent
    assert.deepEqual(await page.evaluate(() => [...document.querySelector("#overlay #graph svg > g").children]
      .slice(-5).map((g) => g.getAttribute("data-name")).sort()),
    ["bin_sink", "bin_sink->conv_sink", "conv_sink", "src_src", "src_src->bin_sink"]);

    const box = await graphSvg(page).boundingBox();
    await page.mouse.click(box.x + 5, box.y + box.height - 5);
    assert.deepEqual(await dimmed(page), []);
  });

  test("Escape clears a highlight, then two presses within 2 s close the view", async () => {
    await openView(page, session, "chain.dot");
    await page.locator("#overlay g.node[data-name='src_src'] text").click();
    assert.equal((await dimmed(page)).length, 6);

    await page.keyboard.press("Escape");
    assert.deepEqual(await dimmed(page), []);
    assert.ok(await overlayOpen(page), "first Escape only clears the highlight");
    await page.keyboard.press("Escape");
    assert.ok(await overlayOpen(page), "second Escape arms");
    await page.keyboard.press("Escape");
    assert.equal(await overlayOpen(page), false);
    assert.equal(new URL(page.url()).searchParams.has("pipeline"), false);

    await openView(page, session, "chain.dot");
    await page.keyboard.press("Escape");
    await page.waitForTimeout(2_200);
    await page.keyboard.press("Escape");
    assert.ok(await overlayOpen(page), "an Escape after 2 s only arms again");
    await page.keyboard.press("Escape");
    assert.equal(await overlayOpen(page), false);
  });

  test("long labels are shortened; their full text and caps show in tooltips", async () => {
    await openView(page, session, "chain.dot");
    const texts = await page.evaluate(() => [...document.querySelectorAll("#overlay text")].map((t) => t.textContent));
    assert.ok(texts.includes(`${LINE_81.slice(0, 77)}...`), texts.join("\n"));
    assert.ok(texts.includes(LINE_80), "an 80-character line stays whole");
    assert.equal(await page.evaluate(() => [...document.querySelectorAll("#overlay title")].every((t) => t.textContent === "")), true);

    const tooltip = page.locator(".custom-tooltip");
    const shortened = page.locator(`#overlay text[data-original-text="${LONG_CAPS}"]`);
    // near its start: an edge crosses the middle of that line
    const nearStart = { position: { x: 8, y: 6 } };
    await shortened.hover(nearStart);
    await waitFor(async () => (await tooltip.getAttribute("class")).includes("show"), { what: "the tooltip" });
    const layout = await page.evaluate(() => {
      const tip = document.querySelector(".custom-tooltip");
      return {
        headers: [...tip.querySelectorAll("b")].map((b) => b.textContent),
        fields: [...tip.querySelectorAll(".caps-tooltip-field")].map((f) => f.textContent),
        keyWidth: tip.querySelector(".caps-tooltip-field").style.getPropertyValue("--key-w"),
      };
    });
    assert.deepEqual(layout, {
      headers: ["video/x-raw"],
      fields: ["format:\"NV12\"", "width:1920", "height:1080", "framerate:30/1"],
      keyWidth: "11ch",
    });

    // a double-click pins it and selects its text; leaving no longer hides it
    await shortened.dblclick(nearStart);
    await waitFor(async () => (await tooltip.getAttribute("class")).includes("interactive"), { what: "a pinned tooltip" });
    await waitFor(() => page.evaluate(() => window.getSelection().toString().includes("framerate")), { what: "the selection" });
    await page.mouse.move(5, 400);
    assert.ok((await tooltip.getAttribute("class")).includes("show"));

    // Escape hides the tooltip first and leaves the view open
    await page.keyboard.press("Escape");
    assert.equal((await tooltip.getAttribute("class")).includes("show"), false);
    assert.ok(await overlayOpen(page));

    await page.locator(`#overlay text[data-original-text="${LINE_81}"]`).hover();
    assert.equal(await tooltip.textContent(), LINE_81);
  });

  test("edge labels show their caps, also for an edge drawn between compass ports", async () => {
    await openView(page, session, "chain.dot");
    const tooltip = page.locator(".custom-tooltip");
    const cases = [
      ["src_src->bin_sink", ["video/x-raw(memory:SystemMemory)", "audio/x-raw"], ["width:320", "rate:48000"]],
      ["side_src->side_sink", ["audio/x-raw"], ["rate:44100", "channels:2"]],
    ];
    for (const [edge, headers, fields] of cases) {
      await page.mouse.move(0, 0);
      await page.locator(`#overlay g.edge[data-name='${edge}'] text`).hover();
      await waitFor(async () => (await tooltip.getAttribute("class")).includes("show"), { what: `the tooltip of ${edge}` });
      const found = await page.evaluate(() => {
        const tip = document.querySelector(".custom-tooltip");
        return {
          headers: [...tip.querySelectorAll("b")].map((b) => b.textContent),
          fields: [...tip.querySelectorAll(".caps-tooltip-field")].map((f) => f.textContent),
          separators: tip.querySelectorAll(".caps-tooltip-sep").length,
        };
      });
      assert.deepEqual(found, { headers, fields, separators: headers.length - 1 }, edge);
    }
    await page.mouse.move(0, 0);
    assert.equal((await tooltip.getAttribute("class")).includes("show"), false);
  });

  test("Ctrl+wheel zooms about the pointer within 0.01 to 500; a plain wheel pans", async () => {
    await openView(page, session, "chain.dot");
    const at = await centreOf(page, "#overlay g.node[data-name='conv_src'] ellipse");
    await page.mouse.move(at.x, at.y);
    const before = await transform(page);
    await page.keyboard.down("Control");
    await page.mouse.wheel(0, -100);
    await page.keyboard.up("Control");
    await waitFor(async () => (await transform(page)).k !== before.k, { what: "the zoom" });
    const zoomed = await transform(page);
    assert.ok(Math.abs(zoomed.k / before.k - 2 ** 0.2) < 1e-6, `scale ${before.k} -> ${zoomed.k}`);
    const still = await centreOf(page, "#overlay g.node[data-name='conv_src'] ellipse");
    assert.ok(Math.abs(still.x - at.x) < 1 && Math.abs(still.y - at.y) < 1, "the point under the pointer stays");

    for (const [delta, bound] of [[-100_000, 500], [100_000, 0.01]]) {
      await page.keyboard.down("Control");
      await page.mouse.wheel(0, delta);
      await page.mouse.wheel(0, delta);
      await page.keyboard.up("Control");
      await waitFor(async () => Math.abs((await transform(page)).k - bound) < 1e-9, { what: `the scale bound ${bound}` });
    }

    await page.keyboard.press("Escape"); // nothing highlighted: arms only
    const start = await transform(page);
    const ratio = await page.evaluate(() => {
      const svg = document.querySelector("#overlay #graph svg");
      return svg.viewBox.baseVal.width / svg.getBoundingClientRect().width;
    });
    await page.mouse.wheel(30, 100);
    await waitFor(async () => (await transform(page)).y !== start.y, { what: "the pan" });
    const panned = await transform(page);
    assert.ok(Math.abs(panned.x - (start.x - 30 * ratio)) < 1e-6 && Math.abs(panned.y - (start.y - 100 * ratio)) < 1e-6,
      `pan ${JSON.stringify(start)} -> ${JSON.stringify(panned)}`);
    assert.equal(panned.k, start.k);
  });

  test("double-clicking a cluster centres it; hovering gives drop shadows", async () => {
    await openView(page, session, "chain.dot");
    const cluster = "#overlay g.cluster:has(text:text-is('side'))";
    const area = await graphSvg(page).boundingBox();
    const before = await transform(page);
    await page.locator(`${cluster} text:text-is('side')`).dblclick();
    await page.waitForTimeout(1_000);
    const after = await transform(page);
    assert.ok(after.k > before.k, `scale ${before.k} -> ${after.k}`);
    const centre = await centreOf(page, `${cluster} > polygon`);
    assert.ok(Math.abs(centre.x - (area.x + area.width / 2)) < 2 && Math.abs(centre.y - (area.y + area.height / 2)) < 2,
      `cluster centre ${JSON.stringify(centre)} in ${JSON.stringify(area)}`);

    await page.locator("#overlay g.node[data-name='side_src'] text").hover();
    assert.equal(await page.locator("#overlay g.node[data-name='side_src']").evaluate((g) => g.style.filter),
      "drop-shadow(rgba(66, 133, 244, 0.85) 0px 0px 5px)");
    await page.mouse.move(0, 0);
    assert.equal(await page.locator("#overlay g.node[data-name='side_src']").evaluate((g) => g.style.filter), "");
  });

  test("dragging over a label selects its text instead of panning", async () => {
    await openView(page, session, "chain.dot");
    const label = await page.locator("#overlay text:text-is('Convert')").boundingBox();
    const before = await transform(page);
    await page.mouse.move(label.x + 1, label.y + label.height / 2);
    await page.mouse.down();
    await page.mouse.move(label.x + label.width - 1, label.y + label.height / 2, { steps: 5 });
    await page.mouse.up();
    assert.deepEqual(await transform(page), before);
    assert.ok((await page.evaluate(() => window.getSelection().toString())).length > 0);
  });

  test("a pipeline-dot label line links to the graph it names", async () => {
    await openView(page, session, "chain.dot");
    const link = page.locator("#overlay text:text-is('pipeline-dot=\"sub/a b.dot\"')");
    assert.equal(await link.evaluate((t) => t.style.textDecoration), "underline");
    await Promise.all([page.waitForURL(`${session.viewer.url}/?pipeline=sub%2Fa%20b.dot`), link.click()]);
    await graphSvg(page).waitFor();
    assert.equal(await page.locator("#overlay #title").textContent(), "sub/a b");

    // a link line too long to show whole: shortened, its full text in a tooltip, still a link
    await openView(page, session, "chain.dot");
    const full = `pipeline-dot=${LONG_TARGET}`;
    const long = page.locator(`#overlay text[data-original-text="${full}"]`);
    assert.equal(await long.textContent(), `${full.slice(0, 77)}...`);
    await long.hover();
    assert.equal(await page.locator(".custom-tooltip").textContent(), full);
    await long.click({ button: "right" });
    assert.match(await page.locator(".custom-tooltip").getAttribute("class"), /interactive/);
    await Promise.all([page.waitForURL(`${session.viewer.url}/?pipeline=${encodeURIComponent(LONG_TARGET)}`), long.click()]);
  });

  test("the list page's theme recolours the open view without a new rendering", async () => {
    await openView(page, session, "chain.dot");
    const look = () => page.evaluate(() => {
      const svg = document.querySelector("#overlay #graph svg");
      const same = svg.marked === true;
      svg.marked = true;
      return [getComputedStyle(svg.querySelector(":scope > g.graph")).filter, same];
    });
    assert.deepEqual(await look(), ["invert(1) hue-rotate(180deg)", false]);
    // the page shows through the graph's background
    const backgrounds = await page.evaluate(() => [...document.querySelectorAll("#overlay #graph svg > g.graph > polygon")]
      .map((polygon) => getComputedStyle(polygon).fill));
    assert.ok(backgrounds.length > 0);
    assert.deepEqual(backgrounds, backgrounds.map(() => "rgba(0, 0, 0, 0)"));
    await page.evaluate(() => document.getElementById("svg-theme-btn").click());
    assert.deepEqual(await look(), ["none", true]);
    await page.evaluate(() => document.getElementById("svg-theme-btn").click());
    assert.deepEqual(await look(), ["invert(1) hue-rotate(180deg)", true]);
  });

  test("Save SVG downloads the view as <title>.svg", async () => {
    await openView(page, session, "0:00:01.5-foo.dot");
    // The page policy allows no fetch of blob: URLs, so the blob is kept as it is made.
    const clicked = page.evaluate(() => new Promise((resolve) => {
      const click = HTMLAnchorElement.prototype.click;
      const createObjectURL = URL.createObjectURL;
      const blobs = new Map();
      URL.createObjectURL = (blob) => {
        const url = createObjectURL(blob);
        blobs.set(url, blob);
        return url;
      };
      HTMLAnchorElement.prototype.click = function record() {
        HTMLAnchorElement.prototype.click = click;
        URL.createObjectURL = createObjectURL;
        blobs.get(this.href).text().then((text) => resolve({ download: this.download, text }));
      };
    }));
    await page.locator(".overlay-actions #save-svg").click();
    const { download, text } = await clicked;
    assert.equal(download, "0:00:01.5-foo.svg");
    assert.match(text, /^<svg[^>]*xmlns="http:\/\/www.w3.org\/2000\/svg"/);
    assert.ok(text.includes("Linked"));

    // the real download path as well
    const [file] = await Promise.all([page.waitForEvent("download"), page.locator(".overlay-actions #save-svg").click()]);
    const saved = fs.readFileSync(await file.path(), "utf8");
    assert.ok(saved.startsWith("<svg") && saved.includes("Linked"));
  });

  test("a graph the layout engine refuses leaves the view empty, and it closes", async () => {
    const errors = page.consoleMessages.length;
    await page.goto(`${session.viewer.url}/?pipeline=refused.dot`);
    await waitFor(() => page.consoleMessages.slice(errors).some((line) => /Failed rendering SVG: Error: .*syntax error/.test(line)),
      { what: "the engine's error" });
    assert.equal(await page.evaluate(() => document.querySelector("#overlay #graph").childElementCount), 0);
    await page.locator("#overlay .closebtn").click();
    assert.equal(await overlayOpen(page), false);
  });

  test("links of other schemes are removed, labels stay text", async () => {
    await page.goto(`${session.viewer.url}/`);
    await page.evaluate(() => {
      for (const toggle of document.querySelectorAll(".toggle")) toggle.checked = true;
    });
    await page.locator("[id='hostile.dot'] .preview svg a").first().waitFor({ state: "attached" });
    await page.locator("[id='hostile.dot'] h2").click();
    await graphSvg(page).waitFor();
    await page.locator("#overlay #graph [data-name]").first().waitFor({ state: "attached" });
    const hrefs = await page.evaluate(() => ["[id='hostile.dot'] .preview", "#overlay #graph"].map((area) =>
      [...document.querySelectorAll(`${area} a`)].flatMap((a) => [...a.attributes]
        .filter((attr) => attr.localName === "href").map((attr) => attr.value)).sort()));
    assert.deepEqual(hrefs, [["https://example.invalid/x", "other.dot"], ["https://example.invalid/x", "other.dot"]]);

    for (const label of ["script", "case", "data", "<img src=x onerror=window.__pwned=4>"]) {
      await page.locator(`#overlay text:text-is('${label}')`).click();
    }
    assert.equal(new URL(page.url()).searchParams.get("pipeline"), "hostile.dot");
    assert.deepEqual(await page.evaluate(() => [window.__pwned, document.querySelectorAll("img").length]), [undefined, 0]);

    // a node that claims the id of the view's own button leaves the button working
    const [file] = await Promise.all([page.waitForEvent("download"), page.locator(".overlay-actions #save-svg").click()]);
    assert.equal(file.suggestedFilename(), "hostile.svg");
  });
});
