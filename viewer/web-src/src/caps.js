// Caps and structures as the page reads them: CrvCaps, CrvStructure and the
// helpers that turn typed values into plain JavaScript values.

import { CapsParser } from "./caps-parser.js";
import { capsToString, structureToString, valueToStringBare } from "./caps-printers.js";

export { ParseError } from "./caps-parser.js";
export { valueToStringBare };

const INDEX = /^(?:0|[1-9]\d*)$/;

export function unwrapValue(value) {
  switch (value?.type) {
    case "int":
    case "double":
    case "string":
    case "boolean":
    case "bitmask":
    case "caps":
      return value.value;
    case "fraction": return { numerator: value.numerator, denominator: value.denominator };
    case "flags": return [...value.flags];
    case "list":
    case "array":
      return value.items.map(unwrapValue);
    case "range": {
      const range = { min: unwrapValue(value.min), max: unwrapValue(value.max) };
      if (value.step !== undefined) range.step = unwrapValue(value.step);
      return range;
    }
    case "structure": return new CrvStructure(value.value.name, value.value.fields);
    case "typed": return unwrapValue(value.value);
    default: return undefined;
  }
}

export class CrvStructure {
  static fromString(text) {
    const { name, fields } = new CapsParser(String(text).trim()).parseStructure();
    return new CrvStructure(name, fields);
  }

  constructor(name, fields = new Map()) {
    this.name = name;
    this.fields = fields;
    // Fields read as properties too (s.width), unless the name is one of ours.
    return new Proxy(this, {
      get(target, key, receiver) {
        if (typeof key !== "string" || key in target) return Reflect.get(target, key, receiver);
        return target.get(key);
      },
    });
  }

  get(key) {
    return unwrapValue(this.fields.get(key));
  }

  getTyped(key) {
    return this.fields.get(key);
  }

  keys() {
    return [...this.fields.keys()];
  }

  *[Symbol.iterator]() {
    for (const [key, value] of this.fields) yield [key, unwrapValue(value)];
  }

  toString() {
    return structureToString(this);
  }
}

export class CrvCaps {
  static fromString(text) {
    return new CrvCaps(new CapsParser(String(text).trim()).parseCaps());
  }

  constructor(raw) {
    this._raw = raw;
    this.isAny = raw.type === "any";
    this.isEmpty = raw.type === "empty";
    this._entries = raw.type === "structures" ? raw.entries : [];
    // caps[i] is the i-th structure.
    return new Proxy(this, {
      get(target, key, receiver) {
        if (typeof key === "string" && INDEX.test(key)) return target._structureAt(Number(key));
        return Reflect.get(target, key, receiver);
      },
    });
  }

  get length() {
    return this._entries.length;
  }

  _structureAt(index) {
    const entry = this._entries[index];
    return entry && new CrvStructure(entry.structure.name, entry.structure.fields);
  }

  getFeatures(index) {
    return [...(this._entries[index]?.features ?? [])];
  }

  *[Symbol.iterator]() {
    for (let i = 0; i < this._entries.length; i += 1) yield this._structureAt(i);
  }

  toString() {
    return capsToString(this._raw);
  }
}
