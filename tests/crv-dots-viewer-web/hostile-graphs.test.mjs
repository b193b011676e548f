// Graphs whose attributes break out of the SVG that the layout engine writes
// (it copies `fontname` into font-family="…" unescaped): in a preview, the
// full-screen view and the standalone page the rendered SVG keeps none of the
// injected attributes, and nothing runs when the nodes are hovered, clicked or
// focused. Every page is served with its script policy.

import assert from "node:assert/strict";
import { after, before, describe, test } from "node:test";
import { startSession, waitFor } from "./harness.mjs";
import { paste } from "./pipeline-page-helpers.mjs";

const BREAKOUT = `digraph breakout {
  subgraph cluster_b { label="Bin\\nb"; fontname="z\\" onclick=\\"window.__pwned='cluster'";
    hover [fontname="x\\" onmouseover=\\"window.__pwned='hover'"];
    focus [fontname="y\\" tabindex=\\"0\\" onfocus=\\"window.__pwned='focus'\\" autofocus=\\"true"];
    hover -> focus [fontname="w\\" onmouseenter=\\"window.__pwned='edge'", label="e"];
  }
}`;

// What of the break-outs is left in the rendered SVG, and whether any ran.
const injected = (page, selector) => page.evaluate((root) => ({
  attributes: Array.from(document.querySelectorAll(`${root} *`))
    .flatMap((element) => Array.from(element.attributes, (attribute) => attribute.name))
    .filter((name) => name.startsWith("on") || name === "tabindex" || name === "autofocus"),
  fonts: Array.from(document.querySelectorAll(`${root} text`), (text) => text.getAttribute("font-family")),
  pwned: window.__pwned ?? null,
}), selector);

async function poke(page, selector) {
  for (const text of await page.locator(`${selector} text`).all()) {
    await text.hover({ force: true });
    await text.click({ force: true });
  }
  await page.keyboard.press("Tab");
  await page.keyboard.press("Tab");
}

let session;
before(async () => {
  session = await startSession({ dots: { "breakout.dot": BREAKOUT } });
});
after(() => session?.stop());

describe("graphs that break out of their attributes", { timeout: 120_000 }, () => {
  test("the pages are served with their script policy", async () => {
    for (const path of ["/", "/index.html", "/pipeline.html"]) {
      const response = await fetch(`${session.viewer.url}${path}`);
      assert.match(response.headers.get("content-security-policy") ?? "", /script-src 'self' 'sha256-[^']+'/, path);
    }
  });

  test("a preview keeps none of the injected attributes", async () => {
    const page = await session.open("/");
    const preview = "[id='breakout.dot'] .preview svg";
    await page.locator(preview).waitFor();
    await waitFor(() => page.evaluate((s) => document.querySelectorAll(`${s} text`).length >= 3, preview));
    const left = await injected(page, preview);
    assert.deepEqual(left.attributes, []);
    assert.ok(left.fonts.includes("x"), `the font stays as far as it was a name: ${left.fonts}`);
    assert.equal(left.pwned, null);
    await page.close();
  });

  test("the full-screen view stays inert", async () => {
    const page = await session.open(`/?pipeline=${encodeURIComponent("breakout.dot")}`);
    const view = "#overlay #graph svg";
    await page.locator(view).waitFor();
    await waitFor(() => page.evaluate(() => document.querySelector("#overlay #graph [data-name]") !== null));
    await poke(page, view);
    assert.deepEqual(await injected(page, view), { ...(await injected(page, view)), attributes: [], pwned: null });
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });

  test("the standalone page stays inert", async () => {
    const page = await session.open("/pipeline.html");
    await paste(page, BREAKOUT);
    const view = "#pipeline-container svg";
    await page.locator(`${view} text`).first().waitFor();
    await poke(page, view);
    const left = await injected(page, view);
    assert.deepEqual([left.attributes, left.pwned], [[], null]);
    assert.deepEqual(page.pageErrors, []);
    await page.close();
  });
});
