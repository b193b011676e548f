// Interactive view of one pipeline graph: the rendered graph, an information
// panel with counts and top-level elements, and a detail panel for the clicked
// element (cluster), pad (node) or link (edge).
//
// Everything shown in the panels comes from the graph's own texts, so every
// value goes through esc() before it reaches markup.

const ZOOM_PADDING = 40;
const ZOOM_DURATION_MS = 750;
const NO_GRAPH = 'The DOT text holds no graph';

export function esc(value) {
  if (value === undefined || value === null) return '';
  return String(value)
    .replace(/&/g, '&amp;')
    .replace(/</g, '&lt;')
    .replace(/>/g, '&gt;')
    .replace(/"/g, '&quot;');
}

export function tbl(rows) {
  const body = rows.map(([key, value]) => `<tr><td>${esc(key)}</td><td>${esc(value)}</td></tr>`).join('');
  return `<table class="detail-table">${body}</table>`;
}

function titleOf(group) {
  const title = group.querySelector(':scope > title');
  return title ? title.textContent : null;
}

function textsOf(group, selector) {
  return Array.from(group.querySelectorAll(selector), (text) => text.textContent);
}

function isBlank(text) {
  return !text || !text.trim();
}

// The outline of a cluster or node, in graph coordinates. Graphviz writes
// clusters side by side, never nested, so a group's shapes and texts are its
// own (a link in the graph wraps them in one more group).
function shapeBox(group) {
  const shape = group.querySelector('polygon, path, ellipse, polyline');
  return (shape || group).getBBox();
}

// Invisible clusters (the framework groups an element's pads in them) and
// invisible nodes are written as groups with nothing but a title.
function drawsSomething(group) {
  return group.querySelector('polygon, path, ellipse, polyline, text') !== null;
}

function contains(outer, inner) {
  return inner.x >= outer.x && inner.y >= outer.y
    && inner.x + inner.width <= outer.x + outer.width
    && inner.y + inner.height <= outer.y + outer.height;
}

export class PipelineViewer {
  constructor({ containerEl, detailEl, infoEl }) {
    this.containerEl = containerEl;
    this.detailEl = detailEl;
    this.infoEl = infoEl;
    this.dotContent = null;
    this.gv = null;
    this.selectedElement = null;
    this.clusterDataMap = new Map();
    this.nodeDataMap = new Map();
    this.edgeDataMap = new Map();
  }

  // Resolves once the graph is shown; rejects with the layout engine's error,
  // so the caller never leaves an empty view behind.
  async render(dotContent) {
    this.dotContent = dotContent;
    this.selectedElement = null;
    this._clearDetailPanel();
    const gv = await this._renderer();
    // A new graph starts fitted, whatever the last one was zoomed to.
    if (gv.zoomBehavior() && gv.zoomSelection()) {
      gv.zoomSelection().interrupt();
      gv.resetZoom();
    }
    await new Promise((resolve, reject) => {
      // The engine answers a text without any graph by an empty layout, which
      // the renderer then fails to read: that failure means "no graph".
      let layoutUnread = false;
      const fail = (error) => reject(layoutUnread ? new Error(NO_GRAPH) : error);
      gv.onerror((message) => fail(new Error(String(message).trim())))
        .on('layoutEnd.viewer', () => { layoutUnread = true; })
        .on('dataExtractEnd.viewer', () => { layoutUnread = false; })
        .on('end.viewer', () => {
          try {
            this._onRenderEnd();
            resolve();
          } catch (error) {
            reject(error);
          }
        });
      try {
        gv.renderDot(dotContent);
      } catch (error) {
        fail(error);
      }
    });
  }

  // One renderer for the area, ready once the layout engine has loaded, so
  // that every later step of a render runs (and fails) within renderDot().
  _renderer() {
    if (!this._rendererReady) {
      this.gv = window.d3.select(this.containerEl).graphviz().engine('dot').zoom(true).fit(true);
      const initialised = new Promise((resolve) => this.gv.on('initEnd.viewer', resolve));
      // An engine that fails to load rejects here rather than leaving the view waiting.
      this._rendererReady = window.Graphviz.load().then(() => initialised).then(() => this.gv);
    }
    return this._rendererReady;
  }

  _onRenderEnd() {
    const svg = this.containerEl.querySelector('svg');
    if (!svg) throw new Error(NO_GRAPH);
    svg.setAttribute('width', '100%');
    svg.setAttribute('height', '100%');
    window.sanitizeRenderedSvg(svg);
    this._extractInfo(svg);
    this._renderInfoPanel();
    this._setupClickHandlers();
  }

  _extractInfo(svg) {
    this.clusterDataMap = new Map();
    this.nodeDataMap = new Map();
    this.edgeDataMap = new Map();
    this._clusterBoxes = new Map();
    this._nodeBoxes = new Map();

    for (const element of svg.querySelectorAll('g.cluster')) {
      const id = titleOf(element);
      if (id === null || !drawsSomething(element)) continue;
      const lines = textsOf(element, 'text');
      this.clusterDataMap.set(id, {
        id,
        type: lines[0] || '',
        name: lines[1] || '',
        state: lines[2] || '',
        params: lines.slice(3).join('\n'),
        element,
        parent: null,
      });
      this._clusterBoxes.set(id, shapeBox(element));
    }
    for (const element of svg.querySelectorAll('g.node')) {
      const id = titleOf(element);
      if (id === null || !drawsSomething(element)) continue;
      this.nodeDataMap.set(id, { id, label: textsOf(element, 'text').join(' '), element });
      this._nodeBoxes.set(id, shapeBox(element));
    }
    for (const element of svg.querySelectorAll('g.edge')) {
      const id = titleOf(element);
      if (id === null) continue;
      const [src = '', sink = ''] = id.split('->').map((part) => part.trim());
      this.edgeDataMap.set(id, { id, src, sink, label: textsOf(element, 'text').join('\n'), element });
    }
    this._findParents();
  }

  // Graphviz writes every cluster as a sibling of the others, so an element's
  // bin is the smallest cluster whose outline holds the element's outline.
  _findParents() {
    for (const [id, data] of this.clusterDataMap) {
      const box = this._clusterBoxes.get(id);
      let best = null;
      for (const [otherId, other] of this._clusterBoxes) {
        if (otherId === id || !contains(other, box)) continue;
        if (!best || other.width * other.height < best.box.width * best.box.height) best = { id: otherId, box: other };
      }
      data.parent = best ? best.id : null;
    }
  }

  _childClusters(id) {
    return Array.from(this.clusterDataMap.values()).filter((data) => data.parent === id);
  }

  _nodesInside(clusterId) {
    const box = this._clusterBoxes.get(clusterId);
    const inside = new Set();
    for (const [id, nodeBox] of this._nodeBoxes) {
      if (contains(box, nodeBox)) inside.add(id);
    }
    return inside;
  }

  static _padPrefix(clusterId) {
    return `${clusterId.replace(/^cluster_/, '')}_`;
  }

  _padsOf(clusterId) {
    const prefix = PipelineViewer._padPrefix(clusterId);
    return Array.from(this.nodeDataMap.values()).filter((data) => data.id.startsWith(prefix));
  }

  _edgesTouching(nodeIds) {
    return Array.from(this.edgeDataMap.values()).filter((data) => nodeIds.has(data.src) || nodeIds.has(data.sink));
  }

  // One delegated listener serves every render: the renderer reuses SVG groups
  // from one graph to the next, so listeners on the groups would pile up.
  _setupClickHandlers() {
    if (this._clicksWired) return;
    this._clicksWired = true;
    const selectors = {
      cluster: (title, group) => this._selectCluster(title, group),
      node: (title, group) => this._selectNode(title, group),
      edge: (title, group) => this._selectEdge(title, group),
    };
    this.containerEl.addEventListener('click', (event) => {
      if (!event.target.closest || !event.target.closest('svg')) return;
      const group = event.target.closest('g.cluster, g.node, g.edge');
      const title = group ? titleOf(group) : null;
      if (title === null) {
        this._deselect();
        return;
      }
      const kind = Object.keys(selectors).find((name) => group.classList.contains(name));
      selectors[kind](title, group);
    });
  }

  _markSelected(title, element) {
    this._clearHighlights();
    element.classList.add('selected');
    this.selectedElement = title;
  }

  _selectCluster(title, element) {
    this._markSelected(title, element);
    this._highlightEdgesForCluster(element);
    const data = this.clusterDataMap.get(title);
    if (data) this._showClusterDetail(data);
  }

  _selectNode(title, element) {
    this._markSelected(title, element);
    this._highlightEdgesForNode(title);
    const data = this.nodeDataMap.get(title);
    if (data) this._showNodeDetail(data);
  }

  _selectEdge(title, element) {
    this._markSelected(title, element);
    const data = this.edgeDataMap.get(title);
    if (data) this._showEdgeDetail(data);
  }

  _deselect() {
    this.selectedElement = null;
    this._clearHighlights();
    this._clearDetailPanel();
  }

  _clearHighlights() {
    for (const group of this.containerEl.querySelectorAll('g.node.selected, g.edge.selected, g.cluster.selected')) {
      group.classList.remove('selected');
    }
  }

  _highlightEdgesForCluster(element) {
    const title = titleOf(element);
    if (title === null || !this.clusterDataMap.has(title)) return;
    const prefix = PipelineViewer._padPrefix(title);
    const nodes = this._nodesInside(title);
    for (const id of this.nodeDataMap.keys()) {
      if (id.startsWith(prefix)) nodes.add(id);
    }
    for (const edge of this._edgesTouching(nodes)) edge.element.classList.add('selected');
  }

  _highlightEdgesForNode(title) {
    for (const edge of this._edgesTouching(new Set([title]))) edge.element.classList.add('selected');
  }

  _clearDetailPanel() {
    this.detailEl.innerHTML = '<div class="detail-empty">Click an element, pad, or edge to view details</div>';
  }

  _showDetail(html) {
    this.detailEl.innerHTML = html;
  }

  _showClusterDetail(data) {
    const parts = [
      `<div class="detail-title">${esc(data.name || data.id)}</div>`,
      `<div class="detail-type">${esc(data.type)}</div>`,
      '<div class="detail-section"><h3>Properties</h3>',
      tbl([['Type', data.type], ['Name', data.name], ['State', data.state || 'unknown']]),
    ];
    if (data.params) parts.push('<h4>Parameters</h4>', `<div class="caps-text">${esc(data.params)}</div>`);
    parts.push('</div>');

    const prefix = PipelineViewer._padPrefix(data.id);
    const pads = this._padsOf(data.id);
    if (pads.length > 0) {
      parts.push(`<div class="detail-section"><h3>Pads (${pads.length})</h3>`,
        tbl(pads.map((pad) => [pad.id.slice(prefix.length), pad.label])), '</div>');
    }

    const connections = this._edgesTouching(new Set(pads.map((pad) => pad.id)));
    if (connections.length > 0) {
      parts.push(`<div class="detail-section"><h3>Connections (${connections.length})</h3>`);
      for (const edge of connections) {
        parts.push(`<div class="connection"><span class="dim">${esc(edge.src)}</span> → <span class="dim">${esc(edge.sink)}</span></div>`);
        if (!isBlank(edge.label)) parts.push(`<div class="caps-text">${esc(edge.label)}</div>`);
      }
      parts.push('</div>');
    }

    const children = this._childClusters(data.id);
    if (children.length > 0) {
      parts.push(`<div class="detail-section"><h3>Children (${children.length})</h3>`,
        tbl(children.map((child) => [child.name || child.id, child.type])),
        '<button type="button" id="drilldown-btn" class="drilldown-btn">Zoom into element</button></div>');
    }

    this._showDetail(parts.join(''));
    const button = this.detailEl.querySelector('#drilldown-btn');
    if (button) button.addEventListener('click', () => this._zoomToCluster(data));
  }

  _showNodeDetail(data) {
    const parts = [
      `<div class="detail-title">${esc(data.id)}</div>`,
      '<div class="detail-type">Pad</div>',
      '<div class="detail-section"><h3>Properties</h3>',
      tbl([['ID', data.id], ['Label', data.label]]),
      '</div>',
    ];
    const links = this._edgesTouching(new Set([data.id]));
    if (links.length > 0) {
      parts.push('<div class="detail-section"><h3>Connections</h3>');
      for (const edge of links) {
        const peer = edge.src === data.id ? edge.sink : edge.src;
        parts.push(`<div class="connection">→ <span class="dim">${esc(peer)}</span></div>`);
        if (!isBlank(edge.label)) parts.push('<h4>Caps</h4>', `<div class="caps-text">${esc(edge.label)}</div>`);
      }
      parts.push('</div>');
    }
    this._showDetail(parts.join(''));
  }

  _showEdgeDetail(data) {
    const parts = [
      '<div class="detail-title">Edge</div>',
      `<div class="detail-type">${esc(data.src)} → ${esc(data.sink)}</div>`,
      '<div class="detail-section"><h3>Properties</h3>',
      tbl([['Source Pad', data.src], ['Sink Pad', data.sink]]),
      '</div>',
    ];
    if (!isBlank(data.label)) {
      parts.push('<div class="detail-section"><h3>Caps</h3>', `<div class="caps-text">${esc(data.label)}</div>`, '</div>');
    }
    this._showDetail(parts.join(''));
  }

  _renderInfoPanel() {
    const item = (label, value) =>
      `<div class="info-item"><span class="info-label">${esc(label)}</span> <span class="info-value">${esc(value)}</span></div>`;
    const parts = [
      '<div class="info-section"><h3>Pipeline</h3>',
      item('Elements:', this.clusterDataMap.size),
      item('Pads:', this.nodeDataMap.size),
      item('Edges:', this.edgeDataMap.size),
      '</div>',
    ];
    const topLevel = Array.from(this.clusterDataMap.values()).filter((data) => data.parent === null);
    if (topLevel.length > 0) {
      parts.push('<div class="info-section"><h3>Top-Level Elements</h3>',
        ...topLevel.map((data) => item(`${data.type}:`, data.name)), '</div>');
    }
    this.infoEl.innerHTML = parts.join('');
  }

  _zoomToCluster(data) {
    const svg = this.containerEl.querySelector('svg');
    if (!svg) return;
    const box = data.element.getBBox();
    const view = svg.viewBox.baseVal;
    if (!view || !view.width || !view.height) return;
    const scale = Math.min(view.width / (box.width + 2 * ZOOM_PADDING), view.height / (box.height + 2 * ZOOM_PADDING));
    const x = view.width / 2 - (box.x + box.width / 2) * scale;
    const y = view.height / 2 - (box.y + box.height / 2) * scale;

    const { d3 } = window;
    const behavior = this.gv && this.gv.zoomBehavior ? this.gv.zoomBehavior() : null;
    const selection = this.gv && this.gv.zoomSelection ? this.gv.zoomSelection() : null;
    if (behavior && selection) {
      selection.transition().duration(ZOOM_DURATION_MS)
        .call(behavior.transform, d3.zoomIdentity.translate(x, y).scale(scale));
    } else {
      d3.select(svg).select(':scope > g').transition().duration(ZOOM_DURATION_MS)
        .attr('transform', `translate(${x},${y}) scale(${scale})`);
    }
  }
}
