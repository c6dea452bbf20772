// The VS Code extension folder: its package.json declares the debugger type
// and the launch attributes the adapter reads, and its code starts
// "zemo --dap" (with the path setting) for sessions of that type. The editor
// API is stood in for, so this runs without an editor.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const path = require('node:path');
const Module = require('node:module');

const folder = path.join(__dirname, '..', '..', 'editors', 'vscode');

test('package.json contributes the zemo debugger with the launch attributes of the adapter', () => {
  const manifest = JSON.parse(fs.readFileSync(path.join(folder, 'package.json'), 'utf8'));
  const debuggers = manifest.contributes.debuggers;
  assert.strictEqual(debuggers.length, 1);
  assert.strictEqual(debuggers[0].type, 'zemo');
  const launch = debuggers[0].configurationAttributes.launch;
  assert.deepStrictEqual(launch.required, ['program']);
  assert.deepStrictEqual(Object.keys(launch.properties).sort(),
                         ['cpuClock', 'processor', 'program', 'sourceDirectory', 'stimulationFile', 'stopOnEntry']);
  // The sample configuration uses only declared attributes.
  const sample = JSON.parse(fs.readFileSync(path.join(folder, 'launch.json'), 'utf8').replace(/^\s*\/\/.*$/mg, ''));
  for (const configuration of sample.configurations) {
    assert.strictEqual(configuration.type, 'zemo');
    for (const key of Object.keys(configuration))
      assert.ok(['type', 'request', 'name'].includes(key) || key in launch.properties, `undeclared ${key}`);
  }
  assert.ok(fs.existsSync(path.join(folder, manifest.main)));
});

test('the extension starts zemo --dap, from the path setting', () => {
  const registered = {};
  const fakeVscode = {
    debug: {
      registerDebugAdapterDescriptorFactory: (type, factory) => {
        registered[type] = factory;
        return { dispose() {} };
      },
    },
    workspace: { getConfiguration: () => ({ get: () => '/opt/zemo/bin/zemo' }) },
    DebugAdapterExecutable: class {
      constructor(command, args) {
        this.command = command;
        this.args = args;
      }
    },
  };
  const load = Module._load;
  Module._load = (request, ...rest) => (request === 'vscode' ? fakeVscode : load(request, ...rest));
  try {
    const extension = require(path.join(folder, 'extension.js'));
    const context = { subscriptions: [] };
    extension.activate(context);
    assert.strictEqual(context.subscriptions.length, 1);
    const descriptor = registered.zemo.createDebugAdapterDescriptor({});
    assert.strictEqual(descriptor.command, '/opt/zemo/bin/zemo');
    assert.deepStrictEqual(descriptor.args, ['--dap']);
  } finally {
    Module._load = load;
  }
});
