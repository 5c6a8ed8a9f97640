// The dashboard in the real program against the stand-in, with 50 items a page: how long a
// page of items takes from the list answer to the paint of its cards in the window (the list
// makes cards only near the window), against a page of one item in this same run, and what the web process holds after ten pages of infinite scrolling against
// after the first. Started by bench/dashboard_paint/run, which provides the program, the
// stand-in and a display.
'use strict';

const assert = require('node:assert/strict');
const { startSession, until, sleep } = require('../../tests/e2e/lib/session');
const { serviceInfo, control, signIn } = require('../../tests/e2e/lib/standIn');
const { printReport, runBench } = require('../lib/report');
const { programPid, webProcessPid, memoryOf } = require('../lib/webViewProcesses');

const PAGE_ITEMS = 50;
const BASELINE_ITEMS = 1;
const PAGES = 10;
// Further on: whether what a page costs stays once the list is long.
const LONG_PAGES = 30;
// Items added to the stand-in's catalogue: with those it holds, more than LONG_PAGES + 1 pages
// outside Trash.
const EXTRA_ITEMS = 1500;
const RUNS = 9;
const WAIT_MS = 30000;
const SAMPLES = 5;
// Starts of the program whose memory is measured: the figure moves with when the engine's
// collector happens to run, so one start alone says little.
const MEMORY_RUNS = 3;
const PAINT_GOAL_MS = 150;
const PAGE_GOAL_MB = 3;
const MB = 2 ** 20;

// Raises a full reload and answers the time from the list answer's mark to the paint that
// follows the first render listing `want` items with a card in every place in the window: the
// second animation frame after the cards are in the document starts once the first frame with
// them has been painted.
const TIMED_RELOAD = `
  const [want, timeoutMs] = arguments;
  const done = arguments[arguments.length - 1];
  const started = performance.now();
  let finished = false;
  const places = () => document.querySelectorAll('[data-page-section] [data-place-of]');
  const cards = () => document.querySelectorAll('[data-page-section] [data-job-card]').length;
  const shown = () => {
    const listed = places();
    if (listed.length !== want) return false;
    let inView = 0;
    for (const place of listed) {
      const box = place.getBoundingClientRect();
      if (box.bottom <= 0 || box.top >= window.innerHeight) continue;
      if (!place.querySelector('[data-job-card]')) return false;
      inView += 1;
    }
    return inView > 0;
  };
  const answer = () => performance.getEntriesByName('jobs-list-answer').filter((m) => m.startTime >= started).at(-1);
  const observer = new MutationObserver(() => {
    const mark = answer();
    if (finished || mark === undefined || !shown()) return;
    finished = true;
    observer.disconnect();
    const rendered = performance.now();
    requestAnimationFrame(() => requestAnimationFrame(() => done({
      answerToRender: rendered - mark.startTime,
      answerToPaint: performance.now() - mark.startTime,
    })));
  });
  observer.observe(document.body, { childList: true, subtree: true });
  setTimeout(() => {
    if (finished) return;
    finished = true;
    observer.disconnect();
    done({ error: 'no render of ' + want + ' items with their cards in the window; ' + places().length + ' listed, ' + cards() + ' cards' });
  }, timeoutMs);
  window.__kelvoranTest.appEvent('refresh-jobs');
`;

const sectionsShown = (driver) => driver.executeScript('return document.querySelectorAll("[data-page-section]").length');
const itemsListed = (driver) => driver.executeScript('return document.querySelectorAll("[data-page-section] [data-place-of]").length');

async function timedReload(driver, info, items) {
  await control(info, 'POST', '/_control/listing', { page_size: items });
  const result = await driver.executeAsyncScript(TIMED_RELOAD, items, WAIT_MS);
  assert.equal(result.error, undefined, result.error);
  // The cards' own start-up work (saved state, subscriptions) settles before the next run.
  await sleep(1500);
  return result;
}

// The smallest of a few samples a second apart, after the page has settled: the collector
// and the image decoder run on their own timers, and the minimum leaves their passing peaks out.
async function settledMemory(pid) {
  await sleep(3000);
  let least = null;
  for (let i = 0; i < SAMPLES; i++) {
    const now = memoryOf(pid);
    least = least === null ? now : { pss: Math.min(least.pss, now.pss), rss: Math.min(least.rss, now.rss) };
    await sleep(1000);
  }
  return least;
}

// One step of a user's scrolling: most of a window down, unless the list already holds
// `pages` pages and the next step would bring the sentinel that loads one more into reach.
const SCROLL_STEP = `
  const pages = arguments[0];
  const sections = document.querySelectorAll('[data-page-section]').length;
  const sentinel = document.querySelector('[data-sentinel="bottom"]');
  const room = sentinel ? sentinel.getBoundingClientRect().top - window.innerHeight : Infinity;
  const step = Math.round(window.innerHeight * 0.8);
  if (sections >= pages && room < 2 * step) return { sections, moved: false };
  const before = window.scrollY;
  window.scrollBy(0, step);
  return { sections, moved: window.scrollY !== before };
`;

// Scrolls down through the list the way a user would, every card passing through the window
// (so its cover is asked for), until it holds `pages` pages.
async function scrollToPages(driver, pages) {
  for (;;) {
    const { sections, moved } = await driver.executeScript(SCROLL_STEP, pages);
    if (sections >= pages && !moved) return;
    if (!moved) {
      await until(`page ${sections + 1} of the infinite scroll`, async () => (await sectionsShown(driver)) > sections, WAIT_MS);
    }
    await sleep(20);
  }
}

const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};
const ms = (value) => `${value.toFixed(1).padStart(6)} ms`;
const mb = (bytes) => `${(bytes / MB).toFixed(1).padStart(6)} MB`;

// One start of the program, signed in afresh: the web process's memory after the first page
// and after PAGES pages, and when `long` after LONG_PAGES pages too. Answers the session still
// open when `keep`, for the timed reloads that follow.
async function measureMemory(info, { long = false, keep = false } = {}) {
  const session = await startSession();
  try {
    const { driver } = session;
    await driver.manage().setTimeouts({ script: 2 * WAIT_MS });
    await signIn(driver, info, WAIT_MS);
    await until('the first page', async () => (await itemsListed(driver)) === PAGE_ITEMS, WAIT_MS);
    await until('the test hooks', () => driver.executeScript('return !!window.__kelvoranTest'), WAIT_MS);
    const web = webProcessPid(programPid(session));

    // On a page that has only ever loaded what it shows.
    const first = await settledMemory(web);
    await scrollToPages(driver, PAGES);
    assert.equal(await sectionsShown(driver), PAGES);
    const tenth = await settledMemory(web);
    let further = null;
    if (long) {
      await scrollToPages(driver, LONG_PAGES);
      further = await settledMemory(web);
    }
    const memory = { first, tenth, long: further, perPage: (tenth.pss - first.pss) / (PAGES - 1) };
    if (keep) return { memory, session };
    await session.stop();
    return { memory, session: null };
  } catch (error) {
    await session.stop();
    throw error;
  }
}

async function main() {
  const info = serviceInfo();
  await control(info, 'POST', '/_control/faults/clear');
  await control(info, 'POST', '/_control/catalog/generate', { count: EXTRA_ITEMS });
  await control(info, 'POST', '/_control/listing', { page_size: PAGE_ITEMS });
  const timings = { [PAGE_ITEMS]: [], [BASELINE_ITEMS]: [] };
  const runs = [];

  // The first start goes on to LONG_PAGES and then times the reloads; the others measure the
  // first PAGES pages again, each with a program of its own.
  const { memory, session } = await measureMemory(info, { long: true, keep: true });
  runs.push(memory);
  try {
    const { driver } = session;
    console.error(`dashboard paint: memory of start 1 of ${MEMORY_RUNS} taken; timing reloads`);
    await driver.executeScript('window.scrollTo(0, 0)');
    // Interleaved, so that a drift of the machine's load touches both sizes alike.
    await timedReload(driver, info, PAGE_ITEMS);
    for (let run = 0; run < RUNS; run++) {
      for (const items of [PAGE_ITEMS, BASELINE_ITEMS]) timings[items].push(await timedReload(driver, info, items));
    }
  } finally {
    await session.stop();
  }
  // The reloads left the stand-in at pages of one item.
  await control(info, 'POST', '/_control/listing', { page_size: PAGE_ITEMS });
  while (runs.length < MEMORY_RUNS) {
    runs.push((await measureMemory(info)).memory);
    console.error(`dashboard paint: memory of start ${runs.length} of ${MEMORY_RUNS} taken`);
  }

  const paint = (items) => timings[items].map((t) => t.answerToPaint);
  const render = (items) => timings[items].map((t) => t.answerToRender);
  const full = median(paint(PAGE_ITEMS));
  const base = median(paint(BASELINE_ITEMS));
  const worst = Math.max(...paint(PAGE_ITEMS));
  const [{ tenth, long }] = runs;
  const perPage = median(runs.map((run) => run.perPage));
  const perLongPage = (long.pss - tenth.pss) / (LONG_PAGES - PAGES);
  const lines = [
    `dashboard paint, ${RUNS} full reloads each, from the list answer to the painted cards in the window`,
    `  page of ${PAGE_ITEMS} items       median ${ms(full)}, worst ${ms(worst)}  (in the document: median ${ms(median(render(PAGE_ITEMS)))})`,
    `  page of ${BASELINE_ITEMS} item         median ${ms(base)}, worst ${ms(Math.max(...paint(BASELINE_ITEMS)))}  (in the document: median ${ms(median(render(BASELINE_ITEMS)))})`,
    `  ratio ${PAGE_ITEMS} / ${BASELINE_ITEMS}            ${(full / base).toFixed(1)}x`,
    `  each reload of ${PAGE_ITEMS}, in order  ${paint(PAGE_ITEMS).map((value) => value.toFixed(0)).join(' ')} ms`,
    `web process memory (Pss; smallest of ${SAMPLES} settled samples), ${MEMORY_RUNS} starts of the program`,
    ...runs.flatMap((run, index) => [
      `  start ${index + 1}: after page 1 ${mb(run.first.pss)}, after ${PAGES} pages ${mb(run.tenth.pss)}` +
        `  each further page ${mb(run.perPage)}, ratio ${(run.tenth.pss / run.first.pss).toFixed(2)}x`,
    ]),
    `  each further page        ${mb(perPage)}  (median of the starts)`,
    `  start 1, after ${LONG_PAGES} pages  ${mb(long.pss)}  (Rss ${mb(long.rss)})`,
    `  each page from ${PAGES} to ${LONG_PAGES}    ${mb(perLongPage)}`,
    `  ratio ${LONG_PAGES} pages / ${PAGES}       ${(long.pss / tenth.pss).toFixed(2)}x`,
    `goals: a page of ${PAGE_ITEMS} painted within ${PAINT_GOAL_MS} ms: ${worst <= PAINT_GOAL_MS ? 'yes' : 'NO'} (worst); ` +
      `each further page under ${PAGE_GOAL_MB} MB: ${perPage < PAGE_GOAL_MB * MB ? 'yes' : 'NO'} (median)`,
  ];
  printReport(lines);
}

runBench(main);
