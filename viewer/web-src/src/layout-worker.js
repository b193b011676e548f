// The body of a layout worker: writes a DOT text in the format asked, with
// the engine asked, away from the page's thread. The bundle carries this
// file's built text and starts its workers from it.

import { Graphviz } from "@hpcc-js/wasm/graphviz";

self.onmessage = async ({ data: { id, dot, format, engine } }) => {
  try {
    // asked again each time: a refused text unloads the engine
    const graphviz = await Graphviz.load();
    self.postMessage({ id, text: graphviz.layout(dot, format, engine) });
  } catch (error) {
    self.postMessage({ id, error: error instanceof Error ? error.message : String(error) });
  }
};
