// node unwrap-woff.js IN.woff OUT.ttf: writes the plain TrueType/OpenType font that a WOFF 1.0 file
// wraps. The text engine (Pango with HarfBuzz) leaves WOFF files out, so the package's fonts are
// kept unwrapped. Every table is copied as it was, inflated where the file compressed it.
"use strict";
const fs = require("fs");
const zlib = require("zlib");

const [input, output] = process.argv.slice(2);
const woff = fs.readFileSync(input);
const fail = (why) => {
  console.error(`unwrap-woff: ${input}: ${why}`);
  process.exit(1);
};
if (woff.length < 44 || woff.readUInt32BE(0) !== 0x774f4646) fail("not a WOFF 1.0 file");
const flavor = woff.readUInt32BE(4);
const count = woff.readUInt16BE(12);
if (count === 0 || 44 + 20 * count > woff.length) fail("bad table directory");

const tables = [];
for (let i = 0; i < count; i++) {
  const at = 44 + 20 * i;
  const [tag, offset, packed, size, checksum] = [0, 4, 8, 12, 16].map((o) => woff.readUInt32BE(at + o));
  if (offset + packed > woff.length || packed > size) fail("a table lies outside the file");
  let data = woff.subarray(offset, offset + packed);
  if (packed < size) data = zlib.inflateSync(data, { maxOutputLength: size });
  if (data.length !== size) fail("a table inflates to the wrong size");
  tables.push({ tag, checksum, data });
}

// The sfnt header: version, table count and the binary-search fields, then one record per table.
let power = 1;
let log = 0;
while (power * 2 <= count) {
  power *= 2;
  log += 1;
}
const head = Buffer.alloc(12 + 16 * count);
head.writeUInt32BE(flavor, 0);
head.writeUInt16BE(count, 4);
head.writeUInt16BE(power * 16, 6);
head.writeUInt16BE(log, 8);
head.writeUInt16BE(count * 16 - power * 16, 10);
const parts = [head];
let offset = head.length;
tables.forEach((t, i) => {
  const at = 12 + 16 * i;
  head.writeUInt32BE(t.tag, at);
  head.writeUInt32BE(t.checksum, at + 4);
  head.writeUInt32BE(offset, at + 8);
  head.writeUInt32BE(t.data.length, at + 12);
  const padding = (4 - (t.data.length % 4)) % 4;
  parts.push(t.data, Buffer.alloc(padding));
  offset += t.data.length + padding;
});
fs.writeFileSync(output, Buffer.concat(parts));
