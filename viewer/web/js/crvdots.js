// The list page: learns every graph from the server's WebSocket, lists them
// in folder blocks (newest first), renders previews as they scroll into view,
// searches the names and opens one graph full screen.

const OBSERVER_DEBOUNCE_MS = 300;
const RECONNECT_MS = 10000;

let ws = null;
let pendingObservers = [];
let observerDebounceTimer = null;

// Entries by dot name and folder contents by folder key. Ids of the document
// are not trusted for this: a rendered graph may carry any id.
const entries = new Map();
const folders = new Map();

function pipelinesDiv() {
  return document.getElementById("pipelines");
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
    const container = pipelinesDiv();
    console.log(`WebSocket connected, removing all children from ${container}`);
    container.replaceChildren();
    entries.clear();
    folders.clear();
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
      scheduleSearchUpdate();
      break;
    case "DotRemoved":
      removeDotDiv(dotId(obj));
      scheduleSearchUpdate();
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
  const content = folders.get(key) ?? createFolderBlock(container, key);

  const entry = document.createElement("div");
  entry.id = name;
  entry.classList.add("content-inner", "pipelineDiv");
  entry.setAttribute("data_score", "0");
  entry.setAttribute("creation_time", String(message.creation_time));

  const title = document.createElement("h2");
  title.textContent = name.replace(".dot", "");
  const preview = document.createElement("div");
  preview.className = "preview";
  preview.dot_info = message;
  entry.append(title, preview);
  content.prepend(entry);
  entries.set(name, entry);

  const observer = new IntersectionObserver((observed) => {
    if (!observed.some((item) => item.isIntersecting)) return;
    console.debug(`Preview ${entry.id} is visible`);
    generateSvg(preview);
    observer.disconnect();
  }, { rootMargin: "100px" });
  pendingObservers.push([observer, preview]);
  scheduleObserverActivation();

  entry.addEventListener("click", () => {
    setUrlVariable("pipeline", entry.id);
    createOverlayElement(message, name);
  });

  expandSingleFolder();
  updateFromUrl(false);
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
  folders.set(key, content);
  return content;
}

function removeDotDiv(name) {
  const entry = entries.get(name);
  if (!entry) {
    console.error(`dot_div ${name} not found`);
    return;
  }
  entries.delete(name);
  const folder = entry.closest(".wrap-collabsible");
  if (name.includes("/") && entry.parentElement.childElementCount === 1) {
    folders.delete(folderKey(name));
    folder.remove();
  } else {
    entry.remove();
  }
}

function scheduleObserverActivation() {
  clearTimeout(observerDebounceTimer);
  observerDebounceTimer = setTimeout(activatePendingObservers, OBSERVER_DEBOUNCE_MS);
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

// Messages of one burst (the listing) share one reordering: it runs once the
// messages pause, or at the latest half a second after the first of them, so
// each entry moves once per update, not once per message.
const SEARCH_UPDATE_IDLE_MS = 50;
const SEARCH_UPDATE_MAX_WAIT_MS = 500;
let searchUpdateTimer = null;
let searchUpdateDue = 0;

function scheduleSearchUpdate() {
  const now = performance.now();
  if (searchUpdateTimer === null) searchUpdateDue = now + SEARCH_UPDATE_MAX_WAIT_MS;
  clearTimeout(searchUpdateTimer);
  searchUpdateTimer = setTimeout(() => {
    searchUpdateTimer = null;
    updateSearch();
  }, Math.min(SEARCH_UPDATE_IDLE_MS, Math.max(0, searchUpdateDue - now)));
}

// Run after every addition, not once per burst: a folder that stood alone
// for a moment opens whatever the timing of the messages.
function expandSingleFolder() {
  const toggles = document.querySelectorAll("#pipelines > .wrap-collabsible > .toggle");
  if (toggles.length !== 1) return;
  const [toggle] = toggles;
  if (toggle.dataset.autoExpanded) return;
  toggle.checked = true;
  toggle.dataset.autoExpanded = "true";
}

// Touches an entry only where it changes: rewriting 1,000 unchanged entries
// would restyle them all.
function setShown(entry, score) {
  if (entry.style.display !== "") entry.style.display = "";
  if (entry.getAttribute("data_score") !== score) entry.setAttribute("data_score", score);
}

// Moves each entry to the end of its folder in the given order. A folder
// whose last entries already stand so is left alone: during a listing, which
// arrives oldest first, nothing needs to move.

function appendInOrder(ordered) {
  const byFolder = new Map();
  for (const entry of ordered) {
    const folder = entry.parentElement;
    if (!byFolder.has(folder)) byFolder.set(folder, []);
    byFolder.get(folder).push(entry);
  }
  for (const [folder, wanted] of byFolder) {
    const tail = [...folder.children].slice(-wanted.length);
    if (tail.every((entry, i) => entry === wanted[i])) continue;
    for (const entry of wanted) folder.appendChild(entry);
  }
}

function updateSearch() {
  expandSingleFolder();
  // in document order, which the stable sorts keep for equal keys
  const all = [...document.querySelectorAll("#pipelines .collapsible-content > .pipelineDiv")];
  const text = document.getElementById("search").value;

  if (text === "") {
    for (const entry of all) setShown(entry, "0");
    const time = (entry) => parseInt(entry.getAttribute("creation_time"), 10) || 0;
    appendInOrder(all.sort((a, b) => time(b) - time(a)));
    return;
  }

  const list = all.map((entry) => ({ id: entry.id, title: entry.querySelector("h2").textContent }));
  const fuse = new window.Fuse(list, { includeScore: true, threshold: 0.6, keys: ["title"] });
  const results = fuse.search(text);
  const shown = [];
  for (const result of results) {
    const entry = entries.get(result.item.id);
    setShown(entry, String(result.score));
    shown.push({ entry, score: result.score });
  }
  const matched = new Set(shown.map((item) => item.entry));
  for (const entry of all) {
    if (!matched.has(entry) && entry.style.display !== "none") entry.style.display = "none";
  }
  shown.sort((a, b) => a.score - b.score);
  appendInOrder(shown.map((item) => item.entry));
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
