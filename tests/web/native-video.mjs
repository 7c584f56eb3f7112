// Reading what `skelmir render` writes, for the browser tests to compare the
// page's videos with: the frames of a .y4m and of --rgb-frames, and their
// hashes, FNV-1a (64 bits) over each frame's bytes as web/frame_hash.cpp
// hashes them in the page.
import { openSync, readSync, closeSync, fstatSync } from 'node:fs';

// FNV-1a 64 in two 32-bit halves: the prime is 2^40 + 0x1b3. It starts
// from 1469598103934665603 (0x14650fb0739d0383), as the project's frame
// hashes always have (web/frame_hash.cpp, the parity run's), not from
// FNV's published basis.
export function fnv1a64(bytes) {
  let hi = 0x14650fb0;
  let lo = 0x739d0383;
  for (let i = 0; i < bytes.length; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    // (hi, lo) * 0x1b3 + ((lo << 40) as (lo << 8) in hi)
    const loProduct = lo * 0x1b3;
    const carry = Math.floor(loProduct / 0x100000000);
    const newLo = loProduct >>> 0;
    hi = (Math.imul(hi, 0x1b3) + carry + ((lo << 8) >>> 0)) >>> 0;
    lo = newLo;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

// Calls frame(bytes, n) for each frame of `frameBytes` bytes of the file,
// after the first `skip` bytes of each (a y4m frame's FRAME line).
function eachFrame(path, start, frameBytes, skip, frame) {
  const fd = openSync(path, 'r');
  try {
    const size = fstatSync(fd).size;
    const buffer = Buffer.alloc(frameBytes);
    let n = 0;
    for (let at = start; at + skip + frameBytes <= size; at += skip + frameBytes) {
      readSync(fd, buffer, 0, frameBytes, at + skip);
      frame(buffer, n++);
    }
  } finally {
    closeSync(fd);
  }
}

// { width, height, frames: [Buffer...] } or with hashesOnly, the hashes.
export function y4mHashes(path) {
  const fd = openSync(path, 'r');
  const head = Buffer.alloc(256);
  readSync(fd, head, 0, head.length, 0);
  closeSync(fd);
  const end = head.indexOf(0x0a);
  const header = head.subarray(0, end).toString('latin1');
  const width = Number(/ W(\d+)/.exec(header)[1]);
  const height = Number(/ H(\d+)/.exec(header)[1]);
  const frameBytes = (width * height * 3) / 2;
  const hashes = [];
  eachFrame(path, end + 1, frameBytes, 'FRAME\n'.length, (bytes) => hashes.push(fnv1a64(bytes)));
  return { width, height, header, hashes };
}

export function y4mFrames(path, wanted) {
  const { width, height } = y4mHashes(path);
  const fd = openSync(path, 'r');
  const head = Buffer.alloc(256);
  readSync(fd, head, 0, head.length, 0);
  closeSync(fd);
  const frames = [];
  eachFrame(path, head.indexOf(0x0a) + 1, (width * height * 3) / 2, 6, (bytes, n) => {
    if (wanted.includes(n)) frames[n] = Buffer.from(bytes);
  });
  return { width, height, frames };
}

// The hashes of --rgb-frames FILE's frames of width x height.
export function rgbFrameHashes(path, width, height) {
  const hashes = [];
  eachFrame(path, 0, width * height * 4, 0, (bytes) => hashes.push(fnv1a64(bytes)));
  return hashes;
}
