// The list page against the real viewer: folder blocks and entry order, live
// additions and removals, search, "Dump Pipelines", deep links, lazy previews,
// reconnection after a restart, the theme, and hostile names staying text.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import path from "node:path";
import { after, before, describe, test } from "node:test";
import { BIN_DIR, startSession, waitFor } from "./harness.mjs";

const graph = (name) => `digraph "${name}" {
  subgraph cluster_src { label="FakeSrc\\nsrc"; src_src [label="src"]; }
  subgraph cluster_sink { label="FakeSink\\nsink"; sink_sink [label="sink"]; }
  src_src -> sink_sink;
}`;

// Modification times fix the listing order (oldest first) and the entry order.
const BASE_S = 1_700_000_000;
function setAge(session, name, seconds) {
  const file = path.join(session.viewer.dotDir, name);
  fs.utimesSync(file, BASE_S + seconds, BASE_S + seconds);
}

// Renames a graph into place with a given age, as a dump would arrive.
function writeAged(session, name, seconds) {
  const temporary = path.join(session.viewer.dotDir, `aged-${process.pid}.tmp`);
  fs.writeFileSync(temporary, graph(name));
  fs.utimesSync(temporary, BASE_S + seconds, BASE_S + seconds);
  fs.renameSync(temporary, path.join(session.viewer.dotDir, name));
}

// Folder keys top to bottom, with their entries' names in document order.
function listing(page) {
  return page.evaluate(() => [...document.querySelectorAll("#pipelines > .wrap-collabsible")].map((block) => ({
    key: block.querySelector(".lbl-toggle").textContent,
    entries: [...block.querySelectorAll(".pipelineDiv")].map((entry) => entry.id),
  })));
}

function waitForListing(page, expected, what = "the listing") {
  return waitFor(async () => {
    const found = await listing(page);
    return JSON.stringify(found) === JSON.stringify(expected) ? found : null;
  }, { what: `${what} ${JSON.stringify(expected)}` }).catch(async (error) => {
    throw new Error(`${error.message}; found ${JSON.stringify(await listing(page))}; console ${page.consoleMessages.join(" / ")}`);
  });
}

const expandAll = (page) => page.evaluate(() => {
  for (const toggle of document.querySelectorAll(".toggle")) toggle.checked = true;
});

describe("folder blocks, live changes, search and the Snapshot request", { timeout: 90_000 }, () => {
  let session;
  let page;
  before(async () => {
    session = await startSession({
      dots: {
        "x/old.dot": graph("old"),
        "a.dot": graph("a"),
        "x/b.dot": graph("b"),
        "x/y/c.dot": graph("c"),
        "z.dot": graph("z"),
      },
      folders: ["n"],
    });
    [["x/old.dot", 1], ["a.dot", 2], ["x/b.dot", 3], ["x/y/c.dot", 4], ["z.dot", 5]]
      .forEach(([name, age]) => setAge(session, name, age));
    page = await session.open("/");
  });
  after(() => session?.stop());

  test("one block per folder, the newest folder on top and the newest entry first", async () => {
    await waitForListing(page, [
      { key: "/x/y/", entries: ["x/y/c.dot"] },
      { key: "/", entries: ["z.dot", "a.dot"] },
      { key: "/x/", entries: ["x/b.dot", "x/old.dot"] },
    ]);
    const entry = await page.evaluate(() => {
      const div = document.getElementById("x/y/c.dot");
      return {
        classes: [...div.classList].sort(),
        title: div.querySelector("h2").textContent,
        score: div.getAttribute("data_score"),
        time: div.getAttribute("creation_time"),
        folderIds: [div.closest(".wrap-collabsible").id, div.parentElement.id],
      };
    });
    assert.deepEqual(entry, {
      classes: ["content-inner", "pipelineDiv"],
      title: "x/y/c",
      score: "0",
      time: String((BASE_S + 4) * 1000),
      folderIds: ["dir-/x/y/", "content-/x/y/"],
    });
    // "/x/" came first and was alone for a moment: it opened by itself, the others did not
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(".toggle")].map((t) => t.checked)),
      [false, false, true]);
  });

  test("renamed-in files join their folder on top, removed ones leave it", async () => {
    session.viewer.writeDot("x/new.dot", graph("new"));
    session.viewer.writeDot("n/first.dot", graph("first"));
    await waitForListing(page, [
      { key: "/n/", entries: ["n/first.dot"] },
      { key: "/x/y/", entries: ["x/y/c.dot"] },
      { key: "/", entries: ["z.dot", "a.dot"] },
      { key: "/x/", entries: ["x/new.dot", "x/b.dot", "x/old.dot"] },
    ], "additions in");

    for (const name of ["x/y/c.dot", "z.dot", "a.dot", "n/first.dot"]) {
      fs.rmSync(path.join(session.viewer.dotDir, name));
    }
    // the last entry of a folder takes its block along; the top-level block stays, empty
    await waitForListing(page, [
      { key: "/", entries: [] },
      { key: "/x/", entries: ["x/new.dot", "x/b.dot", "x/old.dot"] },
    ], "removals in");
  });

  test("search hides what does not match, best match first, and an empty text restores all", async () => {
    for (const [name, age] of [["x/alpha-beta.dot", 10], ["x/alphabet.dot", 11], ["x/alpha.dot", 12], ["x/zzzz.dot", 13]]) {
      writeAged(session, name, age);
    }
    await waitFor(async () => (await listing(page)).at(-1).entries.length === 7, { what: "the new entries" });

    const visible = () => page.evaluate(() => [...document.querySelectorAll(".pipelineDiv")]
      .filter((entry) => entry.style.display !== "none").map((entry) => entry.id));
    await page.locator("#search").fill("alphabet");
    const found = await visible();
    assert.deepEqual(found, ["x/alphabet.dot", "x/alpha-beta.dot", "x/alpha.dot"]);
    const scores = await page.evaluate((ids) => ids.map((id) => Number(document.getElementById(id).getAttribute("data_score"))), found);
    assert.ok(scores[0] < scores[1] && scores[1] < scores[2], `scores ${scores}`);

    // entries arriving meanwhile come in filtered, in their place by score
    await page.evaluate(() => {
      window.__arrivals = [];
      new MutationObserver((records) => {
        for (const record of records) {
          for (const node of record.addedNodes) {
            if (node.classList?.contains("pipelineDiv")) window.__arrivals.push([node.id, node.style.display]);
          }
        }
      }).observe(document.getElementById("pipelines"), { childList: true, subtree: true });
    });
    writeAged(session, "x/qqqq.dot", 14);
    writeAged(session, "x/alphabet2.dot", 15);
    await waitFor(() => page.evaluate(() => window.__arrivals.length === 2), { what: "the arrivals" });
    assert.deepEqual(await page.evaluate(() => window.__arrivals.sort()), [["x/alphabet2.dot", ""], ["x/qqqq.dot", "none"]]);
    // it ties with x/alphabet.dot and, being newer in the document, goes above it
    assert.deepEqual(await visible(), ["x/alphabet2.dot", "x/alphabet.dot", "x/alpha-beta.dot", "x/alpha.dot"]);
    for (const name of ["x/qqqq.dot", "x/alphabet2.dot"]) fs.rmSync(path.join(session.viewer.dotDir, name));
    await waitFor(async () => (await listing(page)).at(-1).entries.length === 7, { what: "the arrivals to leave" });

    await page.locator("#search").fill("");
    const restored = await listing(page);
    assert.deepEqual(restored.at(-1).entries, [
      "x/new.dot", "x/zzzz.dot", "x/alpha.dot", "x/alphabet.dot", "x/alpha-beta.dot", "x/b.dot", "x/old.dot",
    ]);
    assert.equal((await visible()).length, 7);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll(".pipelineDiv")]
      .map((entry) => entry.getAttribute("data_score"))), Array(7).fill("0"));
  });

  test("\"Dump Pipelines\" sends exactly {\"type\":\"Snapshot\"}, which reaches a snapshot client", async () => {
    const client = await session.context.newPage();
    await client.goto(`${session.viewer.url}/css/pipeline.css`);
    await client.evaluate((url) => new Promise((resolve, reject) => {
      window.received = [];
      const socket = new WebSocket(url);
      socket.onmessage = (event) => window.received.push(event.data);
      socket.onopen = resolve;
      socket.onerror = reject;
    }), `${session.viewer.url.replace("http", "ws")}/snapshot/`);

    const sent = [];
    const socketSeen = new Promise((resolve) => page.once("websocket", resolve));
    await page.reload();
    (await socketSeen).on("framesent", (frame) => sent.push(frame.payload));
    await waitFor(async () => (await listing(page)).length > 0, { what: "the listing after reload" });

    await page.locator("#dump-button").click();
    const received = await waitFor(async () => {
      const messages = await client.evaluate(() => window.received);
      return messages.length ? messages : null;
    }, { what: "the snapshot request" });
    assert.deepEqual(received, ['{"type":"Snapshot"}']);
    assert.deepEqual(sent, ['{"type":"Snapshot"}']);
    await client.close();
  });

  test("the theme button flips the graph theme and local storage keeps it", async () => {
    const theme = () => page.evaluate(() => ({
      light: document.body.classList.contains("svg-light-theme"),
      button: document.getElementById("svg-theme-btn").textContent,
      stored: localStorage.getItem("svg-theme"),
    }));
    // the rendered previews change colour at once, without a new rendering
    await page.locator("[id='x/new.dot'] .preview svg").waitFor();
    const previewFilter = () => page.evaluate(() => {
      const svg = document.getElementById("x/new.dot").querySelector(".preview svg");
      const same = svg.marked === true;
      svg.marked = true;
      return [getComputedStyle(svg.querySelector(":scope > g.graph")).filter, same];
    });
    assert.deepEqual(await previewFilter(), ["invert(1) hue-rotate(180deg)", false]);
    assert.deepEqual(await theme(), { light: false, button: "☀ Light SVGs", stored: null });
    await page.locator("#svg-theme-btn").click();
    assert.deepEqual(await theme(), { light: true, button: "🌙 Dark SVGs", stored: "light" });
    assert.deepEqual(await previewFilter(), ["none", true]);
    await page.reload();
    assert.deepEqual(await theme(), { light: true, button: "🌙 Dark SVGs", stored: "light" });
    await page.locator("#svg-theme-btn").click();
    assert.deepEqual(await theme(), { light: false, button: "☀ Light SVGs", stored: "dark" });
  });

  test("\"/\" outside a text field focuses the search box without typing", async () => {
    await page.locator("#search").fill("");
    await page.locator("h1").click();
    await page.keyboard.press("/");
    assert.deepEqual(await page.evaluate(() => [document.activeElement.id, document.getElementById("search").value]),
      ["search", ""]);
    await page.keyboard.press("/");
    assert.equal(await page.locator("#search").inputValue(), "/");
    await page.locator("#search").fill("");
  });
});

describe("deep links, a single folder and lazy previews", { timeout: 90_000 }, () => {
  const COUNT = 60;
  let session;
  before(async () => {
    const dots = {};
    for (let i = 0; i < COUNT; i += 1) dots[`g${String(i).padStart(2, "0")}.dot`] = graph(`g${i}`);
    session = await startSession({ dots, folders: ["later"] });
  });
  after(() => session?.stop());

  test("a deep link opens its graph as soon as the name arrives", async () => {
    const page = await session.open(`/?pipeline=${encodeURIComponent("later/x b.dot")}`);
    await waitFor(async () => (await page.locator(".pipelineDiv").count()) === COUNT, { what: "the listing" });
    assert.ok(page.consoleMessages.includes("info: Pipeline later/x b.dot not found"), page.consoleMessages.join("\n"));
    assert.equal(await page.locator("#overlay").count(), 0);

    session.viewer.writeDot("later/x b.dot", graph("later"));
    await page.locator("#overlay #graph svg").waitFor();
    assert.equal(await page.locator("#overlay #title").textContent(), "later/x b");
    await page.locator("#overlay .closebtn").click();
    assert.equal(await page.locator("#overlay").count(), 0);
    assert.equal(new URL(page.url()).search, "");
    await page.close();
  });

  test("going back and forward in history follows the pipeline parameter", async () => {
    const page = await session.open("/");
    await waitFor(async () => (await page.locator(".pipelineDiv").count()) === COUNT + 1, { what: "the listing" });
    await page.evaluate(() => document.getElementById("g03.dot").click());
    await page.locator("#overlay #graph svg").waitFor();
    assert.equal(new URL(page.url()).searchParams.get("pipeline"), "g03.dot");
    // back to the URL without the parameter: the open view stays
    await page.goBack();
    assert.equal(new URL(page.url()).search, "");
    assert.equal(await page.locator("#overlay").count(), 1);
    // closed without a new history entry, so "forward" is still there
    await page.evaluate(async () => (await import("/js/crvdots.js")).removePipelineOverlay(true));
    await page.goForward();
    await page.locator("#overlay #graph svg").waitFor();
    assert.equal(await page.locator("#overlay #title").textContent(), "g03");
    await page.close();
  });

  test("a single folder opens by itself; previews render only near the viewport", async () => {
    const page = await session.open("/");
    await waitFor(async () => (await page.locator(".pipelineDiv").count()) === COUNT + 1, { what: "the listing" });
    // the folder of later/x b.dot is a second block: remove it so "/" stands alone
    fs.rmSync(path.join(session.viewer.dotDir, "later/x b.dot"));
    await waitFor(async () => (await page.locator(".wrap-collabsible").count()) === 1, { what: "one block" });
    await page.close();

    const fresh = await session.open("/");
    await waitFor(() => fresh.evaluate(() => document.querySelector(".toggle")?.checked), { what: "the single block to open" });
    const rendered = () => fresh.evaluate(() => document.querySelectorAll(".preview svg").length);
    await waitFor(async () => (await rendered()) > 0, { what: "the first previews" });
    await fresh.waitForTimeout(500);
    const first = await rendered();
    assert.ok(first < COUNT / 2, `${first} of ${COUNT} previews rendered without scrolling`);
    assert.ok(await fresh.evaluate(() => document.querySelectorAll(".preview")[0].querySelector("svg") !== null),
      "the top preview renders");
    assert.equal(await fresh.evaluate(() => document.querySelectorAll(".preview")[59].rendered), undefined);

    await fresh.evaluate(() => document.querySelectorAll(".preview")[59].scrollIntoView());
    await waitFor(() => fresh.evaluate(() => document.querySelectorAll(".preview")[59].querySelector("svg") !== null),
      { what: "the bottom preview after scrolling" });
    assert.ok((await rendered()) < COUNT, "previews between the two stay unrendered");
    await fresh.close();
  });
});

describe("hostile names", { timeout: 60_000 }, () => {
  const FILE = "<img src=x onerror=window.__pwned=1>.dot";
  const FOLDER = "<img src=y onerror=window.__pwned=2>";
  let session;
  before(async () => {
    session = await startSession({
      dots: {
        [FILE]: graph("f"),
        [`${FOLDER}/inner.dot`]: graph("g"),
        // a graph whose nodes claim the page's own ids and classes
        "ids.dot": 'digraph { a [id="content-/", class="toggle pipelineDiv"]; b [id="later.dot"]; }',
      },
    });
  });
  after(() => session?.stop());

  test("ids and classes of a rendered graph do not stand in for the page's own", async () => {
    const page = await session.open("/");
    await waitFor(async () => (await page.locator("#pipelines .collapsible-content > .pipelineDiv").count()) === 3,
      { what: "the listing" });
    await expandAll(page);
    await page.locator("[id='ids.dot'] .preview svg").waitFor();
    // "later.dot" is also the id of a node of ids.dot: the entry still arrives, in the real top-level folder
    session.viewer.writeDot("later.dot", graph("later"));
    const topLevel = () => page.evaluate(() => [...document.querySelectorAll("#pipelines > .wrap-collabsible")]
      .find((block) => block.querySelector(":scope > .lbl-toggle").textContent === "/")
      .querySelector(":scope > .collapsible-content").firstElementChild.id);
    await waitFor(async () => (await topLevel()) === "later.dot", { what: "the new entry on top of the top-level folder" });
    assert.equal(await page.locator("[id='ids.dot'] svg [id='content-/']").count(), 1);
    await page.close();
  });

  test("a name announced twice, as when a rename races the listing, is listed once", async () => {
    const page = await session.context.newPage();
    page.consoleMessages = [];
    page.on("console", (message) => page.consoleMessages.push(`${message.type()}: ${message.text()}`));
    // every NewDot of ids.dot reaches the page twice, back to back
    await page.routeWebSocket(/\/ws\/$/, (socket) => {
      const server = socket.connectToServer();
      server.onMessage((message) => {
        socket.send(message);
        if (JSON.parse(message).name === "ids.dot") socket.send(message);
      });
    });
    await page.goto(`${session.viewer.url}/`);
    await waitFor(() => page.consoleMessages.includes("warning: Pipeline ids.dot already exists"), { what: "the warning" });
    assert.equal(await page.locator("#pipelines .collapsible-content > [id='ids.dot']").count(), 1);
    await page.close();
  });

  test("names are shown as text, never run as markup", async () => {
    const page = await session.open(`/?pipeline=${encodeURIComponent(FILE)}`);
    await page.locator("#overlay #graph svg").waitFor();
    await expandAll(page);
    const found = await page.evaluate(() => ({
      pwned: window.__pwned,
      images: document.querySelectorAll("img").length,
      titles: [...document.querySelectorAll(".pipelineDiv h2, .lbl-toggle, #overlay #title")]
        .map((e) => e.textContent).sort(),
    }));
    assert.deepEqual(found, {
      pwned: undefined,
      images: 0,
      titles: ["/", `/${FOLDER}/`, "<img src=x onerror=window.__pwned=1>", "<img src=x onerror=window.__pwned=1>",
        `${FOLDER}/inner`, "ids", "later"],
    });
    await page.close();
  });
});

describe("reconnection", { timeout: 90_000 }, () => {
  let session;
  let replacement;
  before(async () => {
    session = await startSession({ dots: { "kept.dot": graph("kept"), "gone.dot": graph("gone") } });
  });
  after(async () => {
    if (replacement && replacement.exitCode === null) {
      process.kill(replacement.pid, "SIGTERM");
      await once(replacement, "exit");
    }
    await session?.stop();
  });

  test("after a server restart the page reconnects and rebuilds its list", async () => {
    const page = await session.open("/");
    await waitFor(async () => (await page.locator(".pipelineDiv").count()) === 2, { what: "the listing" });

    const { viewer } = session;
    const exited = once(viewer.process, "exit");
    process.kill(viewer.process.pid, "SIGTERM");
    await exited;
    await waitFor(() => page.consoleMessages.some((m) => m.startsWith("log: WebSocket disconnected")),
      { what: "the page to see the disconnection" });
    fs.rmSync(path.join(viewer.dotDir, "gone.dot"));
    viewer.writeDot("back.dot", graph("back"));

    const restart = () => spawn(path.join(BIN_DIR, "crv-dots-viewer"),
      ["--address", "127.0.0.1", "--port", String(viewer.port), "--dotdir", viewer.dotDir], {
        env: { PATH: process.env.PATH, HOME: viewer.home, NO_COLOR: "1", LANG: "C.UTF-8" },
        stdio: "ignore",
      });
    replacement = restart();
    // the page retries every 10 s
    await waitFor(async () => {
      // the port may still be held for a moment after the old server's end
      if (replacement.exitCode !== null) replacement = restart();
      const ids = await page.evaluate(() => [...document.querySelectorAll(".pipelineDiv")].map((e) => e.id).sort());
      return JSON.stringify(ids) === JSON.stringify(["back.dot", "kept.dot"]);
    }, { timeout: 30_000, interval: 250, what: "the rebuilt list" });
    await page.close();
  });
});

describe("a list larger than the document's window", { timeout: 120_000 }, () => {
  const COUNT = 1200;
  const name = (i) => `w/g${String(i).padStart(4, "0")}.dot`;
  let session;
  let page;
  const inDocument = () => page.evaluate(() => [...document.querySelectorAll(".pipelineDiv")]
    .filter((entry) => entry.style.display !== "none").map((entry) => entry.id));
  const scrollToTop = () => page.evaluate(() => window.scrollTo(0, 0));

  before(async () => {
    const dots = {};
    for (let i = 0; i < COUNT; i += 1) dots[name(i)] = graph(`g${i}`);
    session = await startSession({ dots });
    for (let i = 0; i < COUNT; i += 1) setAge(session, name(i), i);
    page = await session.open("/");
    // every entry has arrived once the folder is as tall as all of them
    await waitFor(() => page.evaluate((count) => {
      const content = document.getElementById("content-/w/");
      const first = content?.firstElementChild;
      return first?.id === `w/g${count - 1}.dot` && content.offsetHeight >= count * first.offsetHeight * 0.9;
    }, COUNT), { what: "the whole listing" });
  });
  after(() => session?.stop());

  test("the document holds the newest entries on top, the folder padded to the height of all", async () => {
    const shown = await inDocument();
    assert.ok(shown.length >= 50 && shown.length < COUNT / 2, `${shown.length} entries in the document`);
    assert.deepEqual(shown.slice(0, 3), [name(COUNT - 1), name(COUNT - 2), name(COUNT - 3)]);
  });

  test("the End key brings the oldest entries into view, their previews rendered", async () => {
    await page.locator("h1").click();
    await page.keyboard.press("End");
    await page.locator(`[id='${name(0)}'] .preview svg`).waitFor();
    // previews rendering near the end make it longer: End again until it stays in view
    const oldest = await waitFor(async () => {
      await page.keyboard.press("End");
      await page.waitForTimeout(100);
      const found = await page.evaluate((id) => {
        const entry = document.getElementById(id);
        const box = entry.getBoundingClientRect();
        return { top: box.top, bottom: box.bottom, height: window.innerHeight, last: entry.nextElementSibling === null };
      }, name(0));
      return found.top >= 0 && found.bottom <= found.height + 1 ? found : null;
    }, { what: "the oldest entry in view" });
    assert.ok(oldest.last);
    assert.ok((await inDocument()).length < COUNT / 2);
    await scrollToTop();
  });

  test("search reaches every name, best match first, an arrival filtered at once; clearing restores the newest first", async () => {
    await page.locator("#search").fill("g0007");
    await waitFor(async () => (await inDocument())[0] === name(7), { what: "the best match on top" });
    const scores = await page.evaluate(() => [...document.querySelectorAll(".pipelineDiv")].map((e) => Number(e.getAttribute("data_score"))));
    assert.deepEqual(scores, [...scores].sort((a, b) => a - b));

    session.viewer.writeDot("w/g0007x.dot", graph("x"));
    session.viewer.writeDot("w/other.dot", graph("other"));
    await waitFor(async () => (await inDocument()).includes("w/g0007x.dot"), { what: "the matching arrival" });
    assert.ok(!(await inDocument()).includes("w/other.dot"));

    await page.locator("#search").fill("");
    await scrollToTop();
    await waitFor(async () => (await inDocument())[0] === "w/other.dot", { what: "the newest on top" });
    assert.deepEqual((await inDocument()).slice(1, 3), ["w/g0007x.dot", name(COUNT - 1)]);
  });

  test("a closed folder holds no entries and takes no room; opened, it shows the newest again", async () => {
    await scrollToTop();
    const label = page.locator("[id='dir-/w/'] .lbl-toggle");
    await label.click();
    await waitFor(() => page.evaluate(() => document.getElementById("content-/w/").getBoundingClientRect().height === 0),
      { what: "the folder to close" });
    assert.deepEqual(await inDocument(), []);
    await label.click();
    await waitFor(async () => (await inDocument())[0] === "w/other.dot", { what: "the folder to open" });
  });

  test("an entry removed outside the window leaves the list", async () => {
    fs.rmSync(path.join(session.viewer.dotDir, name(500)));
    await page.locator("#search").fill("g0500");
    await waitFor(async () => (await inDocument()).length > 0, { what: "the search results" });
    assert.ok(!(await inDocument()).includes(name(500)));
    assert.ok((await inDocument()).includes(name(501)));
    await page.locator("#search").fill("");
  });

  test("a deep link to an entry outside the document's window opens it", async () => {
    const linked = await session.open(`/?pipeline=${encodeURIComponent(name(1))}`);
    await linked.locator("#overlay #graph svg").waitFor();
    assert.equal(await linked.locator("#overlay #title").textContent(), "w/g0001");
    assert.equal(await linked.locator(`[id='${name(1)}']`).count(), 0);
    await linked.close();
  });
});
