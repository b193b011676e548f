// One floating tooltip per graph view: follows the pointer while hovering,
// and can be pinned ("interactive") so its text can be selected and copied.
class TooltipManager {
  // `signal` (optional AbortSignal) ends the document listener and removes
  // the tooltip element together with the view that owns it.
  constructor(signal) {
    this.tooltipEl = document.createElement("div");
    this.tooltipEl.className = "custom-tooltip";
    document.body.appendChild(this.tooltipEl);
    this.tooltipText = "";
    this.isTooltipInteractive = false;
    this.currentTooltipElement = null;
    this._signal = signal;
    if (signal) {
      signal.addEventListener("abort", () => this.tooltipEl.remove(), { once: true });
    }
    this.setupDocumentClickHandler();
  }

  showTooltip(element, text, event) {
    this._show(element, text, event, (el) => {
      el.textContent = text;
    });
  }

  // `html` must already be escaped by its builder.
  showHtmlTooltip(element, html, event) {
    this._show(element, html, event, (el) => {
      el.innerHTML = html;
    });
  }

  _show(element, content, event, fill) {
    this.currentTooltipElement = element;
    this.tooltipText = content;
    fill(this.tooltipEl);
    this.tooltipEl.style.left = `${event.pageX + 10}px`;
    this.tooltipEl.style.top = `${event.pageY - 30}px`;
    this.tooltipEl.classList.remove("interactive");
    this.tooltipEl.classList.add("show");
    this.tooltipEl.style.pointerEvents = "none";
    this.isTooltipInteractive = false;
  }

  makeTooltipInteractive() {
    const element = this.currentTooltipElement;
    if (this.isTooltipInteractive || !element) return;
    this.isTooltipInteractive = true;
    this.tooltipEl.classList.add("interactive");

    const rect = element.getBoundingClientRect();
    const left = Math.min(rect.left + window.scrollX + 20, window.innerWidth - 420);
    const top = Math.max(rect.top + window.scrollY - 80, 10);
    this.tooltipEl.style.left = `${left}px`;
    this.tooltipEl.style.top = `${top}px`;
    this.tooltipEl.style.pointerEvents = "auto";

    // Once pinned, leaving the element must not hide the tooltip any more.
    if (element._tooltipMouseleave) {
      element.removeEventListener("mouseleave", element._tooltipMouseleave);
    }

    setTimeout(() => {
      const selection = window.getSelection();
      const range = document.createRange();
      range.selectNodeContents(this.tooltipEl);
      selection.removeAllRanges();
      selection.addRange(range);
    }, 10);
  }

  hideTooltip() {
    this.tooltipEl.classList.remove("show", "interactive");
    this.tooltipEl.style.pointerEvents = "none";
    this.isTooltipInteractive = false;
    this.currentTooltipElement = null;
  }

  isInteractive() {
    return this.isTooltipInteractive;
  }

  isShownFor(element) {
    return this.currentTooltipElement === element && this.tooltipEl.classList.contains("show");
  }

  // Entering `element` shows its tooltip (`show(event)`), moving follows the
  // pointer and leaving hides it, the last two only while it is not pinned.
  // The leave handler stays on the element, so that pinning can drop it.
  followPointer(element, show, onLeave = () => {}) {
    element.addEventListener("mouseenter", show);
    element.addEventListener("mousemove", (event) => {
      if (!this.isTooltipInteractive) show(event);
    });
    const leave = () => {
      onLeave();
      if (!this.isTooltipInteractive) this.hideTooltip();
    };
    element._tooltipMouseleave = leave;
    element.addEventListener("mouseleave", leave);
  }

  // A double-click on `element` is its own (no selection of a word, no zoom)
  // and pins the tooltip shown for it.
  pinOnDoubleClick(element) {
    element.addEventListener("dblclick", (event) => {
      event.preventDefault();
      event.stopPropagation();
      if (this.isShownFor(element)) this.makeTooltipInteractive();
    });
  }

  setupDocumentClickHandler() {
    const onClick = (event) => {
      const target = event.target;
      const ownsTooltip = target instanceof Element && target.closest("[data-has-tooltip]") !== null;
      if (this.isTooltipInteractive) {
        const inside = this.tooltipEl.contains(target);
        const onCurrent = this.currentTooltipElement !== null
          && this.currentTooltipElement.contains(target);
        if (!inside && !ownsTooltip && !onCurrent) this.hideTooltip();
      } else if (!ownsTooltip) {
        this.hideTooltip();
      }
    };
    document.addEventListener("click", onClick, this._signal ? { signal: this._signal } : undefined);
  }
}

window.TooltipManager = TooltipManager;
