// Loads a trace with the trace engine of Chrome's DevTools (the model its
// performance panel builds from a trace file) and checks what it made of it.
//
//     node trace_engine_load.mjs ENGINE_FOLDER TRACE
//
// ENGINE_FOLDER is the npm prefix the engine was installed into. Prints one
// line and exits 0 when the engine took every event and named every thread
// as the trace's metadata does; exits 1 with the reason otherwise.
import fs from 'node:fs';
import path from 'node:path';
import {pathToFileURL} from 'node:url';

const [folder, tracePath] = process.argv.slice(2);
const engine = await import(pathToFileURL(
    path.join(folder, 'node_modules', '@paulirish', 'trace_engine', 'analyze-trace.mjs')));

function fail(message) {
  console.log('FAILED: ' + message);
  process.exit(1);
}

const trace = JSON.parse(fs.readFileSync(tracePath, 'utf8'));
const events = trace.traceEvents;
const started = performance.now();
let parsed;
try {
  ({parsedTrace: parsed} = await engine.analyzeEvents(events));
} catch (error) {
  fail('the engine could not load the trace: ' + (error.stack || error));
}
const took = performance.now() - started;

if (parsed.traceEvents.length !== events.length)
  fail(`the engine kept ${parsed.traceEvents.length} of ${events.length} events`);
const threads = parsed.data.Meta.threadsInProcess;
for (const event of events) {
  if (event.ph !== 'M' || event.name !== 'thread_name') continue;
  const named = threads.get(event.pid)?.get(event.tid);
  if (!named || named.args.name !== event.args.name)
    fail(`thread ${event.pid}/${event.tid} is not named ${JSON.stringify(event.args.name)} by the engine`);
}
for (const event of events) {
  if (event.ph !== 'M' && !threads.get(event.pid)?.has(event.tid))
    fail(`the engine knows no thread ${event.pid}/${event.tid} of an entry`);
}
console.log(`the trace engine loaded ${events.length} events of ${[...threads.values()]
    .reduce((sum, tids) => sum + tids.size, 0)} threads in ${took.toFixed(0)} ms`);
