// The module as a player gets it: QueryModule's descriptor, read from the
// module's memory by the layout of plugin/plugin_abi.h, checked as the
// native host checks it (host/session/plugin_loader.cpp), and its entry
// points taken from the WebAssembly table, where a C function pointer is an
// index. The layout, the version read, the requirements met and each entry
// point's arity are the C++'s (facts.js).
import { DESCRIPTOR_FIELDS as FIELDS, DESCRIPTOR_VERSION, ENTRY_POINTS, REQUIREMENTS_MET } from './facts.js';

const hex = (n) => `0x${n.toString(16).toUpperCase()}`;

// { address, version, name, requirements, initialize, render, saveSettings,
// loadSettings } of the instance `wasm`, the entry points as functions and
// `address` the descriptor's, for the host's engine; or an Error naming
// `file` and what is wrong.
export function readDescriptor(wasm, file) {
  const refuse = (why) => new Error(`plug-in ${file}: ${why}`);
  if (typeof wasm._QueryModule !== 'function') throw refuse('not a Skelmir plug-in (it exports no QueryModule)');
  const address = wasm._QueryModule() >>> 0;
  if (address === 0) throw refuse('QueryModule gave no descriptor');

  const memory = new DataView(wasm.HEAPU8.buffer);
  const word = (field) => memory.getUint32(address + FIELDS[field], true);
  // Fields past the version mean what they mean only in its layout.
  const version = memory.getInt32(address + FIELDS.version, true);
  if (version !== DESCRIPTOR_VERSION) {
    throw refuse(`its descriptor has version ${version}, and this page reads version ${DESCRIPTOR_VERSION} only`);
  }
  const requirements = word('requirements');
  if ((requirements & ~REQUIREMENTS_MET) !== 0) {
    throw refuse(
      `it asks the host for requirements ${hex(requirements)}, and this page meets those of ${hex(REQUIREMENTS_MET)} only`,
    );
  }

  const descriptor = { address, version, requirements };
  for (const [field, arity] of ENTRY_POINTS) {
    const index = word(field);
    if (index === 0) throw refuse(`QueryModule gave no ${field} entry point`);
    let entry;
    try {
      entry = wasm.getWasmTableEntry(index);
    } catch {
      entry = null; // past the table's end
    }
    if (typeof entry !== 'function') throw refuse(`its ${field} entry point ${index} is not in the module's table`);
    if (entry.length !== arity) {
      throw refuse(`its ${field} entry point ${index} takes ${entry.length} arguments where ${field} takes ${arity}`);
    }
    descriptor[field] = entry;
  }
  const name = word('name');
  if (name === 0) throw refuse('QueryModule gave no name');
  descriptor.name = wasm.UTF8ToString(name);
  return descriptor;
}
