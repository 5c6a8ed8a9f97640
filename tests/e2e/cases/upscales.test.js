// The AI Upscales tab in the real program against the service stand-in: the pack list, the
// owned files with their details open, an owned upscale downloaded directly and through HOP
// (checked by SHA-256), the comparison modal following screenshots pushed over the live-update
// socket with at most five frames chosen, and the pagination mode shared with the dashboard.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startSession, displayShot, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, serviceInfo, sha256Of, signIn } = require('../lib/standIn');

const WAIT_MS = 20000;
const FOLDER_KEY = 'tauri_download_directory_localhost';
// The stand-in's packs: 201 (someone else's, two of its upscales owned or bought), 202 (the
// user's own, two owned upscales), 204 (the user's, in Trash).
const OWN_PACK = 202;
const DIRECT = { id: 5011, title: 'Studio take 1' };
const HOP = { id: 5012, title: 'Studio take 2' };

async function shot(session, file) {
  await session.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  displayShot(file);
}

const texts = (driver, selector) => driver.executeScript(
  'return [...document.querySelectorAll(arguments[0])].map((node) => node.textContent.replace(/\\s+/g, " ").trim())',
  selector);

async function click(driver, selector) {
  await until(selector, async () => (await driver.findElements(By.css(selector))).length > 0, WAIT_MS);
  await driver.executeScript('document.querySelector(arguments[0]).scrollIntoView({ block: "center" })', selector);
  await driver.findElement(By.css(selector)).click();
}

async function clickText(driver, scope, text) {
  await until(`"${text}"`, () => driver.executeScript(
    'return [...document.querySelectorAll(arguments[0])].some((n) => n.textContent.trim() === arguments[1])', scope, text), WAIT_MS);
  await driver.executeScript(
    '[...document.querySelectorAll(arguments[0])].find((n) => n.textContent.trim() === arguments[1]).click()', scope, text);
}

async function openTab(driver, label, hash) {
  await clickText(driver, 'button, a', label);
  await until(hash, async () => (await driver.executeScript('return location.hash')).startsWith(hash), WAIT_MS);
}

async function assertLanded(info, folder, upscale) {
  const target = path.join(folder, `Upscale ${upscale.id} - ${upscale.title}.mp4`);
  await until(`${path.basename(target)} landed`, () => fs.existsSync(target) && !fs.existsSync(`${target}.download`), 60000);
  const expected = await control(info, 'POST', '/_control/sha256', { job_id: -upscale.id, file_id: upscale.id });
  await until('the whole file', () => fs.statSync(target).size === expected.size, WAIT_MS);
  assert.equal(await sha256Of(target), expected.sha256, path.basename(target));
}

describe('AI Upscales', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  let root;
  before(async () => {
    info = serviceInfo();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-upscales-'));
    await control(info, 'POST', '/_control/faults/clear');
    session = await startSession();
    await session.driver.executeScript('localStorage.setItem(arguments[0], arguments[1])', FOLDER_KEY, root);
    await signIn(session.driver, info, WAIT_MS);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('lists the packs', async () => {
    const { driver } = session;
    await openTab(driver, 'AI Upscales', '#/upscales');
    await until('the pack cards', async () => (await texts(driver, '[data-role="pack-title"]')).length >= 5, WAIT_MS);
    const titles = await texts(driver, '[data-role="pack-title"]');
    assert.ok(titles.includes('Harbour nights remastered'), titles.join(', '));
    assert.ok(titles.includes('My studio upscales'));
    assert.ok(!titles.includes('Old drafts'), 'a pack in Trash is not listed');
    assert.deepEqual(await texts(driver, '[data-filter]'), ['wishlist 2', 'owned files 2', 'my packs 1', 'trash 1']);
    await shot(session, 'upscales-list.png');
  });

  it('"owned files" shows the owned packs with their details open on "Files"', async () => {
    const { driver } = session;
    await click(driver, '[data-filter="owned"]');
    await until('two owned packs', async () => (await texts(driver, '[data-role="pack-title"]')).length === 2, WAIT_MS);
    const tabs = await driver.executeScript(
      'return [...document.querySelectorAll("[data-role=pack-details]")].map((node) => node.dataset.tab)');
    assert.deepEqual(tabs, ['files', 'files']);
    await until('the upscale rows', async () =>
      (await driver.findElements(By.css(`[data-upscale-id="${DIRECT.id}"] button[aria-haspopup]`))).length === 1, WAIT_MS);
    await shot(session, 'upscales-owned-files.png');
  });

  it('downloads an owned upscale directly', async () => {
    const { driver } = session;
    await click(driver, `[data-upscale-id="${DIRECT.id}"] button[aria-haspopup]`);
    await click(driver, `[data-upscale-id="${DIRECT.id}"] .download-version-row`);
    await assertLanded(info, root, DIRECT);
    await shot(session, 'upscales-direct-done.png');
  });

  it('downloads an owned upscale through HOP', async () => {
    const { driver } = session;
    await control(info, 'POST', '/_control/requests/clear');
    await click(driver, `[data-upscale-id="${HOP.id}"] button[aria-haspopup]`);
    await driver.executeScript(
      '[...document.querySelectorAll(arguments[0])].find((n) => n.textContent.trim().startsWith("HOP")).click()',
      `[data-upscale-id="${HOP.id}"] [role="radio"]`);
    await click(driver, `[data-upscale-id="${HOP.id}"] .download-version-row`);
    await assertLanded(info, root, HOP);
    const seen = await control(info, 'GET', '/_control/requests');
    assert.ok(seen.some((r) => r.path === '/api/jobs/hop/start' && JSON.parse(r.body).id === -HOP.id), 'HOP started');
    assert.ok(seen.some((r) => r.path.startsWith(`/storage/hop/${-HOP.id}/${HOP.id}/`)), 'chunks fetched');
    await shot(session, 'upscales-hop-done.png');
  });

  it('generates screenshots from pushed live updates and accepts up to five frames', async () => {
    const { driver } = session;
    await click(driver, '[data-filter="owned"]');
    await click(driver, `[data-pack-id="${OWN_PACK}"] [data-role="ai-compare"]`);
    await clickText(driver, '[data-role="compare-files"] button', DIRECT.title);
    await clickText(driver, '[data-role="compare-body"] button', 'Generate screenshots');
    const stage = () => driver.executeScript(
      'return document.querySelector("[data-role=compare-body]")?.dataset.stage ?? null');
    await until('queued', async () => (await stage()) === 'queued', WAIT_MS);
    // The live-update socket is open once a push reaches a session.
    await until('a pushed frame', async () =>
      (await control(info, 'POST', '/_control/packs/screenshots', { job_convert_file_id: DIRECT.id, percent: 40 })).sessions > 0,
    WAIT_MS);
    await control(info, 'POST', '/_control/packs/screenshots', { job_convert_file_id: DIRECT.id, frames: 3 });
    await until('generating with three frames', async () => (await stage()) === 'generating' &&
      (await driver.findElements(By.css('[data-role="compare-frames"] button'))).length === 3, WAIT_MS);
    await shot(session, 'upscales-compare-generating.png');

    await control(info, 'POST', '/_control/packs/screenshots', { job_convert_file_id: DIRECT.id, frames: 4, percent: 100 });
    await until('screenshots ready', async () => (await stage()) === 'ready' &&
      (await driver.findElements(By.css('[data-role="compare-frames"] button'))).length === 7, WAIT_MS);
    for (let frame = 1; frame <= 6; frame += 1) {
      await driver.executeScript('document.querySelector(arguments[0]).click()', `[aria-label="Frame ${frame}"]`);
    }
    assert.deepEqual(await texts(driver, '[data-role="frames-chosen"]'), ['5/5 selected']);
    assert.equal(await driver.executeScript('return document.querySelector("[aria-label=\'Frame 6\']").disabled'), true);
    await shot(session, 'upscales-compare-frames.png');

    await clickText(driver, '[data-role="compare-body"] button', 'Save & render preview');
    await until('in the render queue', async () => (await stage()) === 'rendering', WAIT_MS);
    assert.match((await texts(driver, '[data-role="render-received"]'))[0],
      /^We received your request and started rendering your AI Compare clip\. Estimated arrival: up to 24 hours\.$/);
    const seen = await control(info, 'GET', '/_control/requests');
    const set = seen.filter((r) => r.path === '/account/ai/pack/compare_frames/set').map((r) => JSON.parse(r.body));
    assert.deepEqual(set.map((body) => body.frames), [[1, 2, 3, 4, 5]]);
    await shot(session, 'upscales-compare-rendering.png');
    await clickText(driver, '[data-role="ai-compare-modal"] button', 'Close');
  });

  it('switching "Infinite scroll" off here switches the dashboard to classic pages', async () => {
    const { driver } = session;
    await click(driver, '[data-role="mode-switch"]');
    await until('classic pages here', async () =>
      (await driver.executeScript('return localStorage.getItem("pagination_mode")')) === 'classic', WAIT_MS);
    await openTab(driver, 'Dashboard', '#/jobs');
    await until('the dashboard in classic mode', async () => (await driver.executeScript(
      'const s = document.querySelector("[data-mode-switch]"); return s ? s.getAttribute("aria-checked") : null')) === 'false',
    WAIT_MS);
    await shot(session, 'upscales-dashboard-classic.png');
  });
});
