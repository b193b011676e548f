// The page's one classic script: its dependencies, the caps reader, the
// cleaner of rendered graphs and the layout worker, published on window. The Graphviz engine's WebAssembly is inside this file, so the page
// fetches nothing else for it.

import * as d3Modules from "d3";
import { graphviz } from "d3-graphviz";
import { Graphviz } from "@hpcc-js/wasm/graphviz";
import Fuse from "fuse.js";
import { CrvCaps, CrvStructure, unwrapValue, valueToStringBare } from "./caps.js";
import { sanitizeRenderedSvg } from "./svg-sanitizer.js";
import { layoutGraph, warmGraphLayout } from "./graph-layout.js";
import { readLaidOutSvg, showLaidOutSvg } from "./laid-out-svg.js";

// d3-graphviz also adds selection.graphviz() to d3's selections.
const d3 = { ...d3Modules, graphviz };

Object.assign(window, {
  d3, Fuse, Graphviz, CrvCaps, CrvStructure, unwrapValue, valueToStringBare, sanitizeRenderedSvg,
  layoutGraph, warmGraphLayout, readLaidOutSvg, showLaidOutSvg,
});
