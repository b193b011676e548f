// Label lines `pipeline-dot="file.dot"` (or `pipeline-dot=file.dot`) name
// another graph of the folder; they become links that open it on the list page.
class PipelineNavigationManager {
  constructor(tooltipManager) {
    this.tooltipManager = tooltipManager;
  }

  setupPipelineDotNavigation(svg) {
    for (const element of svg.querySelectorAll(".cluster text, .cluster tspan")) {
      if (element.childElementCount > 0) continue; // its tspans are visited themselves
      const text = element.textContent;
      if (this.isPipelineDotReference(text)) this.makePipelineDotClickable(element, text);
    }
  }

  isPipelineDotReference(text) {
    return text.startsWith("pipeline-dot=") && text.includes(".dot");
  }

  makePipelineDotClickable(element, text) {
    // a long link line is met twice: here and when it is shortened
    if (element._pipelineDotFile !== undefined) return;
    const file = this.extractPipelineDotFilename(text);
    element._pipelineDotFile = file;
    element.style.textDecoration = "underline";
    element.style.cursor = "pointer";
    element.style.fill = "#007acc";
    this.setupHoverEffects(element);
    element.addEventListener("click", (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (!this.tooltipManager.isInteractive()) this.tooltipManager.hideTooltip();
      this.navigateToPipeline(file);
    });
  }

  extractPipelineDotFilename(text) {
    const pattern = text.includes('pipeline-dot="') ? /pipeline-dot="([^"]*)"/ : /pipeline-dot=(\S+)/;
    return text.replace(pattern, (_match, name) => name);
  }

  setupHoverEffects(element) {
    element.addEventListener("mouseenter", () => {
      element.style.fill = "#0056b3";
    });
    element.addEventListener("mouseleave", () => {
      element.style.fill = "#007acc";
    });
  }

  navigateToPipeline(file) {
    const target = window.top ?? window;
    let origin = window.location.origin;
    try {
      origin = target.location.origin;
    } catch {
      // a top window of another origin keeps its origin to itself
    }
    target.location.href = `${origin}/?pipeline=${encodeURIComponent(file)}`;
  }
}

window.PipelineNavigationManager = PipelineNavigationManager;
