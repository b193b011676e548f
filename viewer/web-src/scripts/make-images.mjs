// Draws the page icons and takes the two screenshots of viewer/web/images/.
//
//   node viewer/web-src/scripts/make-images.mjs [icons] [screenshots]
//
// Both by default. The icons are one SVG of ours rendered by chromium at each
// size; the screenshots show the list page of the built crv-dots-viewer
// (CRV_BIN_DIR, else build/bin) serving a few sample graphs. It uses the
// browser test harness, so run scripts/setup first; the theme button's moon
// needs an emoji font (Debian's fonts-noto-color-emoji).

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { launchBrowser, startViewer, waitFor } from "../../../tests/crv-dots-viewer-web/harness.mjs";

const IMAGES_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web/images");
const ICON_SIZES = [16, 32, 57, 76, 96, 120, 128, 152, 180, 192, 196, 228];

// Three pads of a pipeline graph: a source feeding two branches.
const ICON_SVG = `<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 64 64" width="100%" height="100%">
  <defs>
    <linearGradient id="bg" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#2161c9"/>
      <stop offset="1" stop-color="#123a7a"/>
    </linearGradient>
  </defs>
  <rect width="64" height="64" rx="14" fill="url(#bg)"/>
  <path d="M20 32 L44 17 M20 32 L44 47" stroke="#e0e0e0" stroke-width="5" stroke-linecap="round" fill="none"/>
  <circle cx="19" cy="32" r="9" fill="#ffb347"/>
  <circle cx="46" cy="17" r="8" fill="#ffffff"/>
  <circle cx="46" cy="47" r="8" fill="#7fd3a0"/>
</svg>`;

async function makeIcons(context) {
  const page = await context.newPage();
  const render = async (size, file) => {
    await page.setViewportSize({ width: size, height: size });
    await page.setContent(`<html><body style="margin:0;background:transparent">${ICON_SVG}</body></html>`);
    await page.screenshot({ path: path.join(IMAGES_DIR, file), omitBackground: true, type: "png" });
  };
  for (const size of ICON_SIZES) await render(size, `favicon-${size}.png`);
  await render(16, "favicon.png");
  await page.close();
}

// A pipeline graph as the framework's graph dump writes it: one cluster per
// element with its type, name, state and parameters, one node per pad.
function sampleGraph(title, elements, state = "PLAYING") {
  const clusters = elements.map(([type, name, ...params], index) => {
    const id = `e${index}_${name}`;
    const label = [type, name, `[${state === "PLAYING" ? ">" : "="}]`, ...params].join("\\n");
    const pads = [];
    if (index > 0) pads.push(`${id}_sink [label="sink", shape=box, style="filled,rounded", fillcolor="#aaaaff"];`);
    if (index < elements.length - 1) pads.push(`${id}_src [label="src", shape=box, style="filled,rounded", fillcolor="#ffaaaa"];`);
    return `  subgraph cluster_${id} {
    label="${label}"; style="filled,rounded"; color=black; fillcolor="${state === "PLAYING" ? "#aaffaa" : "#ffffaa"}";
    ${pads.join("\n    ")}
  }`;
  });
  const caps = "video/x-raw, format=(string)I420, width=(int)320, height=(int)240, framerate=(fraction)30/1";
  const links = elements.slice(1).map((element, index) => {
    const from = `e${index}_${elements[index][1]}_src`;
    const to = `e${index + 1}_${element[1]}_sink`;
    return `  ${from} -> ${to} [label="${caps.replaceAll(", ", "\\l")}\\l", tooltip="${caps}"];`;
  });
  return `digraph pipeline {
  rankdir=LR; fontname="sans"; fontsize="10"; labelloc=t; nodesep=.1; ranksep=.2;
  label="<CrvPipeline>\\n${title}\\n[${state === "PLAYING" ? ">" : "="}]";
  node [style="filled,rounded", shape=box, fontsize="9", fontname="sans", margin="0,0"];
  edge [labelfontsize="6", fontsize="9", fontname="monospace"];
${clusters.join("\n")}
${links.join("\n")}
}
`;
}

const SAMPLES = [
  ["0.00.00.120-crv-launch.NULL_READY.dot", "pipeline0", [["CrvFakeVideoSrc", "source", "num-buffers=300"], ["CrvVideoConvert", "convert"], ["CrvFakeSink", "sink", "sync=TRUE"]], "READY"],
  ["0.00.00.250-crv-launch.READY_PAUSED.dot", "pipeline0", [["CrvFakeVideoSrc", "source", "num-buffers=300"], ["CrvVideoConvert", "convert"], ["CrvVideoScale", "scale"], ["CrvFakeSink", "sink", "sync=TRUE"]], "PAUSED"],
  ["0.00.00.400-crv-launch.PAUSED_PLAYING.dot", "pipeline0", [["CrvFakeVideoSrc", "source", "num-buffers=300"], ["CrvVideoConvert", "convert"], ["CrvVideoScale", "scale"], ["CrvFakeSink", "sink", "sync=TRUE"]]],
  ["play/0.00.01.800-crv-play.error.dot", "playbin", [["CrvFileSrc", "filesrc0", "location=clip.crvm"], ["CrvDemux", "demux"], ["CrvFakeSink", "audiosink"]]],
  ["play/0.00.02.100-crv-play.PLAYING_PAUSED.dot", "playbin", [["CrvFileSrc", "filesrc0", "location=clip.crvm"], ["CrvDemux", "demux"], ["CrvQueue", "queue0"], ["CrvFakeSink", "videosink"]], "PAUSED"],
];

async function listPageWithSamples(context, viewer) {
  const page = await context.newPage();
  await page.goto(`${viewer.url}/`, { waitUntil: "load" });
  await waitFor(() => page.evaluate((count) => document.querySelectorAll(".pipelineDiv").length === count, SAMPLES.length),
    { what: "every sample graph to be listed" });
  // Open every folder block; the previews in view then render.
  await page.evaluate(() => document.querySelectorAll("input.toggle").forEach((box) => { box.checked = true; }));
  await waitFor(() => page.evaluate(() => document.querySelectorAll(".preview svg").length >= 2),
    { what: "the previews in view to render" });
  await page.waitForTimeout(1_000);
  return page;
}

async function makeScreenshots() {
  const viewer = await startViewer();
  const start = Date.now() - SAMPLES.length * 60_000;
  SAMPLES.forEach(([name, title, elements, state], index) => {
    const file = viewer.writeDot(name, sampleGraph(title, elements, state));
    const time = new Date(start + index * 60_000);
    fs.utimesSync(file, time, time);
  });
  try {
    // 2662×1660: the list page at twice the pixel density.
    const large = await launchBrowser({ viewport: { width: 1331, height: 830 }, deviceScaleFactor: 2 });
    try {
      const page = await listPageWithSamples(large.context, viewer);
      await page.screenshot({ path: path.join(IMAGES_DIR, "crv-dots-viewer.jpeg"), type: "jpeg", quality: 85 });
    } finally {
      await large.close();
    }

    // 1280×707: a light list page under a play symbol.
    const small = await launchBrowser({ viewport: { width: 1280, height: 707 } });
    try {
      await small.context.addInitScript(() => localStorage.setItem("svg-theme", "light"));
      const page = await listPageWithSamples(small.context, viewer);
      await page.addStyleTag({
        content: `body { background: #f4f5f7 !important; color: #222 !important; }
          h1, h2 { color: #1a1a1a !important; }
          .content-inner { background: #ffffff !important; }
          #crv-play { position: fixed; inset: 0; display: grid; place-items: center; background: rgba(0, 0, 0, 0.08); }`,
      });
      await page.evaluate(() => {
        const play = document.createElement("div");
        play.id = "crv-play";
        play.innerHTML = `<svg width="180" height="180" viewBox="0 0 100 100">
          <circle cx="50" cy="50" r="46" fill="rgba(20, 20, 20, 0.75)" stroke="#fff" stroke-width="4"/>
          <path d="M40 30 L72 50 L40 70 Z" fill="#fff"/></svg>`;
        document.body.append(play);
      });
      await page.screenshot({ path: path.join(IMAGES_DIR, "crv-dots-viewer-video.jpeg"), type: "jpeg", quality: 85 });
    } finally {
      await small.close();
    }
  } finally {
    await viewer.stop();
  }
}

const wanted = process.argv.slice(2);
const make = (what) => wanted.length === 0 || wanted.includes(what);
fs.mkdirSync(IMAGES_DIR, { recursive: true });
if (make("icons")) {
  const browser = await launchBrowser();
  try {
    await makeIcons(browser.context);
  } finally {
    await browser.close();
  }
}
if (make("screenshots")) await makeScreenshots();
