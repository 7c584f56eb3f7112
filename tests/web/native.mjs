// The native build's programs, for the browser tests to compare against.
import { execFileSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { join } from 'node:path';

import { NATIVE } from './chromium.mjs';

export function nativeProgram(name) {
  const path = join(NATIVE, name);
  if (!existsSync(path)) throw new Error(`no ${path}: build the default preset first`);
  return path;
}

// `env`: variables set for the run, over the test's own.
export function runNative(name, args, { env = {} } = {}) {
  return execFileSync(nativeProgram(name), args, {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...process.env, ...env },
  });
}
