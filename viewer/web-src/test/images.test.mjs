// The page's images: thirteen PNG icons and two JPEG screenshots, each of its size.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { test } from "node:test";
import { fileURLToPath } from "node:url";

const IMAGES_DIR = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web/images");

const EXPECTED = {
  "favicon.png": [16, 16],
  ...Object.fromEntries([16, 32, 57, 76, 96, 120, 128, 152, 180, 192, 196, 228].map((size) => [`favicon-${size}.png`, [size, size]])),
  "crv-dots-viewer.jpeg": [2662, 1660],
  "crv-dots-viewer-video.jpeg": [1280, 707],
};

function pngSize(bytes) {
  assert.ok(bytes.subarray(0, 8).equals(Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a])), "PNG signature");
  assert.equal(bytes.toString("latin1", 12, 16), "IHDR");
  return [bytes.readUInt32BE(16), bytes.readUInt32BE(20)];
}

// Walks the JPEG segments up to the first start-of-frame marker.
function jpegSize(bytes) {
  assert.equal(bytes.readUInt16BE(0), 0xffd8, "JPEG start of image");
  let offset = 2;
  while (offset + 9 < bytes.length) {
    assert.equal(bytes[offset], 0xff, `marker at ${offset}`);
    const marker = bytes[offset + 1];
    if (marker >= 0xc0 && marker <= 0xcf && ![0xc4, 0xc8, 0xcc].includes(marker)) {
      return [bytes.readUInt16BE(offset + 7), bytes.readUInt16BE(offset + 5)];
    }
    offset += 2 + bytes.readUInt16BE(offset + 2);
  }
  throw new Error("no start-of-frame marker");
}

test("the images folder holds exactly the icons and screenshots", () => {
  assert.deepEqual(fs.readdirSync(IMAGES_DIR).sort(), Object.keys(EXPECTED).sort());
});

for (const [file, size] of Object.entries(EXPECTED)) {
  test(`${file} is ${size.join("×")}`, () => {
    const bytes = fs.readFileSync(path.join(IMAGES_DIR, file));
    assert.deepEqual(file.endsWith(".png") ? pngSize(bytes) : jpegSize(bytes), size);
  });
}
