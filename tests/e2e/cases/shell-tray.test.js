// Running in the background as the user meets it: the tray's menu as the desktop bus shows it
// to a panel, closing the window hides it, a second start brings it back, and "Quit Kelvoran"
// ends the program with status 0.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { spawn, execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSession, windowsNamed, until, SUITE_TIMEOUT_MS } = require('../lib/session');

const BINARY = process.env.KELVORAN_BINARY;
const STATE = process.env.KELVORAN_DEMO_STATE;
const ORIGIN = process.env.KELVORAN_API_ORIGIN || 'https://127.0.0.1:47443';
const IDENTIFIER = process.env.KELVORAN_IDENTIFIER || 'com.kelvoran.desktop';
const MENU_PATH = `/org/ayatana/NotificationItem/${IDENTIFIER.replace(/\./g, '_')}/Menu`;
const WAIT_MS = 20000;

let profiles = 0;

// User folders of one profile, as short paths (the single-instance socket lives below them).
function profileFolders() {
  const base = process.env.KELVORAN_E2E_TMP || os.tmpdir();
  const root = fs.mkdtempSync(path.join(base, `t${++profiles}-`));
  const env = {};
  for (const [variable, dir] of [['XDG_CONFIG_HOME', 'c'], ['XDG_DATA_HOME', 'd'], ['XDG_CACHE_HOME', 'k'],
    ['XDG_RUNTIME_DIR', 'r']]) {
    fs.mkdirSync(path.join(root, dir), { recursive: true, mode: 0o700 });
    env[variable] = path.join(root, dir);
  }
  return { root, env };
}

// Starts the program as a user would (no automation), on the given folders.
function startProgram(folders, args = []) {
  const child = spawn(BINARY, args, { env: { ...process.env, ...folders.env }, stdio: ['ignore', 'ignore', 'pipe'] });
  let errors = '';
  child.stderr.on('data', (chunk) => { errors += chunk; });
  const exited = new Promise((resolve) => child.on('exit', (code, signal) => resolve({ code, signal, errors })));
  return { child, exited };
}

function gdbus(...args) {
  return execFileSync('gdbus', ['call', '--session', '--timeout', '5', ...args],
    { encoding: 'utf8', stdio: ['ignore', 'pipe', 'pipe'] });
}

// The bus name under which the process `pid` (any process, without one) exports its tray menu.
function menuOwner(pid) {
  const names = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
    '--method', 'org.freedesktop.DBus.ListNames').match(/':[0-9.]+'/g) ?? [];
  for (const quoted of names) {
    const name = quoted.slice(1, -1);
    try {
      if (pid !== undefined) {
        const owner = gdbus('--dest', 'org.freedesktop.DBus', '--object-path', '/org/freedesktop/DBus',
          '--method', 'org.freedesktop.DBus.GetConnectionUnixProcessID', name);
        if (Number(owner.match(/uint32 (\d+)/)[1]) !== pid) continue;
      }
      // A process may hold several connections; the menu is on one of them.
      if (readMenu(name).length > 0) return name;
    } catch {}
  }
  return null;
}

// Unescapes the text form of a GVariant string.
function variantText(text) {
  return text.replace(/\\u([0-9a-fA-F]{4})/g, (_, hex) => String.fromCharCode(parseInt(hex, 16)))
    .replace(/\\(.)/g, '$1');
}

// The menu's rows: [{id, label, enabled, separator}].
function readMenu(owner) {
  const layout = gdbus('--dest', owner, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.GetLayout',
    '--', '0', '-1', '@as []');
  const rows = [];
  for (const match of layout.matchAll(/<\((\d+), \{([^}]*)\}, (?:@av )?\[\]\)>/g)) {
    const props = match[2];
    const label = props.match(/'label': <'((?:[^'\\]|\\.)*)'>/);
    rows.push({
      id: Number(match[1]),
      label: label ? variantText(label[1]) : '',
      enabled: !/'enabled': <false>/.test(props),
      separator: /'type': <'separator'>/.test(props),
    });
  }
  return rows;
}

function clickMenu(owner, id) {
  gdbus('--dest', owner, '--object-path', MENU_PATH, '--method', 'com.canonical.dbusmenu.Event',
    '--', String(id), 'clicked', '<0>', '0');
}

// The ids of the shown top-level X windows with this exact name (the tray's menu has one too,
// unshown).
function windowIds(name) {
  const tree = execFileSync('xwininfo', ['-root', '-tree'], { encoding: 'utf8' });
  const ids = [];
  for (const line of tree.split('\n')) {
    const match = line.match(/^\s+(0x[0-9a-f]+) "(.*)": \(/);
    if (!match || match[2] !== name) continue;
    const info = execFileSync('xwininfo', ['-id', match[1]], { encoding: 'utf8' });
    if (/Map State: IsViewable/.test(info)) ids.push(match[1]);
  }
  return ids;
}

// Asks a window to close the way a window manager does (WM_DELETE_WINDOW); there is no window
// manager on the test display.
function askToClose(windowId) {
  const script = `
import ctypes, sys
x = ctypes.cdll.LoadLibrary('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong), ('message_type', ctypes.c_ulong),
                ('format', ctypes.c_int), ('data', ctypes.c_long * 5)]
class XEvent(ctypes.Union):
    _fields_ = [('xclient', ClientMessage), ('pad', ctypes.c_long * 24)]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(XEvent)]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]
display = x.XOpenDisplay(None)
window = int(sys.argv[1], 16)
event = XEvent()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x.XInternAtom(display, b'WM_PROTOCOLS', 0)
event.xclient.format = 32
event.xclient.data[0] = x.XInternAtom(display, b'WM_DELETE_WINDOW', 0)
x.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x.XFlush(display)
x.XCloseDisplay(display)
`;
  execFileSync('python3', ['-c', script, windowId]);
}

const shown = () => windowsNamed('Kelvoran').filter((window) => window.viewable).length;

describe('tray and background running', { timeout: SUITE_TIMEOUT_MS }, () => {
  let folders;
  let program;
  let owner;

  before(async () => {
    folders = profileFolders();
    program = startProgram(folders);
    await until('the tray menu on the bus', () => {
      owner = menuOwner(program.child.pid);
      return owner !== null;
    }, WAIT_MS);
    await until('the main window', () => shown() === 1, WAIT_MS);
  });

  after(async () => {
    if (program && program.child.exitCode === null) program.child.kill('SIGKILL');
    fs.rmSync(folders.root, { recursive: true, force: true });
  });

  it('shows the status line and the two items', () => {
    const rows = readMenu(owner);
    assert.deepEqual(rows.map(({ label, enabled, separator }) => ({ label, enabled, separator })), [
      { label: 'Nothing runs in the background now.', enabled: false, separator: false },
      { label: '', enabled: true, separator: true },
      { label: 'Show Kelvoran', enabled: true, separator: false },
      { label: 'Quit Kelvoran', enabled: true, separator: false },
    ]);
  });

  it('hides the window when it is closed, and says so once', async () => {
    const [windowId] = windowIds('Kelvoran');
    assert.ok(windowId, 'no Kelvoran window on the display');
    askToClose(windowId);
    await until('the window to hide', () => shown() === 0, WAIT_MS);
    assert.equal(program.child.exitCode, null, 'the program ended instead of hiding');
    const marker = path.join(folders.env.XDG_DATA_HOME, IDENTIFIER, 'told-about-the-tray');
    await until('the tray notice marker', () => fs.existsSync(marker), WAIT_MS);
    assert.equal(fs.statSync(marker).size, 0);
  });

  it('comes back when the program is started again, and that start ends with 0', async () => {
    const second = startProgram(folders, ['--hidden']);
    const { code, errors } = await second.exited;
    assert.equal(code, 0, errors);
    await until('the window to show again', () => shown() === 1, WAIT_MS);
  });

  it('hides again and comes back through "Show Kelvoran"', async () => {
    askToClose(windowIds('Kelvoran')[0]);
    await until('the window to hide', () => shown() === 0, WAIT_MS);
    clickMenu(owner, readMenu(owner).find((row) => row.label === 'Show Kelvoran').id);
    await until('the window to show again', () => shown() === 1, WAIT_MS);
  });

  it('ends with status 0 on "Quit Kelvoran"', async () => {
    clickMenu(owner, readMenu(owner).find((row) => row.label === 'Quit Kelvoran').id);
    const { code, signal, errors } = await program.exited;
    assert.equal(signal, null, errors);
    assert.equal(code, 0, errors);
  });
});

// The stand-in's ready line, which carries the secret of its control paths.
function control(route, body) {
  const ready = path.join(path.dirname(process.env.KELVORAN_E2E_TMP || ''), 'service.out');
  const token = JSON.parse(fs.readFileSync(ready, 'utf8').split('\n')[0]).control_token;
  return execFileSync('curl', ['--silent', '--show-error', '--fail', '--cacert', path.join(STATE, 'ca.pem'),
    '-H', `X-Control-Token: ${token}`, '-H', 'Content-Type: application/json',
    '--data-binary', JSON.stringify(body ?? {}), `${ORIGIN}/_control/${route}`], { encoding: 'utf8' });
}

describe('tray status while a download runs', { timeout: SUITE_TIMEOUT_MS }, () => {
  let session;
  let folder;
  after(async () => {
    await session?.stop();
    try {
      control('faults/clear');
    } catch {}
    if (folder) fs.rmSync(folder, { recursive: true, force: true });
  });

  it('reads "Downloading files…" while the download runs and the idle text after it', async (t) => {
    session = await startSession();
    const owner = menuOwner();
    assert.ok(owner, 'no tray menu on the bus');
    const status = () => readMenu(owner)[0].label;
    assert.equal(status(), 'Nothing runs in the background now.');

    folder = fs.mkdtempSync(path.join(process.env.KELVORAN_E2E_TMP || os.tmpdir(), 'dl-'));
    control('files', { job_id: 9001, file_id: 9002, name: 'slow.bin', size: 1 << 20, link: 'absolute' });
    control('faults', { match: '/storage/files/9001/9002/*', delay_ms: 3000, times: 1 });
    const item = {
      download_id: 9001, job_file_id: 9002, path: '', filename: 'slow.bin', filesize: 1 << 20,
      url: `${ORIGIN}/storage/files/9001/9002/slow.bin`,
    };
    await session.driver.executeScript(`
      window.__e2eSettled = false;
      window.__e2eDownload = window.__DESKTOP__.invoke('download_videos', arguments[0]).then(
        (value) => ({ ok: true, value }), (error) => ({ ok: false, error: String(error) }))
        .finally(() => { window.__e2eSettled = true; });`,
    { downloadId: 9001, items: [item], totalFilesSize: 1 << 20, downloadPath: folder, hopSession: null });

    let seen = '';
    await until('the busy status line or the answer', async () => {
      seen = status();
      if (seen !== 'Nothing runs in the background now.') return true;
      return session.driver.executeScript('return window.__e2eSettled === true');
    }, 20000);
    const answer = await session.driver.executeAsyncScript(
      'const done = arguments[arguments.length - 1]; window.__e2eDownload.then(done);');
    if (!answer.ok && /not built yet/.test(answer.error)) {
      t.skip('this build has no download commands yet');
      return;
    }
    assert.equal(seen, 'Downloading files\u2026');
    assert.deepEqual(answer, { ok: true, value: null });
    await until('the idle status line', () => status() === 'Nothing runs in the background now.', 20000);
  });
});
