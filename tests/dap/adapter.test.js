// zemo --dap driven by the Debug Adapter Protocol's own test client, the way
// an editor drives it: launch, breakpoints, stops, stack, variables, stepping,
// data breakpoints, serial output, the end of the program.
//
//   ZEMO=build/bin/zemo EXAMPLES_DIR=examples FIXTURE_DIR=tests/fixtures node --test tests/dap
'use strict';

const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { DebugClient } = require('@vscode/debugadapter-testsupport');

const ZEMO = process.env.ZEMO;
const EXAMPLES = process.env.EXAMPLES_DIR;
const FIXTURES = process.env.FIXTURE_DIR;
if (!ZEMO || !EXAMPLES || !FIXTURES)
  throw new Error('set ZEMO, EXAMPLES_DIR and FIXTURE_DIR');

let dir;
let dc;
let serial;
let disconnected;

// What the program sent through its serial port, as the client got it, once
// it holds the text.
function serialText(text) {
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`no serial output "${text}"; got "${serial}"`)),
                             dc.defaultTimeout);
    const check = () => {
      if (!serial.includes(text))
        return;
      clearTimeout(timer);
      resolve(serial);
    };
    check();
    dc.on('output', check);
  });
}

// Each test works on copies in a directory of its own (the settings file
// lands there too).
beforeEach(async () => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zemo-dap-client-'));
  for (const name of ['blink.omf', 'blink.cdb', 'blink.c'])
    fs.copyFileSync(path.join(EXAMPLES, name), path.join(dir, name));
  for (const name of ['sortsum.ihx', 'echo.ihx', 'stackwrap.ihx'])
    fs.copyFileSync(path.join(FIXTURES, 'programs', name), path.join(dir, name));
  // HOME too: the user's own settings (a processor list of theirs) must not
  // reach the adapter under test.
  const env = { ...process.env, HOME: dir };
  delete env.XDG_CONFIG_HOME;
  dc = new DebugClient(ZEMO, '--dap', 'zemo', { cwd: dir, env }, !!process.env.ZEMO_DAP_STDERR);
  dc.defaultTimeout = 10000;
  serial = '';
  disconnected = false;
  dc.on('output', (e) => {
    if (e.body.category === 'stdout')
      serial += e.body.output;
  });
  await dc.start();
});

afterEach(async () => {
  const proc = dc._adapterProcess;
  const ended = () => proc.exitCode !== null || proc.signalCode !== null;
  if (ended()) {
    dc.stopAdapter();
    assert.fail(`zemo --dap ended by itself with ${proc.exitCode ?? proc.signalCode}`);
  }
  // Every session ends with a disconnect, after which the adapter ends by
  // itself and cleanly (under the sanitizers a leak or a fault shows in its
  // exit status).
  const exit = new Promise((resolve) => proc.once('exit', resolve));
  if (!disconnected)
    await dc.disconnectRequest({});
  if (!ended())
    await exit;
  dc.stopAdapter();
  fs.rmSync(dir, { recursive: true, force: true });
  assert.strictEqual(proc.exitCode, 0, `zemo --dap ended with ${proc.exitCode ?? proc.signalCode}`);
});

const source = () => path.join(dir, 'blink.c');
const program = () => path.join(dir, 'blink.omf');

// Line numbers of the example, found by their text so an edit of the
// example does not silently move the test.
function lineOf(text) {
  const lines = fs.readFileSync(path.join(EXAMPLES, 'blink.c'), 'utf8').split('\n');
  const index = lines.findIndex((l) => l.includes(text));
  assert.ok(index >= 0, `no line "${text}" in the example`);
  return index + 1;
}

async function stoppedAt(reason, line) {
  const stopped = await dc.waitForEvent('stopped');
  assert.strictEqual(stopped.body.reason, reason);
  const trace = await dc.stackTraceRequest({ threadId: stopped.body.threadId });
  const top = trace.body.stackFrames[0];
  if (line !== undefined) {
    assert.strictEqual(top.line, line);
    assert.strictEqual(top.source.path, source());
  }
  return { stopped, trace, top };
}

async function variablesOf(reference) {
  const response = await dc.variablesRequest({ variablesReference: reference });
  return response.body.variables;
}

async function scope(frameId, name) {
  const scopes = await dc.scopesRequest({ frameId });
  const found = scopes.body.scopes.find((s) => s.name === name);
  assert.ok(found, `no scope ${name} in ${scopes.body.scopes.map((s) => s.name)}`);
  return found.variablesReference;
}

test('a breakpoint on a C line stops there, with stack, scopes and variables', async () => {
  const loopLine = lineOf('last = now;');
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine }] }))
      .then((r) => {
        assert.strictEqual(r.body.breakpoints[0].verified, true);
        assert.strictEqual(r.body.breakpoints[0].line, loopLine);
      })
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: program() }),
    stoppedAt('breakpoint', loopLine),
  ]);
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].name, 'main');

  const scopes = await dc.scopesRequest({ frameId: 0 });
  assert.deepStrictEqual(scopes.body.scopes.map((s) => s.name), ['Locals', 'Globals', 'Registers', 'SFRs']);
  const locals = await variablesOf(await scope(0, 'Locals'));
  assert.deepStrictEqual(locals.map((v) => v.name).sort(), ['last', 'now']);
  // Both live in registers: no memory to show or to break on.
  for (const v of locals)
    assert.strictEqual(v.memoryReference, undefined, v.name);
  const inRegister = await dc.dataBreakpointInfoRequest({ variablesReference: await scope(0, 'Locals'), name: 'now' });
  assert.strictEqual(inRegister.body.dataId, null);
  const hovered = await dc.evaluateRequest({ expression: 'now', context: 'hover', frameId: 0 });
  assert.strictEqual(hovered.body.memoryReference, undefined);
  const globals = await variablesOf(await scope(0, 'Globals'));
  assert.match(globals.find((v) => v.name === 'next_slot').memoryReference, /^D:0x00[0-9A-F]{2}$/);
  for (const name of ['ticks', 'history', 'next_slot'])
    assert.ok(globals.some((v) => v.name === name), `no global ${name}`);
  assert.ok(!globals.some((v) => v.name === 'main'), 'functions are no variables');
  // A structure in an array, from the program's SDCC debug file.
  const history = globals.find((v) => v.name === 'history');
  assert.ok(history.variablesReference > 0, 'history does not expand');
  const slots = await variablesOf(history.variablesReference);
  assert.deepStrictEqual(slots.map((v) => v.name), ['[0]', '[1]', '[2]', '[3]']);
  assert.strictEqual(history.indexedVariables, 4);
  const members = await variablesOf(slots[1].variablesReference);
  assert.deepStrictEqual(members.map((v) => v.name), ['tick', 'level']);
  const tick = await dc.evaluateRequest({ expression: members[0].evaluateName, context: 'watch', frameId: 0 });
  assert.strictEqual(tick.body.result, members[0].value);

  const registers = await variablesOf(await scope(0, 'Registers'));
  const sp = registers.find((v) => v.name === 'SP');
  assert.match(sp.value, /^0x[0-9A-F]{2}$/);
  const b = await dc.setVariableRequest({ variablesReference: await scope(0, 'Registers'), name: 'B', value: '0x5A' });
  assert.strictEqual(b.body.value, '0x5A');
  // A register takes what the register window takes: no sign, and its width.
  await assert.rejects(dc.setVariableRequest({ variablesReference: await scope(0, 'Registers'), name: 'B', value: '+5' }),
                       /no number/);
  await assert.rejects(dc.setVariableRequest({ variablesReference: await scope(0, 'Registers'), name: 'B', value: '0x100' }),
                       /does not fit in 1 byte/);
  const bSfr = await dc.evaluateRequest({ expression: 'B', context: 'watch', frameId: 0 });
  assert.strictEqual(bSfr.body.result, '0x5A');
  const sfrs = await variablesOf(await scope(0, 'SFRs'));
  // Mode 1, receiver on, as serial_init left it (TI comes and goes).
  assert.strictEqual(parseInt(sfrs.find((v) => v.name === 'SCON').value, 16) & 0xF0, 0x50);

  // The watch value of a global, and the same through the local's frame.
  const ticks = await dc.evaluateRequest({ expression: 'ticks', context: 'watch', frameId: 0 });
  assert.match(ticks.body.result, /^0x[0-9A-F]+$/);
  // Decimal when the client asks for it, in evaluate and variables alike.
  const decimal = await dc.evaluateRequest({ expression: 'ticks', context: 'watch', frameId: 0, format: { hex: false } });
  assert.match(decimal.body.result, /^[0-9]+$/);
  assert.strictEqual(Number(decimal.body.result), parseInt(ticks.body.result, 16));
  const localsReference = await scope(0, 'Locals');
  const inDecimal = await dc.variablesRequest({ variablesReference: localsReference, format: { hex: false } });
  const inHex = await variablesOf(localsReference);
  for (const v of inDecimal.body.variables) {
    assert.match(v.value, /^[0-9]+$/, v.name);
    assert.strictEqual(Number(v.value), parseInt(inHex.find((h) => h.name === v.name).value, 16), v.name);
  }
  const now = locals.find((v) => v.name === 'now');
  const hover = await dc.evaluateRequest({ expression: 'now', context: 'hover', frameId: 0 });
  assert.strictEqual(hover.body.result, now.value);
  await assert.rejects(dc.evaluateRequest({ expression: 'no_such_name', context: 'watch', frameId: 0 }),
                       /illegal expression/);

  // Set a variable, and see the program's memory hold it.
  const set = await dc.setVariableRequest({ variablesReference: await scope(0, 'Locals'), name: 'last', value: '0x1234' });
  assert.strictEqual(set.body.value, '0x1234');
  const again = await dc.evaluateRequest({ expression: 'last', context: 'watch', frameId: 0 });
  assert.strictEqual(again.body.result, '0x1234');
  await assert.rejects(dc.setVariableRequest({ variablesReference: await scope(0, 'Locals'), name: 'last', value: 'x' }),
                       /cannot set/);
});

test('variables and evaluate results carry their C types for a client that shows them', async () => {
  const loopLine = lineOf('last = now;');
  await dc.initializeRequest({ adapterID: 'zemo', linesStartAt1: true, columnsStartAt1: true, pathFormat: 'path',
                               supportsVariableType: true });
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launchRequest({ program: program() }),
    stoppedAt('breakpoint', loopLine),
  ]);
  const locals = await variablesOf(await scope(0, 'Locals'));
  assert.deepStrictEqual(locals.map((v) => [v.name, v.type]).sort(), [['last', 'unsigned int'], ['now', 'unsigned int']]);
  const globals = await variablesOf(await scope(0, 'Globals'));
  const typeOf = (name) => globals.find((v) => v.name === name).type;
  assert.strictEqual(typeOf('history'), 'struct reading [4]');
  assert.strictEqual(typeOf('next_slot'), 'unsigned char');
  const slots = await variablesOf(globals.find((v) => v.name === 'history').variablesReference);
  assert.strictEqual(slots[0].type, 'struct reading');
  const members = await variablesOf(slots[0].variablesReference);
  assert.deepStrictEqual(members.map((v) => v.type), ['unsigned int', 'unsigned char']);
  const sfrs = await variablesOf(await scope(0, 'SFRs'));
  assert.strictEqual(sfrs.find((v) => v.name === 'SCON').type, 'unsigned char');

  const evaluated = await dc.evaluateRequest({ expression: 'history[1]', context: 'watch', frameId: 0 });
  assert.strictEqual(evaluated.body.type, 'struct reading');
  const sum = await dc.evaluateRequest({ expression: 'now + 1', context: 'watch', frameId: 0 });
  assert.strictEqual(sum.body.type, 'unsigned int');
});

test('conditions, hit counts, function and instruction breakpoints', async () => {
  const loopLine = lineOf('last = now;');
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({
        source: { path: source() },
        breakpoints: [{ line: loopLine, condition: 'next_slot == 2' }],
      }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: program() }),
    stoppedAt('breakpoint', loopLine),
  ]);
  let slot = await dc.evaluateRequest({ expression: 'next_slot', context: 'watch', frameId: 0 });
  assert.strictEqual(slot.body.result, '0x02');

  // The third time the line is reached after this stop.
  await dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine, hitCondition: '3' }] });
  dc.continueRequest({ threadId: 1 });
  await stoppedAt('breakpoint', loopLine);
  slot = await dc.evaluateRequest({ expression: 'next_slot', context: 'watch', frameId: 0 });
  assert.strictEqual(slot.body.result, '0x01');  // two loops later, four slots round
  await dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [] });

  const fn = await dc.setFunctionBreakpointsRequest({ breakpoints: [{ name: 'average' }, { name: 'no_such' }] });
  assert.deepStrictEqual(fn.body.breakpoints.map((b) => b.verified), [true, false]);
  dc.continueRequest({ threadId: 1 });
  const inAverage = await stoppedAt('function breakpoint');
  assert.strictEqual(inAverage.top.name, 'average');
  assert.deepStrictEqual(inAverage.stopped.body.hitBreakpointIds, [fn.body.breakpoints[0].id]);
  await dc.setFunctionBreakpointsRequest({ breakpoints: [] });

  const at = inAverage.trace.body.stackFrames[1].instructionPointerReference;
  const ins = await dc.customRequest('setInstructionBreakpoints', { breakpoints: [{ instructionReference: at }] });
  assert.strictEqual(ins.body.breakpoints[0].verified, true);
  dc.continueRequest({ threadId: 1 });
  const back = await stoppedAt('instruction breakpoint');
  assert.strictEqual(back.top.instructionPointerReference, at);
  assert.deepStrictEqual(back.stopped.body.hitBreakpointIds, [ins.body.breakpoints[0].id]);
});

test('logpoints print and go on; faulty conditions, hit counts and messages are refused when set', async () => {
  const init = await dc.initializeRequest({ adapterID: 'zemo', linesStartAt1: true, columnsStartAt1: true,
                                            pathFormat: 'path' });
  assert.strictEqual(init.body.supportsLogPoints, true);
  const logs = [];
  dc.on('output', (e) => {
    if (e.body.category === 'console' && e.body.output.startsWith('slot '))
      logs.push(e.body.output);
  });
  const lines = ['last = now;', 'history[next_slot].tick = now;', 'history[next_slot].level', 'next_slot = (next_slot',
                 'put_text("tick ");', 'put_hex(now);'].map(lineOf);
  let answer;
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({
        source: { path: source() },
        breakpoints: [
          { line: lines[0], logMessage: 'slot {next_slot} \\{x\\}' },
          { line: lines[1], condition: 'next_slot == 3' },
          { line: lines[2], condition: 'next_slot ==' },
          { line: lines[3], hitCondition: 'abc' },
          { line: lines[4], condition: 'no_such > 1' },
          { line: lines[5], logMessage: 'now {now +}' },
        ],
      }))
      .then((r) => { answer = r; })
      .then(() => dc.configurationDoneRequest()),
    dc.launchRequest({ program: program() }),
    stoppedAt('breakpoint', lines[1]),
  ]);
  const shown = answer.body.breakpoints;
  assert.deepStrictEqual(shown.map((b) => b.verified), [true, true, false, false, false, false]);
  assert.match(shown[2].message, /condition "next_slot ==" is faulty: the expression ends where an operand belongs/);
  assert.match(shown[3].message, /hit count "abc" is not a number/);
  assert.match(shown[4].message, /unknown name 'no_such'/);
  assert.match(shown[5].message, /"\{now \+\}" is faulty/);
  // The logpoint's line ran four times before the condition held; it never stopped.
  assert.deepStrictEqual(logs, ['slot 0x00 {x}\n', 'slot 0x01 {x}\n', 'slot 0x02 {x}\n', 'slot 0x03 {x}\n']);
  const slot = await dc.evaluateRequest({ expression: 'next_slot', context: 'watch', frameId: 0 });
  assert.strictEqual(slot.body.result, '0x03');
});

test('step over, into and out of a call', async () => {
  const callLine = lineOf('put_text("tick ");');
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: callLine }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: program() }),
    stoppedAt('breakpoint', callLine),
  ]);
  await dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [] });

  // Step Into stops at the first line reached, in an interrupt routine too.
  // When timer 0 next overflows depends on how fast the serial line took the
  // bytes before this stop, so its interrupt is held off for this one step.
  const ie = (await variablesOf(await scope(0, 'SFRs'))).find((v) => v.name === 'IE').value;
  await dc.setVariableRequest({ variablesReference: await scope(0, 'SFRs'), name: 'IE', value: '0x00' });
  dc.stepInRequest({ threadId: 1 });
  const into = await stoppedAt('step');
  assert.strictEqual(into.top.name, 'put_text');
  assert.strictEqual(into.trace.body.stackFrames[1].name, 'main');
  assert.strictEqual(into.trace.body.stackFrames[1].line, callLine);
  await dc.setVariableRequest({ variablesReference: await scope(0, 'SFRs'), name: 'IE', value: ie });

  dc.stepOutRequest({ threadId: 1 });
  const out = await stoppedAt('step');
  assert.strictEqual(out.top.name, 'main');

  dc.nextRequest({ threadId: 1 });
  const over = await stoppedAt('step');
  assert.strictEqual(over.top.name, 'main');
  assert.ok(over.top.line > callLine, `Step Over went to line ${over.top.line}`);

  // One instruction at a time in an assembler view.
  const before = over.top.instructionPointerReference;
  dc.nextRequest({ threadId: 1, granularity: 'instruction' });
  const one = await stoppedAt('step');
  assert.notStrictEqual(one.top.instructionPointerReference, before);
});

test('a data breakpoint stops the write of a global; the serial output arrives; the program ends', async () => {
  const loopLine = lineOf('last = now;');
  const writeLine = lineOf('next_slot = (next_slot + 1) % HISTORY;');
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: program() }),
    stoppedAt('breakpoint', loopLine),
  ]);
  await serialText('zemo example\r\n');
  await dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [] });

  const globals = await scope(0, 'Globals');
  const info = await dc.dataBreakpointInfoRequest({ variablesReference: globals, name: 'next_slot' });
  assert.ok(info.body.dataId, info.body.description);
  assert.deepStrictEqual(info.body.accessTypes, ['read', 'write', 'readWrite']);
  const set = await dc.setDataBreakpointsRequest({ breakpoints: [{ dataId: info.body.dataId, accessType: 'write' }] });
  assert.strictEqual(set.body.breakpoints[0].verified, true);

  dc.continueRequest({ threadId: 1 });
  const hit = await stoppedAt('data breakpoint');
  assert.match(hit.stopped.body.description, /DATA/);
  // The run stops once the writing instruction is done: on its line, or at
  // the start of the next when it was the line's last.
  assert.ok(hit.top.line === writeLine || hit.top.line === writeLine + 1, `stopped on line ${hit.top.line}`);

  await dc.setDataBreakpointsRequest({ breakpoints: [] });
  dc.continueRequest({ threadId: 1 });
  await serialText('tick ');

  // The program loops for ever: a pause stops it at once, a terminate ends it.
  dc.pauseRequest({ threadId: 1 });
  await stoppedAt('pause');
  await Promise.all([dc.waitForEvent('exited'), dc.waitForEvent('terminated'), dc.terminateRequest({})]);
  await dc.disconnectRequest({});
  disconnected = true;
});

test('a hex file halts on A5H as an exception; memory and disassembly of the halt', async () => {
  const hexPath = path.join(dir, 'sortsum.ihx');
  // The halt can come with the answer to configurationDone: waited for first.
  const [stopped] = await Promise.all([dc.waitForEvent('stopped'), dc.configurationSequence(),
                                       dc.launch({ program: hexPath })]);
  assert.strictEqual(stopped.body.reason, 'exception');
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].instructionPointerReference, '0x0100');

  const code = await dc.disassembleRequest({ memoryReference: '0x0100', instructionCount: 1 });
  assert.strictEqual(code.body.instructions[0].instructionBytes, 'A5');
  // The program left its XOR of the table in 32H.
  const data = await dc.customRequest('readMemory', { memoryReference: 'D:0x30', count: 3 });
  assert.strictEqual(Buffer.from(data.body.data, 'base64').length, 3);

  await dc.customRequest('writeMemory', { memoryReference: 'X:0x0010', data: Buffer.from([0x55, 0xAA]).toString('base64') });
  const back = await dc.customRequest('readMemory', { memoryReference: 'X:0x0010', count: 2 });
  assert.deepStrictEqual([...Buffer.from(back.body.data, 'base64')], [0x55, 0xAA]);

  // A command line in the repl runs as in the command field.
  await dc.evaluateRequest({ expression: '$m X 0x20 0x77', context: 'repl' });
  const written = await dc.customRequest('readMemory', { memoryReference: 'X:0x0020', count: 1 });
  assert.deepStrictEqual([...Buffer.from(written.body.data, 'base64')], [0x77]);
});

// tests/fixtures/programs/stackwrap.asm wraps SP to 00H at 0038H and stops
// on A5H at 0047H; a write break on XDATA 0400H is hit at 0043H.
test('a stack overflow and a data breakpoint stop with their reasons and the processor\'s text', async () => {
  const [stopped] = await Promise.all([dc.waitForEvent('stopped'), dc.configurationSequence(),
                                       dc.launch({ program: path.join(dir, 'stackwrap.ihx') })]);
  assert.strictEqual(stopped.body.reason, 'exception');
  assert.strictEqual(stopped.body.description, 'Stackoverflow at address : 0x003A');
  assert.strictEqual(stopped.body.text, 'Stackoverflow at address : 0x003A');
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].instructionPointerReference, '0x003A');

  await dc.evaluateRequest({ expression: 'b.s 0x400 W X', context: 'repl' });
  dc.continueRequest({ threadId: 1 });
  const hit = await dc.waitForEvent('stopped');
  assert.strictEqual(hit.body.reason, 'data breakpoint');
  assert.strictEqual(hit.body.description, 'XDATA-memory-write 0x0400 (PC 0x0043)');

  dc.continueRequest({ threadId: 1 });
  const halt = await dc.waitForEvent('stopped');
  assert.strictEqual(halt.body.reason, 'exception');
  assert.strictEqual(halt.body.description, 'halted at 0x0047 (A5H)');
});

test('stackOverflowStop false runs past SP wrapping to the program\'s own stop', async () => {
  const [stopped] = await Promise.all([dc.waitForEvent('stopped'), dc.configurationSequence(),
                                       dc.launch({ program: path.join(dir, 'stackwrap.ihx'), stackOverflowStop: false })]);
  assert.strictEqual(stopped.body.reason, 'exception');
  assert.strictEqual(stopped.body.description, 'halted at 0x0047 (A5H)');
  const data = await dc.customRequest('readMemory', { memoryReference: 'D:0x31', count: 3 });
  assert.deepStrictEqual([...Buffer.from(data.body.data, 'base64')], [0x11, 0x11, 0x5A]);
});

test('text typed with > in the repl reaches the program\'s receiver', async () => {
  await Promise.all([dc.configurationSequence(), dc.launch({ program: path.join(dir, 'echo.ihx') })]);
  // The program sends back what it receives, so its output shows the bytes
  // arrived one by one, in order, escapes decoded.
  await dc.evaluateRequest({ expression: '>hi\\x21\\r\\n', context: 'repl' });
  await dc.evaluateRequest({ expression: '>again', context: 'repl' });
  assert.strictEqual(await serialText('hi!\r\nagain'), 'hi!\r\nagain');
  await assert.rejects(dc.evaluateRequest({ expression: '>bad\\q', context: 'repl' }), /unknown escape/);
  dc.pauseRequest({ threadId: 1 });
  await stoppedAt('pause');
});

// The sample launch.json of the editor folder, as an editor sends its first
// configuration: it starts blink, which runs and prints.
test('the first configuration of the sample launch.json launches as it stands', async () => {
  const text = fs.readFileSync(path.join(__dirname, '..', '..', 'editors', 'vscode', 'launch.json'), 'utf8');
  const sample = JSON.parse(text.replace(/^\s*\/\/.*$/gm, ''));
  const args = JSON.parse(JSON.stringify(sample.configurations[0]).replaceAll('${workspaceFolder}', dir));
  assert.strictEqual(args.type, 'zemo');
  await Promise.all([
    dc.waitForEvent('initialized').then(() => dc.configurationDoneRequest()),
    dc.launch(args),
  ]);
  await serialText('tick ');
  dc.pauseRequest({ threadId: 1 });
  const stopped = await dc.waitForEvent('stopped');
  assert.strictEqual(stopped.body.reason, 'pause');
});

test('a workspace opens its program and stays as it was; restart resets the controller', async () => {
  const workspace = path.join(dir, 'blink.wsp');
  const text = `[Project]\r\nName=${program()}\r\n`;
  fs.writeFileSync(workspace, text);
  const loopLine = lineOf('last = now;');
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: workspace, stopOnEntry: true }),
    stoppedAt('entry'),
  ]);
  dc.continueRequest({ threadId: 1 });
  const first = await stoppedAt('breakpoint', loopLine);
  assert.deepStrictEqual(first.trace.body.stackFrames.map((f) => f.name), ['main']);

  await Promise.all([dc.restartRequest({}), stoppedAt('entry')]);
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].instructionPointerReference, '0x0000');
  // The new run keeps nothing of the one before in its stack.
  dc.continueRequest({ threadId: 1 });
  const again = await stoppedAt('breakpoint', loopLine);
  assert.deepStrictEqual(again.trace.body.stackFrames.map((f) => f.name), ['main']);
  await dc.disconnectRequest({});
  disconnected = true;
  assert.strictEqual(fs.readFileSync(workspace, 'utf8'), text);
});

test('requests in the wrong state are refused, a second launch too', async () => {
  await assert.rejects(dc.stackTraceRequest({ threadId: 1 }), /no program is launched/);
  // A file that is no program: the debugger's own message comes with the error.
  fs.writeFileSync(path.join(dir, 'broken.omf'), 'not an object file');
  await assert.rejects(dc.launchRequest({ program: path.join(dir, 'broken.omf') }),
                       /could not open .*This file contain no valid object information!/);
  await Promise.all([dc.configurationSequence(), dc.launch({ program: program() })]);
  await assert.rejects(dc.launchRequest({ program: program() }), /already launched/);
  // Running: values are not read under the run.
  await assert.rejects(dc.variablesRequest({ variablesReference: 1 }), /running/);
  const threads = await dc.threadsRequest();
  assert.strictEqual(threads.body.threads.length, 1);
  // A breakpoint set while the program runs takes effect in that run.
  const loopLine = lineOf('last = now;');
  const [set] = await Promise.all([
    dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: loopLine }] }),
    stoppedAt('breakpoint', loopLine),
  ]);
  assert.strictEqual(set.body.breakpoints[0].verified, true);
  await dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [] });
  dc.continueRequest({ threadId: 1 });
  dc.pauseRequest({ threadId: 1 });
  await stoppedAt('pause');
  // "stop" in the repl, in any case, is the command field's Stop: a pause.
  dc.continueRequest({ threadId: 1 });
  // A line the command interpreter takes is a command during a run too.
  const during = await dc.evaluateRequest({ expression: 'o.s on', context: 'repl' });
  assert.strictEqual(during.body.result, '');
  // Waited for before the answer comes: the event may arrive with it.
  await Promise.all([stoppedAt('pause'), dc.evaluateRequest({ expression: 'Stop', context: 'repl' })]);
});

test('where lines share an address, the breakpoint answer and the stop name the same line', async () => {
  // put_char: "while (!TI)" and "TI = 0;" are both recorded at one JBC.
  const waitLine = lineOf('while (!TI)');
  const clearLine = lineOf('TI = 0;');
  let answered;
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: source() }, breakpoints: [{ line: waitLine }] }))
      .then((r) => {
        answered = r.body.breakpoints[0];
        assert.strictEqual(answered.verified, true);
        assert.strictEqual(answered.line, clearLine);
      })
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: program() }),
    stoppedAt('breakpoint', clearLine),
  ]);
});

// tests/fixtures/sdcc/steps: the for line 40 has a second address range at
// its increment, and main's first statement is a call.
test('a for line stops on every pass; Step Over passes a call under a breakpoint', async () => {
  for (const name of ['steps.omf', 'steps.cdb', 'steps.c'])
    fs.copyFileSync(path.join(FIXTURES, 'sdcc', 'steps', name), path.join(dir, name));
  const steps = path.join(dir, 'steps.c');
  const at = async (reason, line) => {
    const stopped = await dc.waitForEvent('stopped');
    assert.strictEqual(stopped.body.reason, reason);
    const trace = await dc.stackTraceRequest({ threadId: 1 });
    assert.strictEqual(trace.body.stackFrames[0].line, line);
    assert.strictEqual(trace.body.stackFrames[0].source.path, steps);
    return trace.body.stackFrames[0];
  };
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: steps }, breakpoints: [{ line: 39 }, { line: 40 }] }))
      .then((r) => assert.deepStrictEqual(r.body.breakpoints.map((b) => [b.verified, b.line]), [[true, 39], [true, 40]]))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: path.join(dir, 'steps.omf') }),
    at('breakpoint', 39),
  ]);
  // start_round() is the first instruction, under the breakpoint; the step
  // ends where the next line starts, before its breakpoint is met.
  dc.nextRequest({ threadId: 1 });
  const first = await at('step', 40);
  assert.strictEqual(first.instructionPointerReference, '0x00F3');
  dc.continueRequest({ threadId: 1 });
  const increment = await at('breakpoint', 40);
  assert.strictEqual(increment.instructionPointerReference, '0x010C');
  await dc.setBreakpointsRequest({ source: { path: steps }, breakpoints: [] });
  dc.nextRequest({ threadId: 1 });
  await at('step', 41);
  dc.nextRequest({ threadId: 1 });
  await at('step', 40);
});

test('the repl answers a line that is no command and no expression with the expression\'s error', async () => {
  await Promise.all([dc.configurationSequence(), dc.launch({ program: program(), stopOnEntry: true }),
                     dc.waitForEvent('stopped')]);
  for (const line of ['zzz', '1+', 'next_slott'])
    await assert.rejects(dc.evaluateRequest({ expression: line, context: 'repl', frameId: 0 }),
                         /illegal expression: ./, line);
  // A command the interpreter refuses answers with its own message.
  await assert.rejects(dc.evaluateRequest({ expression: 'b.s no_such_place C C', context: 'repl' }), /^Error: \*\*\*/);
  // What it takes, and expressions, still answer as before.
  const command = await dc.evaluateRequest({ expression: 'b.s main C C', context: 'repl' });
  assert.strictEqual(command.body.result, '');
  const value = await dc.evaluateRequest({ expression: 'next_slot', context: 'repl', frameId: 0 });
  assert.match(value.body.result, /^0x[0-9A-F]+$/);
});

test('after the program ended only disconnect and restart are served', async () => {
  await Promise.all([dc.configurationSequence(), dc.launch({ program: program(), stopOnEntry: true }),
                     dc.waitForEvent('stopped')]);
  await Promise.all([dc.waitForEvent('exited'), dc.waitForEvent('terminated'), dc.terminateRequest({})]);
  for (const request of [() => dc.stackTraceRequest({ threadId: 1 }), () => dc.continueRequest({ threadId: 1 }),
                         () => dc.evaluateRequest({ expression: 'next_slot', context: 'repl' }),
                         () => dc.threadsRequest(), () => dc.terminateRequest({})])
    await assert.rejects(request(), /the program has ended/);
  // A restart brings the program back.
  await Promise.all([dc.restartRequest({}), stoppedAt('entry')]);
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.strictEqual(trace.body.stackFrames[0].instructionPointerReference, '0x0000');
});

// tests/fixtures/sdcc/cvalues, built as build names, stopped at the first
// line holding text (its final loop unless told).
async function stopInCvalues(build, text = 'while (1)') {
  for (const name of ['cvalues.omf', 'cvalues.cdb'])
    fs.copyFileSync(path.join(FIXTURES, 'sdcc', 'cvalues', build, name), path.join(dir, name));
  fs.copyFileSync(path.join(FIXTURES, 'sdcc', 'cvalues', 'cvalues.c'), path.join(dir, 'cvalues.c'));
  const lines = fs.readFileSync(path.join(dir, 'cvalues.c'), 'utf8').split('\n');
  const loop = lines.findIndex((l) => l.includes(text)) + 1;
  await Promise.all([
    dc.waitForEvent('initialized')
      .then(() => dc.setBreakpointsRequest({ source: { path: path.join(dir, 'cvalues.c') }, breakpoints: [{ line: loop }] }))
      .then(() => dc.configurationDoneRequest()),
    dc.launch({ program: path.join(dir, 'cvalues.omf') }),
    dc.waitForEvent('stopped'),
  ]);
}

// The XDATA array of 300 bytes, the last set to 2BH.
test('an array tells its length and is read a page at a time, by decimal index', async () => {
  await stopInCvalues('small');
  const big = (await variablesOf(await scope(0, 'Globals'))).find((v) => v.name === 'big');
  assert.strictEqual(big.indexedVariables, 300);
  const page = async (args) =>
    (await dc.variablesRequest({ variablesReference: big.variablesReference, ...args })).body.variables;
  const tail = await page({ filter: 'indexed', start: 299, count: 1 });
  assert.deepStrictEqual(tail.map((v) => [v.name, v.value]), [['[299]', '0x2B']]);
  const middle = await page({ filter: 'indexed', start: 100, count: 50 });
  assert.strictEqual(middle.length, 50);
  assert.deepStrictEqual([middle[0].name, middle[49].name], ['[100]', '[149]']);
  // Past the end nothing is invented; an array has no named children.
  assert.strictEqual((await page({ filter: 'indexed', start: 298, count: 10 })).length, 2);
  assert.deepStrictEqual(await page({ filter: 'named' }), []);
  assert.strictEqual((await page({})).length, 300);
  const element = await dc.evaluateRequest({ expression: tail[0].evaluateName, context: 'watch', frameId: 0 });
  assert.strictEqual(element.body.result, '0x2B');
  const whole = await dc.evaluateRequest({ expression: 'big', context: 'watch', frameId: 0 });
  assert.strictEqual(whole.body.indexedVariables, 300);
  // An element is set through its decimal name.
  await dc.setVariableRequest({ variablesReference: big.variablesReference, name: '[7]', value: '0x42' });
  assert.strictEqual((await page({ filter: 'indexed', start: 7, count: 1 }))[0].value, '0x42');
});

test('values show as editors show them: signed in decimal, characters with their character, the rest in hex', async () => {
  await stopInCvalues('small');
  const globals = await variablesOf(await scope(0, 'Globals'));
  const valueOf = (name) => globals.find((v) => v.name === name).value;
  for (const [name, value] of [
    ['sc', "-5 '\\xFB'"], ['i_neg', '-2'], ['i_pos', '300'], ['l_big', '-225534'], ['ll', '-5'],
    ['uc', '0x41'], ['ch', '0x5A'], ['ui', '0xEA60'], ['ul', '0xB2D05E00'], ['ready', 'TRUE'],
  ])
    assert.strictEqual(valueOf(name), value, name);
  assert.match(valueOf('p'), /0x[0-9A-F]+$/);
  // Watch, hover and a structure's members alike; hex when the client asks.
  const watch = async (expression, args) =>
    (await dc.evaluateRequest({ expression, context: 'watch', frameId: 0, ...args })).body.result;
  assert.strictEqual(await watch('i_neg'), '-2');
  assert.strictEqual(await watch('sc', { context: 'hover' }), "-5 '\\xFB'");
  assert.strictEqual(await watch('(signed char)65'), "65 'A'");
  assert.strictEqual(await watch('(signed char)39'), "39 '\\''");
  assert.strictEqual(await watch('i_neg', { format: { hex: true } }), '0xFFFE');
  assert.strictEqual(await watch('sc', { format: { hex: true } }), "0xFB");
  assert.strictEqual(await watch('i_neg', { format: { hex: false } }), '-2');
  const item = (await variablesOf(await scope(0, 'Globals'))).find((v) => v.name === 'items');
  const first = (await dc.variablesRequest({ variablesReference: item.variablesReference, filter: 'indexed', start: 0, count: 1 })).body.variables[0];
  const members = await variablesOf(first.variablesReference);
  assert.deepStrictEqual(members.filter((m) => m.name === 'id' || m.name === 'value').map((m) => [m.name, m.value]),
                         [['id', '0x01'], ['value', '100']]);
  // Written in decimal, shown in decimal.
  const set = await dc.setVariableRequest({ variablesReference: await scope(0, 'Globals'), name: 'i_pos', value: '-300' });
  assert.strictEqual(set.body.value, '-300');
});

// hidden(13) has a parameter n in registers and a local "shadow" over the
// global (777), and has set shadow_count to 39; main, its caller, sees
// neither name. The large model keeps n.
test('hover and watch see the names of the frame asked for: its scope, its module, then the globals', async () => {
  await stopInCvalues('large', 'seen = 1;');
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.deepStrictEqual(trace.body.stackFrames.slice(0, 2).map((f) => f.name), ['hidden', 'main']);
  const inFrame = async (expression, frameId, context = 'hover') =>
    (await dc.evaluateRequest({ expression, context, frameId })).body.result;
  assert.strictEqual(await inFrame('n', 0), '0x0D');
  assert.notStrictEqual(await inFrame('shadow', 0), '777');
  assert.strictEqual(await inFrame('shadow', 1), '777');
  assert.strictEqual(await inFrame('shadow + 1', 1, 'watch'), '778');
  assert.strictEqual(await inFrame('shadow - shadow_count', 1, 'watch'), String(777 - 39));
  assert.strictEqual(await inFrame('items[1].value', 1, 'watch'), '200');
  await assert.rejects(inFrame('n', 1), /"n" is not in scope here/);
  await assert.rejects(inFrame('shadow + n', 1, 'watch'), /"n" is not in scope here/);
  // Qualified names and literals are left as written.
  assert.strictEqual(await inFrame('cvalues:hidden:n', 1, 'watch'), '0x0D');
  assert.strictEqual(await inFrame("(signed char)'n'", 1, 'watch'), "110 'n'");
});

test('a plain char built signed shows its character', async () => {
  await stopInCvalues('schar');
  const globals = await variablesOf(await scope(0, 'Globals'));
  assert.strictEqual(globals.find((v) => v.name === 'ch').value, "90 'Z'");
});

test('a source is known by its resolved path; its file name alone only for a source not where the records say', async () => {
  const loopLine = lineOf('last = now;');
  fs.mkdirSync(path.join(dir, 'elsewhere'));
  fs.copyFileSync(source(), path.join(dir, 'elsewhere', 'blink.c'));
  fs.symlinkSync(dir, path.join(dir, 'link'));
  const verified = async (file) => {
    const r = await dc.setBreakpointsRequest({ source: { path: file }, breakpoints: [{ line: loopLine }] });
    return r.body.breakpoints[0].verified;
  };
  await Promise.all([dc.waitForEvent('initialized'), dc.launch({ program: program(), stopOnEntry: true })]);
  assert.strictEqual(await verified(path.join(dir, 'elsewhere', 'blink.c')), false);
  assert.strictEqual(await verified(path.join(dir, 'link', 'blink.c')), true);
  assert.strictEqual(await verified(path.join(dir, 'elsewhere', '..', 'blink.c')), true);
  // The program's own source gone (a copied tree): the one file of its name is it.
  fs.rmSync(source());
  assert.strictEqual(await verified(path.join(dir, 'elsewhere', 'blink.c')), true);
  await dc.configurationDoneRequest();
});

test('breakpoints the console sets, disables, enables and clears reach the editor as breakpoint events', async () => {
  const events = [];
  dc.on('breakpoint', (e) => events.push(e.body));
  await Promise.all([dc.configurationSequence(), dc.launch({ program: program(), stopOnEntry: true }),
                     dc.waitForEvent('stopped')]);
  const after = async (line) => {
    events.length = 0;
    await dc.evaluateRequest({ expression: line, context: 'repl' });
    return events.map((e) => [e.reason, e.breakpoint.verified]);
  };
  assert.deepStrictEqual(await after('b.s average C C'), [['new', true]]);
  const set = events[0].breakpoint;
  const trace = await dc.stackTraceRequest({ threadId: 1 });
  assert.ok(set.id > 0);
  assert.strictEqual(set.source.path, source());
  assert.ok(set.line > 0);
  assert.deepStrictEqual(await after('b.d average'), [['changed', false]]);
  assert.deepStrictEqual(await after('b.a average'), [['changed', true]]);
  assert.ok(events.every((e) => e.breakpoint.id === set.id));
  // The run stops there, as at any breakpoint.
  dc.continueRequest({ threadId: 1 });
  const inAverage = await stoppedAt('breakpoint');
  assert.strictEqual(inAverage.top.name, 'average');
  assert.strictEqual(inAverage.top.line, set.line);
  assert.notStrictEqual(trace.body.stackFrames[0].name, 'average');
  assert.deepStrictEqual(await after('b.c average'), [['removed', false]]);
  assert.strictEqual(events[0].breakpoint.id, set.id);
  // Nothing changed, nothing said.
  assert.deepStrictEqual(await after('o.s on'), []);
});

test('a breakpoint the workspace sets is listed in the editor, and its stop is a breakpoint stop', async () => {
  const workspace = path.join(dir, 'blink.wsp');
  fs.writeFileSync(workspace, `[Project]\r\nName=${program()}\r\nBreakpoint0=b.s average C C\r\n`);
  const [listed] = await Promise.all([dc.waitForEvent('breakpoint'), dc.configurationSequence(),
                                      dc.launch({ program: workspace })]);
  assert.strictEqual(listed.body.reason, 'new');
  assert.strictEqual(listed.body.breakpoint.source.path, source());
  const stop = await stoppedAt('breakpoint');
  assert.strictEqual(stop.top.name, 'average');
  assert.strictEqual(stop.top.line, listed.body.breakpoint.line);
});
