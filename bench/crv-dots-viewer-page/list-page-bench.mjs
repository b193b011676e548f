// How the list page copes with a large listing: the real crv-dots-viewer serves
// a folder of N graphs to a fresh page in Debian's chromium, and Chromium's
// performance timeline (long tasks) plus an event-loop probe tell how long the
// page was blocked while the listing arrived and while previews rendered.
// Runs N = 100 and N = 1000 in one run, so the ratio shows how the cost grows.
//
//   CRV_BIN_DIR=build/bin node bench/crv-dots-viewer-page/list-page-bench.mjs [N...]

import { launchBrowser, startViewer, waitFor } from "../../tests/crv-dots-viewer-web/harness.mjs";

const SIZES = process.argv.slice(2).map(Number).filter((n) => n > 0);
const RUNS = SIZES.length ? SIZES : [100, 1000];
const SETTLE_MS = 2_000; // after the last entry: observers start (300 ms) and visible previews render

// A dump-like graph: five elements in a chain, with caps on every link.
function pipelineGraph(index) {
  const elements = ["src", "parse", "decode", "convert", "sink"];
  const clusters = elements.map((element, i) => `
  subgraph cluster_${element}_${index} {
    label="Crv${element}\\n${element}${index}\\n[>]\\nparent=(CrvPipeline) pipeline${index}";
    ${i > 0 ? `${element}_${index}_sink [label="sink"];` : ""}
    ${i < elements.length - 1 ? `${element}_${index}_src [label="src"];` : ""}
  }`).join("");
  const links = elements.slice(0, -1).map((element, i) => `
  ${element}_${index}_src -> ${elements[i + 1]}_${index}_sink [label="video/x-raw\\nformat: NV12\\nwidth: 1920\\nheight: 1080", tooltip="video/x-raw, format=(string)NV12, width=(int)1920, height=(int)1080, framerate=(fraction)30/1"];`).join("");
  return `digraph pipeline${index} {\n  rankdir=LR;${clusters}${links}\n}\n`;
}

// Installed before the page's own scripts: long tasks from the timeline, the
// longest gap of a 10 ms timer, and when each entry appeared.
function probe() {
  window.__bench = { longTasks: [], gaps: [], entryTimes: [] };
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) {
      window.__bench.longTasks.push({ start: entry.startTime, duration: entry.duration });
    }
  }).observe({ type: "longtask", buffered: true });
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    window.__bench.gaps.push({ at: now, gap: now - last });
    last = now;
  }, 10);
  new MutationObserver(() => {
    const count = document.querySelectorAll(".pipelineDiv").length;
    if (count > window.__bench.entryTimes.length) window.__bench.entryTimes.push(...Array(count - window.__bench.entryTimes.length).fill(performance.now()));
  }).observe(document, { childList: true, subtree: true });
}

async function measure(context, count) {
  const dots = {};
  for (let i = 0; i < count; i += 1) dots[`bench/${String(i).padStart(4, "0")}.dot`] = pipelineGraph(i);
  const viewer = await startViewer({ dots });
  const page = await context.newPage();
  try {
    await page.addInitScript(probe);
    await page.goto(`${viewer.url}/`, { waitUntil: "load" });
    await waitFor(() => page.evaluate((n) => document.querySelectorAll(".pipelineDiv").length === n, count),
      { timeout: 120_000, interval: 20, what: `${count} entries` });
    await page.waitForTimeout(SETTLE_MS);
    return await page.evaluate(() => {
      const { longTasks, gaps, entryTimes } = window.__bench;
      const first = entryTimes[0];
      const last = entryTimes.at(-1);
      const during = (t) => t.start <= last && t.start + t.duration >= first;
      const max = (values) => values.reduce((a, b) => Math.max(a, b), 0);
      const arrival = longTasks.filter(during);
      const afterwards = longTasks.filter((t) => !during(t) && t.start > last);
      return {
        entries: entryTimes.length,
        listingMs: last - first,
        longTasksDuringListing: arrival.length,
        longestTaskDuringListingMs: max(arrival.map((t) => t.duration)),
        longestTimerGapDuringListingMs: max(gaps.filter((g) => g.at >= first && g.at <= last + 50).map((g) => g.gap)),
        longestTaskWhilePreviewsRenderMs: max(afterwards.map((t) => t.duration)),
        previewsRendered: document.querySelectorAll(".preview svg").length,
      };
    });
  } finally {
    await page.close();
    await viewer.stop();
  }
}

const browser = await launchBrowser({ timeout: 120_000 });
try {
  const results = [];
  for (const count of RUNS) {
    const result = await measure(browser.context, count);
    results.push(result);
    const f = (ms) => `${ms.toFixed(1)} ms`;
    console.log(`${count} entries: listing arrived in ${f(result.listingMs)}`
      + ` (${(result.listingMs / count).toFixed(3)} ms per entry);`
      + ` long tasks while it arrived: ${result.longTasksDuringListing}, longest ${f(result.longestTaskDuringListingMs)};`
      + ` longest 10 ms timer gap: ${f(result.longestTimerGapDuringListingMs)};`
      + ` longest task while previews render: ${f(result.longestTaskWhilePreviewsRenderMs)};`
      + ` previews rendered: ${result.previewsRendered} of ${result.entries} (the first screenful)`);
  }
  if (results.length >= 2) {
    const [small, large] = [results[0], results.at(-1)];
    console.log(`listing time ratio ${large.entries}/${small.entries} entries: `
      + `${(large.listingMs / small.listingMs).toFixed(2)} for ${(large.entries / small.entries).toFixed(0)}x the entries`);
  }
} finally {
  await browser.close();
}
