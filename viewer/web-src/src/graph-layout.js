// Graph layouts off the page's thread. Two workers, made from code inside the
// bundle (blob: URLs, so the page fetches nothing for them), started on the
// first request and kept for the page's life: one lays the graph out once
// and writes it as SVG, the other writes the graph's objects and attributes
// as JSON at the same time, which needs no layout.

import workerSource from "layout-worker-source";

class LayoutWorker {
  constructor() {
    this.worker = null;
    this.nextId = 0;
    this.waiting = new Map();
  }

  start() {
    const url = URL.createObjectURL(new Blob([workerSource], { type: "text/javascript" }));
    this.worker = new Worker(url);
    URL.revokeObjectURL(url);
    this.worker.onmessage = ({ data }) => {
      const request = this.waiting.get(data.id);
      this.waiting.delete(data.id);
      if (data.error !== undefined) {
        request.reject(new Error(data.error));
      } else {
        request.resolve(data.text);
      }
    };
    this.worker.onerror = (event) => {
      for (const request of this.waiting.values()) request.reject(new Error(event.message || "a layout worker failed"));
      this.waiting.clear();
      this.worker = null;
    };
  }

  write(dot, format, engine) {
    if (!this.worker) this.start();
    return new Promise((resolve, reject) => {
      const id = this.nextId++;
      this.waiting.set(id, { resolve, reject });
      this.worker.postMessage({ id, dot, format, engine });
    });
  }
}

const drawing = new LayoutWorker();
const describing = new LayoutWorker();

// The DOT text laid out once with "dot" and written as SVG, and its objects
// with their attributes as JSON ("json0" with "nop": names, edges and
// tooltips as given, without positions or drawing operations). Rejects with
// the engine's error for a text it refuses.
export async function layoutGraph(dot) {
  const [svg, json] = await Promise.all([drawing.write(dot, "svg", "dot"), describing.write(dot, "json0", "nop")]);
  return { svg, json };
}

// Starts the workers and their engines ahead of the first layout.
export function warmGraphLayout() {
  layoutGraph("digraph {}").catch(() => {});
}
