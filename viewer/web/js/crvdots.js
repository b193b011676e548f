// The list page: learns every graph from the server's WebSocket, lists them
// in folder blocks (newest first), renders previews as they scroll into view,
// searches the names and opens one graph full screen.
//
// A listing brings thousands of entries, one message each: every message is
// handled in time that does not grow with the list, and the names are
// searched through an index kept up to date. An entry takes its place in its
// folder's order at once (a binary search), filtered by an active search
// text. A list of more than WINDOW_ENTRIES entries is windowed: the document
// holds the entries around the view, and each folder's content is padded by
// the heights of its entries above and below them. Restyle, layout and
// repaint then touch a window of entries, however long the list.

const OBSERVER_DEBOUNCE_MS = 300;
const RECONNECT_MS = 10000;
const SEARCH_OPTIONS = { includeScore: true, threshold: 0.6, keys: ["title"] };

let ws = null;
let pendingObservers = [];
let observerDebounceTimer = null;
let lastEntryAt = 0;

// New entries reach the document once no message came for ENTRY_QUIET_MS,
// and during a burst every ENTRY_STEP_MS.
const ENTRY_QUIET_MS = 16;
const ENTRY_STEP_MS = 250;
let waitingEntries = [];
let entryStepTimer = null;
let entryStepStart = 0;

// The window: at most WINDOW_ENTRIES entries in the document, WINDOW_ABOVE
// of them above the view; it moves when the view comes within its own
// height of the window's ends. An entry never measured counts as tall as
// the last measured entry without a preview.
const WINDOW_ENTRIES = 200;
const WINDOW_ABOVE = 50;
const UNMEASURED_HEIGHT_PX = 60;
let typicalHeight = UNMEASURED_HEIGHT_PX;
// What the document last showed: { windowed, runs, start, end, total, first, last }.
let shownWindow = null;
let windowCheckScheduled = false;
let windowCheckForced = false;

// Entries by dot name and folder blocks by folder key. Ids of the document
// are not trusted for this: a rendered graph may carry any id. An entry is
// { name, message, time, title, score, hidden, height, element, preview };
// its element is built when it first enters the document.
const entries = new Map();
const folders = new Map();
const entryOfElement = new WeakMap();
// The titles of every entry, searched by each keystroke.
let searchIndex = new window.Fuse([], SEARCH_OPTIONS);
// Scores a single new entry against the active search text.
const entrySearch = new window.Fuse([], SEARCH_OPTIONS);
// One observer for every preview: thousands of observers cost as many
// registrations and callbacks.
let previewObserver = null;
// Heights of the entries in the document, for the padding of the others.
const heightObserver = new ResizeObserver(recordHeights);

// The full-screen view lays graphs out in workers: started while the page
// is idle, the first view does not wait for them.
window.requestIdleCallback?.(() => window.warmGraphLayout(), { timeout: 5000 });
window.addEventListener("scroll", scheduleWindowCheck, { passive: true });
window.addEventListener("resize", scheduleWindowCheck);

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
  const last = name.lastIndexOf("/");
  return last < 0 ? "/" : `/${name.slice(0, last)}/`;
}

function overlayElement() {
  return document.querySelector("body > #overlay");
}

function titleOf(name) {
  return name.replace(".dot", "");
}

function resetList() {
  pipelinesDiv().replaceChildren();
  entries.clear();
  folders.clear();
  searchIndex = new window.Fuse([], SEARCH_OPTIONS);
  previewObserver?.disconnect();
  heightObserver.disconnect();
  pendingObservers = [];
  waitingEntries = [];
  shownWindow = null;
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

// Takes the entry, and its folder block when it is the folder's first, in
// the same task as the message arrives: a later message (a rename racing the
// listing) always sees it.
function createNewDotDiv(container, message) {
  const name = dotId(message);
  const key = folderKey(name);
  const folder = folders.get(key) ?? createFolderBlock(container, key);
  const entry = {
    name,
    message,
    time: parseInt(String(message.creation_time), 10) || 0,
    title: titleOf(name),
    score: 0,
    hidden: false,
    height: 0,
    element: null,
    preview: null,
  };
  entries.set(name, entry);
  searchIndex.add({ id: name, title: entry.title });
  placeNewEntry(folder, entry);
  waitingEntries.push(entry);
  scheduleEntryStep();
  scheduleObserverActivation();
  expandSingleFolder();
}

// The entry's element as the document shows it; built on first use.
function entryElement(entry) {
  if (!entry.element) {
    const element = document.createElement("div");
    element.id = entry.name;
    element.classList.add("content-inner", "pipelineDiv");
    element.setAttribute("data_score", "0");
    element.setAttribute("creation_time", String(entry.message.creation_time));
    const title = document.createElement("h2");
    title.textContent = entry.title;
    const preview = document.createElement("div");
    preview.className = "preview";
    preview.dot_info = entry.message;
    element.append(title, preview);
    element.addEventListener("click", () => {
      setUrlVariable("pipeline", entry.name);
      createOverlayElement(entry.message, entry.name);
    });
    entry.element = element;
    entry.preview = preview;
    entryOfElement.set(element, entry);
  }
  // touched only where it changes: rewriting unchanged entries restyles them
  const { element } = entry;
  const display = entry.hidden ? "none" : "";
  if (element.style.display !== display) element.style.display = display;
  const score = String(entry.score);
  if (!entry.hidden && element.getAttribute("data_score") !== score) element.setAttribute("data_score", score);
  return element;
}

function scheduleEntryStep() {
  lastEntryAt = performance.now();
  if (entryStepTimer !== null) return;
  entryStepStart = lastEntryAt;
  entryStepTimer = setTimeout(showWaitingEntries, ENTRY_QUIET_MS);
}

function showWaitingEntries() {
  const now = performance.now();
  if (now - lastEntryAt < ENTRY_QUIET_MS && now - entryStepStart < ENTRY_STEP_MS) {
    entryStepTimer = setTimeout(showWaitingEntries, ENTRY_QUIET_MS);
    return;
  }
  entryStepTimer = null;
  const shown = waitingEntries.filter((entry) => entries.get(entry.name) === entry);
  waitingEntries = [];
  showList();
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
  // a windowed list holds no entries of a closed folder
  toggle.addEventListener("change", showList);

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
    if (entry.element) leaveDocument(entry.element);
  } else if (entry.element?.parentElement === folder.content) {
    entry.element.remove();
    leaveDocument(entry.element);
  }
  showList();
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
    index = firstIndex(folder.order, (other) => other.time > entry.time);
  } else {
    const score = scoreOf(entry, text);
    if (score === null) {
      entry.hidden = true;
      index = folder.order.length;
    } else {
      entry.score = score;
      index = firstIndex(folder.order, (other) => other.hidden || other.score < score);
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
  entrySearch.setCollection([{ title: entry.title }]);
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
    if (target.isConnected && !target.rendered) observer.observe(target);
  }
  pendingObservers = [];
}

// An entry coming into the document: its height is watched, and its
// preview waits for the observers, or is observed at once once they run.
function enterDocument(element) {
  heightObserver.observe(element);
  const { preview } = entryOfElement.get(element);
  if (preview.rendered) return;
  if (observerDebounceTimer === null) {
    observerForPreviews().observe(preview);
  } else {
    pendingObservers.push([observerForPreviews(), preview]);
  }
}

function leaveDocument(element) {
  heightObserver.unobserve(element);
  previewObserver?.unobserve(entryOfElement.get(element).preview);
}

function recordHeights(records) {
  let typicalChanged = false;
  for (const record of records) {
    const entry = entryOfElement.get(record.target);
    const height = record.borderBoxSize[0].blockSize;
    if (!entry || !record.target.isConnected || height === 0) continue;
    entry.height = height;
    if (!entry.preview.rendered && Math.abs(height - typicalHeight) >= 1) {
      typicalHeight = height;
      typicalChanged = true;
    }
  }
  // the padding of a windowed list counted the old typical height
  if (typicalChanged) scheduleWindowCheck(true);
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
    // it left the window before its turn: it renders when it comes back
    preview.rendered = undefined;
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

// ---- the document's part of the list -------------------------------------------

// Checked after every addition and removal: a folder that stood alone for
// a moment opens, once.
function expandSingleFolder() {
  if (folders.size !== 1) return;
  const [{ toggle }] = folders.values();
  if (toggle.dataset.autoExpanded) return;
  toggle.checked = true;
  toggle.dataset.autoExpanded = "true";
}

function heightOf(entry) {
  return entry.height || typicalHeight;
}

function sumHeights(list, from, to) {
  let sum = 0;
  for (let i = from; i < to; i += 1) sum += heightOf(list[i]);
  return sum;
}

// The folders top to bottom, each with the entries that take room in it,
// top first: in a windowed list, the shown entries of an open folder.
function laidOutRuns(windowed) {
  return [...folders.values()].reverse().map((folder) => {
    const topFirst = [...folder.order].reverse();
    if (!windowed) return { folder, list: topFirst };
    return { folder, list: folder.toggle.checked ? topFirst.filter((entry) => !entry.hidden) : [] };
  });
}

// Brings the document in line with the list: every entry of a list of at
// most WINDOW_ENTRIES, else the window around the view.
function showList() {
  expandSingleFolder();
  const windowed = entries.size > WINDOW_ENTRIES;
  const runs = laidOutRuns(windowed);
  const total = runs.reduce((sum, run) => sum + run.list.length, 0);
  const start = windowed ? windowStart(runs, total) : 0;
  const end = windowed ? Math.min(total, start + WINDOW_ENTRIES) : total;
  let first = null;
  let last = null;
  let at = 0;
  for (const { folder, list } of runs) {
    const from = Math.min(list.length, Math.max(0, start - at));
    const to = Math.min(list.length, Math.max(0, end - at));
    const shown = list.slice(from, to).map(entryElement);
    showInOrder(folder.content, shown);
    setPadding(folder.content, "paddingTop", sumHeights(list, 0, from));
    setPadding(folder.content, "paddingBottom", sumHeights(list, to, list.length));
    first ??= shown[0] ?? null;
    last = shown.at(-1) ?? last;
    at += list.length;
  }
  // the entries that took room, for placing the next window
  const laidOut = windowed ? runs : runs.map(({ folder, list }) => ({ folder, list: list.filter((entry) => !entry.hidden) }));
  shownWindow = { windowed, runs: laidOut, start, end, total, first, last };
  // a window placed before the view was known is moved to it
  if (windowed) scheduleWindowCheck();
}

function setPadding(content, side, px) {
  const value = px ? `${px}px` : "";
  if (content.style[side] !== value) content.style[side] = value;
}

// Where the window starts: WINDOW_ABOVE entries above the one at the top
// of the view, found from the folders' boxes and their entries' heights.
function windowStart(runs, total) {
  const top = entryAtViewTop();
  let index = 0;
  if (top) {
    let at = 0;
    for (const { list } of runs) {
      const found = list.indexOf(top);
      if (found >= 0) {
        index = at + found;
        break;
      }
      at += list.length;
    }
  }
  return Math.max(0, Math.min(index - WINDOW_ABOVE, total - WINDOW_ENTRIES));
}

// The laid-out entry at the top of the view, as the document last showed
// the list (a closed folder takes no room).
function entryAtViewTop() {
  if (!shownWindow) return null;
  let lastSeen = null;
  for (const { folder, list } of shownWindow.runs) {
    if (!folder.content.isConnected || !folder.toggle.checked || list.length === 0) continue;
    let y = folder.content.getBoundingClientRect().top;
    for (const entry of list) {
      y += heightOf(entry);
      if (y > 0) return entry;
      lastSeen = entry;
    }
  }
  return lastSeen;
}

// After a scroll or a resize, the window moves when the view nears its
// ends; after a new typical height (`force`), the padding is counted anew.
function scheduleWindowCheck(force) {
  if (!shownWindow?.windowed) return;
  windowCheckForced ||= force === true;
  if (windowCheckScheduled) return;
  windowCheckScheduled = true;
  requestAnimationFrame(() => {
    const forced = windowCheckForced;
    windowCheckScheduled = false;
    windowCheckForced = false;
    if (forced || !windowCoversView()) showList();
  });
}

function windowCoversView() {
  if (!shownWindow?.windowed) return true;
  const { start, end, total, first, last } = shownWindow;
  if (!first) return total === 0;
  const margin = window.innerHeight;
  if (start > 0 && first.getBoundingClientRect().top > -margin) return false;
  return end === total || last.getBoundingClientRect().bottom >= window.innerHeight + margin;
}

// Shows a folder's entries in the given order, top first, and only them.
// Each move makes the browser lay the entry out anew, so only the entries
// outside the longest run that already stands in order are moved (or, when
// they are not in the document yet, inserted).
function showInOrder(content, shown) {
  const wanted = new Set(shown);
  const position = new Map();
  let index = 0;
  for (let child = content.firstElementChild; child;) {
    const next = child.nextElementSibling;
    if (wanted.has(child)) {
      position.set(child, index++);
    } else {
      child.remove();
      leaveDocument(child);
    }
    child = next;
  }
  const kept = longestRisingRun(shown.map((element) => position.get(element) ?? -1));
  let next = null;
  for (let i = shown.length - 1; i >= 0; i -= 1) {
    if (!kept.has(i)) {
      content.insertBefore(shown[i], next);
      if (!position.has(shown[i])) enterDocument(shown[i]);
    }
    next = shown[i];
  }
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

// ---- ordering and search ----------------------------------------------------

// Stable: equal keys keep the given order.
function sortedBy(list, key) {
  return list.map((entry, at) => ({ entry, key: key(entry), at }))
    .sort((a, b) => a.key - b.key || a.at - b.at)
    .map((item) => item.entry);
}

function updateSearch() {
  const text = searchText();
  const scores = new Map();
  if (text !== "") {
    for (const result of searchIndex.search(text)) scores.set(entries.get(result.item.id), result.score);
  }
  for (const folder of folders.values()) {
    const topFirst = [...folder.order].reverse();
    let ordered;
    if (text === "") {
      for (const entry of topFirst) {
        entry.hidden = false;
        entry.score = 0;
      }
      ordered = sortedBy(topFirst, (entry) => -entry.time);
    } else {
      // hidden entries stay where they were, above the shown ones
      const hidden = [];
      const shown = [];
      for (const entry of topFirst) {
        const score = scores.get(entry);
        entry.hidden = score === undefined;
        if (entry.hidden) {
          hidden.push(entry);
        } else {
          entry.score = score;
          shown.push(entry);
        }
      }
      ordered = hidden.concat(sortedBy(shown, (entry) => entry.score));
    }
    folder.order = ordered.reverse();
  }
  showList();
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
  createOverlayElement(entry.message, pipeline);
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
