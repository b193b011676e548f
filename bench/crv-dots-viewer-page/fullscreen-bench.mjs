// How fast the full-screen view of a large pipeline graph becomes usable: the
// real crv-launch-1.0 dumps a pipeline of about 300 elements (a source, a
// chain of 100 `queue ! identity ! capsfilter` and a sink), the real
// crv-dots-viewer lists it, and in Debian's chromium the list page opens it
// full screen, several times. Each opening is timed from the click to the end
// of the view's setup (its graph shown, every handler in place), against the
// page's own layout engine laying the same text out in the same page (the
// anchor); the longest task meanwhile comes from Chromium's long-task
// timeline.
//
//   CRV_BIN_DIR=build/bin node bench/crv-dots-viewer-page/fullscreen-bench.mjs [openings]

import { spawnSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { BIN_DIR, launchBrowser, startViewer, waitFor } from "../../tests/crv-dots-viewer-web/harness.mjs";

const OPENINGS = Number(process.argv[2]) > 0 ? Number(process.argv[2]) : 5;
const ANCHOR_ROUNDS = 3;
const CHAIN = 100;

// The pipeline's dump in PLAYING, the largest of those crv-launch writes.
function pipelineDump() {
  const folder = fs.mkdtempSync(path.join(os.tmpdir(), "crv-fullscreen-bench-"));
  try {
    const chain = Array.from({ length: CHAIN }, () => ["queue", "!", "identity", "!", "capsfilter", "!"]).flat();
    const run = spawnSync(path.join(BIN_DIR, "crv-launch-1.0"), ["fakesrc", "num-buffers=1", "!", ...chain, "fakesink"], {
      env: { ...process.env, CRV_DEBUG_DUMP_DOT_DIR: folder }, timeout: 60_000, encoding: "utf8",
    });
    if (run.status !== 0) throw new Error(`crv-launch-1.0 failed: ${run.stderr}`);
    const dump = fs.readdirSync(folder).find((name) => name.includes("PAUSED_PLAYING"));
    if (!dump) throw new Error(`no PLAYING dump among ${fs.readdirSync(folder)}`);
    return fs.readFileSync(path.join(folder, dump), "utf8");
  } finally {
    fs.rmSync(folder, { recursive: true, force: true });
  }
}

function probe() {
  window.__longTasks = [];
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) window.__longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
}

// The page's own engine on the page's thread, warm: the best of a few layouts.
function anchorMs(page, rounds) {
  return page.evaluate(async (n) => {
    const engine = await window.Graphviz.load();
    const text = document.querySelector("[id='dump.dot'] .preview").dot_info.content;
    let best = Infinity;
    for (let i = 0; i < n; i += 1) {
      const start = performance.now();
      engine.layout(text, "xdot", "dot");
      best = Math.min(best, performance.now() - start);
    }
    return best;
  }, rounds);
}

// One opening: from the click on the entry to the end of the view's setup.
async function openingMs(page) {
  const result = await page.evaluate(() => new Promise((resolve, reject) => {
    const proto = window.SvgOverlayManager.prototype;
    const setup = proto.onSvgReady;
    const start = performance.now();
    proto.onSvgReady = function onSvgReady(...args) {
      setup.apply(this, args);
      proto.onSvgReady = setup;
      const end = performance.now();
      // a frame after the setup, so the long-task timeline has the last task
      requestAnimationFrame(() => setTimeout(() => {
        const tasks = window.__longTasks.filter((t) => t.start + t.duration >= start && t.start <= end);
        resolve({ ms: end - start, longest: tasks.reduce((a, t) => Math.max(a, t.duration), 0) });
      }, 50));
    };
    setTimeout(() => reject(new Error("the view did not finish within 60 s")), 60_000);
    document.querySelector("[id='dump.dot']").click();
  }));
  const shown = await page.evaluate(() => document.querySelectorAll("#overlay #graph svg g.cluster").length);
  await page.locator("#overlay .closebtn").click();
  await waitFor(() => page.evaluate(() => !document.getElementById("overlay")), { what: "the view to close" });
  return { ...result, clusters: shown };
}

const dump = pipelineDump();
const viewer = await startViewer({ dots: { "dump.dot": dump } });
const browser = await launchBrowser({ timeout: 120_000, viewport: { width: 1600, height: 1000 } });
try {
  const page = await browser.context.newPage();
  await page.addInitScript(probe);
  await page.goto(`${viewer.url}/`);
  await page.locator("[id='dump.dot'] .preview svg").waitFor({ timeout: 60_000 });
  await page.waitForTimeout(1_000);
  const anchor = await anchorMs(page, ANCHOR_ROUNDS);
  const openings = [];
  for (let i = 0; i < OPENINGS; i += 1) openings.push(await openingMs(page));
  const times = openings.map((o) => o.ms).sort((a, b) => a - b);
  const median = times[Math.floor(times.length / 2)];
  const longest = Math.max(...openings.map((o) => o.longest));
  const f = (ms) => `${ms.toFixed(1)} ms`;
  console.log(`full-screen view of a ${(dump.length / 1024).toFixed(0)} KB dump (${openings[0].clusters} clusters), ${OPENINGS} openings:`);
  console.log(`  the page's engine laying it out      ${f(anchor)}  (best of ${ANCHOR_ROUNDS}, on the page's thread)`);
  console.log(`  click to a usable view               ${f(median)} median, ${f(times[0])} best, ${f(times.at(-1))} worst`);
  console.log(`  ratio to the engine's layout         ${(median / anchor).toFixed(2)} x median, ${(times.at(-1) / anchor).toFixed(2)} x worst  (aim: within 2x)`);
  console.log(`  longest task meanwhile               ${f(longest)}  (aim: at most 200 ms)`);
} finally {
  await browser.close();
  await viewer.stop();
}
