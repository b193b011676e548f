// Reader of Corvane caps texts ("video/x-raw, width=(int)320; audio/x-raw").
// Written for display: it accepts more than the framework writes and ignores
// whatever follows the last structure. Every loop consumes input or ends, and
// nesting is bounded, so no text makes it hang or overflow the stack; the only
// exception it throws is ParseError.

export class ParseError extends Error {
  constructor(reason, pos, input) {
    const excerpt = input.slice(Math.max(0, pos - 10), pos + 20);
    super(`${reason} at position ${pos}: ...${JSON.stringify(excerpt)}...`);
    this.name = "ParseError";
    this.pos = pos;
    this.input = input;
  }
}

// Deeper values are refused rather than risking the JavaScript stack.
export const MAX_NESTING = 64;

const isWhiteSpace = (c) => c !== "" && " \t\r\n".includes(c);
const isLineBreak = (c) => c === "\r" || c === "\n";
const endsWord = (c) => ",;]}> \t\r\n".includes(c);
const isLetter = (c) => (c >= "a" && c <= "z") || (c >= "A" && c <= "Z");
const isDigit = (c) => c >= "0" && c <= "9";
const isAlnum = (c) => isLetter(c) || isDigit(c);
const isNameChar = (c) => isAlnum(c) || "-_.:/".includes(c);
const isTypeNameChar = (c) => isAlnum(c) || c === "_";
const isFeatureChar = (c) => isAlnum(c) || ":_-".includes(c);

const HEX_INT = /^0[xX][0-9a-fA-F]+$/;
const DEC_INT = /^[+-]?\d+$/;
const DOUBLE = /^[+-]?(?:(?:\d+\.\d*|\.\d+)(?:[eE][+-]?\d+)?|\d+[eE][+-]?\d+)$/;
const FRACTION = /^(\d+)\/(\d+)$/;
const FLAGS = /^[A-Za-z_][A-Za-z0-9_-]*(?:\+[A-Za-z_][A-Za-z0-9_-]*)+$/;
const BOOLEANS = new Map([
  ["true", true], ["yes", true], ["t", true],
  ["false", false], ["no", false], ["f", false],
]);
const BITMASK_TEXT = /^(?:0[xX][0-9a-fA-F]+|\d+)$/;

function classifyWord(word) {
  if (HEX_INT.test(word)) return { type: "int", value: parseInt(word.slice(2), 16) };
  if (DEC_INT.test(word)) return { type: "int", value: Number(word) };
  if (DOUBLE.test(word)) return { type: "double", value: Number(word) };
  const fraction = FRACTION.exec(word);
  if (fraction) {
    return { type: "fraction", numerator: Number(fraction[1]), denominator: Number(fraction[2]) };
  }
  if (FLAGS.test(word)) return { type: "flags", flags: word.split("+") };
  const lower = word.toLowerCase();
  if (BOOLEANS.has(lower)) return { type: "boolean", value: BOOLEANS.get(lower) };
  return { type: "string", value: word };
}

function toInt(value) {
  switch (value.type) {
    case "double": return { type: "int", value: Math.trunc(value.value) };
    case "boolean": return { type: "int", value: value.value ? 1 : 0 };
    case "string": {
      const text = value.value.trim();
      const number = /^0[xX]/.test(text) ? parseInt(text.slice(2), 16) : parseInt(text, 10);
      return { type: "int", value: number };
    }
    default: return value;
  }
}

function toDouble(value) {
  switch (value.type) {
    case "int": return { type: "double", value: value.value };
    case "string": return { type: "double", value: parseFloat(value.value) };
    default: return value;
  }
}

function toBoolean(value) {
  switch (value.type) {
    case "int": return { type: "boolean", value: value.value !== 0 };
    case "string":
      return { type: "boolean", value: ["true", "yes", "t", "1"].includes(value.value.toLowerCase()) };
    default: return value;
  }
}

// An int, double or boolean read from an unquoted word keeps the word as its
// text, so "(string)1.0" stays "1.0".
function toStringValue(value, word) {
  switch (value.type) {
    case "int":
    case "double":
    case "boolean":
      return { type: "string", value: word ?? String(value.value) };
    default: return value;
  }
}

// A bitmask is an unsigned 64-bit mask: a negative number wraps around.
function toBitmask(value) {
  switch (value.type) {
    case "int":
      if (!Number.isInteger(value.value)) return value;
      return { type: "bitmask", value: BigInt.asUintN(64, BigInt(value.value)) };
    case "string": {
      const text = value.value.trim();
      if (!BITMASK_TEXT.test(text)) return value;
      return { type: "bitmask", value: BigInt(text) };
    }
    default: return value;
  }
}

const COERCIONS = new Map();
const coercion = (names, fn) => names.forEach((name) => COERCIONS.set(name, fn));
coercion(["int", "gint", "uint", "guint", "gint8", "gint16", "gint32", "gint64",
  "guint8", "guint16", "guint32", "guint64", "int64", "uint64"], toInt);
coercion(["double", "gdouble", "float", "gfloat"], toDouble);
coercion(["boolean", "gboolean", "bool"], toBoolean);
coercion(["string", "gchararray"], toStringValue);
coercion(["bitmask", "crvbitmask"], toBitmask);
coercion(["fraction", "crvfraction"], (value) => value);
coercion(["crvcaps", "caps"], (value, word, depth) => {
  if (value.type !== "string") return value;
  const caps = readCaps(value.value, depth);
  return caps ? { type: "caps", value: caps } : value;
});
coercion(["crvstructure"], (value, word, depth) => {
  if (value.type !== "string") return value;
  const structure = readStructure(value.value, depth);
  return structure ? { type: "structure", value: structure } : value;
});

export class CapsParser {
  constructor(input, depth = 0) {
    this.input = input;
    this.pos = 0;
    this.depth = depth;
  }

  fail(reason) {
    throw new ParseError(reason, this.pos, this.input);
  }

  atEnd() {
    return this.pos >= this.input.length;
  }

  peek() {
    return this.input.charAt(this.pos);
  }

  skipWS() {
    for (;;) {
      const c = this.peek();
      if (isWhiteSpace(c)) {
        this.pos += 1;
      } else if (c === "\\" && this.input.startsWith("\r\n", this.pos + 1)) {
        this.pos += 3;
      } else if (c === "\\" && isLineBreak(this.input.charAt(this.pos + 1))) {
        this.pos += 2;
      } else {
        return;
      }
    }
  }

  tryConsume(s) {
    if (!this.input.startsWith(s, this.pos)) return false;
    this.pos += s.length;
    return true;
  }

  expect(s) {
    if (!this.tryConsume(s)) {
      this.fail(`Expected '${s}', got '${this.input.slice(this.pos, this.pos + 10)}'`);
    }
  }

  takeWhile(accept) {
    const start = this.pos;
    while (!this.atEnd() && accept(this.peek())) this.pos += 1;
    return this.input.slice(start, this.pos);
  }

  parseName() {
    const first = this.peek();
    if (!(isLetter(first) || first === "_")) {
      this.fail(`Expected name starting with a letter, got '${first}'`);
    }
    return this.takeWhile(isNameChar);
  }

  parseFieldName() {
    const start = this.pos;
    for (;;) {
      const c = this.peek();
      if (c !== "" && (isAlnum(c) || "-_.".includes(c))) {
        this.pos += 1;
      } else if (this.input.startsWith("::", this.pos)) {
        this.pos += 2;
      } else {
        break;
      }
    }
    if (this.pos === start) this.fail("Expected field name");
    return this.input.slice(start, this.pos);
  }

  parseTypeName() {
    return this.takeWhile(isTypeNameChar);
  }

  parseCapsFeatureName() {
    return this.takeWhile(isFeatureChar);
  }

  // Runs a reader one nesting level deeper.
  nested(read) {
    if (this.depth >= MAX_NESTING) this.fail("Values nested too deeply");
    this.depth += 1;
    try {
      return read();
    } finally {
      this.depth -= 1;
    }
  }

  parseValue() {
    switch (this.peek()) {
      case "(": return this.nested(() => this.parseTypedValue());
      case "[": return this.nested(() => this.parseRange());
      case "{": return this.nested(() => this.parseList());
      case "<": return this.nested(() => this.parseCrvArray());
      case '"': return { type: "string", value: this.parseQuotedString() };
      default: return this.parseUnquoted();
    }
  }

  parseTypedValue() {
    this.expect("(");
    this.skipWS();
    const typeName = this.parseTypeName();
    if (typeName === "") this.fail("Expected type name inside (...)");
    this.skipWS();
    this.expect(")");
    this.skipWS();
    const lower = typeName.toLowerCase();

    if ((lower === "crvcaps" || lower === "caps") && this.peek() === "[") {
      const text = this.extractBalanced();
      const caps = readCaps(text, this.depth);
      if (!caps) this.fail(`Failed to parse caps: ${text}`);
      return { type: "caps", value: caps };
    }

    let inner;
    let word;
    switch (this.peek()) {
      case '"': inner = { type: "string", value: this.parseQuotedString() }; break;
      case "[": inner = this.nested(() => this.parseRange()); break;
      case "{": inner = this.nested(() => this.parseList()); break;
      case "<": inner = this.nested(() => this.parseCrvArray()); break;
      default: {
        const start = this.pos;
        inner = this.parseUnquoted();
        word = this.input.slice(start, this.pos);
      }
    }
    const coerce = COERCIONS.get(lower);
    if (!coerce) return { type: "typed", typeName, value: inner };
    return coerce(inner, word, this.depth);
  }

  // The text between "[" and its matching "]"; quotes are not special here.
  extractBalanced() {
    this.expect("[");
    const start = this.pos;
    let depth = 1;
    while (!this.atEnd()) {
      const c = this.peek();
      if (c === "[") depth += 1;
      if (c === "]" && --depth === 0) {
        const text = this.input.slice(start, this.pos);
        this.pos += 1;
        return text;
      }
      this.pos += 1;
    }
    this.expect("]");
  }

  parseRange() {
    this.expect("[");
    this.skipWS();
    const range = { type: "range", min: this.parseValue() };
    this.skipWS();
    this.expect(",");
    this.skipWS();
    range.max = this.parseValue();
    this.skipWS();
    if (this.tryConsume(",")) {
      this.skipWS();
      range.step = this.parseValue();
      this.skipWS();
    }
    this.expect("]");
    return range;
  }

  parseItems(type, open, close) {
    this.expect(open);
    const items = [];
    for (;;) {
      this.skipWS();
      if (this.atEnd() || this.peek() === close) break;
      items.push(this.parseValue());
      this.skipWS();
      this.tryConsume(",");
    }
    this.expect(close);
    return { type, items };
  }

  parseList() {
    return this.parseItems("list", "{", "}");
  }

  parseCrvArray() {
    return this.parseItems("array", "<", ">");
  }

  parseQuotedString() {
    const ESCAPES = { n: "\n", t: "\t", r: "\r", '"': '"', "\\": "\\" };
    this.expect('"');
    let text = "";
    while (!this.atEnd() && this.peek() !== '"') {
      const c = this.peek();
      this.pos += 1;
      if (c === "\\" && !this.atEnd()) {
        const next = this.peek();
        this.pos += 1;
        text += ESCAPES[next] ?? c + next;
      } else {
        text += c;
      }
    }
    this.expect('"');
    return text;
  }

  parseUnquoted() {
    const word = this.takeWhile((c) => !endsWord(c));
    if (word === "") this.fail("Expected a value");
    return classifyWord(word);
  }

  parseField(fields) {
    const name = this.parseFieldName();
    this.skipWS();
    this.expect("=");
    this.skipWS();
    fields.set(name, this.parseValue());
  }

  // Reads ", field=value" pairs; stops before ";" and at anything but ",".
  parseFields(fields) {
    for (;;) {
      this.skipWS();
      if (this.peek() !== ",") return;
      this.pos += 1;
      this.skipWS();
      if (this.atEnd() || this.peek() === ";") return;
      this.parseField(fields);
    }
  }

  parseStructure() {
    this.skipWS();
    const structure = { name: this.parseName(), fields: new Map() };
    this.parseFields(structure.fields);
    this.tryConsume(";");
    return structure;
  }

  parseCapsFeatures() {
    const features = [];
    this.skipWS();
    while (!this.atEnd() && this.peek() !== ")") {
      const feature = this.parseCapsFeatureName();
      if (feature !== "") features.push(feature);
      this.skipWS();
      if (this.tryConsume(",")) {
        this.skipWS();
      } else if (feature === "") {
        break;
      }
    }
    this.expect(")");
    this.skipWS();
    return features;
  }

  parseCaps() {
    this.skipWS();
    if (this.tryConsume("ANY")) return { type: "any" };
    if (this.tryConsume("EMPTY") || this.tryConsume("NONE")) return { type: "empty" };
    const entries = [];
    for (;;) {
      this.skipWS();
      if (this.atEnd()) break;
      const structure = { name: this.parseName(), fields: new Map() };
      this.skipWS();
      const features = this.tryConsume("(") ? this.parseCapsFeatures() : [];
      this.parseFields(structure.fields);
      entries.push({ structure, features });
      this.skipWS();
      if (!this.tryConsume(";")) break;
    }
    return { type: "structures", entries };
  }
}

// Internal readings for "(caps)[...]" and coercions: nothing instead of an error.
function readQuietly(text, depth, read) {
  if (depth >= MAX_NESTING) return null;
  try {
    return read(new CapsParser(text, depth + 1));
  } catch (error) {
    if (error instanceof ParseError) return null;
    throw error;
  }
}

function readCaps(text, depth = 0) {
  return readQuietly(text, depth, (parser) => parser.parseCaps());
}

function readStructure(text, depth = 0) {
  return readQuietly(text, depth, (parser) => parser.parseStructure());
}
