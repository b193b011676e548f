// Text forms of typed values, structures and caps, as the framework writes them.

export function escapeCapsString(text) {
  return text.replace(/[\\"\n\t\r]/g, (c) => ({ "\n": "\\n", "\t": "\\t", "\r": "\\r" })[c] ?? `\\${c}`);
}

// A double always reads as one: 1 prints as "1.0", 1.5 and 1e+21 as they are.
function doubleText(number) {
  const text = String(number);
  if (!Number.isFinite(number) || text.includes(".") || text.includes("e")) return text;
  return `${text}.0`;
}

const quoted = (text) => `"${escapeCapsString(text)}"`;

// A nested structure or caps value is printed between quotes, so each level
// escapes the text below it once more and its backslashes double per level:
// 24 levels of a few hundred characters would print gigabytes. Each nested
// text is therefore cut to this many characters before it is escaped, the
// cut marked with "…", which keeps what is shown linear in the depth.
export const NESTED_TEXT_LIMIT = 1024;

function nestedText(text) {
  return text.length > NESTED_TEXT_LIMIT ? `${text.slice(0, NESTED_TEXT_LIMIT)}…` : text;
}

export function valueToTypedString(value) {
  switch (value.type) {
    case "int": return `(int)${value.value}`;
    case "double": return `(double)${doubleText(value.value)}`;
    case "string": return quoted(value.value);
    case "boolean": return `(boolean)${value.value ? "true" : "false"}`;
    case "fraction": return `(fraction)${value.numerator}/${value.denominator}`;
    case "bitmask": return `(bitmask)0x${value.value.toString(16)}`;
    case "flags": return value.flags.join("+");
    case "list": return `{ ${value.items.map(valueToTypedString).join(", ")} }`;
    case "array": return `< ${value.items.map(valueToTypedString).join(", ")} >`;
    case "range": {
      const parts = [value.min, value.max];
      if (value.step !== undefined) parts.push(value.step);
      return `[ ${parts.map(valueToTypedString).join(", ")} ]`;
    }
    case "structure": return `(CrvStructure)"${escapeCapsString(nestedText(structureToString(value.value)))};"`;
    case "caps": return `(CrvCaps)${quoted(nestedText(capsToString(value.value)))}`;
    case "typed": return `(${value.typeName})${valueToTypedString(value.value)}`;
    default: return "";
  }
}

export function valueToStringBare(value) {
  switch (value.type) {
    case "int": return String(value.value);
    case "double": return doubleText(value.value);
    case "boolean": return value.value ? "true" : "false";
    case "fraction": return `${value.numerator}/${value.denominator}`;
    default: return valueToTypedString(value);
  }
}

function fieldsToString(fields) {
  let text = "";
  for (const [name, value] of fields) text += `, ${name}=${valueToTypedString(value)}`;
  return text;
}

export function structureToString(structure) {
  return structure.name + fieldsToString(structure.fields);
}

export function capsToString(caps) {
  if (caps.type === "any") return "ANY";
  if (caps.type === "empty") return "EMPTY";
  return caps.entries
    .map(({ structure, features }) => {
      const featureText = features.length ? `(${features.join(", ")})` : "";
      return structure.name + featureText + fieldsToString(structure.fields);
    })
    .join("; ");
}
