// Shows the layout engine's SVG text as it stands, with the zoom behaviour a
// d3-graphviz renderer gives its graph: the graph's top group follows the
// zoom transform, which starts at the group's own translation and scale. A
// laid-out graph is rendered once, without the renderer's second layout and
// element-by-element build. Reading the text and showing it are two steps,
// so that the page can draw a frame between them.

import { interpolate, select, zoom, zoomIdentity } from "d3";

// d3-graphviz's own default range, which the views widen as they need.
const SCALE_EXTENT = [0.1, 10];

// The SVG element of the text, not in the document yet. Read by the HTML
// parser into an inert template, which takes a large graph several times
// faster than an XML parser and a copy into the document; nothing it holds
// runs, and the XML prologue becomes a comment left behind.
export function readLaidOutSvg(svgText) {
  const template = document.createElement("template");
  template.innerHTML = svgText;
  const svg = template.content.querySelector("svg");
  if (!svg) throw new Error("the layout engine wrote no SVG");
  return document.adoptNode(svg);
}

// Replaces the children of container with the SVG element; returns a handle
// that answers zoomBehavior() and zoomSelection() as the renderer does.
export function showLaidOutSvg(container, svg) {
  container.replaceChildren(svg);
  const graph = svg.querySelector("g");
  const selection = select(svg);
  const behavior = zoom()
    .scaleExtent(SCALE_EXTENT)
    .interpolate(interpolate)
    .on("zoom", (event) => graph?.setAttribute("transform", event.transform));
  selection.call(behavior);
  const start = graph?.transform.baseVal.consolidate()?.matrix;
  if (start) behavior.transform(selection, zoomIdentity.translate(start.e, start.f).scale(start.a));
  return { zoomBehavior: () => behavior, zoomSelection: () => selection };
}
