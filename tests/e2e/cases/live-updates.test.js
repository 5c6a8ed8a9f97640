// Live updates in the real program against the service stand-in: once signed in, the page's
// own WebSocket reaches the stand-in (through the web view, which must accept the stand-in's
// certificate), a pushed item message reaches the page's bus, and a cut or silent
// connection is opened again.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { By } = require('selenium-webdriver');
const { startSession, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, itemRecord, requestsTo, serviceInfo, signIn: standInSignIn } = require('../lib/standIn');

const WAIT_MS = 20000;
// The heartbeat pings every 10 s and gives the answer 1 s.
const SILENCE_NOTICED_MS = 20000;

async function signIn(driver, info) {
  await standInSignIn(driver, info, WAIT_MS);
  await until('the test hooks', () => driver.executeScript('return !!window.__kelvoranTest'), WAIT_MS);
}

const liveUpdates = (driver) => driver.executeScript('return window.__kelvoranTest.liveUpdates()');
const busEvents = (driver, name) => driver.executeScript('return window.__kelvoranTest.busEvents(arguments[0])', name);
const sessions = async (info) => (await control(info, 'GET', '/_control/ws')).sessions;

describe('live updates', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  let pushed = null;
  let shownBefore = null;
  before(async () => {
    info = serviceInfo();
    await control(info, 'POST', '/_control/ws/silent', { silent: false });
    await control(info, 'POST', '/_control/requests/clear');
    session = await startSession();
    await signIn(session.driver, info);
  });
  after(async () => {
    await session?.stop();
    await control(info, 'POST', '/_control/ws/silent', { silent: false }).catch(() => {});
    // Later test files see the item as it was.
    if (pushed !== null) await control(info, 'POST', '/_control/ws/job', { data: pushed }).catch(() => {});
    if (shownBefore !== null) await control(info, 'POST', '/_control/ws/job', { data: shownBefore }).catch(() => {});
  });

  it('connects the page\'s WebSocket to the stand-in once signed in', async () => {
    const { driver } = session;
    await until('the socket opened', async () => (await liveUpdates(driver)).connected, WAIT_MS);
    const state = await liveUpdates(driver);
    assert.equal(state.initialized, true);
    assert.equal(new URL(state.url).origin.replace(/^wss:/, 'https:'), info.origin);
    assert.equal(new URL(state.url).pathname, '/ws');
    assert.equal((await sessions(info)).length, 1, 'the stand-in holds the page\'s socket');
    const upgrades = await requestsTo(info, (r) => r.path === '/ws' && r.method === 'GET');
    assert.equal(upgrades.length, 1);
  });

  it('brings a pushed item message to the page', async () => {
    const { driver } = session;
    // The dashboard subscribes to every item it lists.
    let subscribed = [];
    await until('an item subscription', async () => {
      subscribed = (await sessions(info))[0]?.jobs ?? [];
      return subscribed.length > 0;
    }, WAIT_MS);
    const id = subscribed[0];
    const before = await itemRecord(info, id);
    pushed = before;
    const changed = { ...before, title: `${before.title} (live)`, status_enum: 'transferring', status: 'Transferring',
      is_completed: false, percent: 42 };
    assert.equal((await control(info, 'POST', '/_control/ws/job', { data: changed })).sessions, 1);

    await until('the bus event', async () =>
      (await busEvents(driver, 'ws:job')).some((item) => item?.id === id && item.percent === 42), WAIT_MS);
    const messages = await busEvents(driver, 'ws:message');
    assert.deepEqual(messages.at(-1), { command: { job: { data: changed } } });
  });

  it('changes a shown card\'s status from a pushed partial record, without a reload', async () => {
    const { driver } = session;
    // A card the earlier case did not push to, so what changes is this push's doing.
    let card = null;
    let id = null;
    await until('a shown card', async () => {
      for (const candidate of await driver.findElements(By.css('[data-job-id]'))) {
        const candidateId = Number(await candidate.getAttribute('data-job-id'));
        if (candidateId !== pushed?.id && (await candidate.isDisplayed()) &&
            !(await candidate.getText()).includes('Unavailable')) {
          card = candidate;
          id = candidateId;
          return true;
        }
      }
      return false;
    }, WAIT_MS);
    await until('the card subscribed', async () => ((await sessions(info))[0]?.jobs ?? []).includes(id), WAIT_MS);
    const before = await itemRecord(info, id);
    shownBefore = before;
    const titleOf = async () => card.findElement(By.css('h3')).getAttribute('title');
    const titleBefore = await titleOf();
    const loadsBefore = (await requestsTo(info, (r) => r.path === '/account/jobs')).length;
    // Only what changed: the card keeps every field the message leaves out.
    const change = { id, status_enum: 'error_file_not_found', status: 'error_file_not_found', is_completed: false };
    assert.equal((await control(info, 'POST', '/_control/ws/job', { data: change })).sessions, 1);
    await until('the card shows the new status', async () => (await card.getText()).includes('Unavailable'), WAIT_MS);
    assert.equal(await titleOf(), titleBefore, 'the title the message left out is still shown');
    const loadsAfter = (await requestsTo(info, (r) => r.path === '/account/jobs')).length;
    assert.equal(loadsAfter, loadsBefore, 'no list reload');
  });

  it('opens the socket again after the stand-in cut it', async () => {
    const { driver } = session;
    const connectedBefore = (await busEvents(driver, 'ws:connected')).length;
    assert.equal((await control(info, 'POST', '/_control/ws/drop')).sessions, 1);
    await until('the close noticed', async () => (await busEvents(driver, 'ws:disconnected')).length > 0, WAIT_MS);
    await until('the socket reopened', async () =>
      (await busEvents(driver, 'ws:connected')).length > connectedBefore && (await liveUpdates(driver)).connected, WAIT_MS);
    assert.equal((await sessions(info)).length, 1);
    assert.equal((await liveUpdates(driver)).initialized, true);
  });

  it('leaves a silent stand-in and connects again', async () => {
    const { driver } = session;
    const closesBefore = (await busEvents(driver, 'ws:disconnected')).length;
    const connectedBefore = (await busEvents(driver, 'ws:connected')).length;
    await control(info, 'POST', '/_control/ws/silent', { silent: true });
    await until('the silence noticed', async () => (await busEvents(driver, 'ws:disconnected')).length > closesBefore,
      SILENCE_NOTICED_MS);
    await control(info, 'POST', '/_control/ws/silent', { silent: false });
    await until('the socket reopened', async () =>
      (await busEvents(driver, 'ws:connected')).length > connectedBefore && (await liveUpdates(driver)).connected, WAIT_MS);
  });
});
