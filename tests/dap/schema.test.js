// Every message of an editor-like session with zemo --dap, both ways, checked
// against the protocol's own JSON schema (vendored in schema/, see its README).
//
//   ZEMO=build/bin/zemo EXAMPLES_DIR=examples node --test tests/dap/schema.test.js
'use strict';

const { test } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const Ajv = require('ajv-draft-04');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const ZEMO = process.env.ZEMO;
const EXAMPLES = process.env.EXAMPLES_DIR;
if (!ZEMO || !EXAMPLES)
  throw new Error('set ZEMO and EXAMPLES_DIR');

const protocol = JSON.parse(fs.readFileSync(path.join(__dirname, 'schema', 'debugAdapterProtocol.json'), 'utf8'));
// The schema carries its own keywords (_enum, enumDescriptions) and formats
// (int32) that say nothing a validator can check.
const ajv = new Ajv({ strict: false, allErrors: true, validateFormats: false });
ajv.addSchema(protocol, 'dap');

const capital = (name) => name.charAt(0).toUpperCase() + name.slice(1);

// The schema's definition for one message: requests by command, responses by
// command (a failed one is an ErrorResponse), events by event name.
function definitionOf(message) {
  if (message.type === 'request')
    return `${capital(message.command)}Request`;
  if (message.type === 'response')
    return message.success ? `${capital(message.command)}Response` : 'ErrorResponse';
  if (message.type === 'event')
    return `${capital(message.event)}Event`;
  return 'ProtocolMessage';
}

// What is wrong with each recorded message, one line each; empty when all hold.
function schemaFaults(messages) {
  const faults = [];
  for (const { direction, message } of messages) {
    const name = definitionOf(message);
    const validate = protocol.definitions[name] ? ajv.getSchema(`dap#/definitions/${name}`) : null;
    const shown = `${direction} ${JSON.stringify(message)}`;
    if (!validate)
      faults.push(`${shown}\n    no definition ${name} in the schema`);
    else if (!validate(message))
      faults.push(`${shown}\n    ${name}: ${ajv.errorsText(validate.errors, { separator: '; ' })}`);
  }
  return faults;
}

test('the checker finds a message that breaks the schema', () => {
  const faults = schemaFaults([
    { direction: '<-', message: { seq: 3, type: 'event', event: 'stopped', body: { threadId: 1 } } },
    { direction: '<-', message: { seq: 4, type: 'response', request_seq: 2, command: 'threads', success: true,
                                  body: { threads: [{ id: '1', name: 'main' }] } } },
    { direction: '<-', message: { seq: 5, type: 'event', event: 'noSuchEvent' } },
    { direction: '<-', message: { seq: 6, type: 'response', request_seq: 3, command: 'next', success: true } },
  ]);
  assert.strictEqual(faults.length, 3, faults.join('\n'));
  assert.match(faults[0], /StoppedEvent: .*reason/);
  assert.match(faults[1], /ThreadsResponse: .*id.* must be integer/);
  assert.match(faults[2], /no definition NoSuchEventEvent/);
});

test('a whole editor session keeps to the protocol schema, both ways', async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zemo-dap-schema-'));
  for (const name of ['blink.omf', 'blink.cdb', 'blink.c'])
    fs.copyFileSync(path.join(EXAMPLES, name), path.join(dir, name));
  const env = { ...process.env, HOME: dir };
  delete env.XDG_CONFIG_HOME;
  const dc = new DebugClient(ZEMO, '--dap', 'zemo', { cwd: dir, env }, !!process.env.ZEMO_DAP_STDERR);
  dc.defaultTimeout = 10000;
  await dc.start();

  // Every message as it crossed the pipe: what the client wrote, what it read.
  const messages = [];
  const write = dc.outputStream.write.bind(dc.outputStream);
  dc.outputStream.write = (data, ...rest) => {
    const text = String(data);
    messages.push({ direction: '->', message: JSON.parse(text.slice(text.indexOf('\r\n\r\n') + 4)) });
    return write(data, ...rest);
  };
  const dispatch = dc.dispatch.bind(dc);
  dc.dispatch = (body) => {
    messages.push({ direction: '<-', message: JSON.parse(body) });
    dispatch(body);
  };
  let serial = '';
  dc.on('output', (e) => {
    if (e.body.category === 'stdout')
      serial += e.body.output;
  });

  const source = path.join(dir, 'blink.c');
  const lines = fs.readFileSync(source, 'utf8').split('\n');
  const lineOf = (text) => lines.findIndex((l) => l.includes(text)) + 1;
  const callLine = lineOf('put_text("tick ");');
  const stopped = async (reason) => {
    const event = await dc.waitForEvent('stopped');
    assert.strictEqual(event.body.reason, reason);
    return event;
  };

  try {
    await dc.initializeRequest({ clientID: 'vscode', clientName: 'Visual Studio Code', adapterID: 'zemo',
                                 pathFormat: 'path', linesStartAt1: true, columnsStartAt1: true,
                                 supportsVariableType: true, supportsVariablePaging: true,
                                 supportsRunInTerminalRequest: true, locale: 'en', supportsMemoryReferences: true,
                                 supportsProgressReporting: true, supportsInvalidatedEvent: true,
                                 supportsMemoryEvent: true });
    let answer;
    await Promise.all([
      dc.waitForEvent('initialized')
        .then(() => dc.setBreakpointsRequest({
          source: { path: source, name: 'blink.c' },
          breakpoints: [
            { line: lineOf('last = now;'), logMessage: 'slot {next_slot}' },
            { line: lineOf('history[next_slot].level'), condition: 'next_slot ==' },
            { line: callLine },
          ],
          lines: [lineOf('last = now;'), lineOf('history[next_slot].level'), callLine],
          sourceModified: false,
        }))
        .then((r) => { answer = r; })
        .then(() => dc.setExceptionBreakpointsRequest({ filters: [] }))
        .then(() => dc.configurationDoneRequest()),
      dc.launchRequest({ type: 'zemo', request: 'launch', name: 'blink', program: path.join(dir, 'blink.omf'),
                         __sessionId: 'a1b2' }),
      stopped('breakpoint'),
    ]);
    assert.deepStrictEqual(answer.body.breakpoints.map((b) => b.verified), [true, false, true]);

    const threads = await dc.threadsRequest();
    const threadId = threads.body.threads[0].id;
    const trace = await dc.stackTraceRequest({ threadId, startFrame: 0, levels: 20 });
    const frameId = trace.body.stackFrames[0].id;
    const scopes = await dc.scopesRequest({ frameId });
    for (const s of scopes.body.scopes) {
      const vars = await dc.variablesRequest({ variablesReference: s.variablesReference });
      const nested = vars.body.variables.find((v) => v.variablesReference > 0);
      if (nested)
        await dc.variablesRequest({ variablesReference: nested.variablesReference, filter: 'indexed', start: 0,
                                    count: 2 });
    }
    await dc.evaluateRequest({ expression: 'ticks', context: 'watch', frameId });
    await dc.evaluateRequest({ expression: 'now', context: 'hover', frameId });
    await dc.evaluateRequest({ expression: '$m X 0x20 0x77', context: 'repl', frameId });
    await assert.rejects(dc.evaluateRequest({ expression: 'no_such_name +', context: 'repl', frameId }));

    await dc.setBreakpointsRequest({ source: { path: source }, breakpoints: [] });
    dc.nextRequest({ threadId });
    await stopped('step');
    await dc.stackTraceRequest({ threadId, startFrame: 0, levels: 20 });
    dc.stepInRequest({ threadId });
    await stopped('step');
    await dc.stackTraceRequest({ threadId, startFrame: 0, levels: 20 });

    // The example loops for ever: it runs on until a pause, then a terminate
    // ends it.
    const before = serial.length;
    dc.continueRequest({ threadId });
    const deadline = Date.now() + dc.defaultTimeout;
    while (serial.length === before && Date.now() < deadline)
      await new Promise((resolve) => setTimeout(resolve, 20));
    assert.ok(serial.length > before, 'the program sent nothing after continue');
    dc.pauseRequest({ threadId });
    await stopped('pause');
    await Promise.all([dc.waitForEvent('exited'), dc.waitForEvent('terminated'), dc.terminateRequest({})]);
    const exit = new Promise((resolve) => dc._adapterProcess.once('exit', resolve));
    await dc.disconnectRequest({ restart: false });
    await exit;
  } finally {
    dc.stopAdapter();
    fs.rmSync(dir, { recursive: true, force: true });
  }

  const seen = (direction, type) => messages.filter((m) => m.direction === direction && m.message.type === type);
  assert.ok(seen('->', 'request').length >= 20, 'the session sent too few requests');
  assert.ok(seen('<-', 'event').some((m) => m.message.event === 'output'), 'no output event came');
  assert.deepStrictEqual(schemaFaults(messages), [],
                         `messages break the protocol schema:\n${schemaFaults(messages).join('\n')}`);
});
