// The native build's programs, for the browser tests to compare against.
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';

import { NATIVE } from './chromium.mjs';

export function nativeProgram(name) {
  const path = join(NATIVE, name);
  if (!existsSync(path)) throw new Error(`no ${path}: build the default preset first`);
  return path;
}

// The environment the native programs run in: the settings file skelmir
// makes on first use goes in a folder of the tests' own, not in the user's
// ~/.config.
let config;
export function nativeEnv() {
  if (!config) {
    config = mkdtempSync(join(tmpdir(), 'skelmir-native-config-'));
    process.on('exit', () => rmSync(config, { recursive: true, force: true }));
  }
  return { ...process.env, XDG_CONFIG_HOME: config };
}

// `env`: variables set for the run, over the test's own.
export function runNative(name, args, { env = {} } = {}) {
  return execFileSync(nativeProgram(name), args, {
    encoding: 'utf8',
    maxBuffer: 64 << 20,
    stdio: ['ignore', 'pipe', 'pipe'],
    env: { ...nativeEnv(), ...env },
  });
}
