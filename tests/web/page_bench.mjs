// The page's figures for `make bench`: its size (the script, the WebAssembly
// module inside it, the whole page; raw and gzipped), a key event to the
// canvas updated (measured in the page: the event's time stamp to the moment
// the changed rectangles were put on the canvas), and the tab's idle cost
// while nothing changes but the cursor's blink (the renderer's CPU time from
// the browser, the page's own task time, and the program's wake-ups).
// With --check it fails when a budget is missed.
//
//   node page_bench.mjs --chromium PATH --page build-web/index.html --script build-web/web/vellumark.js [--check]
import {readFileSync, mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';
import {gzipSync} from 'node:zlib';

import {launchChromium, openPage, sleep} from './page_driver.mjs';

const {values: options} = parseArgs({options: {
  chromium: {type: 'string'}, page: {type: 'string'}, script: {type: 'string'}, check: {type: 'boolean'},
  keys: {type: 'string', default: '300'}, 'idle-seconds': {type: 'string', default: '5'},
}});

// The budgets.
const kKeyMedianMs = 2;          // a key to its picture, median: well inside one 70 Hz frame
const kIdleCpuPercent = 5;       // of one core, the renderer while the editor is idle
const kIdleWakeupsPerSecond = 10;  // the cursor's blink needs 8.75
const kPageGzipBytes = 150 * 1024;

const kib = (bytes) => `${(bytes / 1024).toFixed(1)} KiB`;
const gzipped = (bytes) => gzipSync(bytes, {level: 9}).length;
const median = (values) => {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted.length % 2 ? sorted[(sorted.length - 1) / 2]
                           : (sorted[sorted.length / 2 - 1] + sorted[sorted.length / 2]) / 2;
};
const percentile = (values, p) => values.slice().sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

function pageSizes() {
  const page = readFileSync(options.page);
  const script = readFileSync(options.script);
  // The module is the data URI that starts with the WebAssembly magic
  // (the first one in the script is the loader's own prefix constant).
  const marker = 'data:application/octet-stream;base64,AGFzbQ';
  const text = script.toString('latin1');
  const start = text.indexOf(marker);
  if (start < 0) throw new Error(`${options.script} holds no WebAssembly module`);
  const end = text.indexOf('"', start + marker.length);
  const wasm = Buffer.from(text.slice(start + marker.length - 6, end), 'base64');
  const glue = Buffer.concat([script.subarray(0, start), script.subarray(end)]);
  return {
    wasm: {raw: wasm.length, gzip: gzipped(wasm)},
    scriptWithoutModule: {raw: glue.length, gzip: gzipped(glue)},
    page: {raw: page.length, gzip: gzipped(page)},
  };
}

// Typed characters in overwrite mode, a line at a time, one key after the
// other as a fast typist would: each has its picture before the next comes.
async function keyToPicture(page) {
  const count = Number(options.keys);
  await page.evaluate(() => { window.vellumark.stats.keyToPictureMs.length = 0; });
  for (let i = 0; i < count; i++) {
    if (i % 60 === 59) await page.keyboard.press('Enter');
    else await page.keyboard.press(String.fromCharCode(97 + (i % 26)));
    await sleep(5);
  }
  await sleep(100);
  return page.evaluate(() => window.vellumark.stats.keyToPictureMs.slice());
}

async function rendererCpuSeconds(browserSession) {
  const {processInfo} = await browserSession.send('SystemInfo.getProcessInfo');
  return processInfo.filter((process) => process.type === 'renderer').reduce((sum, process) => sum + process.cpuTime, 0);
}

async function idleCost(browser, page) {
  const browserSession = await browser.target().createCDPSession();
  const pageSession = await page.createCDPSession();
  await pageSession.send('Performance.enable');
  const taskSeconds = async () => (await pageSession.send('Performance.getMetrics')).metrics
      .find((metric) => metric.name === 'TaskDuration').value;
  await sleep(1000);  // the typing's last pictures are out
  const before = {cpu: await rendererCpuSeconds(browserSession), task: await taskSeconds(),
                  stats: await page.evaluate(() => ({...window.vellumark.stats})), at: Date.now()};
  await sleep(Number(options['idle-seconds']) * 1000);
  const after = {cpu: await rendererCpuSeconds(browserSession), task: await taskSeconds(),
                 stats: await page.evaluate(() => ({...window.vellumark.stats})), at: Date.now()};
  const seconds = (after.at - before.at) / 1000;
  return {
    seconds,
    cpuPercent: 100 * (after.cpu - before.cpu) / seconds,
    taskPercent: 100 * (after.task - before.task) / seconds,
    wakeupsPerSecond: (after.stats.wakeups - before.stats.wakeups) / seconds,
    picturesPerSecond: (after.stats.pictures - before.stats.pictures) / seconds,
  };
}

const sizes = pageSizes();
if (sizes.wasm.raw < 1024) throw new Error('the WebAssembly module found in the script is too small to be it');
const userDataDir = mkdtempSync(join(tmpdir(), 'vellumark-chromium-'));
const browser = await launchChromium(options.chromium, userDataDir);
let latencies, idle, still;
try {
  const page = await openPage(browser, options.page);
  latencies = await keyToPicture(page);
  idle = await idleCost(browser, page);
  await page.keyboard.down('Control');
  await page.keyboard.press('x');
  await page.keyboard.up('Control');
  still = await idleCost(browser, page);
} finally {
  await browser.close();
  rmSync(userDataDir, {recursive: true, force: true});
}

console.log('The page (Chromium headless, software rendering)');
console.log(`  WebAssembly module     ${kib(sizes.wasm.raw)}, gzipped ${kib(sizes.wasm.gzip)}`);
console.log(`  script around it       ${kib(sizes.scriptWithoutModule.raw)}, gzipped ${kib(sizes.scriptWithoutModule.gzip)}`);
console.log(`  index.html, all of it  ${kib(sizes.page.raw)}, gzipped ${kib(sizes.page.gzip)} (the module inline as base64)`);
console.log(`  key to canvas updated  median ${median(latencies).toFixed(2)} ms, 90th percentile ` +
            `${percentile(latencies, 0.9).toFixed(2)} ms, max ${Math.max(...latencies).toFixed(2)} ms (${latencies.length} keys)`);
console.log(`  idle for ${idle.seconds.toFixed(1)} s      renderer CPU ${idle.cpuPercent.toFixed(2)} % of a core, ` +
            `page tasks ${idle.taskPercent.toFixed(2)} %, ${idle.wakeupsPerSecond.toFixed(2)} wake-ups/s, ` +
            `${idle.picturesPerSecond.toFixed(2)} pictures/s`);
console.log(`  beside it, the ended page (nothing moves): renderer CPU ${still.cpuPercent.toFixed(2)} % of a core, ` +
            `page tasks ${still.taskPercent.toFixed(2)} %`);

if (options.check) {
  const checks = [
    ['key to canvas updated, median', median(latencies), kKeyMedianMs, 'ms'],
    ['idle renderer CPU', idle.cpuPercent, kIdleCpuPercent, '% of a core'],
    ['idle wake-ups', idle.wakeupsPerSecond, kIdleWakeupsPerSecond, 'a second'],
    ['page, gzipped', sizes.page.gzip / 1024, kPageGzipBytes / 1024, 'KiB'],
  ];
  let missed = 0;
  for (const [what, value, limit, unit] of checks) {
    const ok = value < limit;
    if (!ok) missed++;
    console.log(`  ${ok ? 'ok  ' : 'MISS'} ${what}: ${value.toFixed(2)} < ${limit} ${unit}`);
  }
  if (latencies.length < Number(options.keys) * 0.95) {
    missed++;
    console.log(`  MISS only ${latencies.length} of ${options.keys} keys reached the canvas`);
  }
  process.exit(missed === 0 ? 0 : 1);
}
