// Starts "zemo --dap" for debug sessions of type "zemo"; the adapter itself
// is the zemo executable.
'use strict';

const vscode = require('vscode');

function activate(context) {
  context.subscriptions.push(vscode.debug.registerDebugAdapterDescriptorFactory('zemo', {
    createDebugAdapterDescriptor() {
      const zemo = vscode.workspace.getConfiguration('zemo').get('path') || 'zemo';
      return new vscode.DebugAdapterExecutable(zemo, ['--dap']);
    },
  }));
}

function deactivate() {}

module.exports = { activate, deactivate };
