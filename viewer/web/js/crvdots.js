// The list page: learns every graph from the server's WebSocket, lists them
// in folder blocks (newest first), renders previews as they scroll into view,
// searches the names and opens one graph full screen.
//
// A listing brings thousands of entries, one message each: every message is
// handled in time that does not grow with the list. An entry takes its place
// in its folder's order at once (a binary search), filtered by an active
// search text. The document takes the entries of a burst in steps, each at
// least as large as the list already shown (or a second apart): every step
// makes the browser lay out and repaint the whole list, as the new entries
// push the older ones down. The names are searched through an index kept up
// to date, never rebuilt from the document.

const OBSERVER_DEBOUNCE_MS = 300;
const RECONNECT_MS = 10000;
const SEARCH_OPTIONS = { includeScore: true, threshold: 0.6, keys: ["title"] };

let ws = null;
let pendingObservers = [];
let observerDebounceTimer = null;
let lastEntryAt = 0;

// New entries wait here for the document: a lone message is shown after
// ENTRY_QUIET_MS, a burst in steps at least ENTRY_STEP_MS and at most
// ENTRY_STEP_MAX_MS apart.
const ENTRY_QUIET_MS = 16;
const ENTRY_STEP_MS = 100;
const ENTRY_STEP_MAX_MS = 1000;
let waitingEntries = [];
let entryStepTimer = null;
let entryStepStart = 0;

// Entries by dot name and folder blocks by folder key. Ids of the document
// are not trusted for this: a rendered graph may carry any id.
const entries = new Map();
const folders = new Map();
// The titles of every entry, searched by each keystroke.
let searchIndex = new window.Fuse([], SEARCH_OPTIONS);
// Scores a single new entry against the active search text.
const entrySearch = new window.Fuse([], SEARCH_OPTIONS);
// One observer for every preview: thousands of observers cost as many
// registrations and callbacks.
let previewObserver = null;

// The full-screen view lays graphs out in workers: started while the page
// is idle, the first view does not wait for them.
window.requestIdleCallback?.(() => window.warmGraphLayout(), { timeout: 5000 });

function pipelinesDiv() {
  return document.getElementById("pipelines");
}

function searchText() {
  return document.getElementById("search").value;
}

function dotId(message) {
  return message.name;
}

function folderKey(name) {
  const parts = name.split("/");
  return parts.length === 1 ? "/" : `/${parts.slice(0, -1).join("/")}/`;
}

function overlayElement() {
  return document.querySelector("body > #overlay");
}

function titleOf(name) {
  return name.replace(".dot", "");
}

function creationTime(entry) {
  return entry._creationTime;
}

function resetList() {
  pipelinesDiv().replaceChildren();
  entries.clear();
  folders.clear();
  searchIndex = new window.Fuse([], SEARCH_OPTIONS);
  previewObserver?.disconnect();
  pendingObservers = [];
  waitingEntries = [];
}

// ---- WebSocket ------------------------------------------------------------

export function connectWs() {
  console.assert(ws === null, "Websocket already exists");
  const scheme = window.location.protocol === "https:" ? "wss:" : "ws:";
  // `host` is the host name (an IPv6 address in brackets) and the port
  const wsUrl = `${scheme}//${window.location.host}/ws/`;
  const socket = new WebSocket(wsUrl);
  ws = socket;
  console.info(`Websocklet ${socket} created with ${wsUrl}`);

  socket.onopen = () => {
    console.log(`WebSocket connected, removing all children from ${pipelinesDiv()}`);
    resetList();
  };
  socket.onmessage = (event) => handleMessage(event.data);
  socket.onclose = (event) => {
    console.log("WebSocket disconnected", event.reason);
    socket.close();
    ws = null;
    setTimeout(connectWs, RECONNECT_MS);
  };
}

function handleMessage(text) {
  let obj;
  try {
    obj = JSON.parse(text);
  } catch (e) {
    console.error(`Error: ${e}`);
    throw e;
  }
  switch (obj.type) {
    case "NewDot":
      if (entries.has(dotId(obj))) {
        console.warn(`Pipeline ${obj.name} already exists`);
        return;
      }
      createNewDotDiv(pipelinesDiv(), obj);
      break;
    case "DotRemoved":
      removeDotDiv(dotId(obj));
      break;
    default:
      console.warn(`Unknown message type: ${obj.type}`);
  }
}

export function dumpPipelines() {
  // a socket still connecting cannot send yet: like no socket, nothing to do
  if (ws?.readyState === WebSocket.OPEN) ws.send(JSON.stringify({ type: "Snapshot" }));
}

// ---- entries ----------------------------------------------------------------

// Builds the entry, and its folder block when it is the folder's first, in
// the same task as the message arrives: a later message (a rename racing the
// listing) always sees it.
function createNewDotDiv(container, message) {
  const name = dotId(message);
  const key = folderKey(name);
  const folder = folders.get(key) ?? createFolderBlock(container, key);

  const entry = document.createElement("div");
  entry.id = name;
  entry.classList.add("content-inner", "pipelineDiv");
  entry.setAttribute("data_score", "0");
  entry.setAttribute("creation_time", String(message.creation_time));
  entry._creationTime = parseInt(entry.getAttribute("creation_time"), 10) || 0;

  const title = document.createElement("h2");
  title.textContent = titleOf(name);
  const preview = document.createElement("div");
  preview.className = "preview";
  preview.dot_info = message;
  entry.append(title, preview);
  entries.set(name, entry);
  searchIndex.add({ id: name, title: title.textContent });
  placeNewEntry(folder, entry);
  waitingEntries.push(entry);
  scheduleEntryStep();

  pendingObservers.push([observerForPreviews(), preview]);
  scheduleObserverActivation();

  entry.addEventListener("click", () => {
    setUrlVariable("pipeline", entry.id);
    createOverlayElement(message, name);
  });

  expandSingleFolder();
}

function scheduleEntryStep() {
  lastEntryAt = performance.now();
  if (entryStepTimer !== null) return;
  entryStepStart = lastEntryAt;
  entryStepTimer = setTimeout(showWaitingEntries, ENTRY_QUIET_MS);
}

function showWaitingEntries() {
  const now = performance.now();
  const waited = now - entryStepStart;
  const due = now - lastEntryAt >= ENTRY_QUIET_MS || waited >= ENTRY_STEP_MAX_MS
    || (waited >= ENTRY_STEP_MS && waitingEntries.length >= entries.size - waitingEntries.length);
  if (!due) {
    entryStepTimer = setTimeout(showWaitingEntries, ENTRY_QUIET_MS);
    return;
  }
  entryStepTimer = null;
  const shown = waitingEntries.filter((entry) => entries.get(entry.id) === entry);
  waitingEntries = [];
  const changed = new Set(shown.map((entry) => folders.get(folderKey(entry.id))));
  for (const folder of changed) showInOrder(folder, [...folder.order].reverse());
  // once per entry, as each one added may be the one a deep link names
  shown.forEach(() => updateFromUrl(false));
}

function createFolderBlock(container, key) {
  const block = document.createElement("div");
  block.id = `dir-${key}`;
  block.className = "wrap-collabsible";

  const toggle = document.createElement("input");
  toggle.type = "checkbox";
  toggle.id = `collapsible-${key}`;
  toggle.className = "toggle";

  const label = document.createElement("label");
  label.htmlFor = toggle.id;
  label.className = "lbl-toggle";
  label.textContent = key;

  const content = document.createElement("div");
  content.className = "collapsible-content";
  content.id = `content-${key}`;

  block.append(toggle, label, content);
  container.prepend(block);
  // `order` holds the folder's entries as the page shows them, bottom
  // first: a listing arrives oldest first, so each entry is pushed on top.
  const folder = { block, toggle, content, order: [] };
  folders.set(key, folder);
  return folder;
}

function removeDotDiv(name) {
  const entry = entries.get(name);
  if (!entry) {
    console.error(`dot_div ${name} not found`);
    return;
  }
  entries.delete(name);
  searchIndex.remove((doc) => doc.id === name);
  const key = folderKey(name);
  const folder = folders.get(key);
  folder.order.splice(folder.order.lastIndexOf(entry), 1);
  if (name.includes("/") && folder.order.length === 0) {
    folders.delete(key);
    folder.block.remove();
  } else {
    entry.remove();
  }
  expandSingleFolder();
}

// Gives a new entry the place a search update would move it to. Without a search
// text a folder is ordered newest first, and a new entry goes above the
// ones of its own time. With one, a folder holds its hidden entries, then
// the shown ones best first; a hidden entry goes on top, a shown one above
// those of its own score.
function placeNewEntry(folder, entry) {
  const text = searchText();
  let index;
  if (text === "") {
    const time = creationTime(entry);
    index = firstIndex(folder.order, (other) => creationTime(other) > time);
  } else {
    const score = scoreOf(entry, text);
    if (score === null) {
      entry.style.display = "none";
      index = folder.order.length;
    } else {
      entry.setAttribute("data_score", String(score));
      entry._score = score;
      index = firstIndex(folder.order, (other) => other.style.display === "none" || other._score < score);
    }
  }
  folder.order.splice(index, 0, entry);
}

// The first index whose item passes `test`, in an array where every item
// that passes comes after every item that does not.
function firstIndex(items, test) {
  let low = 0;
  let high = items.length;
  while (low < high) {
    const middle = (low + high) >>> 1;
    if (test(items[middle])) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

function scoreOf(entry, text) {
  entrySearch.setCollection([{ title: entry.querySelector(":scope > h2").textContent }]);
  const [result] = entrySearch.search(text);
  return result ? result.score : null;
}

function observerForPreviews() {
  previewObserver ??= new IntersectionObserver((observed) => {
    for (const item of observed) {
      if (!item.isIntersecting) continue;
      const preview = item.target;
      console.debug(`Preview ${preview.parentElement.id} is visible`);
      generateSvg(preview);
      previewObserver.unobserve(preview);
    }
  }, { rootMargin: "100px" });
  return previewObserver;
}

// Observers start once no entry has come for OBSERVER_DEBOUNCE_MS: the
// timer is set once per burst and moved on when it fires too early.
function scheduleObserverActivation() {
  if (observerDebounceTimer === null) observerDebounceTimer = setTimeout(activateWhenQuiet, OBSERVER_DEBOUNCE_MS);
}

function activateWhenQuiet() {
  const quietFor = performance.now() - lastEntryAt;
  if (quietFor < OBSERVER_DEBOUNCE_MS) {
    observerDebounceTimer = setTimeout(activateWhenQuiet, OBSERVER_DEBOUNCE_MS - quietFor);
    return;
  }
  activatePendingObservers();
}

function activatePendingObservers() {
  observerDebounceTimer = null;
  for (const [observer, target] of pendingObservers) {
    if (target.isConnected) observer.observe(target);
  }
  pendingObservers = [];
}

// Previews render one per task, so a screenful of them becoming visible at
// once never blocks the page for long.
const renderQueue = [];
let renderScheduled = false;

function generateSvg(preview) {
  if (preview.rendered) return;
  preview.rendered = true;
  renderQueue.push(preview);
  if (!renderScheduled) {
    renderScheduled = true;
    setTimeout(renderNextPreview, 0);
  }
}

function renderNextPreview() {
  const preview = renderQueue.shift();
  if (!preview) {
    renderScheduled = false;
    return;
  }
  let nextStarted = false;
  const next = () => {
    if (!nextStarted) setTimeout(renderNextPreview, 0);
    nextStarted = true;
  };
  if (!preview.isConnected) {
    next();
    return;
  }
  const failed = (error) => {
    console.error(`Failed rendering SVG: ${error}`);
    preview.replaceChildren();
    next();
  };
  try {
    window.d3.select(preview)
      .graphviz({ zoom: false, fit: true, useWorker: false })
      .onerror(failed)
      .on("end", () => {
        window.sanitizeRenderedSvg(preview);
        next();
      })
      .renderDot(preview.dot_info.content);
  } catch (error) {
    failed(error);
  }
}

// ---- ordering and search ----------------------------------------------------

// Checked after every addition and removal: a folder that stood alone for
// a moment opens, once.
function expandSingleFolder() {
  if (folders.size !== 1) return;
  const [{ toggle }] = folders.values();
  if (toggle.dataset.autoExpanded) return;
  toggle.checked = true;
  toggle.dataset.autoExpanded = "true";
}

// Touches an entry only where it changes: rewriting 10,000 unchanged entries
// would restyle them all.
function setShown(entry, score) {
  if (entry.style.display !== "") entry.style.display = "";
  if (entry.getAttribute("data_score") !== score) entry.setAttribute("data_score", score);
}

function setHidden(entry) {
  if (entry.style.display !== "none") entry.style.display = "none";
}

// Shows a folder's entries in the given order, top first. Each move makes
// the browser lay the entry out anew, so only the entries outside the
// longest run that already stands in order are moved (or, when they are not
// in the document yet, inserted).
function showInOrder(folder, shown) {
  const { content } = folder;
  const position = new Map();
  let index = 0;
  for (let child = content.firstElementChild; child; child = child.nextElementSibling) position.set(child, index++);
  const kept = longestRisingRun(shown.map((entry) => position.get(entry) ?? -1));
  let next = null;
  for (let i = shown.length - 1; i >= 0; i -= 1) {
    if (!kept.has(i)) content.insertBefore(shown[i], next);
    next = shown[i];
  }
  folder.order = shown.reverse();
}

// The indexes of a longest strictly rising run of the values (negative
// values never belong to it), found in n log n.
function longestRisingRun(values) {
  const tails = [];
  const before = new Array(values.length);
  for (let i = 0; i < values.length; i += 1) {
    if (values[i] < 0) continue;
    const at = firstIndex(tails, (j) => values[j] >= values[i]);
    before[i] = at > 0 ? tails[at - 1] : -1;
    tails[at] = i;
  }
  const run = new Set();
  for (let i = tails.length ? tails.at(-1) : -1; i >= 0; i = before[i]) run.add(i);
  return run;
}

// Stable: equal keys keep the folder's present order.
function sortedTopFirst(folder, key) {
  return folder.order.map((entry, i) => ({ entry, key: key(entry), at: -i }))
    .sort((a, b) => a.key - b.key || a.at - b.at)
    .map((item) => item.entry);
}

function updateSearch() {
  expandSingleFolder();
  const text = searchText();
  if (text === "") {
    for (const folder of folders.values()) {
      for (const entry of folder.order) setShown(entry, "0");
      showInOrder(folder, sortedTopFirst(folder, (entry) => -creationTime(entry)));
    }
    return;
  }

  const scores = new Map();
  for (const result of searchIndex.search(text)) scores.set(entries.get(result.item.id), result.score);
  for (const folder of folders.values()) {
    const hidden = [];
    for (const entry of folder.order) {
      const score = scores.get(entry);
      if (score === undefined) {
        setHidden(entry);
        hidden.push(entry);
      } else {
        setShown(entry, String(score));
        entry._score = score;
      }
    }
    // hidden entries stay where they were, above the shown ones
    const shown = sortedTopFirst({ order: folder.order.filter((entry) => scores.has(entry)) }, (entry) => entry._score);
    showInOrder(folder, hidden.reverse().concat(shown));
  }
}

export function connectSearch() {
  document.getElementById("search").addEventListener("input", updateSearch);
}

// ---- full-screen view and URL state -------------------------------------------

function createOverlayElement(message, fileName) {
  if (overlayElement()) {
    console.warn("Overlay already exists");
    return;
  }
  const overlay = document.createElement("div");
  overlay.id = "overlay";
  overlay.className = "overlay";

  const header = document.createElement("div");
  header.className = "overlay-header";
  const title = document.createElement("h2");
  title.id = "title";
  title.textContent = fileName.replace(".dot", "");
  const close = document.createElement("a");
  close.className = "closebtn";
  close.textContent = "×";
  close.addEventListener("click", (event) => {
    event.stopPropagation();
    removePipelineOverlay();
  });
  header.append(title, close);

  const content = document.createElement("div");
  content.className = "overlay-content";
  const graph = document.createElement("div");
  graph.id = "graph";
  graph.style.width = "100%";
  graph.style.height = "100%";
  content.append(graph);

  const instructions = document.createElement("div");
  instructions.className = "overlay-instructions";
  instructions.textContent = "Click node to highlight | Esc to unhighlight | Esc×2 to close"
    + " | Ctrl+Scroll to zoom | Scroll to pan | Double-click text to copy";

  const actions = document.createElement("div");
  actions.className = "overlay-actions";
  const save = document.createElement("button");
  save.id = "save-svg";
  save.textContent = "Save SVG";
  actions.append(save);

  overlay.append(header, content, instructions, actions);
  document.body.appendChild(overlay);

  const manager = new window.SvgOverlayManager();
  overlay._svgManager = manager;
  manager.init(message.content, fileName).catch((error) => {
    console.error(`Failed rendering SVG: ${error}`);
  });
}

export function updateFromUrl(_noHistoryUpdate) {
  if (!window.location.search) return;
  const params = new URLSearchParams(window.location.search);
  const pipeline = params.get("pipeline");
  if (!pipeline) return;
  console.log(`Opening overlay for ${pipeline}`);
  const entry = entries.get(pipeline);
  if (!entry) {
    console.info(`Pipeline ${pipeline} not found`);
    return;
  }
  const message = entry.querySelector(".preview")?.dot_info;
  if (message) createOverlayElement(message, pipeline);
}

export function removePipelineOverlay(noHistoryUpdate) {
  const overlay = overlayElement();
  if (!overlay) return;
  overlay._svgManager?.destroy();
  overlay.remove();
  if (noHistoryUpdate !== true) unsetUrlVariable("pipeline");
  updateSearch();
}

function pushQuery(change) {
  const url = new URL(window.location.href);
  change(url.searchParams);
  window.history.pushState({}, "", url);
}

function setUrlVariable(key, value) {
  pushQuery((params) => params.set(key, value));
}

function unsetUrlVariable(key) {
  pushQuery((params) => params.delete(key));
}
