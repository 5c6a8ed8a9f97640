// CPU of the web view's processes (WebKitWebProcess and WebKitNetworkProcess below the
// program) over a fixed window, in three states of the signed-in page: idle, three files
// downloading at the stand-in's full speed, and the same with the downloads list open. The
// two busy states are printed as a ratio against the idle page measured in this same run.
// Started by bench/web_view_cpu/run, which provides the program, the stand-in and a display.
'use strict';

const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSession, until, sleep } = require('../../tests/e2e/lib/session');
const { serviceInfo, control, signIn } = require('../../tests/e2e/lib/standIn');
const { printReport, runBench } = require('../lib/report');
const { CLOCK_TICKS, programPid, webViewPids, cpuTicks } = require('../lib/webViewProcesses');

const WINDOW_MS = 10000;
const WAIT_MS = 30000;
const FOLDER_KEY = 'tauri_download_directory_localhost';
const GIB = 2 ** 30;
// Large enough that no file finishes inside a window at loopback speed; each run is stopped
// right after its window, and its partial files are removed, so the disk holds only what one
// window wrote.
const FILE_SIZE = 64 * GIB;
const ITEM = { id: 8700 + (process.pid % 100), title: 'Web view CPU bench' };
const FILES = [1, 2, 3].map((n) => ({
  job_id: ITEM.id, file_id: ITEM.id * 10 + n, name: `bench-${n}.bin`, size: FILE_SIZE,
}));

// CPU % of one core of each web view process kind over one window.
async function measure(program) {
  const processes = webViewPids(program);
  assert.ok(processes.some((p) => p.kind === 'WebKitWebProcess'), 'a web process runs');
  assert.ok(processes.some((p) => p.kind === 'WebKitNetworkProcess'), 'a network process runs');
  const before = processes.map((p) => cpuTicks(p.pid));
  const started = process.hrtime.bigint();
  await sleep(WINDOW_MS);
  const after = processes.map((p) => cpuTicks(p.pid));
  const seconds = Number(process.hrtime.bigint() - started) / 1e9;
  const byKind = { WebKitWebProcess: 0, WebKitNetworkProcess: 0 };
  processes.forEach((p, i) => {
    assert.ok(before[i] !== null && after[i] !== null, `${p.kind} ${p.pid} ran through the window`);
    byKind[p.kind] += after[i] - before[i];
  });
  const percent = (ticks) => (100 * ticks) / CLOCK_TICKS / seconds;
  return {
    total: percent(byKind.WebKitWebProcess + byKind.WebKitNetworkProcess),
    web: percent(byKind.WebKitWebProcess),
    network: percent(byKind.WebKitNetworkProcess),
  };
}

let downloadFolder;

// The partial files of the three, wherever below the download folder the item lands them.
function partialFiles() {
  const found = {};
  for (const entry of fs.readdirSync(downloadFolder, { recursive: true })) {
    const name = path.basename(entry);
    const file = FILES.find((f) => name === `${f.name}.download`);
    if (file) found[file.name] = path.join(downloadFolder, entry);
  }
  return found;
}

// The furthest write position seen of each partial file. Its size tells the position (the
// guard below keeps it sparse), except just after the guard cut it back to nothing and before
// the program's next write: then it reads 0.
const reached = new Map();
function positionOf(file) {
  let size = 0;
  try {
    size = fs.statSync(file).size;
  } catch {}
  const furthest = Math.max(size, reached.get(file) ?? 0);
  reached.set(file, furthest);
  return furthest;
}

const partialSizes = () => {
  const found = partialFiles();
  return FILES.map((file) => (found[file.name] === undefined ? 0 : positionOf(found[file.name])));
};

// At full speed the three files fill gigabytes a second, on a disk others use too. The program
// writes each file sequentially through its own offset, so cutting a partial file back to
// nothing frees its blocks while the next write lands at the same position (a sparse file):
// the transfer goes on unchanged and the disk holds at most a fraction of a second of it.
const MIN_FREE_BYTES = 4 * GIB;
function startDiskGuard() {
  let failure = null;
  const timer = setInterval(() => {
    for (const file of Object.values(partialFiles())) {
      try {
        positionOf(file);
        fs.truncateSync(file, 0);
      } catch {}
    }
    const { bavail, bsize } = fs.statfsSync(downloadFolder);
    if (bavail * bsize < MIN_FREE_BYTES) failure ??= new Error('the disk is nearly full; the bench stopped');
  }, 100);
  return {
    check() {
      if (failure) throw failure;
    },
    stop() {
      clearInterval(timer);
    },
  };
}

// Measures a window while all three files are in flight, and checks that each of them grew
// through it.
async function measureDownloading(program) {
  const before = partialSizes();
  const figures = await measure(program);
  const after = partialSizes();
  FILES.forEach((file, i) => assert.ok(after[i] > before[i], `${file.name} grew during the window`));
  const seconds = WINDOW_MS / 1000;
  figures.mibPerSecond = after.map((size, i) => (size - before[i]) / 2 ** 20 / seconds);
  return figures;
}

async function startItem(driver) {
  await until('the test hooks', () => driver.executeScript('return !!window.__kelvoranTest'), WAIT_MS);
  await driver.executeScript(
    `window.__kelvoranStart = window.__kelvoranTest.startItemDownload(arguments[0], { via: 'direct' })
       .then(() => null, (error) => String(error));`, ITEM.id);
  // All three files written to before the window opens.
  await until('all three files to be downloading', async () => partialSizes().every((s) => s > 0), WAIT_MS);
}

async function stopItem(driver) {
  await driver.executeScript('return window.__kelvoranTest.stopDownload(arguments[0])', String(ITEM.id));
  await driver.executeAsyncScript('const done = arguments[arguments.length - 1]; window.__kelvoranStart.then(done);');
  for (const file of Object.values(partialFiles())) {
    fs.rmSync(file, { force: true });
    reached.delete(file);
  }
}

const listOpen = (driver) => driver.executeScript(
  'return !!document.querySelector(\'section[aria-label="Current downloads"]\')');

async function openList(driver) {
  if (await listOpen(driver)) return;
  await driver.executeScript(
    'document.querySelector(\'section[aria-label="Downloads"] button[aria-controls]\').click()');
  await until('the downloads list', () => listOpen(driver), WAIT_MS);
}

const format = (value) => value.toFixed(2).padStart(7);
const ratio = (value, base) => (base > 0 ? `${(value / base).toFixed(1)}x` : 'n/a (idle used no measurable CPU)');

async function main() {
  const info = serviceInfo();
  await control(info, 'POST', '/_control/faults/clear');
  await control(info, 'POST', '/_control/items', {
    id: ITEM.id, title: ITEM.title,
    extra: { job_type: 'siterip', type: 'siterip', status: 'completed', status_enum: 'completed', is_completed: true,
      created_at: '2026-12-31T00:00:00Z' },
  });
  await control(info, 'POST', '/_control/files', FILES);
  downloadFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-bench-cpu-'));
  const guard = startDiskGuard();
  const session = await startSession();
  const results = {};
  try {
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 2 * 60 * 1000 });
    await driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', FOLDER_KEY, downloadFolder);
    await signIn(driver, info, WAIT_MS);
    await until('the settings row', async () => driver.executeScript(
      'return !!document.querySelector(\'section[aria-label="Downloads"]\')'), WAIT_MS);
    const program = programPid(session);
    // Sign-in work (first lists, pictures) settles before the idle window.
    await sleep(3000);
    results.idle = await measure(program);

    await startItem(driver);
    assert.equal(await listOpen(driver), false, 'the list is closed for the download window');
    results.downloading = await measureDownloading(program);
    guard.check();
    await stopItem(driver);

    await startItem(driver);
    await openList(driver);
    results.listOpen = await measureDownloading(program);
    guard.check();
    await stopItem(driver);
  } finally {
    await session.stop();
    guard.stop();
    fs.rmSync(downloadFolder, { recursive: true, force: true });
  }

  const lines = [
    `web view CPU over ${WINDOW_MS / 1000} s windows, % of one core (web process + network process)`,
    `  idle signed-in page      ${format(results.idle.total)} %  (web ${format(results.idle.web)}, network ${format(results.idle.network)})`,
  ];
  for (const [name, label] of [['downloading', '3 files downloading     '], ['listOpen', '3 files, list open      ']]) {
    const r = results[name];
    lines.push(`  ${label} ${format(r.total)} %  (web ${format(r.web)}, network ${format(r.network)}; ` +
      `files at ${r.mibPerSecond.map((v) => v.toFixed(0)).join(', ')} MiB/s)`);
  }
  lines.push(`  ratio downloading / idle  ${ratio(results.downloading.total, results.idle.total)}`);
  lines.push(`  ratio list open / idle    ${ratio(results.listOpen.total, results.idle.total)}`);
  const goal = 10;
  lines.push(`  below ${goal} % of one core: downloading ${results.downloading.total < goal ? 'yes' : 'NO'}, ` +
    `list open ${results.listOpen.total < goal ? 'yes' : 'NO'}`);
  printReport(lines);
}

runBench(main);
