// Starts the built program under WebKitWebDriver for one test session. Each session gets its own
// driver process and its own user folders (data, config, cache, runtime), so that sessions never
// share a single-instance socket or a profile unless a test asks for the same profile again.
'use strict';

const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { Builder } = require('selenium-webdriver');

const BINARY = process.env.KELVORAN_BINARY;
const SHOTS = process.env.KELVORAN_E2E_SHOTS || path.resolve(__dirname, '../../../build/e2e-shots');
const WORK = process.env.KELVORAN_E2E_TMP || fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-e2e-'));
const SESSION_TIMEOUT_MS = 30000;
const STOP_TIMEOUT_MS = 10000;
// The name the program gives its automation target.
const BROWSER_NAME = 'Kelvoran';

let profiles = 0;

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function until(what, test, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    if (await test()) return;
    if (Date.now() > deadline) throw new Error(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

function withTimeout(promise, ms, what) {
  let timer;
  const timeout = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what} took longer than ${ms} ms`)), ms);
  });
  return Promise.race([promise, timeout]).finally(() => clearTimeout(timer));
}

// User folders of one profile; the same name gives the same folders (a restart of the program).
function profileFolders(name) {
  // Short paths: the single-instance socket lives below the runtime folder, and a Unix socket
  // path holds at most 107 bytes.
  const root = path.join(WORK, 'p', name);
  const dirs = { config: 'c', data: 'd', cache: 'k', runtime: 'r' };
  const env = {};
  for (const [key, dir] of Object.entries(dirs)) {
    const full = path.join(root, dir);
    fs.mkdirSync(full, { recursive: true, mode: 0o700 });
    env[`XDG_${key.toUpperCase()}_${key === 'runtime' ? 'DIR' : 'HOME'}`] = full;
  }
  return { root, env };
}

function groupAlive(pid) {
  try {
    process.kill(-pid, 0);
    return true;
  } catch {
    return false;
  }
}

// The processes of a group other than `leader`.
function othersInGroup(leader) {
  try {
    return execFileSync('pgrep', ['-g', String(leader)], { encoding: 'utf8' })
      .split('\n').filter((pid) => pid && Number(pid) !== leader);
  } catch {
    return [];
  }
}

async function stopGroup(pid) {
  if (!groupAlive(pid)) return;
  try {
    process.kill(-pid, 'SIGTERM');
  } catch {}
  try {
    await until('the program and its driver to end', () => !groupAlive(pid), STOP_TIMEOUT_MS);
  } catch {
    try {
      process.kill(-pid, 'SIGKILL');
    } catch {}
    await until('the program and its driver to be killed', () => !groupAlive(pid), STOP_TIMEOUT_MS);
  }
}

// Ended, or a zombie waiting for its parent.
function gone(pid) {
  try {
    return /^\d+ \(.*\) Z /.test(fs.readFileSync(`/proc/${pid}/stat`, 'utf8'));
  } catch {
    return true;
  }
}

// startSession({profile, args, env}) -> {driver, profile, folders, invoke, screenshot, kill, stop}
//   profile: reuse a name to start the program again on the same user folders
//   args:    extra program arguments (after "--automation")
//   binary:  another copy of the program to start (default: the built one)
async function startSession({ profile, args = [], env = {}, binary = BINARY } = {}) {
  if (!binary) throw new Error('KELVORAN_BINARY is not set (run the tests through tests/e2e/run)');
  const name = profile ?? `s${process.pid}-${++profiles}`;
  const folders = profileFolders(name);
  const port = await freePort();
  const logPath = path.join(WORK, `${name}-driver-${port}.log`);
  const log = fs.openSync(logPath, 'a');
  // Its own process group, so that the driver, the program and the web processes end together.
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], {
    env: { ...process.env, ...folders.env, ...env },
    stdio: ['ignore', log, log],
    detached: true,
  });
  fs.closeSync(log);
  const server = `http://127.0.0.1:${port}`;
  try {
    await until('WebKitWebDriver', async () => {
      try {
        const answer = await fetch(`${server}/status`);
        return answer.ok;
      } catch {
        return false;
      }
    }, SESSION_TIMEOUT_MS);
    const capabilities = {
      browserName: BROWSER_NAME,
      'webkitgtk:browserOptions': { binary, args: ['--automation', ...args] },
    };
    const driver = await withTimeout(
      new Builder().usingServer(server).withCapabilities(capabilities).build(),
      SESSION_TIMEOUT_MS, 'creating the WebDriver session');
    const session = {
      driver,
      profile: name,
      folders,
      invoke: (command, commandArgs) => invoke(driver, command, commandArgs),
      screenshot: (file) => screenshot(driver, file),
      // SIGKILL to the program itself, as a crash or a power cut would end it; the driver is
      // stopped afterwards. The profile's folders stay for a new start.
      async kill() {
        const target = fs.realpathSync(binary);
        const program = othersInGroup(driverProcess.pid).filter((pid) => {
          try {
            return fs.realpathSync(`/proc/${pid}/exe`) === target;
          } catch {
            return false;
          }
        });
        if (program.length === 0) throw new Error('the program is not running');
        for (const pid of program) process.kill(Number(pid), 'SIGKILL');
        await until('the killed program to be gone', () => program.every(gone), STOP_TIMEOUT_MS);
        await stopGroup(driverProcess.pid);
      },
      // Ends the session; the program then ends by itself (its web processes flush their
      // storage as they go), and the driver is stopped last.
      async stop() {
        try {
          await withTimeout(driver.quit(), STOP_TIMEOUT_MS, 'ending the session');
          await until('the program to end', () => othersInGroup(driverProcess.pid).length === 0, STOP_TIMEOUT_MS);
        } catch {}
        await stopGroup(driverProcess.pid);
      },
    };
    await until('the page and its bridge', () =>
      driver.executeScript('return document.readyState === "complete" && !!window.__DESKTOP__'), SESSION_TIMEOUT_MS);
    return session;
  } catch (error) {
    await stopGroup(driverProcess.pid);
    const output = fs.readFileSync(logPath, 'utf8').trim().split('\n').slice(-10).join('\n');
    error.message += output ? `\nprogram and driver output:\n${output}` : '';
    throw error;
  }
}

// Calls a command through the page's bridge: {ok: true, value} or {ok: false, error}.
function invoke(driver, command, args = {}) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__DESKTOP__.invoke(arguments[0], arguments[1]).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: typeof error === 'string' ? error : String(error) }));`,
    command, args);
}

// From now on the page keeps every event of these names it receives, in order:
// {name, payload, text} with `text` the payload as the page got it (key order kept).
function recordEvents(driver, names) {
  return driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     window.__recordedEvents = [];
     Promise.all(arguments[0].map((name) => window.__DESKTOP__.listen(name,
       (event) => window.__recordedEvents.push({ name, payload: event.payload, text: JSON.stringify(event.payload) }))))
       .then(() => done());`,
    names);
}

const recordedEvents = (driver) => driver.executeScript('return window.__recordedEvents');
const clearRecordedEvents = (driver) => driver.executeScript('window.__recordedEvents.length = 0');

// The web view's own picture, saved as build/e2e-shots/<file>.
async function screenshot(driver, file) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const target = path.join(SHOTS, file);
  fs.writeFileSync(target, Buffer.from(await driver.takeScreenshot(), 'base64'));
  return target;
}

// The whole display, as the user would see it, saved as build/e2e-shots/<file>.
function displayShot(file) {
  fs.mkdirSync(SHOTS, { recursive: true });
  const target = path.join(SHOTS, file);
  execFileSync('import', ['-window', 'root', target]);
  return target;
}

// Top-level X windows with this exact name: [{width, height, viewable}].
function windowsNamed(name) {
  let tree;
  try {
    tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  } catch {
    return [];
  }
  const found = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(.*\)\s+(\d+)x(\d+)\+/);
    if (!match || match[2] !== name) continue;
    const info = execFileSync('xwininfo', ['-id', match[1]], { encoding: 'utf8' });
    found.push({
      width: Number(match[3]),
      height: Number(match[4]),
      viewable: /Map State: IsViewable/.test(info),
    });
  }
  return found;
}

// Each describe block of a test file passes this as its time-out: one stuck step fails its
// block instead of holding the run.
const SUITE_TIMEOUT_MS = 10 * 60 * 1000;

module.exports = {
  SUITE_TIMEOUT_MS, startSession, invoke, recordEvents, recordedEvents, clearRecordedEvents, screenshot, displayShot,
  windowsNamed, until, sleep,
};
