import assert from "node:assert/strict";
import { describe, test } from "node:test";
import { CrvCaps, CrvStructure, ParseError, unwrapValue, valueToStringBare } from "../src/caps.js";
import { MAX_NESTING } from "../src/caps-parser.js";
import { escapeCapsString, NESTED_TEXT_LIMIT, valueToTypedString } from "../src/caps-printers.js";

// The typed value of one field written as `text`.
const valueOf = (text) => CrvStructure.fromString(`s, v=${text}`).getTyped("v");

const int = (value) => ({ type: "int", value });
const double = (value) => ({ type: "double", value });
const string = (value) => ({ type: "string", value });
const boolean = (value) => ({ type: "boolean", value });
const fraction = (numerator, denominator) => ({ type: "fraction", numerator, denominator });
const bitmask = (value) => ({ type: "bitmask", value });
const structure = (name, fields) => ({ name, fields: new Map(Object.entries(fields)) });

describe("unquoted words", () => {
  const cases = [
    ["0x1F", int(31)],
    ["0XaB", int(171)],
    ["42", int(42)],
    ["-7", int(-7)],
    ["+7", int(7)],
    ["3.25", double(3.25)],
    ["-0.5", double(-0.5)],
    ["1.", double(1)],
    [".5", double(0.5)],
    ["2.5e3", double(2500)],
    ["1e-2", double(0.01)],
    ["-1E2", double(-100)],
    ["30/1", fraction(30, 1)],
    ["a+b", { type: "flags", flags: ["a", "b"] }],
    ["_x-1+y_2+Z", { type: "flags", flags: ["_x-1", "y_2", "Z"] }],
    ["TRUE", boolean(true)],
    ["yes", boolean(true)],
    ["t", boolean(true)],
    ["False", boolean(false)],
    ["NO", boolean(false)],
    ["f", boolean(false)],
    ["I420", string("I420")],
    ["12abc", string("12abc")],
    ["0x", string("0x")],
    ["0x1G", string("0x1G")],
    [".", string(".")],
    ["1e", string("1e")],
    ["-30/1", string("-30/1")],
    ["30/", string("30/")],
    ["a+", string("a+")],
    ["1+a", string("1+a")],
    ["single", string("single")],
    ["f(x)=y", string("f(x)=y")],
  ];
  for (const [word, expected] of cases) {
    test(`${word} reads as ${expected.type}`, () => assert.deepEqual(valueOf(word), expected));
  }

  test("a word ends at , ; ] } > and white space", () => {
    const fields = CrvStructure.fromString("s, a=x(y)z, b=p\tq").fields;
    assert.deepEqual([...fields.keys()], ["a", "b"]);
    assert.deepEqual(fields.get("a"), string("x(y)z"));
    assert.deepEqual(fields.get("b"), string("p"));
  });
});

describe("quoted strings", () => {
  const cases = [
    ['"plain"', "plain"],
    ['"a\\nb\\tc\\rd"', "a\nb\tc\rd"],
    ['"q\\"q"', 'q"q'],
    ['"back\\\\slash"', "back\\slash"],
    ['"keep\\q"', "keep\\q"],
    ['"with, comma; and = signs"', "with, comma; and = signs"],
    ['""', ""],
  ];
  for (const [text, expected] of cases) {
    test(`${text} reads as ${JSON.stringify(expected)}`, () => assert.deepEqual(valueOf(text), string(expected)));
  }
});

describe("typed values and coercions", () => {
  const cases = [
    ["(int)5", int(5)],
    ["( gint )5", int(5)],
    ["(int)2.7", int(2)],
    ["(gint32)-2.7", int(-2)],
    ["(uint)true", int(1)],
    ["(guint8)no", int(0)],
    ['(gint64)"0x1F"', int(31)],
    ['(guint)"12"', int(12)],
    ["(int64)abc", int(NaN)],
    ["(int)(int)5", int(NaN)],
    ["(uint64)[1, 2]", { type: "range", min: int(1), max: int(2) }],
    ["(int)30/1", fraction(30, 1)],
    ["(double)1", double(1)],
    ['(gfloat)"2.5"', double(2.5)],
    ["(float)x", double(NaN)],
    ["(gdouble)true", boolean(true)],
    ["(boolean)0", boolean(false)],
    ["(gboolean)5", boolean(true)],
    ['(bool)"1"', boolean(true)],
    ['(boolean)"Yes"', boolean(true)],
    ['(boolean)"maybe"', boolean(false)],
    ["(boolean)1.5", double(1.5)],
    ["(string)5", string("5")],
    ["(string)1.0", string("1.0")],
    ["(gchararray)yes", string("yes")],
    ['(string)"q"', string("q")],
    ["(string)a+b", { type: "flags", flags: ["a", "b"] }],
    ["(bitmask)0x3", bitmask(3n)],
    ["(bitmask)5", bitmask(5n)],
    ["(bitmask)-1", bitmask(0xffffffffffffffffn)],
    ['(crvbitmask)"18446744073709551615"', bitmask(18446744073709551615n)],
    ['(bitmask)"0xFFFFFFFFFFFFFFFF"', bitmask(0xffffffffffffffffn)],
    ['(bitmask)"zz"', string("zz")],
    ["(fraction)30/1", fraction(30, 1)],
    ["(crvfraction)5", int(5)],
    ["(caps)[ANY]", { type: "caps", value: { type: "any" } }],
    ["(CrvCaps)[a, b=(int)1]", {
      type: "caps",
      value: { type: "structures", entries: [{ structure: structure("a", { b: int(1) }), features: [] }] },
    }],
    ["(caps)[a, b=[ 1, 2 ]]", {
      type: "caps",
      value: {
        type: "structures",
        entries: [{ structure: structure("a", { b: { type: "range", min: int(1), max: int(2) } }), features: [] }],
      },
    }],
    ['(crvcaps)"EMPTY"', { type: "caps", value: { type: "empty" } }],
    ['(caps)"1bad"', string("1bad")],
    ['(crvstructure)"t, a=(int)1"', { type: "structure", value: structure("t", { a: int(1) }) }],
    ['(CrvStructure)"1"', string("1")],
    ["(MyEnum)foo", { type: "typed", typeName: "MyEnum", value: string("foo") }],
    ["(GstThing)< 1 >", { type: "typed", typeName: "GstThing", value: { type: "array", items: [int(1)] } }],
    ["(MyEnum)(int)5", { type: "typed", typeName: "MyEnum", value: string("(int)5") }],
  ];
  for (const [text, expected] of cases) {
    test(`${text}`, () => assert.deepEqual(valueOf(text), expected));
  }
});

describe("ranges, lists and arrays", () => {
  const cases = [
    ["[ 1, 2 ]", { type: "range", min: int(1), max: int(2) }],
    ["[1,10,2]", { type: "range", min: int(1), max: int(10), step: int(2) }],
    ["[ 1/2 , 3/4 ]", { type: "range", min: fraction(1, 2), max: fraction(3, 4) }],
    ["{ 44100, 48000 }", { type: "list", items: [int(44100), int(48000)] }],
    ["{ a b, c }", { type: "list", items: [string("a"), string("b"), string("c")] }],
    ["{ 1, }", { type: "list", items: [int(1)] }],
    ["{}", { type: "list", items: [] }],
    ["< (int)1, { x } >", { type: "array", items: [int(1), { type: "list", items: [string("x")] }] }],
  ];
  for (const [text, expected] of cases) {
    test(text, () => assert.deepEqual(valueOf(text), expected));
  }
});

describe("structures", () => {
  test("names, field names, repeated fields and what follows the end", () => {
    const s = CrvStructure.fromString("  video/x-raw.a:b_c-d, x::y=1, a-b.c_d=2, x::y=3; ignored, z=9  ");
    assert.equal(s.name, "video/x-raw.a:b_c-d");
    assert.deepEqual(s.keys(), ["x::y", "a-b.c_d"]);
    assert.equal(s.get("x::y"), 3);
  });

  test("a field list ends at anything but a comma", () => {
    assert.deepEqual(CrvStructure.fromString("s a=1").keys(), []);
    assert.deepEqual(CrvStructure.fromString("s, a=1 b=2").keys(), ["a"]);
    assert.deepEqual(CrvStructure.fromString("s, a=1,").keys(), ["a"]);
    assert.deepEqual(CrvStructure.fromString("s, a=1, ;").keys(), ["a"]);
  });

  test("line continuations are white space", () => {
    const s = CrvStructure.fromString("s,\\\n a=1 \\\r\n, b=2,\\\r c = 3");
    assert.deepEqual([...s], [["a", 1], ["b", 2], ["c", 3]]);
  });

  test("members, field properties and iteration", () => {
    const s = CrvStructure.fromString("s, width=(int)320, name=x, get=y, f=(fraction)30/1");
    assert.equal(s.width, 320);
    assert.equal(s.name, "s");
    assert.equal(s.get("name"), "x");
    assert.equal(typeof s.get, "function");
    assert.equal(s.missing, undefined);
    assert.equal(s.get("missing"), undefined);
    assert.equal(s.getTyped("missing"), undefined);
    assert.deepEqual(s.f, { numerator: 30, denominator: 1 });
    assert.deepEqual([...s].map(([key]) => key), ["width", "name", "get", "f"]);
    assert.equal(String(s), "s, width=(int)320, name=\"x\", get=\"y\", f=(fraction)30/1");
  });

  test("built from a name and a field map", () => {
    const s = new CrvStructure("t", new Map([["a", int(1)]]));
    assert.equal(s.a, 1);
    assert.equal(s.toString(), "t, a=(int)1");
  });
});

describe("caps", () => {
  test("one structure with typed fields", () => {
    const caps = CrvCaps.fromString("video/x-raw, format=(string)I420, width=(int)320, framerate=(fraction)30/1");
    assert.equal(caps.length, 1);
    const s = caps[0];
    assert.deepEqual([...s], [["format", "I420"], ["width", 320], ["framerate", { numerator: 30, denominator: 1 }]]);
    assert.deepEqual(s.keys().map((key) => valueToStringBare(s.getTyped(key))), ['"I420"', "320", "30/1"]);
  });

  test("features and a range", () => {
    const caps = CrvCaps.fromString("video/x-raw(memory:SystemMemory, meta:Foo), width=[ 1, 2147483647 ]");
    assert.deepEqual(caps.getFeatures(0), ["memory:SystemMemory", "meta:Foo"]);
    assert.deepEqual(caps[0].width, { min: 1, max: 2147483647 });
    assert.equal(String(caps), "video/x-raw(memory:SystemMemory, meta:Foo), width=[ (int)1, (int)2147483647 ]");
  });

  test("feature lists", () => {
    const cases = [
      ["a()", []],
      ["a( x ,, y )", ["x", "y"]],
      ["a(x y)", ["x", "y"]],
      ["a(memory:NVMM), b=1", ["memory:NVMM"]],
    ];
    for (const [text, features] of cases) assert.deepEqual(CrvCaps.fromString(text).getFeatures(0), features, text);
  });

  test("several structures, indexes and iteration", () => {
    const caps = CrvCaps.fromString("audio/x-raw, rate={ 44100, 48000 }; video/x-raw;");
    assert.equal(caps.length, 2);
    assert.equal(caps[1].name, "video/x-raw");
    assert.deepEqual(caps[0].rate, [44100, 48000]);
    assert.equal(caps[2], undefined);
    assert.equal(caps["01"], undefined);
    assert.equal(caps[-1], undefined);
    assert.deepEqual(caps.getFeatures(5), []);
    caps.getFeatures(0).push("changed");
    assert.deepEqual(caps.getFeatures(0), []);
    assert.deepEqual([...caps].map((s) => s instanceof CrvStructure && s.name), ["audio/x-raw", "video/x-raw"]);
    assert.ok(caps[0] !== caps[0], "each read is a new structure");
  });

  test("text after the last structure is ignored", () => {
    assert.equal(CrvCaps.fromString("a, b=1 junk; c").length, 1);
  });

  const special = [
    ["ANY", true, false],
    ["  ANY  ", true, false],
    ["ANYTHING", true, false],
    ["EMPTY", false, true],
    ["NONE", false, true],
    ["", false, false],
  ];
  for (const [text, isAny, isEmpty] of special) {
    test(`${JSON.stringify(text)} has no structures`, () => {
      const caps = CrvCaps.fromString(text);
      assert.deepEqual([caps.isAny, caps.isEmpty, caps.length, [...caps]], [isAny, isEmpty, 0, []]);
    });
  }
});

describe("printers", () => {
  const typed = [
    ["(int)-3", "(int)-3"],
    ["(double)1", "(double)1.0"],
    ["2.5", "(double)2.5"],
    ["1e21", "(double)1e+21"],
    ['"q\\"\\n\\t\\r\\\\"', '"q\\"\\n\\t\\r\\\\"'],
    ["yes", "(boolean)true"],
    ["f", "(boolean)false"],
    ["1/2", "(fraction)1/2"],
    ["(bitmask)255", "(bitmask)0xff"],
    ["(bitmask)0x3", "(bitmask)0x3"],
    ["a+b+c", "a+b+c"],
    ["{ 1, x }", '{ (int)1, "x" }'],
    ["{}", "{  }"],
    ["< 1 >", "< (int)1 >"],
    ["[1,2]", "[ (int)1, (int)2 ]"],
    ["[1,9,2]", "[ (int)1, (int)9, (int)2 ]"],
    ['(crvstructure)"t, a=\\"x\\""', '(CrvStructure)"t, a=\\"x\\";"'],
    ["(caps)[a(f:x), b=(int)1; c]", '(CrvCaps)"a(f:x), b=(int)1; c"'],
    ["(caps)[ANY]", '(CrvCaps)"ANY"'],
    ["(MyEnum)foo", '(MyEnum)"foo"'],
    ["(MyFlags)[1,2]", "(MyFlags)[ (int)1, (int)2 ]"],
  ];
  for (const [text, printed] of typed) {
    test(`typed form of ${text}`, () => assert.equal(valueToTypedString(valueOf(text)), printed));
  }

  const bare = [
    ["(int)320", "320"],
    ["(double)2", "2.0"],
    ["0.25", "0.25"],
    ["(double)x", "NaN"],
    ["true", "true"],
    ["no", "false"],
    ["30/1", "30/1"],
    ["(string)I420", '"I420"'],
    ["{ 1 }", "{ (int)1 }"],
    ["(bitmask)16", "(bitmask)0x10"],
    ["(MyEnum)(int)5", '(MyEnum)"(int)5"'],
  ];
  for (const [text, printed] of bare) {
    test(`bare form of ${text}`, () => assert.equal(valueToStringBare(valueOf(text)), printed));
  }

  test("escaping", () => {
    assert.equal(escapeCapsString('a\\b"c\nd\te\rf'), 'a\\\\b\\"c\\nd\\te\\rf');
  });

  test("caps and structures print back what they read", () => {
    const text = 'video/x-raw(memory:A, meta:B), w=(int)1, s="x y"; audio/x-raw, r={ (int)1, (int)2 }';
    assert.equal(CrvCaps.fromString(text).toString(), text);
    assert.equal(CrvCaps.fromString("NONE").toString(), "EMPTY");
    assert.equal(CrvCaps.fromString("ANY").toString(), "ANY");
  });

  // Quoting doubles the backslashes of every level below: without a cut, 24
  // levels of this text print about 16 million characters.
  test("deeply nested caps print a bounded text", () => {
    const depth = 24;
    const text = "a, b=" + "(caps)[a, c=\"q\", b=".repeat(depth) + "1" + "]".repeat(depth);
    const printed = CrvCaps.fromString(text).toString();
    assert.ok(printed.length < 3 * NESTED_TEXT_LIMIT, `printed ${printed.length} characters`);
    assert.ok(printed.startsWith('a, b=(CrvCaps)"a, c=\\\"q\\\", b=(CrvCaps)'), printed.slice(0, 60));
    assert.ok(printed.endsWith('…"'), printed.slice(-20));
  });

  test("a nested text within the limit prints whole", () => {
    const inner = "x".repeat(NESTED_TEXT_LIMIT - "a, s=".length - 2);
    const text = `a, b=(caps)[a, s="${inner}"]`;
    assert.equal(CrvCaps.fromString(text).toString(), `a, b=(CrvCaps)"a, s=\\"${inner}\\""`);
  });
});

describe("unwrapValue", () => {
  const cases = [
    ["(int)3", 3],
    ["1.5", 1.5],
    ['"s"', "s"],
    ["t", true],
    ["(bitmask)0x10", 16n],
    ["3/4", { numerator: 3, denominator: 4 }],
    ["a+b", ["a", "b"]],
    ["{ 1, { 2 } }", [1, [2]]],
    ["< x >", ["x"]],
    ["[ 1, 2 ]", { min: 1, max: 2 }],
    ["[ 1, 9, 2 ]", { min: 1, max: 9, step: 2 }],
    ["(caps)[ANY]", { type: "any" }],
    ["(MyEnum)(x)", "(x)"],
  ];
  for (const [text, expected] of cases) {
    test(text, () => assert.deepEqual(unwrapValue(valueOf(text)), expected));
  }

  test("a structure value unwraps to a CrvStructure", () => {
    const inner = unwrapValue(valueOf('(crvstructure)"t, a=(int)1"'));
    assert.ok(inner instanceof CrvStructure);
    assert.deepEqual([inner.name, inner.a], ["t", 1]);
  });

  test("a caps value unwraps to its parsed record, not a CrvCaps", () => {
    assert.ok(!(unwrapValue(valueOf("(caps)[a]")) instanceof CrvCaps));
  });
});

describe("errors", () => {
  // [text, read as caps or structure, reason, position]
  const cases = [
    ["a, b=c, d", "caps", "Expected '=', got ''", 9],
    ["video/x-raw(+)", "caps", "Expected ')', got '+)'", 12],
    ["video/x-raw(memory:NVMM", "caps", "Expected ')', got ''", 23],
    ['a, s="abc', "caps", "Expected '\"', got ''", 9],
    ['a, s="abc\\', "caps", "Expected '\"', got ''", 10],
    ["", "structure", "Expected name starting with a letter, got ''", 0],
    ["1abc", "caps", "Expected name starting with a letter, got '1'", 0],
    ["a;;b", "caps", "Expected name starting with a letter, got ';'", 2],
    ["a, =1", "caps", "Expected field name", 3],
    ["a, x:y=1", "structure", "Expected '=', got ':y=1'", 4],
    ["a, b=", "caps", "Expected a value", 5],
    ["a, b={ ; }", "caps", "Expected a value", 7],
    ["a, b=()", "caps", "Expected type name inside (...)", 6],
    ["a, b=(int 5", "caps", "Expected ')', got '5'", 10],
    ["a, b=[1 2]", "caps", "Expected ',', got '2]'", 8],
    ["a, b=[1, 2", "caps", "Expected ']', got ''", 10],
    ["a, b=[1, 2 3]", "caps", "Expected ']', got '3]'", 11],
    ["a, b={1, 2", "caps", "Expected '}', got ''", 10],
    ["a, b=<1", "caps", "Expected '>', got ''", 7],
    ["a, b=(caps)[1bad], c=1", "caps", "Failed to parse caps: 1bad", 17],
    ["a, b=(caps)[x", "caps", "Expected ']', got ''", 13],
  ];
  for (const [text, kind, reason, pos] of cases) {
    test(`${JSON.stringify(text)}: ${reason}`, () => {
      const read = () => (kind === "caps" ? CrvCaps.fromString(text) : CrvStructure.fromString(text));
      assert.throws(read, (error) => {
        assert.ok(error instanceof ParseError);
        assert.equal(error.name, "ParseError");
        assert.equal(error.pos, pos);
        assert.equal(error.input, text);
        const excerpt = JSON.stringify(text.slice(Math.max(0, pos - 10), pos + 20));
        assert.equal(error.message, `${reason} at position ${pos}: ...${excerpt}...`);
        return true;
      });
    });
  }

  test("the message quotes ten characters before the position and twenty after", () => {
    const text = 'video/x-raw, format=(string)I420, width=(int)320, height=(int) , framerate=(fraction)30/1';
    assert.throws(() => CrvCaps.fromString(text), {
      name: "ParseError",
      message: 'Expected a value at position 63: ..."ght=(int) , framerate=(fractio"...',
    });
  });

  test("the excerpt is the JSON form of the text", () => {
    assert.throws(() => CrvCaps.fromString('a, s="x\ny'), {
      message: `Expected '"', got '' at position 9: ..."a, s=\\"x\\ny"...`,
    });
  });

  test("the position is that of the trimmed text", () => {
    assert.throws(() => CrvCaps.fromString("   a, b=  "), { pos: 5, input: "a, b=" });
  });

  test("nesting is bounded", () => {
    for (const open of ["[", "{", "<", "(int)[", "(caps)[a, b="]) {
      const text = `a, b=${open.repeat(MAX_NESTING + 1)}1`;
      assert.throws(() => CrvCaps.fromString(text), ParseError, open);
    }
    assert.equal(CrvCaps.fromString(`a, b=${"{".repeat(MAX_NESTING - 1)}1${"}".repeat(MAX_NESTING - 1)}`).length, 1);
  });
});

describe("termination", () => {
  // A small seeded generator, so a failing input can be found again.
  function random(seed) {
    return () => {
      seed = (seed + 0x6d2b79f5) | 0;
      let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
      t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
      return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
    };
  }
  const ALPHABET = ["a", "Z", "_", "0", "1", "x", "/", ":", ".", "-", "+", ",", ";", "=", " ", "\t", "\n", "\r",
    "\\", '"', "(", ")", "[", "]", "{", "}", "<", ">", "é", "\u{1F600}", "int", "caps", "(caps)[", "(int)",
    "ANY", "EMPTY", "0x", "e", "true", "::"];

  test("any text either reads or fails with a ParseError", () => {
    const next = random(20261221);
    for (let round = 0; round < 20000; round += 1) {
      const length = Math.floor(next() * 40);
      let text = "";
      for (let i = 0; i < length; i += 1) text += ALPHABET[Math.floor(next() * ALPHABET.length)];
      for (const read of [CrvCaps.fromString, CrvStructure.fromString]) {
        try {
          String(read(text));
        } catch (error) {
          if (!(error instanceof ParseError)) {
            throw new Error(`${JSON.stringify(text)} threw ${error}`);
          }
        }
      }
    }
  });

  test("long and deeply nested texts end", () => {
    const texts = [
      "[".repeat(100000),
      "a, b=" + "(caps)[a, b=".repeat(20000) + "]".repeat(20000),
      "a, b=" + "(caps)[".repeat(100000),
      "a, b=" + "x".repeat(1000000),
      "a(" + ",".repeat(100000),
      "a" + ", b=1".repeat(100000),
      "\\\n".repeat(100000),
    ];
    for (const text of texts) {
      try {
        CrvCaps.fromString(text);
      } catch (error) {
        assert.ok(error instanceof ParseError, String(error));
      }
    }
  });
});
