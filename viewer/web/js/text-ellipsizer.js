// Long label lines (whole caps texts, long properties) are cut to `maxLength`
// characters; the full text stays reachable in a tooltip, laid out as caps
// when it is one.
class TextEllipsizerManager {
  constructor(tooltipManager, navigationManager, capsHtmlFormatter) {
    this.tooltipManager = tooltipManager;
    this.pipelineNavigationManager = navigationManager;
    this.maxLength = 80;
    this.capsHtmlFormatter = capsHtmlFormatter;
  }

  ellipsizeLongText(svg) {
    for (const element of svg.querySelectorAll("text, tspan")) {
      if (element.childElementCount > 0) continue; // its tspans are visited themselves
      const text = element.textContent;
      if (this.shouldEllipsize(text)) this.ellipsizeElement(element, text);
    }
  }

  shouldEllipsize(text) {
    return text.length > this.maxLength;
  }

  ellipsizeElement(element, text) {
    element.textContent = `${text.slice(0, this.maxLength - 3)}...`;
    element.dataset.originalText = text;
    element.setAttribute("data-has-tooltip", "true");
    element.style.cursor = "help";
    this.setupTooltipHandlers(element, text);
  }

  setupTooltipHandlers(element, text) {
    if (this.pipelineNavigationManager.isPipelineDotReference(text)) {
      this.setupPipelineDotTooltipHandlers(element, text);
    } else {
      this.setupRegularTooltipHandlers(element, text);
    }
  }

  setupRegularTooltipHandlers(element, text) {
    const tooltips = this.tooltipManager;
    const html = this.capsHtmlFormatter ? this.capsHtmlFormatter(text) : null;
    const show = html
      ? (event) => tooltips.showHtmlTooltip(element, html, event)
      : (event) => tooltips.showTooltip(element, text, event);
    tooltips.followPointer(element, show);
    tooltips.pinOnDoubleClick(element);
  }

  setupPipelineDotTooltipHandlers(element, text) {
    const tooltips = this.tooltipManager;
    this.pipelineNavigationManager.makePipelineDotClickable(element, text);
    const show = (event) => {
      element.style.fill = "#0056b3";
      element.style.cursor = "pointer";
      tooltips.showTooltip(element, text, event);
    };
    tooltips.followPointer(element, show, () => {
      element.style.fill = "#007acc";
    });
    element.addEventListener("contextmenu", (event) => {
      if (!tooltips.isShownFor(element)) return;
      event.preventDefault();
      event.stopPropagation();
      tooltips.makeTooltipInteractive();
    });
  }
}

window.TextEllipsizerManager = TextEllipsizerManager;
