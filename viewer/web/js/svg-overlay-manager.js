// The full-screen graph view: lays a DOT text out once, renders it into the
// overlay's graph area and makes it explorable (zoom and pan, chain
// highlighting, cluster zoom, tooltips, links to other graphs, SVG download).
const nextTask = () => new Promise((resolve) => { setTimeout(resolve, 0); });
const nextFrame = () => new Promise((resolve) => { requestAnimationFrame(() => setTimeout(resolve, 0)); });

class SvgOverlayManager {
  static MIN_SCALE = 0.01;
  static MAX_SCALE = 500;
  static CLUSTER_ZOOM_MS = 750;
  static ESCAPE_ARM_MS = 2000;
  static DIMMED_OPACITY = "0.35";
  static DIMMED_FILTER = "grayscale(1)";

  constructor() {
    this.tooltipManager = null;
    this.pipelineNavigationManager = null;
    this.textEllipsizerManager = null;
    this.pipelineTitle = "";
    this._nodesByName = new Map();
    this._edgesByName = new Map();
    this._capsMap = new Map();
    this._highlighted = false;
    this._abortController = new AbortController();
    this._escapeArmed = false;
    this._escapeTimer = null;
    this.gv = null;
  }

  // The overlay's own parts, looked up by their place in it, so that an id
  // carried by a rendered graph (here or in a preview) cannot stand in for them.
  static PARTS = {
    graph: ":scope > .overlay-content > #graph",
    title: ":scope > .overlay-header > #title",
    "save-svg": ":scope > .overlay-actions > #save-svg",
  };

  _part(id) {
    const overlay = document.querySelector("body > #overlay");
    return overlay ? overlay.querySelector(SvgOverlayManager.PARTS[id]) : null;
  }

  _svg() {
    return this._part("graph")?.querySelector("svg") ?? null;
  }

  async init(dotContent, pipelineTitle) {
    const signal = this._abortController.signal;
    this.pipelineTitle = pipelineTitle ?? "";
    this.tooltipManager = new window.TooltipManager(signal);
    this.pipelineNavigationManager = new window.PipelineNavigationManager(this.tooltipManager);
    this.textEllipsizerManager = new window.TextEllipsizerManager(
      this.tooltipManager,
      this.pipelineNavigationManager,
      (text) => this._capsHtmlFormatterForEllipsizer(text),
    );

    // Laid out once, in a layout worker: the page stays responsive meanwhile.
    const { svg, json } = await window.layoutGraph(dotContent);
    this._buildCapsMap(JSON.parse(json));
    const rendered = window.readLaidOutSvg(svg);
    // cleaned before it is shown, so no event ever reaches what it removes
    window.sanitizeRenderedSvg(rendered);
    // Reading, showing and setting up a large graph each take a task of
    // their own, and the browser lays the graph out between the last two.
    await nextTask();
    if (signal.aborted) return;
    const graphEl = this._part("graph");
    if (!graphEl) return;
    this.gv = window.showLaidOutSvg(graphEl, rendered);
    await nextFrame();
    if (signal.aborted) return;
    this.onSvgReady();
  }

  destroy() {
    this._disarmEscape();
    this._abortController.abort();
  }

  onSvgReady() {
    const svg = this._svg();
    if (!svg) return;
    this._fitSvgToContainer(svg);
    this._extendZoomRange();
    this._setupScrollBehavior();
    this._indexElements(svg);
    this.setupNodeHighlighting(svg);
    this.setupClusterZoom(svg);
    this.setupHoverEffects(svg);
    this.setupSmartDragBehavior();
    this.setupKeyboardShortcuts();
    this.setupSaveSvg();
    this.processSvgContent(svg);
  }

  // ---- geometry -----------------------------------------------------------

  static _viewBox(svg) {
    const box = svg.viewBox?.baseVal;
    return box && box.width > 0 && box.height > 0 ? box : null;
  }

  _fitSvgToContainer(svg) {
    const parent = svg.parentElement;
    if (!parent || !parent.clientWidth || !parent.clientHeight) return;
    if (!SvgOverlayManager._viewBox(svg)) {
      const width = parseFloat(svg.getAttribute("width"));
      const height = parseFloat(svg.getAttribute("height"));
      if (width > 0 && height > 0) svg.setAttribute("viewBox", `0 0 ${width} ${height}`);
    }
    if (SvgOverlayManager._viewBox(svg)) {
      for (const dimension of ["width", "height"]) {
        svg.setAttribute(dimension, "100%");
        svg.style[dimension] = "100%";
      }
    }
  }

  _zoom() {
    const behavior = this.gv?.zoomBehavior();
    const selection = this.gv?.zoomSelection();
    return behavior && selection ? { behavior, selection } : null;
  }

  _applyTransform(zoom, x, y, k) {
    zoom.selection.call(zoom.behavior.transform, window.d3.zoomIdentity.translate(x, y).scale(k));
  }

  _extendZoomRange() {
    const zoom = this._zoom();
    if (!zoom) return;
    zoom.behavior.scaleExtent([SvgOverlayManager.MIN_SCALE, SvgOverlayManager.MAX_SCALE]);
    zoom.selection.on("dblclick.zoom", null);
  }

  _setupScrollBehavior() {
    const zoom = this._zoom();
    if (!zoom) return;
    const svg = zoom.selection.node();
    zoom.selection.on("wheel.zoom", null);
    svg.addEventListener("wheel", (event) => {
      event.preventDefault();
      const current = window.d3.zoomTransform(svg) ?? window.d3.zoomIdentity;
      const unit = [1, 18, window.innerHeight][event.deltaMode] ?? 1;
      const dx = event.deltaX * unit;
      const dy = event.deltaY * unit;
      if (event.ctrlKey) {
        const factor = 2 ** (-dy * 0.002);
        const k = Math.min(SvgOverlayManager.MAX_SCALE,
          Math.max(SvgOverlayManager.MIN_SCALE, current.k * factor));
        const [px, py] = window.d3.pointer(event, svg);
        const ratio = k / current.k;
        this._applyTransform(zoom, px - ratio * (px - current.x), py - ratio * (py - current.y), k);
      } else {
        const box = SvgOverlayManager._viewBox(svg);
        const renderedWidth = svg.getBoundingClientRect().width;
        if (!box || !renderedWidth) return;
        const ratio = box.width / renderedWidth;
        this._applyTransform(zoom, current.x - dx * ratio, current.y - dy * ratio, current.k);
      }
    }, { passive: false, signal: this._abortController.signal });
  }

  // ---- names and chains ---------------------------------------------------

  // Compass points (":s", ":ne", ...) at the end of a title are no part of
  // the name of what they point at.
  static _nameOf(title) {
    return title.replace(/:[nsew][ew]?(?=->|$)/g, "");
  }

  static _titleOf(group) {
    const title = group.querySelector(":scope > title");
    return title ? title.textContent.trim() : "";
  }

  _indexElements(svg) {
    const index = (selector, map) => {
      for (const group of svg.querySelectorAll(selector)) {
        const title = SvgOverlayManager._titleOf(group);
        if (!title) continue;
        const name = SvgOverlayManager._nameOf(title);
        map.set(name, group);
        group.setAttribute("data-name", name);
      }
    };
    index("g.node", this._nodesByName);
    index("g.edge", this._edgesByName);
  }

  _findConnected(name) {
    const result = new Set();
    const node = this._nodesByName.get(name);
    if (node) result.add(node);
    this._findLinked(name, true, true, result);
    this._findLinked(name, false, true, result);
    return result;
  }

  // Walks edge by edge in one direction only, so a click shows the path
  // through a pad without the side branches of the elements it reaches.
  _findLinked(name, forward, includeEdges, result) {
    const reached = [];
    for (const [edgeName, edge] of this._edgesByName) {
      let peer = null;
      if (forward && edgeName.startsWith(`${name}->`)) {
        peer = edgeName.slice(name.length + 2);
      } else if (!forward && edgeName.endsWith(`->${name}`)) {
        peer = edgeName.slice(0, edgeName.length - name.length - 2);
      }
      if (peer === null) continue;
      if (includeEdges) result.add(edge);
      reached.push(peer);
    }
    for (const peer of reached) {
      const node = this._nodesByName.get(peer);
      if (!node || result.has(node)) continue;
      result.add(node);
      this._findLinked(peer, forward, includeEdges, result);
    }
    return result;
  }

  _restingFilter(group) {
    return group.style.opacity === SvgOverlayManager.DIMMED_OPACITY ? SvgOverlayManager.DIMMED_FILTER : "";
  }

  _highlight(selection) {
    const graphEl = this._part("graph");
    if (!graphEl) return;
    const active = selection && selection.size > 0;
    for (const group of graphEl.querySelectorAll("g.node, g.edge")) {
      const shown = !active || selection.has(group);
      group.style.opacity = shown ? "1" : SvgOverlayManager.DIMMED_OPACITY;
      group.style.filter = shown ? "" : SvgOverlayManager.DIMMED_FILTER;
    }
    this._highlighted = active;
    if (active) {
      for (const group of selection) group.parentNode.appendChild(group);
    }
  }

  setupNodeHighlighting(svg) {
    for (const node of this._nodesByName.values()) {
      node.addEventListener("click", (event) => {
        event.stopPropagation();
        const name = node.getAttribute("data-name");
        if (name) this._highlight(this._findConnected(name));
      });
    }
    svg.addEventListener("click", () => this._highlight(null));
  }

  // ---- cluster zoom, hover, selection -------------------------------------

  setupClusterZoom(svg) {
    for (const cluster of svg.querySelectorAll("g.cluster")) {
      cluster.addEventListener("dblclick", (event) => {
        event.stopPropagation();
        event.preventDefault();
        this._zoomToElement(cluster);
      });
    }
  }

  _zoomToElement(element) {
    const svg = this._svg();
    const graphEl = this._part("graph");
    const box = element.getBBox();
    const view = svg && SvgOverlayManager._viewBox(svg);
    if (!box.width || !box.height || !view || !graphEl.clientWidth || !graphEl.clientHeight) return;
    const padX = 40 * view.width / graphEl.clientWidth;
    const padY = 40 * view.height / graphEl.clientHeight;
    const k = Math.min((view.width - 2 * padX) / box.width, (view.height - 2 * padY) / box.height);
    const x = view.width / 2 - k * (box.x + box.width / 2);
    const y = view.height / 2 - k * (box.y + box.height / 2);

    const zoom = this._zoom();
    if (!zoom) {
      window.d3.select(svg).select("g").transition()
        .duration(SvgOverlayManager.CLUSTER_ZOOM_MS)
        .attr("transform", `translate(${x},${y}) scale(${k})`);
      return;
    }
    const from = window.d3.zoomTransform(zoom.selection.node());
    const start = performance.now();
    const ease = (p) => (p < 0.5 ? 4 * p ** 3 : 1 - (-2 * p + 2) ** 3 / 2);
    const step = (now) => {
      if (this._abortController.signal.aborted) return;
      const p = Math.min((now - start) / SvgOverlayManager.CLUSTER_ZOOM_MS, 1);
      const e = ease(p);
      this._applyTransform(zoom, from.x + (x - from.x) * e, from.y + (y - from.y) * e,
        from.k + (k - from.k) * e);
      if (p < 1) requestAnimationFrame(step);
    };
    requestAnimationFrame(step);
  }

  setupHoverEffects(svg) {
    const shadows = [
      ["g.node", "drop-shadow(0 0 5px rgba(66, 133, 244, 0.85))"],
      ["g.cluster", "drop-shadow(0 0 6px rgba(66, 133, 244, 0.6))"],
    ];
    for (const [selector, shadow] of shadows) {
      for (const group of svg.querySelectorAll(selector)) {
        group.addEventListener("mouseenter", () => {
          group.style.filter = shadow;
        });
        group.addEventListener("mouseleave", () => {
          group.style.filter = this._restingFilter(group);
        });
      }
    }
  }

  // Pressing on a label starts a text selection, not a pan; link texts keep
  // their click.
  setupSmartDragBehavior() {
    const graphEl = this._part("graph");
    if (!graphEl) return;
    graphEl.addEventListener("mousedown", (event) => {
      const text = event.target instanceof Element ? event.target.closest("text, tspan") : null;
      if (!text || !graphEl.contains(text)) return;
      const full = text.dataset.originalText ?? text.textContent;
      if (this.pipelineNavigationManager.isPipelineDotReference(full)) return;
      event.stopPropagation();
    }, { capture: true, signal: this._abortController.signal });
  }

  // ---- keys and download --------------------------------------------------

  setupKeyboardShortcuts() {
    document.addEventListener("keyup", (event) => {
      if (event.key !== "Escape" || !document.querySelector("body > #overlay")) return;
      if (this.tooltipManager.tooltipEl.classList.contains("show")) {
        event.stopPropagation();
        this.tooltipManager.hideTooltip();
        this._disarmEscape();
      } else if (this._highlighted) {
        event.stopPropagation();
        this._highlight(null);
        this._disarmEscape();
      } else if (!this._escapeArmed) {
        event.stopPropagation();
        this._escapeArmed = true;
        this._escapeTimer = setTimeout(() => this._disarmEscape(), SvgOverlayManager.ESCAPE_ARM_MS);
      } else {
        this._disarmEscape(); // the list page's own handler closes the view
      }
    }, { capture: true, signal: this._abortController.signal });
  }

  _disarmEscape() {
    clearTimeout(this._escapeTimer);
    this._escapeTimer = null;
    this._escapeArmed = false;
  }

  setupSaveSvg() {
    const button = this._part("save-svg");
    if (!button) return;
    button.addEventListener("click", () => {
      const svg = this._svg();
      if (!svg) return;
      const text = new XMLSerializer().serializeToString(svg);
      const url = URL.createObjectURL(new Blob([text], { type: "image/svg+xml;charset=utf-8" }));
      const name = this._part("title")?.textContent.trim() || "pipeline";
      const link = document.createElement("a");
      link.href = url;
      link.download = `${name}.svg`;
      document.body.appendChild(link);
      link.click();
      link.remove();
      URL.revokeObjectURL(url);
    });
  }

  // ---- labels and tooltips ------------------------------------------------

  processSvgContent(svg) {
    this.pipelineNavigationManager.setupPipelineDotNavigation(svg);
    this.textEllipsizerManager.ellipsizeLongText(svg);
    this.setupEdgeCapsTooltips(svg);
    for (const title of svg.querySelectorAll("title")) title.textContent = "";
  }

  // Keys are "<tail>-><head>"; an edge drawn between ports also gets the key
  // its SVG title carries ("<tail>:<port>-><head>:<port>").
  _buildCapsMap(json) {
    const names = new Map((json.objects ?? []).map((object) => [object._gvid, object.name]));
    for (const edge of json.edges ?? []) {
      if (!edge.tooltip) continue;
      const tail = names.get(edge.tail);
      const head = names.get(edge.head);
      this._capsMap.set(`${tail}->${head}`, edge.tooltip);
      if (edge.tailport || edge.headport) {
        const end = (node, port) => (port ? `${node}:${port}` : node);
        this._capsMap.set(`${end(tail, edge.tailport)}->${end(head, edge.headport)}`, edge.tooltip);
      }
    }
  }

  _capsFor(title) {
    return this._capsMap.get(title) ?? this._capsMap.get(SvgOverlayManager._nameOf(title));
  }

  setupEdgeCapsTooltips(svg) {
    const tooltips = this.tooltipManager;
    for (const edge of svg.querySelectorAll("g.edge")) {
      const title = SvgOverlayManager._titleOf(edge);
      const caps = title ? this._capsFor(title) : undefined;
      if (!caps) continue;
      const html = this._formatCapsHtml(caps);
      for (const text of edge.querySelectorAll("text, tspan")) {
        text.setAttribute("data-has-tooltip", "true");
        text.style.cursor = "help";
        tooltips.followPointer(text, (event) => tooltips.showHtmlTooltip(text, html, event));
        tooltips.pinOnDoubleClick(text);
      }
    }
  }

  _capsHtmlFormatterForEllipsizer(text) {
    const eq = text.indexOf("=");
    if (eq < 0) return null;
    const value = text.slice(eq + 1);
    const caps = SvgOverlayManager._parseCaps(value);
    return caps ? this._capsHtml(value, caps) : null;
  }

  static _parseCaps(text) {
    try {
      return window.CrvCaps.fromString(text);
    } catch {
      return null;
    }
  }

  static _escape(text) {
    return String(text).replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;");
  }

  _formatCapsHtml(capsText) {
    return this._capsHtml(capsText, SvgOverlayManager._parseCaps(capsText));
  }

  // Every text from the graph is escaped: a label is never markup.
  _capsHtml(capsText, caps) {
    const esc = SvgOverlayManager._escape;
    if (!caps) return `<div class="caps-tooltip">${esc(capsText)}</div>`;
    if (caps.isAny || caps.isEmpty) {
      return `<div class="caps-tooltip"><b>${esc(capsText)}</b></div>`;
    }
    const parts = [];
    let index = 0;
    for (const structure of caps) {
      if (index > 0) parts.push('<div class="caps-tooltip-sep"></div>');
      const features = caps.getFeatures(index);
      const header = features.length ? `${structure.name}(${features.join(",")})` : structure.name;
      parts.push(`<div><b>${esc(header)}</b></div>`);
      const keys = structure.keys();
      const keyWidth = Math.max(0, ...keys.map((key) => key.length)) + 2;
      for (const key of keys) {
        const value = window.valueToStringBare(structure.getTyped(key));
        parts.push(`<div class="caps-tooltip-field" style="--key-w: ${keyWidth}ch">`
          + `<span class="caps-tooltip-key">${esc(key)}:</span>${esc(value)}</div>`);
      }
      index += 1;
    }
    return `<div class="caps-tooltip">${parts.join("")}</div>`;
  }
}

window.SvgOverlayManager = SvgOverlayManager;
