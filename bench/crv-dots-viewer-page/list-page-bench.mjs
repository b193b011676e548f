// How the list page takes a large listing in: the real crv-dots-viewer serves
// a folder of N dump-like graphs, in rounds, to a raw WebSocket client that
// only counts frames (the server's send time, the anchor), to a bare socket
// of a page in Debian's chromium that only parses them (what the browser's
// own WebSocket costs) and to a fresh list page. For each N it prints the
// list page's time against both, the longest tasks while the listing arrived
// and while the previews rendered, and the time a search keystroke takes to
// be answered with a painted frame; for the first and last N the ratio of
// their list page times.
//
//   CRV_BIN_DIR=build/bin node bench/crv-dots-viewer-page/list-page-bench.mjs [N...]

import net from "node:net";
import os from "node:os";
import { launchBrowser, startViewer, waitFor } from "../../tests/crv-dots-viewer-web/harness.mjs";

const SIZES = process.argv.slice(2).map(Number).filter((n) => n > 0);
const RUNS = SIZES.length ? SIZES : [1000, 10000];
// Rounds alternate the three readers, so a change in the machine's load
// weighs on all of them alike.
const ROUNDS = 5;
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

// The anchor: a client that upgrades and counts whole frames as they come,
// from the upgrade request to the last frame.
function rawListingMs(port, frames) {
  return new Promise((resolve, reject) => {
    const socket = net.connect(port, "127.0.0.1");
    let start = 0;
    let pending = Buffer.alloc(0);
    let upgraded = false;
    let counted = 0;
    const timer = setTimeout(() => {
      socket.destroy();
      reject(new Error(`raw client: ${counted} of ${frames} frames in time`));
    }, 120_000);
    socket.on("error", reject);
    socket.on("connect", () => {
      start = performance.now();
      socket.write(`GET /ws/ HTTP/1.1\r\nHost: 127.0.0.1:${port}\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n`
        + "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
    });
    socket.on("data", (chunk) => {
      pending = pending.length ? Buffer.concat([pending, chunk]) : chunk;
      if (!upgraded) {
        const end = pending.indexOf("\r\n\r\n");
        if (end < 0) return;
        upgraded = true;
        pending = pending.subarray(end + 4);
      }
      for (;;) {
        if (pending.length < 2) break;
        const length = pending[1] & 0x7f;
        const head = length === 126 ? 4 : length === 127 ? 10 : 2;
        if (pending.length < head) break;
        const payload = length === 126 ? pending.readUInt16BE(2) : length === 127 ? Number(pending.readBigUInt64BE(2)) : length;
        if (pending.length < head + payload) break;
        pending = pending.subarray(head + payload);
        counted += 1;
      }
      if (counted >= frames) {
        const elapsed = performance.now() - start;
        clearTimeout(timer);
        socket.destroy();
        resolve(elapsed);
      }
    });
  });
}

// Installed before the page's own scripts: when the socket opened, when the
// entry of the last message was in the document and the frame after it was
// drawn (a windowed list never holds every entry), long tasks from the
// timeline, and the longest gap of a 10 ms timer.
function probe(expected) {
  const bench = { longTasks: [], gaps: [], openAt: 0, allInAt: 0 };
  window.__bench = bench;
  new PerformanceObserver((list) => {
    for (const entry of list.getEntries()) bench.longTasks.push({ start: entry.startTime, duration: entry.duration });
  }).observe({ type: "longtask", buffered: true });
  let last = performance.now();
  setInterval(() => {
    const now = performance.now();
    bench.gaps.push({ at: now, gap: now - last });
    last = now;
  }, 10);
  const drawn = () => requestAnimationFrame(() => setTimeout(() => { bench.allInAt = performance.now(); }, 0));
  const NativeWebSocket = window.WebSocket;
  window.WebSocket = class extends NativeWebSocket {
    constructor(...args) {
      super(...args);
      let received = 0;
      this.addEventListener("open", () => { bench.openAt = performance.now(); });
      this.addEventListener("message", (event) => {
        received += 1;
        if (received !== expected) return;
        const { name } = JSON.parse(event.data);
        const observer = new MutationObserver(() => {
          if (!document.getElementById(name)) return;
          observer.disconnect();
          drawn();
        });
        observer.observe(document.getElementById("pipelines"), { childList: true, subtree: true });
      });
    }
  };
}

// One keystroke in the search box, as Chromium's event timing reports it:
// from the key's event to the next frame painted after its handlers (the
// longest of its keydown, keypress, input and keyup).
async function keystrokeMs(page, key) {
  await page.evaluate(() => {
    window.__keyEvents = [];
    window.__keyObserver?.disconnect();
    window.__keyObserver = new PerformanceObserver((list) => window.__keyEvents.push(...list.getEntries()));
    window.__keyObserver.observe({ type: "event", durationThreshold: 16 });
  });
  await page.keyboard.press(key);
  await page.waitForTimeout(1_000);
  return page.evaluate(() => window.__keyEvents
    .filter((entry) => ["keydown", "keypress", "input", "keyup"].includes(entry.name))
    .reduce((longest, entry) => Math.max(longest, entry.duration), 0));
}

// The same listing read by a bare socket of a page, parsed and dropped.
async function bareSocketMs(context, viewer, count) {
  const page = await context.newPage();
  try {
    await page.goto(`${viewer.url}/images/favicon.png`);
    return await page.evaluate((n) => new Promise((resolve) => {
      const socket = new WebSocket(`ws://${window.location.host}/ws/`);
      let received = 0;
      let start = 0;
      socket.onopen = () => { start = performance.now(); };
      socket.onmessage = (event) => {
        JSON.parse(event.data);
        received += 1;
        if (received === n) {
          resolve(performance.now() - start);
          socket.close();
        }
      };
    }), count);
  } finally {
    await page.close();
  }
}

async function measurePage(context, viewer, count) {
  const page = await context.newPage();
  try {
    await page.addInitScript(probe, count);
    await page.goto(`${viewer.url}/`, { waitUntil: "load" });
    await waitFor(() => page.evaluate(() => window.__bench.allInAt > 0), { timeout: 120_000, interval: 20, what: `${count} entries` });
    await page.waitForTimeout(SETTLE_MS);
    const listing = await page.evaluate(() => {
      const { longTasks, gaps, openAt, allInAt } = window.__bench;
      const max = (values) => values.reduce((a, b) => Math.max(a, b), 0);
      const during = (t) => t.start <= allInAt && t.start + t.duration >= openAt;
      return {
        pageMs: allInAt - openAt,
        longestTaskDuringListingMs: max(longTasks.filter(during).map((t) => t.duration)),
        longestTimerGapDuringListingMs: max(gaps.filter((g) => g.at >= openAt && g.at <= allInAt + 50).map((g) => g.gap)),
        longestTaskWhilePreviewsRenderMs: max(longTasks.filter((t) => t.start > allInAt).map((t) => t.duration)),
        previewsRendered: document.querySelectorAll(".preview svg").length,
      };
    });
    await page.focus("#search");
    const keystrokes = [await keystrokeMs(page, "7"), await keystrokeMs(page, "3"), await keystrokeMs(page, "Backspace")];
    return { ...listing, keystrokeMs: Math.max(...keystrokes) };
  } finally {
    await page.close();
  }
}

async function measure(context, count) {
  const dots = {};
  const width = String(count).length;
  for (let i = 0; i < count; i += 1) dots[`bench/${String(i).padStart(width, "0")}.dot`] = pipelineGraph(i);
  const viewer = await startViewer({ dots, timeout: 60_000 });
  try {
    const port = Number(new URL(viewer.url).port);
    let anchorMs = Infinity;
    let bareMs = Infinity;
    const pages = [];
    const loadBefore = os.loadavg()[0];
    for (let round = 0; round < ROUNDS; round += 1) {
      anchorMs = Math.min(anchorMs, await rawListingMs(port, count));
      bareMs = Math.min(bareMs, await bareSocketMs(context, viewer, count));
      pages.push(await measurePage(context, viewer, count));
    }
    const load = [loadBefore, os.loadavg()[0]];
    const best = pages.reduce((a, b) => (b.pageMs < a.pageMs ? b : a));
    const worst = (key) => Math.max(...pages.map((p) => p[key]));
    return {
      count, anchorMs, bareMs, pageMs: best.pageMs, load,
      longestTaskDuringListingMs: worst("longestTaskDuringListingMs"),
      longestTimerGapDuringListingMs: worst("longestTimerGapDuringListingMs"),
      longestTaskWhilePreviewsRenderMs: worst("longestTaskWhilePreviewsRenderMs"),
      keystrokeMs: worst("keystrokeMs"),
      medianKeystrokeMs: pages.map((p) => p.keystrokeMs).sort((a, b) => a - b)[pages.length >> 1],
      previewsRendered: best.previewsRendered,
    };
  } finally {
    await viewer.stop();
  }
}

const browser = await launchBrowser({ timeout: 120_000 });
try {
  const results = [];
  const f = (ms) => `${ms.toFixed(1)} ms`;
  for (const count of RUNS) {
    const r = await measure(browser.context, count);
    results.push(r);
    console.log(`${count} entries (best of ${ROUNDS} rounds; worst of the pages for the tasks and keys;`
      + ` load average ${r.load.map((l) => l.toFixed(1)).join(" to ")} on ${os.cpus().length} CPUs):`);
    console.log(`  server's send time at a raw client   ${f(r.anchorMs)}`);
    console.log(`  a bare socket of a page parsing them ${f(r.bareMs)}  (${(r.bareMs / r.anchorMs).toFixed(2)} x the send time)`);
    console.log(`  the list page taking them in         ${f(r.pageMs)}  (${(r.pageMs / count).toFixed(3)} ms per entry)`);
    console.log(`  ratio to the send time               ${(r.pageMs / r.anchorMs).toFixed(2)} x  (aim: at most 2x)`);
    console.log(`  ratio to the bare socket             ${(r.pageMs / r.bareMs).toFixed(2)} x`);
    console.log(`  longest task while it arrived        ${f(r.longestTaskDuringListingMs)}  (aim: at most 100 ms)`);
    console.log(`  longest 10 ms timer gap meanwhile    ${f(r.longestTimerGapDuringListingMs)}`);
    console.log(`  longest task while previews render   ${f(r.longestTaskWhilePreviewsRenderMs)}  (previews rendered: ${r.previewsRendered})`);
    console.log(`  search keystroke to its frame        ${f(r.keystrokeMs)}  (worst of 3 keys on every page,`
      + ` ${f(r.medianKeystrokeMs)} on the median page; aim: within 100 ms)`);
  }
  if (results.length >= 2) {
    const [small, large] = [results[0], results.at(-1)];
    console.log(`page time ratio ${large.count}/${small.count} entries: ${(large.pageMs / small.pageMs).toFixed(2)}`
      + ` for ${(large.count / small.count).toFixed(0)}x the entries (aim: at most 12 for 10x)`);
  }
} finally {
  await browser.close();
}
