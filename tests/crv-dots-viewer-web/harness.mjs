// Browser test harness: starts the real crv-dots-viewer on a free loopback port
// with a temporary dot folder and a fake BROWSER, and drives Debian's chromium
// through playwright-core. Every wait has a time-out; children are stopped by pid.

import { spawn } from "node:child_process";
import { once } from "node:events";
import fs from "node:fs";
import net from "node:net";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const SOURCE_DIR = process.env.CRV_SOURCE_DIR
  ?? path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const BIN_DIR = process.env.CRV_BIN_DIR ?? path.join(SOURCE_DIR, "build/bin");
export const WEB_DIR = path.join(SOURCE_DIR, "viewer/web");

export const DEFAULT_TIMEOUT_MS = 15_000;
const HOST = "127.0.0.1";

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Polls an async predicate until it gives a true value; throws on time-out.
export async function waitFor(predicate, { timeout = DEFAULT_TIMEOUT_MS, interval = 50, what = "condition" } = {}) {
  const deadline = Date.now() + timeout;
  let lastError;
  for (;;) {
    try {
      const value = await predicate();
      if (value) return value;
    } catch (error) {
      lastError = error;
    }
    if (Date.now() > deadline) {
      throw new Error(`timed out after ${timeout} ms waiting for ${what}${lastError ? `: ${lastError.message}` : ""}`);
    }
    await sleep(interval);
  }
}

export async function freePort(host = HOST) {
  const server = net.createServer();
  server.listen(0, host);
  await once(server, "listening");
  const { port } = server.address();
  server.close();
  await once(server, "close");
  return port;
}

function findOnPath(name) {
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {
      // not in this folder
    }
  }
  throw new Error(`${name} not found on PATH (scripts/setup installs it)`);
}

// Children still running when the test process ends are killed, by pid.
const livePids = new Set();
process.on("exit", () => {
  for (const pid of livePids) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // already gone
    }
  }
});

const hasExited = (child) => child.exitCode !== null || child.signalCode !== null;

function signal(child, name) {
  try {
    process.kill(child.pid, name);
  } catch {
    // it ended meanwhile
  }
}

// SIGTERM, then SIGKILL when the child is still there after `timeout` ms.
async function stopChild(child, timeout = 5_000) {
  if (hasExited(child)) return;
  const exited = once(child, "exit");
  signal(child, "SIGTERM");
  const timer = sleep(timeout).then(() => "timeout");
  if ((await Promise.race([exited, timer])) === "timeout" && !hasExited(child)) {
    signal(child, "SIGKILL");
    await exited;
  }
}

// Writes a graph under a temporary name, then renames it into place: the
// viewer announces a file when a rename gives it its .dot name.
export function writeDot(dotDir, name, content) {
  const target = path.join(dotDir, name);
  fs.mkdirSync(path.dirname(target), { recursive: true });
  const temporary = `${target}.tmp-${process.pid}`;
  fs.writeFileSync(temporary, content);
  fs.renameSync(temporary, target);
  return target;
}

// Starts crv-dots-viewer serving `dots` ({ "name.dot": "digraph {...}" }), with
// the empty `folders` made first: a graph renamed into a folder made later may
// come before the viewer watches that folder, and is then only listed.
// Returns { url, port, dotDir, home, process, output(), browserCalls(), stop() }.
export async function startViewer({ dots = {}, folders = [], args = [], timeout = DEFAULT_TIMEOUT_MS } = {}) {
  const program = path.join(BIN_DIR, "crv-dots-viewer");
  if (!fs.existsSync(program)) throw new Error(`crv-dots-viewer not built in ${BIN_DIR}`);

  const root = fs.mkdtempSync(path.join(os.tmpdir(), "crv-web-test-"));
  const home = path.join(root, "home");
  const dotDir = path.join(root, "dots");
  fs.mkdirSync(home);
  fs.mkdirSync(dotDir);
  for (const folder of folders) fs.mkdirSync(path.join(dotDir, folder), { recursive: true });
  for (const [name, content] of Object.entries(dots)) writeDot(dotDir, name, content);

  const browserRecord = path.join(root, "browser-calls.txt");
  const fakeBrowser = path.join(root, "fake-browser");
  fs.writeFileSync(fakeBrowser, `#!/bin/sh\nprintf '%s\\n' "$*" >> '${browserRecord}'\n`, { mode: 0o755 });

  const port = await freePort();
  const child = spawn(program, ["--address", HOST, "--port", String(port), "--dotdir", dotDir, ...args], {
    env: {
      PATH: process.env.PATH,
      HOME: home,
      XDG_CACHE_HOME: path.join(home, ".cache"),
      BROWSER: fakeBrowser,
      NO_COLOR: "1",
      LANG: "C.UTF-8",
    },
    stdio: ["ignore", "pipe", "pipe"],
  });
  livePids.add(child.pid);
  child.on("exit", () => livePids.delete(child.pid));
  let output = "";
  child.stdout.setEncoding("utf8").on("data", (text) => { output += text; });
  child.stderr.setEncoding("utf8").on("data", (text) => { output += text; });

  const viewer = {
    url: `http://${HOST}:${port}`,
    port,
    dotDir,
    home,
    process: child,
    output: () => output,
    browserCalls: () => (fs.existsSync(browserRecord) ? fs.readFileSync(browserRecord, "utf8").split("\n").filter(Boolean) : []),
    writeDot: (name, content) => writeDot(dotDir, name, content),
    async stop() {
      await stopChild(child);
      fs.rmSync(root, { recursive: true, force: true });
    },
  };

  try {
    const state = await waitFor(async () => {
      if (hasExited(child)) return "exited";
      const response = await fetch(`${viewer.url}/`, { signal: AbortSignal.timeout(1_000) });
      return response.ok && "serving";
    }, { timeout, what: `crv-dots-viewer to serve on port ${port}` });
    if (state === "exited") throw new Error(`crv-dots-viewer exited with ${child.exitCode ?? child.signalCode}:\n${output}`);
  } catch (error) {
    await viewer.stop();
    throw error;
  }
  return viewer;
}

export const CHROMIUM_FLAGS = [
  "--headless",
  "--disable-gpu",
  "--disable-quic",
  "--no-first-run",
  "--disable-background-networking",
  "--disable-component-update",
  "--disable-sync",
];

// Launches Debian's chromium with a fresh profile. Returns { context, close() };
// every page of the context records its requests in `context.requests`.
export async function launchBrowser({
  timeout = DEFAULT_TIMEOUT_MS,
  viewport = { width: 1280, height: 800 },
  deviceScaleFactor = 1,
} = {}) {
  const userDataDir = fs.mkdtempSync(path.join(os.tmpdir(), "crv-web-chromium-"));
  const args = [...CHROMIUM_FLAGS];
  if (process.getuid?.() === 0) args.push("--no-sandbox");
  const context = await chromium.launchPersistentContext(userDataDir, {
    executablePath: findOnPath("chromium"),
    headless: true,
    args,
    timeout: 30_000,
    viewport,
    deviceScaleFactor,
  });
  context.setDefaultTimeout(timeout);
  context.setDefaultNavigationTimeout(timeout);
  context.requests = [];
  context.on("request", (request) => context.requests.push(request.url()));
  context.on("page", (page) => page.on("websocket", (socket) => context.requests.push(socket.url())));
  return {
    context,
    async close() {
      await context.close().catch(() => {});
      fs.rmSync(userDataDir, { recursive: true, force: true });
    },
  };
}

// Whether a URL that a page asked for stays on `origin` (data: URLs fetch nothing).
export function staysOnOrigin(url, origin) {
  const parsed = new URL(url);
  if (parsed.protocol === "data:") return true;
  if (parsed.protocol === "ws:" || parsed.protocol === "wss:") return parsed.host === new URL(origin).host;
  return parsed.origin === origin;
}

// Opens a page and keeps its console messages and page errors.
export async function openPage(context, url) {
  const page = await context.newPage();
  page.consoleMessages = [];
  page.pageErrors = [];
  page.on("console", (message) => page.consoleMessages.push(`${message.type()}: ${message.text()}`));
  page.on("pageerror", (error) => page.pageErrors.push(String(error)));
  await page.goto(url, { waitUntil: "load" });
  return page;
}

// One viewer and one browser for a suite: call in `before`, and `stop` in `after`.
export async function startSession(options = {}) {
  const viewer = await startViewer(options);
  let browser;
  try {
    browser = await launchBrowser(options);
  } catch (error) {
    await viewer.stop();
    throw error;
  }
  return {
    viewer,
    browser,
    context: browser.context,
    open: (pathname = "/") => openPage(browser.context, `${viewer.url}${pathname}`),
    async stop() {
      await browser.close();
      await viewer.stop();
    },
  };
}
