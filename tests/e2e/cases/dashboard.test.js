// The dashboard in the real program against the service stand-in: the first page of cards,
// infinite scrolling that replaces the route, cards made only near the window, the view kept in
// place when an earlier page comes in above, classic pages, search, a quick filter and the
// status filter, a card in Trash that offers no download, compact rows, a card's download
// directly and through HOP with its progress and Saved state, and a move to Trash taken back
// with "Undo".
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By, Key } = require('selenium-webdriver');
const { startSession, recordEvents, recordedEvents, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, requestsTo, serviceInfo, sha256Of, signIn } = require('../lib/standIn');

const WAIT_MS = 20000;
const PAGE_SIZE = 20;
const FOLDER_KEY = 'tauri_download_directory_localhost';
// The demo catalog's slow item: an upload, so it lands in a folder named after its title.
const SLOW_ITEM = 105;
const SLOW_TITLE = 'Coastal survey footage';
const SLOW_FILES = [{ id: 1051, name: 'survey-north.mov' }, { id: 1052, name: 'survey-notes.txt' }];
const ROW_ITEM = 106;
// The two routes of a card's download control, and what only that route may ask the stand-in for.
const ROUTES = [
  { name: 'directly', button: 'Download files', tag: 'Direct', shot: 'dashboard-download-running.png',
    own: /^\/(api\/jobs\/s3-download|storage\/files)\//, other: /^\/storage\/hop(-mirror)?\// },
  { name: 'through HOP', button: 'Download via HOP', tag: 'HOP', shot: 'dashboard-download-running-hop.png',
    own: /^\/storage\/hop(-mirror)?\//, other: /^\/(api\/jobs\/s3-download|storage\/files)\// },
];

const count = (driver, css) => driver.executeScript('return document.querySelectorAll(arguments[0]).length', css);
// Cards and rows in the list; the list's spare cards wait out of sight, outside its pages.
const CARD = '[data-page-section] [data-job-card]';
const ROW = '[data-page-section] [data-job-row]';
const hash = (driver) => driver.executeScript('return location.hash');
const text = (driver, css) => driver.executeScript('return document.querySelector(arguments[0])?.textContent ?? null', css);
const buttonsOf = (driver, css) => driver.executeScript(
  `return [...document.querySelectorAll(arguments[0] + ' button')].map((b) => ({
     text: b.textContent.replace(/\\s+/g, ' ').trim(), title: b.title, disabled: b.getAttribute('aria-disabled') }))`, css);
const click = (driver, css) => driver.executeScript('document.querySelector(arguments[0]).click()', css);
const shownIds = (driver, css) => driver.executeScript(
  'return [...document.querySelectorAll(arguments[0])].map((e) => Number(e.dataset.jobId))', css);
// The items listed, in order: each has a place, and a card (or row) only while near the window.
const LISTED = '[data-place-of]';
const listedIds = (driver) => driver.executeScript(
  'return [...document.querySelectorAll(arguments[0])].map((e) => Number(e.dataset.placeOf))', LISTED);

// Scrolls an item's place to the middle of the window and waits for its card or row there.
async function bringIntoView(driver, id, css = '[data-job-card]') {
  await driver.executeScript(
    `document.querySelector('[data-place-of="' + arguments[0] + '"]').scrollIntoView({ block: 'center' })`, id);
  await until(`item ${id} shown`, async () => (await count(driver, `[data-place-of="${id}"] ${css}`)) === 1, WAIT_MS);
}

// Settles when the list shows its answer: no load running, a section or the empty panel shown.
async function listSettled(driver, what) {
  await until(what, () => driver.executeScript(`
    return !document.querySelector('[data-loading-bar]') && !document.querySelector('[data-loading]') &&
      (!!document.querySelector('[data-page-section]') || !!document.querySelector('[data-jobs-empty]'));`), WAIT_MS);
}

async function chooseIn(driver, css, value) {
  await driver.executeScript(`
    const select = document.querySelector(arguments[0]);
    select.value = arguments[1];
    select.dispatchEvent(new Event('change'));`, css, value);
}

// Brings `css` up to just below the sticky strip first, as a user scrolls to look at it.
async function shot(session, file, css) {
  if (css) {
    await session.driver.executeScript(`
      const target = document.querySelector(arguments[0]);
      const strip = document.querySelector('[data-strip]');
      if (target) window.scrollBy(0, target.getBoundingClientRect().top - (strip ? strip.offsetHeight + 8 : 0));`, css);
  }
  await session.driver.executeAsyncScript(
    'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
  await session.screenshot(file);
}

describe('the dashboard', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  let root;

  before(async () => {
    info = serviceInfo();
    root = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-dashboard-'));
    await control(info, 'POST', '/_control/faults/clear');
    session = await startSession();
    await session.driver.manage().setTimeouts({ script: 5 * 60 * 1000 });
    await session.driver.executeScript(
      'localStorage.setItem(arguments[0], arguments[1]); localStorage.removeItem("pagination_mode"); localStorage.removeItem("jobs_display");',
      FOLDER_KEY, root);
    await signIn(session.driver, info, WAIT_MS);
  });
  after(async () => {
    await session?.stop();
    fs.rmSync(root, { recursive: true, force: true });
  });

  it('lists the first page of cards', async () => {
    const { driver } = session;
    await until('the first page of cards', async () =>
      (await count(driver, LISTED)) === PAGE_SIZE && (await count(driver, CARD)) > 0, WAIT_MS);
    assert.match(await text(driver, '[data-range]'), /^1–20 · \d{3}$/);
    assert.match(await text(driver, '[data-page-section="1"] h2'), /^Page 1 of \d+$/);
    assert.ok((await listedIds(driver)).includes(SLOW_ITEM));
    await shot(session, 'dashboard-cards.png', '[data-page-section="1"]');
  });

  it('loads the next page while scrolling and names it in the route without a history entry', async () => {
    const { driver } = session;
    const before = await driver.executeScript('return history.length');
    await until('the second page', async () => {
      await driver.executeScript('window.scrollBy(0, 1500)');
      return (await count(driver, '[data-page-section="2"]')) === 1;
    }, WAIT_MS);
    await driver.executeScript('document.querySelector(\'[data-page-section="2"]\').scrollIntoView({ block: "start" }); window.scrollBy(0, 200);');
    await until('the route of page 2', async () => (await hash(driver)) === '#/jobs/2', WAIT_MS);
    assert.equal(await driver.executeScript('return history.length'), before);
    assert.match(await text(driver, '[data-page-of]'), /^2\/\d+$/);
  });

  it('makes cards only near the window, handing them on to the items coming near, each item keeping its place', async () => {
    const { driver } = session;
    const look = () => driver.executeScript(`
      const cards = [...document.querySelectorAll(arguments[1])];
      const second = document.querySelector('[data-page-section="2"]');
      return { cards: cards.length, marked: cards.filter((card) => card.hasAttribute('data-seen-at-top')).length, listed: document.querySelectorAll(arguments[0]).length,
               secondTop: second ? Math.round(second.getBoundingClientRect().top + window.scrollY) : null,
               secondShown: !!second?.querySelector(arguments[0])?.querySelector('[data-job-card]'),
               firstHasCard: !!document.querySelector(arguments[0])?.querySelector('[data-job-card]'),
               firstPageHasCards: !!document.querySelector('[data-page-section="1"] [data-job-card]') };`, LISTED, CARD);
    await driver.executeScript('window.scrollTo(0, 0)');
    await until('the first card', async () => (await look()).firstHasCard, WAIT_MS);
    await driver.executeScript(`document.querySelectorAll(arguments[0]).forEach((card) => card.setAttribute('data-seen-at-top', ''))`, CARD);
    const start = await look();
    assert.ok(start.cards < PAGE_SIZE, `${start.cards} cards for a window of about three`);
    // Step by step to page 3: the cards stay about as many, and are the same elements. Page 2
    // starts where it did once every card of page 1 had been shown, when they have all left.
    let most = start.cards;
    let secondTop = null;
    await until('page 3', async () => {
      const now = await look();
      most = Math.max(most, now.cards);
      if (now.secondShown && secondTop === null) secondTop = now.secondTop;
      if ((await count(driver, '[data-page-section="3"]')) === 1 && !now.firstPageHasCards) return true;
      await driver.executeScript('window.scrollBy(0, 400)');
      return false;
    }, WAIT_MS);
    const far = await look();
    assert.ok(far.listed >= 2 * PAGE_SIZE, 'every item listed keeps its place');
    assert.ok(most <= start.cards + 2, `at most ${most} cards at once`);
    assert.ok(far.marked > 0, 'cards are handed on, not made anew');
    assert.equal(far.secondTop, secondTop, 'the pages below kept their place when the cards above left');
    await driver.executeScript('window.scrollTo(0, 0)');
    await until('a card at the top again', async () => (await look()).firstHasCard, WAIT_MS);
  });

  it('keeps what the user looks at in place when an earlier page comes in above it', async () => {
    const { driver } = session;
    // A page not loaded yet, so the list starts afresh from it.
    await driver.executeScript('location.hash = "#/jobs/6"');
    await until('page 6', async () =>
      (await count(driver, `[data-page-section="6"] ${LISTED} [data-job-card]`)) > 0, WAIT_MS);
    // The sentinel above may load earlier pages meanwhile; wait for the button to offer the next.
    const offered = () => driver.executeScript(
      `return [...document.querySelectorAll('button')].some((b) => b.textContent.includes('Load earlier items'))`);
    await until('the button for the page before', offered, WAIT_MS);
    const look = () => driver.executeScript(`
      const place = [...document.querySelectorAll(arguments[0])].find((p) => {
        const box = p.getBoundingClientRect();
        return box.top >= 60 && box.top < window.innerHeight;
      });
      return { sections: document.querySelectorAll('[data-page-section]').length, hash: location.hash,
               id: place?.dataset.placeOf, top: place ? Math.round(place.getBoundingClientRect().top) : null };`, LISTED);
    const before = await look();
    assert.ok(before.id, 'an item in view');
    await driver.executeScript(`[...document.querySelectorAll('button')].find((b) => b.textContent.includes('Load earlier items')).click()`);
    await until('the page before, above', async () => (await look()).sections === before.sections + 1, WAIT_MS);
    await driver.executeAsyncScript(
      'const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done()));');
    const after = await driver.executeScript(
      'return Math.round(document.querySelector(\'[data-place-of="\' + arguments[0] + \'"]\').getBoundingClientRect().top)', before.id);
    assert.ok(Math.abs(after - before.top) <= 1, `item ${before.id} moved from ${before.top} to ${after}`);
    assert.equal(await hash(driver), before.hash);
    await driver.executeScript('location.hash = "#/jobs"');
    await until('page 1 again', async () => (await count(driver, '[data-page-section="1"]')) === 1, WAIT_MS);
    await listSettled(driver, 'page 1');
    await driver.executeScript('window.scrollTo(0, 0)');
  });

  it('pages by the page control in classic mode', async () => {
    const { driver } = session;
    await click(driver, '[data-page-section] [data-mode-switch]');
    await listSettled(driver, 'the classic page');
    assert.equal(await count(driver, '[data-page-section]'), 1);
    await driver.executeScript(`
      const button = [...document.querySelectorAll('[data-page-control] button')].find((b) => b.textContent.trim() === '3');
      button.click();`);
    await until('the route of page 3', async () => (await hash(driver)) === '#/jobs/3', WAIT_MS);
    await until('page 3 shown', async () => (await count(driver, '[data-page-section="3"]')) === 1, WAIT_MS);
    await listSettled(driver, 'page 3');
    assert.match(await text(driver, '[data-range]'), /^41–60 · /);
    await click(driver, '[data-page-section] [data-mode-switch]');
    await driver.executeScript('location.hash = "#/jobs"');
    await until('page 1 again', async () => (await count(driver, '[data-page-section="1"]')) === 1, WAIT_MS);
    await listSettled(driver, 'page 1');
  });

  it('searches, filters by a quick filter and by status', async () => {
    const { driver } = session;
    const search = await driver.findElement(By.css('[data-search]'));
    await search.sendKeys('coastal', Key.ENTER);
    await until('the one match', async () => {
      const ids = await listedIds(driver);
      return ids.length === 1 && ids[0] === SLOW_ITEM && (await count(driver, CARD)) === 1;
    }, WAIT_MS);
    await driver.executeScript(`
      const field = document.querySelector('[data-search]');
      field.value = '';
      field.dispatchEvent(new Event('input'));`);
    await search.sendKeys(Key.ENTER);
    await until('the full list', async () => (await count(driver, LISTED)) === PAGE_SIZE, WAIT_MS);

    const fullTotal = await text(driver, '[data-range]');
    await click(driver, '[data-filter-trash]');
    await until('the Trash list', async () => (await text(driver, '[data-range]')) !== fullTotal &&
      !(await listedIds(driver)).includes(SLOW_ITEM), WAIT_MS);
    await listSettled(driver, 'the Trash list');
    assert.ok((await count(driver, CARD)) > 0);
    // A card in Trash keeps its download button dimmed with the reason, and pressing it starts nothing.
    let trashed = null;
    await until('a Trash card with its download control', async () => {
      for (const id of await shownIds(driver, CARD)) {
        const css = `${CARD}[data-job-id="${id}"]`;
        if ((await buttonsOf(driver, css)).some((b) => b.text.startsWith('Download files'))) {
          trashed = css;
          break;
        }
      }
      return trashed !== null;
    }, WAIT_MS);
    const offered = await buttonsOf(driver, trashed);
    assert.deepEqual(offered.filter((b) => b.text.startsWith('Download')),
      [{ text: 'Download files Direct', title: 'Unarchive first to download', disabled: 'true' }]);
    await driver.executeScript(
      `[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.includes('Download files')).click()`, trashed);
    await shot(session, 'dashboard-trash-card.png', trashed);
    assert.deepEqual(await driver.executeScript('return window.__kelvoranTest.downloads()'), []);
    assert.ok(!(await text(driver, trashed)).includes('Preparing'), 'no download started');
    await click(driver, '[data-filter-trash]');
    await until('the list outside Trash', async () => (await text(driver, '[data-range]')) === fullTotal, WAIT_MS);

    await click(driver, '[data-filters-toggle]');
    await until('the filter panel', async () => (await count(driver, '[data-status-select]')) === 1, WAIT_MS);
    await chooseIn(driver, '[data-status-select]', 'removed');
    await until('only removed items', () => driver.executeScript(`
      const cards = [...document.querySelectorAll(arguments[0])];
      return cards.length > 0 && cards.every((card) => card.querySelector('[data-status-summary]').textContent.includes('Removed'));`, CARD),
    WAIT_MS);
    assert.match(await text(driver, '[data-page-section]'), /Removed items on this page/);
    await shot(session, 'dashboard-filter-panel.png', '[data-filters-toggle]');

    // No items at all for this pair: the empty state shows although a quick filter is on.
    await chooseIn(driver, '[data-status-select]', 'error_transfer_failed');
    await listSettled(driver, 'the error list');
    await driver.executeScript(`[...document.querySelectorAll('[data-quick-filters] button')].find((b) => b.textContent.includes('favorites')).click()`);
    await until('the empty state', async () => (await count(driver, '[data-jobs-empty]')) === 1, WAIT_MS);
    await shot(session, 'dashboard-empty.png', '[data-jobs-empty]');
    await driver.executeScript(`[...document.querySelectorAll('[data-quick-filters] button')].find((b) => b.textContent.includes('favorites')).click()`);
    await chooseIn(driver, '[data-status-select]', '');
    await click(driver, '[data-filters-toggle]');
    await until('the full list again', async () => (await count(driver, LISTED)) === PAGE_SIZE, WAIT_MS);
  });

  it('shows compact rows, and a move to Trash leaves an undo row that brings the item back', async () => {
    const { driver } = session;
    await click(driver, '[data-display="compact"]');
    await until('compact rows', async () =>
      (await count(driver, `[data-compact-list] ${LISTED}`)) === PAGE_SIZE && (await count(driver, ROW)) > 0, WAIT_MS);
    assert.equal(await count(driver, CARD), 0);
    await shot(session, 'dashboard-compact.png', '[data-compact-list]');

    const order = await listedIds(driver);
    const index = order.indexOf(ROW_ITEM);
    assert.ok(index >= 0, 'the row item is on the first page');
    await bringIntoView(driver, ROW_ITEM, '[data-job-row]');
    await click(driver, `[data-job-row][data-job-id="${ROW_ITEM}"] [data-move-to-trash]`);
    await until('the undo row', async () => (await count(driver, `[data-undo-row="${ROW_ITEM}"]`)) === 1, WAIT_MS);
    assert.ok(!(await listedIds(driver)).includes(ROW_ITEM));
    assert.match(await text(driver, `[data-undo-row="${ROW_ITEM}"]`), /Moved to Trash · 1 file · [\d.]+ MB\s*Undo \d+s/);
    await shot(session, 'dashboard-undo-row.png', `[data-undo-row="${ROW_ITEM}"]`);
    await driver.executeScript(`document.querySelector('[data-undo-row="${ROW_ITEM}"] button').click()`);
    await until('the item back in its place', async () =>
      (await listedIds(driver)).indexOf(ROW_ITEM) === index &&
      (await count(driver, `[data-undo-row="${ROW_ITEM}"]`)) === 0, WAIT_MS);
    const listed = await control(info, 'GET', '/_control/requests');
    assert.deepEqual(listed.filter((r) => r.path === '/account/jobs/archive').map((r) => r.method), ['POST', 'DELETE']);
    await click(driver, '[data-display="cards"]');
    await until('cards again', async () =>
      (await count(driver, LISTED)) === PAGE_SIZE && (await count(driver, CARD)) > 0, WAIT_MS);
  });

  for (const route of ROUTES) {
    it(`downloads an item from its card ${route.name} with progress, ending saved with every file exact`, async () => {
      const { driver } = session;
      const card = `${CARD}[data-job-id="${SLOW_ITEM}"]`;
      // A folder of its own, chosen as the settings row announces a choice, so the card starts unsaved.
      const chosen = fs.mkdtempSync(path.join(root, 'chosen-'));
      await driver.executeScript(`
        localStorage.setItem(arguments[0], arguments[1]);
        window.dispatchEvent(new CustomEvent('tauri-download-directory-change', { detail: arguments[1] }));`,
      FOLDER_KEY, chosen);
      await control(info, 'POST', '/_control/requests/clear');
      if (route.tag === 'HOP') await recordEvents(driver, ['DOWNLOAD_HOP_STATUS']);
      await bringIntoView(driver, SLOW_ITEM);
      await until(`the card's "${route.button}"`, async () => {
        const shown = await text(driver, card);
        return !shown.includes('Saved on this computer') &&
          (await buttonsOf(driver, card)).some((b) => b.text.startsWith(route.button));
      }, WAIT_MS);
      await driver.executeScript(
        `[...document.querySelectorAll(arguments[0] + ' button')].find((b) => b.textContent.includes(arguments[1])).click()`,
        card, route.button);

      await until('progress on the card and in the settings row', async () => {
        const shown = await text(driver, card);
        const row = await driver.executeScript(`
          const region = document.querySelector('section[aria-label="Downloads"]');
          const meter = region?.querySelector('[role=progressbar]');
          return { tone: region?.dataset.tone, percent: meter ? Number(meter.getAttribute('aria-valuenow')) : null };`);
        const percent = /Downloading[\s\S]*?(\d+)%/.exec(shown);
        return percent !== null && Number(percent[1]) > 0 && shown.includes(route.tag) &&
          row.tone === 'active' && row.percent > 0;
      }, WAIT_MS * 2);
      await shot(session, route.shot, card);
      await until('saved on this computer', async () => (await text(driver, card)).includes('Saved on this computer'), 120000);

      const folder = path.join(chosen, SLOW_TITLE);
      for (const file of SLOW_FILES) {
        const target = path.join(folder, file.name);
        assert.ok(fs.existsSync(target), `${file.name} landed`);
        const expected = await control(info, 'POST', '/_control/sha256', { job_id: SLOW_ITEM, file_id: file.id });
        assert.equal(fs.statSync(target).size, expected.size, file.name);
        assert.equal(await sha256Of(target), expected.sha256, file.name);
      }
      const ofItem = (pattern) => requestsTo(info, (r) => pattern.test(r.path) && r.path.includes(`/${SLOW_ITEM}/`));
      assert.ok((await ofItem(route.own)).length > 0, `the files came ${route.name}`);
      assert.deepEqual((await ofItem(route.other)).map((r) => r.path), [], 'nothing came the other way');
      if (route.tag === 'HOP') {
        assert.equal((await requestsTo(info, (r) => r.path === '/api/jobs/hop/start')).length, 1);
        const states = (await recordedEvents(driver)).map((e) => e.payload.state);
        assert.ok(states.includes('Started'), JSON.stringify(states));
        assert.ok(!states.some((state) => state?.Failed), JSON.stringify(states));
      }
    });
  }
});
