// Downloads in the real program against the service stand-in: a whole item directly and
// through HOP as the settings row shows it, stopping one with its partial file left, resuming
// it, the start-at-login switch, and the persisted queue rerunning a download after the
// program was killed. Every landed file must equal what the stand-in generated.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startSession, displayShot, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, rangeOf, requestsTo, serviceInfo, sha256Of, signIn: standInSignIn } = require('../lib/standIn');

const WAIT_MS = 20000;
// The demo catalog's slow item: one 72 MiB file at 4 MiB/s and a small note.
const SLOW_ITEM = 105;
const SLOW_TITLE = 'Coastal survey footage';
const BIG_FILE = { id: 1051, name: 'survey-north.mov' };
const FILES = [BIG_FILE, { id: 1052, name: 'survey-notes.txt' }];
const BIG_PATH = `/api/jobs/s3-download/${SLOW_ITEM}/${BIG_FILE.id}`;
const FOLDER_KEY = 'tauri_download_directory_localhost';

// Every file of the slow item is under its final name with no partial file beside it, and
// equals what the stand-in generated.
async function assertLandedExactly(info, folder) {
  for (const file of FILES) {
    const target = path.join(folder, file.name);
    assert.ok(fs.existsSync(target), `${file.name} landed`);
    assert.ok(!fs.existsSync(`${target}.download`), `no partial file of ${file.name} is left`);
    const expected = await control(info, 'POST', '/_control/sha256', { job_id: SLOW_ITEM, file_id: file.id });
    assert.equal(fs.statSync(target).size, expected.size, file.name);
    assert.equal(await sha256Of(target), expected.sha256, file.name);
  }
}

// The Range headers of the requests for the big file, in order (null for none).
async function rangesOfBigFile(info) {
  return (await requestsTo(info, (r) => r.path === BIG_PATH)).map(rangeOf);
}

// The start byte of the one ranged request for the big file. A download asks for the file
// without a range first (its size and name), then resumes a partial file from its length.
async function resumedFrom(info) {
  const ranges = await rangesOfBigFile(info);
  const ranged = ranges.filter((range) => range !== null);
  assert.equal(ranged.length, 1, `one ranged request: ${JSON.stringify(ranges)}`);
  const match = /^bytes=(\d+)-$/.exec(ranged[0]);
  assert.ok(match, ranged[0]);
  return Number(match[1]);
}

async function signIn(driver, info) {
  await standInSignIn(driver, info, WAIT_MS);
  await until('the settings row', async () => (await driver.findElements(By.css('section[aria-label="Downloads"]'))).length > 0,
    WAIT_MS);
}

// Starts the item through the page's test hook without waiting; a failure is kept on the page.
async function startItem(driver, via) {
  await until('the test hooks', () => driver.executeScript('return !!window.__kelvoranTest'), WAIT_MS);
  await driver.executeScript(
    `window.__kelvoranStartOutcome = undefined;
     window.__kelvoranStart = window.__kelvoranTest.startItemDownload(arguments[0], { via: arguments[1] })
       .then(() => null, (error) => String(error))
       .then((outcome) => (window.__kelvoranStartOutcome = outcome));`, SLOW_ITEM, via);
}

// Waits for the hook's start to settle (the download ended); answers its error text or null.
function startSettled(driver) {
  return driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; window.__kelvoranStart.then(done);');
}

const downloadsRegion = (driver) => driver.findElement(By.css('section[aria-label="Downloads"]'));

async function rowStatus(driver) {
  return driver.executeScript(`
    const region = document.querySelector('section[aria-label="Downloads"]');
    if (!region) return null;
    const meter = region.querySelector('[role=progressbar]');
    return {
      tone: region.dataset.tone,
      headline: region.querySelector('[aria-live=polite]').textContent.replace(/\\s+/g, ' ').trim(),
      percent: meter ? Number(meter.getAttribute('aria-valuenow')) : null,
      meterTitle: meter ? meter.getAttribute('aria-valuetext') : null,
      speed: region.querySelector('[data-speed]').textContent.trim(),
      toggle: region.querySelector('button').textContent.trim(),
    };`);
}

async function waitForStatus(driver, what, test) {
  let last = null;
  try {
    await until(what, async () => test(last = await rowStatus(driver)), WAIT_MS * 2);
  } catch (error) {
    // A start that has ended says how: null when it ran to its end, else its error.
    const outcome = await driver.executeScript('return window.__kelvoranStartOutcome').catch(() => undefined);
    error.message += `; the row shows ${JSON.stringify(last)}; the start ${outcome === undefined ? 'runs' : `ended: ${outcome}`}`;
    throw error;
  }
  return last;
}

// Pictures of the display as the user sees it (the web view's own snapshot waits for a new
// frame, and an idle row gives it none), once the page has painted what it shows now.
async function shot(session, file) {
  await session.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  displayShot(file);
}

function startAtLoginEntries(session) {
  const folder = path.join(session.folders.env.XDG_CONFIG_HOME, 'autostart');
  if (!fs.existsSync(folder)) return [];
  return fs.readdirSync(folder).filter((name) => name.endsWith('.desktop'))
    .map((name) => fs.readFileSync(path.join(folder, name), 'utf8'))
    .filter((text) => !/^Hidden=true$/m.test(text) && !/^X-GNOME-Autostart-enabled=false$/m.test(text));
}

describe('downloading a whole item', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  let root;
  let itemFolder;
  before(async () => {
    info = serviceInfo();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-downloads-'));
    itemFolder = path.join(root, SLOW_TITLE);
    await control(info, 'POST', '/_control/faults/clear');
    session = await startSession();
    await session.driver.manage().setTimeouts({ script: 5 * 60 * 1000 });
    await session.driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', FOLDER_KEY, root);
    await signIn(session.driver, info);
  });
  after(async () => {
    await session?.stop();
    await control(info, 'POST', '/_control/faults/clear').catch(() => {});
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('shows nothing downloading before a start', async () => {
    const status = await waitForStatus(session.driver, 'the idle row', (s) => s?.tone === 'idle');
    assert.equal(status.headline, 'Nothing downloading');
    assert.match(status.speed, /^↓ ?0 B\/s$/);
    assert.equal(status.toggle, 'No items');
    await shot(session, 'downloads-row-idle.png');
  });

  it('shows a direct download in the row and the list, and stopping it leaves the partial file', async () => {
    const { driver } = session;
    await control(info, 'POST', '/_control/requests/clear');
    // Held back, so that the row shows the preparing tone long enough to see even on a busy
    // machine; the tone and its headline are read from one look at the row.
    await control(info, 'POST', '/_control/faults', { match: '/api/jobs/links', delay_ms: 4000, times: 2 });
    await startItem(driver, 'direct');
    const preparing = await waitForStatus(driver, 'the preparing tone', (s) => s?.tone === 'preparing');
    assert.equal(preparing.headline, 'Preparing download…');
    await shot(session, 'downloads-row-preparing.png');

    const first = await waitForStatus(driver, 'one file downloading',
      (s) => s?.tone === 'active' && s.headline === '1 downloading' && s.percent !== null);
    assert.match(first.meterTitle, / of 72(\.\d+)? MB$/);
    const moved = await waitForStatus(driver, 'the meter to move and a speed',
      (s) => s.percent > first.percent && /^↓ ?[\d.]+ (KB|MB)\/s$/.test(s.speed));
    assert.equal(moved.toggle, '1 item');
    await shot(session, 'downloads-row-active.png');

    await (await downloadsRegion(driver)).findElement(By.css('button[aria-controls]')).click();
    // The list re-renders with every progress step: each look finds its elements anew.
    const row = `section[aria-label="Current downloads"] li[aria-label="${SLOW_TITLE}"]`;
    await until('the active file in the list', async () => driver.executeScript(
      'const files = document.querySelector(arguments[0]); return !!files && files.textContent.includes(arguments[1]);',
      `${row} [aria-label="Files downloading for ${SLOW_TITLE}"]`, BIG_FILE.name), WAIT_MS);
    await shot(session, 'downloads-list-open.png');

    const stopButton = `${row} button[aria-label="Stop downloading ${SLOW_TITLE}"]`;
    assert.equal(await driver.executeScript('return document.querySelector(arguments[0])?.title', stopButton),
      'Stop download');
    await driver.executeScript('document.querySelector(arguments[0]).click()', stopButton);
    await waitForStatus(driver, 'the row to go idle after the stop', (s) => s?.tone === 'idle');
    assert.equal(await startSettled(driver), null);
    const partial = path.join(itemFolder, `${BIG_FILE.name}.download`);
    assert.ok(fs.existsSync(partial), 'the partial file stays');
    assert.ok(fs.statSync(partial).size > 0, 'the partial file holds what arrived');
    assert.ok(!fs.existsSync(path.join(itemFolder, BIG_FILE.name)), 'no final file of the stopped download');
    assert.deepEqual(await driver.executeScript('return window.__kelvoranTest.queuedEntries()'), []);
  });

  it('starting again resumes the partial file with a Range request and lands every file exactly', async () => {
    const { driver } = session;
    const partialSize = fs.statSync(path.join(itemFolder, `${BIG_FILE.name}.download`)).size;
    await control(info, 'POST', '/_control/requests/clear');
    await startItem(driver, 'direct');
    await waitForStatus(driver, 'the download to run', (s) => s?.tone === 'active');
    assert.equal(await startSettled(driver), null);
    await waitForStatus(driver, 'the row to go idle', (s) => s?.tone === 'idle');
    await assertLandedExactly(info, itemFolder);
    assert.equal(await resumedFrom(info), partialSize);
  });

  it('downloads the item through HOP, waiting for the first part first', async () => {
    const { driver } = session;
    fs.rmSync(itemFolder, { recursive: true, force: true });
    // The first chunk grants are held back, so that the row shows the waiting tone.
    await control(info, 'POST', '/_control/faults', { match: '/api/jobs/hop/chunk', delay_ms: 2500, times: 2 });
    await startItem(driver, 'hop');
    const waiting = await waitForStatus(driver, 'the waiting tone', (s) => s?.tone === 'waiting');
    assert.match(waiting.headline, /^Waiting to start/);
    await shot(session, 'downloads-row-waiting.png');
    await waitForStatus(driver, 'the HOP download to run', (s) => s?.tone === 'active');
    await shot(session, 'downloads-row-active-hop.png');
    assert.equal(await startSettled(driver), null);
    await waitForStatus(driver, 'the row to go idle', (s) => s?.tone === 'idle');
    await assertLandedExactly(info, itemFolder);
  });

  it('turns the start-at-login entry on and off with the switch', async () => {
    const { driver } = session;
    const switchOf = () => driver.findElement(By.css('[data-setting="start-at-login"] [role=switch]'));
    await until('the start-at-login switch', async () =>
      (await driver.findElements(By.css('[data-setting="start-at-login"] [role=switch]'))).length > 0, WAIT_MS);
    assert.equal(await (await switchOf()).getAttribute('aria-checked'), 'false');
    assert.deepEqual(startAtLoginEntries(session), []);

    await (await switchOf()).click();
    await until('the switch to be on', async () => (await (await switchOf()).getAttribute('aria-checked')) === 'true', WAIT_MS);
    await until('the autostart entry', () => startAtLoginEntries(session).length === 1, WAIT_MS);
    assert.match(startAtLoginEntries(session)[0], /^Exec=.*--hidden/m);
    await shot(session, 'downloads-row-start-at-login-on.png');

    await (await switchOf()).click();
    await until('the switch to be off', async () => (await (await switchOf()).getAttribute('aria-checked')) === 'false', WAIT_MS);
    await until('no enabled autostart entry', () => startAtLoginEntries(session).length === 0, WAIT_MS);
  });
});

describe('a download cut off by a killed program', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let root;
  let session;
  const profile = `downloads-restart-${process.pid}`;
  before(async () => {
    info = serviceInfo();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-restart-'));
    await control(info, 'POST', '/_control/faults/clear');
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('is rerun from the persisted queue at the next start and resumes with a Range request', async () => {
    const itemFolder = path.join(root, SLOW_TITLE);
    const partial = path.join(itemFolder, `${BIG_FILE.name}.download`);
    session = await startSession({ profile });
    await session.driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', FOLDER_KEY, root);
    await signIn(session.driver, info);
    await startItem(session.driver, 'direct');
    await until('part of the big file on disk', () => fs.existsSync(partial) && fs.statSync(partial).size > 8 << 20,
      WAIT_MS * 2);
    const queued = await session.driver.executeScript('return window.__kelvoranTest.queuedEntries()');
    assert.deepEqual(queued.map((entry) => [entry.jobId, entry.downloadRoot]), [[String(SLOW_ITEM), itemFolder]]);
    // Local storage is written to disk behind the page; give it a moment before the kill.
    await new Promise((resolve) => setTimeout(resolve, 1500));
    await session.kill();
    session = null;
    assert.ok(!fs.existsSync(path.join(itemFolder, BIG_FILE.name)), 'the killed download did not finish');
    const cutAt = fs.statSync(partial).size;

    await control(info, 'POST', '/_control/requests/clear');
    session = await startSession({ profile });
    await session.driver.manage().setTimeouts({ script: 5 * 60 * 1000 });
    await signIn(session.driver, info);
    await waitForStatus(session.driver, 'the rerun download', (s) => s?.tone === 'active');
    await shot(session, 'downloads-row-rerun.png');
    await until('the rerun to end', async () =>
      (await session.driver.executeScript(
        'return window.__kelvoranTest.downloads().length === 0 && window.__kelvoranTest.queuedEntries().length === 0')),
    5 * 60 * 1000);
    await assertLandedExactly(info, itemFolder);
    assert.equal(await resumedFrom(info), cutAt);
  });
});
