// Chunk-level helpers: the reference never emits compressed change chunks itself, so the
// corpus makes them from plain ones (same checksum, DEFLATE-compressed body, type 2).
import zlib from "node:zlib";

function readUleb(bytes, pos) {
  let value = 0;
  let shift = 0;
  for (;;) {
    const b = bytes[pos++];
    value += (b & 0x7f) * 2 ** shift;
    shift += 7;
    if (!(b & 0x80)) return { value, pos };
  }
}

function uleb(n) {
  const out = [];
  do {
    let b = n % 128;
    n = Math.floor(n / 128);
    if (n) b |= 0x80;
    out.push(b);
  } while (n);
  return Buffer.from(out);
}

const CHANGE_CHUNK = 1;
const COMPRESSED_CHANGE_CHUNK = 2;

export function compressChange(chunk) {
  if (chunk[8] !== CHANGE_CHUNK) throw new Error("not a change chunk");
  const { value: length, pos } = readUleb(chunk, 9);
  const body = zlib.deflateRawSync(chunk.subarray(pos, pos + length));
  return Buffer.concat([chunk.subarray(0, 8), Buffer.from([COMPRESSED_CHANGE_CHUNK]), uleb(body.length), body]);
}
