// What a rendered graph may keep. The layout engine copies some attributes of
// a graph into the SVG unescaped (a `fontname` such as `x" onmouseover="…`
// becomes an attribute of its own), so after every render each element and
// attribute that the engine does not write for a graph is removed, and links
// keep only http(s) and relative targets.

const SVG_NAMESPACE = "http://www.w3.org/2000/svg";

const ELEMENTS = new Set([
  "svg", "g", "title", "a", "polygon", "polyline", "path", "ellipse", "circle", "rect", "text", "tspan",
  "image", "defs", "linearGradient", "radialGradient", "stop",
]);

const ATTRIBUTES = new Set([
  "id", "class", "transform", "width", "height", "viewBox", "preserveAspectRatio", "xmlns", "xmlns:xlink",
  "fill", "fill-opacity", "stroke", "stroke-width", "stroke-dasharray", "stroke-opacity", "stroke-linecap",
  "stroke-linejoin", "points", "d", "cx", "cy", "r", "rx", "ry", "x", "y", "x1", "y1", "x2", "y2", "fx", "fy",
  "dx", "dy", "font-family", "font-size", "font-weight", "font-style", "text-anchor", "text-decoration",
  "baseline-shift", "href", "xlink:href", "xlink:title", "target", "offset", "stop-color", "stop-opacity",
  "gradientUnits", "gradientTransform",
]);

// Gradient stops carry their colour in a style attribute.
const STYLED_ELEMENTS = new Set(["stop"]);

function isSafeHref(href) {
  try {
    const { protocol } = new URL(href, document.baseURI);
    return protocol === "http:" || protocol === "https:";
  } catch {
    return false;
  }
}

function keepsAttribute(element, attribute) {
  const { name, localName, value } = attribute;
  if (localName === "href") return isSafeHref(value);
  if (name === "style") return STYLED_ELEMENTS.has(element.localName);
  return ATTRIBUTES.has(name);
}

// Cleans the SVG under `root` (and `root` itself when it is an SVG element),
// in the document or not yet.
export function sanitizeRenderedSvg(root) {
  const elements = [...root.querySelectorAll("*")];
  if (root.namespaceURI === SVG_NAMESPACE) elements.unshift(root);
  for (const element of elements) {
    if (element !== root && !root.contains(element)) continue;  // went with a removed ancestor
    if (element.namespaceURI !== SVG_NAMESPACE || !ELEMENTS.has(element.localName)) {
      element.remove();
      continue;
    }
    for (const attribute of [...element.attributes]) {
      if (!keepsAttribute(element, attribute)) element.removeAttributeNode(attribute);
    }
  }
}
