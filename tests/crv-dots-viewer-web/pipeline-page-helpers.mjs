// Shared steps of the standalone viewer page's browser suites.

import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { waitFor } from "./harness.mjs";

const FIXTURES = path.join(path.dirname(fileURLToPath(import.meta.url)), "pipeline-page-fixtures");

export const fixturePath = (name) => path.join(FIXTURES, name);
export const fixture = (name) => fs.readFileSync(fixturePath(name), "utf8");

export async function pageState(page) {
  return page.evaluate(() => {
    const shown = (id) => !document.getElementById(id).classList.contains("hidden");
    return {
      dropZone: shown("drop-zone"),
      view: shown("pipeline-view"),
      error: shown("error-msg") ? document.getElementById("error-msg").textContent : null,
      filename: document.getElementById("filename").textContent,
    };
  });
}

// Resolves once the graph view shows a rendered graph with this many elements.
export async function waitForGraph(page, elements) {
  await page.waitForFunction((count) => {
    const view = document.getElementById("pipeline-view");
    const item = Array.from(document.querySelectorAll("#info-panel .info-item"))
      .find((entry) => entry.querySelector(".info-label").textContent === "Elements:");
    return !view.classList.contains("hidden") && item && item.querySelector(".info-value").textContent === String(count);
  }, elements);
}

export async function waitForError(page) {
  await page.waitForFunction(() => !document.getElementById("error-msg").classList.contains("hidden"));
  return pageState(page);
}

export async function paste(page, text) {
  if (!(await page.locator("#dot-input").isVisible())) await page.click("#paste-btn");
  await page.fill("#dot-input", text);
  await page.click("#load-dot-btn");
}

export async function infoPanel(page) {
  return page.evaluate(() => Array.from(document.querySelectorAll("#info-panel .info-section"), (section) => ({
    heading: section.querySelector("h3").textContent,
    items: Array.from(section.querySelectorAll(".info-item"), (item) => item.textContent),
  })));
}

// The detail panel as plain data: what a reader of the panel sees (Graphviz
// writes the blanks that indent caps lines as no-break spaces).
export async function detailPanel(page) {
  return page.evaluate(() => {
    const panel = document.getElementById("detail-panel");
    const plain = (node) => node.textContent.replace(/\u00a0/g, " ");
    const text = (selector) => {
      const node = panel.querySelector(selector);
      return node ? plain(node) : null;
    };
    return {
      empty: text(".detail-empty"),
      title: text(".detail-title"),
      type: text(".detail-type"),
      sections: Array.from(panel.querySelectorAll(".detail-section"), (section) => ({
        heading: plain(section.querySelector("h3")),
        rows: Array.from(section.querySelectorAll("tr"), (row) => Array.from(row.cells, plain)),
        lines: Array.from(section.querySelectorAll("h4, .connection, .caps-text"), plain),
      })),
      zoomButton: text("#drilldown-btn"),
    };
  });
}

export async function selectedTitles(page) {
  return page.evaluate(() => Array.from(
    document.querySelectorAll("#pipeline-container g.selected"),
    (group) => `${group.getAttribute("class").split(" ")[0]} ${group.querySelector(":scope > title").textContent}`,
  ).sort());
}

// Clicks with the mouse on the nth text of the graph's group (cluster, node or
// edge) with this title, so the browser's own hit testing decides what is hit.
export async function clickGroup(page, kind, title, textIndex = 0) {
  const point = await page.evaluate(({ kind, title, textIndex }) => {
    const group = Array.from(document.querySelectorAll(`#pipeline-container g.${kind}`))
      .find((candidate) => candidate.querySelector(":scope > title")?.textContent === title);
    if (!group) return null;
    const text = group.querySelectorAll("text")[textIndex];
    const box = text.getBoundingClientRect();
    return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
  }, { kind, title, textIndex });
  if (!point) throw new Error(`no ${kind} titled ${title}`);
  await page.mouse.click(point.x, point.y);
}

export { waitFor };
