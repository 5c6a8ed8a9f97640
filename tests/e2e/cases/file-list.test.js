// An item's file list in the real program against the stand-in: opened from the item's card,
// paged and searched, a file renamed with its extension kept, and one file downloaded from its
// row's download control into a chosen folder, checked by SHA-256.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, Key } = require('selenium-webdriver');
const { startSession, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, serviceInfo, sha256Of, signIn } = require('../lib/standIn');

const WAIT_MS = 20000;
// Id 1 and the newest date put the item first whether the list is sorted by id or by date.
const ITEM = { id: 1, title: 'Harbour file list' };
const FILES = Array.from({ length: 23 }, (_, i) => {
  const n = String(i + 1).padStart(2, '0');
  return { job_id: ITEM.id, file_id: 10001 + i, name: `scene-${n}.mp4`, path: i < 12 ? 'Set A' : 'Set B',
    size: 120000 + i * 997, hop: true };
});
const CARD = `[data-job-card][data-job-id="${ITEM.id}"]`;
const TABLE = `${CARD} [data-role="job-files-table"]`;

describe('an item file list', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  let folder;

  const names = () => session.driver.executeScript(
    'return [...document.querySelectorAll(arguments[0])].map((node) => node.textContent.trim())',
    `${TABLE} [data-role="file-name"]`);
  const range = () => session.driver.executeScript(
    'return document.querySelector(arguments[0])?.textContent.trim() ?? null', `${TABLE} [data-role="range"]`);
  async function namesBecome(what, expected) {
    let last = null;
    try {
      await until(what, async () => JSON.stringify(last = await names()) === JSON.stringify(expected), WAIT_MS);
    } catch (error) {
      error.message += `; the list shows ${JSON.stringify(last)}`;
      throw error;
    }
  }
  async function search(text) {
    const field = await session.driver.findElement(By.css(`${TABLE} input[aria-label="Search files"]`));
    await field.clear();
    await field.sendKeys(text, Key.ENTER);
  }
  const clickIn = (selector) => session.driver.executeScript('document.querySelector(arguments[0]).click()', selector);

  before(async () => {
    info = serviceInfo();
    folder = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-file-list-'));
    await control(info, 'POST', '/_control/faults/clear');
    await control(info, 'POST', '/_control/items', {
      id: ITEM.id,
      title: ITEM.title,
      extra: { job_type: 'siterip', type: 'siterip', status: 'completed', status_enum: 'completed', is_completed: true,
        created_at: '2026-12-31T00:00:00Z' },
    });
    await control(info, 'POST', '/_control/files', FILES);
    session = await startSession();
    await signIn(session.driver, info);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it('opens from the card and shows the first ten files', async () => {
    const { driver } = session;
    await until('the item card', async () => (await driver.findElements(By.css(CARD))).length > 0, WAIT_MS);
    await clickIn(`${CARD} [data-files-summary]`);
    await namesBecome('the first page of files', FILES.slice(0, 10).map((file) => file.name));
    assert.equal(await range(), '1–10 of 23');
    const first = await driver.executeScript('return document.querySelector(arguments[0]).innerText',
      `${TABLE} tr[data-file-id="${FILES[0].file_id}"]`);
    assert.match(first, /Set A/);
    assert.match(first, /\d+×\d+/, 'the source lane shows the resolution');
    await driver.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "start" })', CARD);
    await session.screenshot('file-list-expanded.png');
  });

  it('pages and searches', async () => {
    await clickIn(`${TABLE} button[aria-label="Page 3"]`);
    await namesBecome('the third page', FILES.slice(20).map((file) => file.name));
    assert.equal(await range(), '21–23 of 23');
    await search('scene-1');
    await namesBecome('the search from page 1', FILES.slice(9, 19).map((file) => file.name));
    assert.equal(await range(), '1–10 of 10');
  });

  it('renames a file and keeps its extension', async () => {
    const { driver } = session;
    await control(info, 'POST', '/_control/requests/clear');
    await search('scene-12');
    await namesBecome('the one match', ['scene-12.mp4']);
    const row = `${TABLE} tr[data-file-id="${FILES[11].file_id}"]`;
    await driver.executeScript(
      "[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.trim() === 'Rename').click()",
      row);
    const field = await driver.findElement(By.css(`${row} input[aria-label="File name"]`));
    assert.equal(await field.getAttribute('value'), 'scene-12');
    assert.match(await driver.findElement(By.css(row)).getText(), /Extension mp4/);
    await field.clear();
    await field.sendKeys('Harbour at dusk', Key.ENTER);
    // The stand-in searches the path as well, so the renamed file still matches after the refetch.
    await namesBecome('the new name', ['Harbour at dusk.mp4']);
    const seen = await control(info, 'GET', '/_control/requests');
    const rename = seen.find((request) => request.path === '/account/jobs/files/rename');
    assert.deepEqual(JSON.parse(rename.body), { job_id: ITEM.id, file_id: FILES[11].file_id, name: 'Harbour at dusk.mp4' });
    assert.ok(seen.filter((request) => request.path === '/account/jobs/files').length >= 1, 'the list was fetched again');
  });

  it("downloads one file from its row's download control", async () => {
    const { driver } = session;
    await clickIn(`${TABLE} [aria-label="File filter"] button`);
    await namesBecome('all files again', FILES.slice(0, 10).map((file) => file.name));
    // The native folder chooser is a window of its own that the driver cannot reach: its
    // answer is given at the page's message handler, and everything after it is the program's.
    await driver.executeScript(`
      const handler = window.webkit.messageHandlers.desktop;
      const post = handler.postMessage.bind(handler);
      handler.postMessage = (text) => JSON.parse(text).cmd === 'plugin:dialog|open'
        ? Promise.resolve(JSON.stringify({ ok: true, value: arguments[0] })) : post(text);`, folder);
    const file = FILES[1];
    const row = `${TABLE} tr[data-file-id="${file.file_id}"]`;
    await clickIn(`${row} button[aria-haspopup]`);
    await until('the version menu', async () => (await driver.findElements(By.css(`${row} [aria-label="Download versions"]`))).length > 0,
      WAIT_MS);
    await clickIn(`${row} [aria-label="Download versions"] .download-version-row`);
    const target = path.join(folder, file.name);
    await until('the file to land', () => fs.existsSync(target) && !fs.existsSync(`${target}.download`), WAIT_MS * 2);
    const expected = await control(info, 'POST', '/_control/sha256', { job_id: ITEM.id, file_id: file.file_id });
    await until('the whole file', () => fs.statSync(target).size === expected.size, WAIT_MS);
    assert.equal(await sha256Of(target), expected.sha256);
    await session.screenshot('file-list-downloaded.png');
  });
});
