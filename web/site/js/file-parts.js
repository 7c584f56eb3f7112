// A file the muxer writes, kept as a row of Blobs rather than in the page's
// memory: each write at the end becomes a Blob of its own (the browser keeps
// Blobs' bytes outside the page's heap, on disk when they are large), so the
// page holds no more than the muxer's chunk in flight however long the
// video. The muxer goes back only to fill in a few sizes and the header once
// it has finished; those writes are kept aside and laid over the parts they
// fall in when the file is put together.
//
//   const file = new FileParts();
//   new StreamTarget(file.writable, { chunked: true })  // the muxer's target
//   const blob = await file.blob('video/webm');        // once it has finalised
export class FileParts {
  constructor() {
    this.parts = []; // { start, size, blob }, end to end from 0
    this.end = 0;
    this.patches = []; // { position, data }: writes over earlier bytes, in order
    this.writable = new WritableStream({ write: (chunk) => this.write(chunk.data, chunk.position) });
  }

  get size() {
    return this.end;
  }

  write(data, position) {
    if (position < this.end) {
      const over = Math.min(data.byteLength, this.end - position);
      this.patches.push({ position, data: data.slice(0, over) });
      data = data.subarray(over);
      position += over;
    }
    if (data.byteLength === 0) return;
    if (position > this.end) this.append(new Uint8Array(position - this.end));
    this.append(data);
  }

  append(data) {
    this.parts.push({ start: this.end, size: data.byteLength, blob: new Blob([data]) });
    this.end += data.byteLength;
  }

  // The whole file. Only the parts a later write fell in are read back.
  async blob(type) {
    const changed = new Map(); // part index -> its bytes, patched
    for (const { position, data } of this.patches) {
      for (let i = this.partAt(position); i < this.parts.length; ++i) {
        const part = this.parts[i];
        if (part.start >= position + data.byteLength) break;
        if (!changed.has(i)) changed.set(i, new Uint8Array(await part.blob.arrayBuffer()));
        const bytes = changed.get(i);
        const from = Math.max(position, part.start);
        const to = Math.min(position + data.byteLength, part.start + part.size);
        bytes.set(data.subarray(from - position, to - position), from - part.start);
      }
    }
    for (const [i, bytes] of changed) this.parts[i].blob = new Blob([bytes]);
    this.patches = [];
    return new Blob(
      this.parts.map((p) => p.blob),
      { type },
    );
  }

  // The index of the part holding byte `position`.
  partAt(position) {
    let low = 0;
    let high = this.parts.length - 1;
    while (low < high) {
      const mid = (low + high + 1) >> 1;
      if (this.parts[mid].start <= position) low = mid;
      else high = mid - 1;
    }
    return low;
  }

  discard() {
    this.parts = [];
    this.patches = [];
    this.end = 0;
  }
}
