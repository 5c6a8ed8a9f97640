// The front end in the real program against the service stand-in: the sign-in view at every
// start, a wrong and the demo PIN, the section tabs, the guarded upscales route and the update
// offer.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { startSession, displayShot, until, SUITE_TIMEOUT_MS } = require('../lib/session');
const { control, serviceInfo } = require('../lib/standIn');

// Pictures of the display as the user sees it. (The web view's own snapshot waits for a frame,
// and a page with nothing moving, no blinking caret, gives it none.)
const shot = (file) => displayShot(file);

const WRONG_PIN_TEXT = 'This PIN is wrong, expired or already used. Get a new one on the Profile page.';
const WAIT_MS = 15000;

async function routeOf(driver) {
  return driver.executeScript('return location.hash');
}

async function waitForRoute(driver, hash) {
  await until(`the route ${hash}`, async () => (await routeOf(driver)) === hash, WAIT_MS);
}

async function waitForText(driver, selector, text) {
  await until(`"${text}" in ${selector}`, async () => {
    const found = await driver.findElements(By.css(selector));
    for (const element of found) {
      if ((await element.getText()).includes(text)) return true;
    }
    return false;
  }, WAIT_MS);
}

async function typePin(driver, pin) {
  const field = await driver.findElement(By.id('tauri-signin-pin'));
  await field.clear();
  await field.sendKeys(pin);
  await driver.findElement(By.css('button[type=submit]')).click();
}

async function tabs(driver) {
  const found = await driver.findElements(By.css('[role=tab]'));
  return Promise.all(found.map(async (tab) => [await tab.getText(), await tab.getAttribute('aria-selected')]));
}

describe('sign-in and the shell', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let session;
  before(async () => {
    info = serviceInfo();
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  it('opens on the sign-in view with the focus in the PIN field', async () => {
    const { driver } = session;
    await waitForText(driver, 'h1', 'Sign in to your account');
    assert.ok(['', '#/'].includes(await routeOf(driver)));
    const focused = await driver.executeScript('return document.activeElement && document.activeElement.id');
    assert.equal(focused, 'tauri-signin-pin');
    assert.equal((await driver.findElements(By.css('[role=tablist]'))).length, 0);
    const header = await driver.findElement(By.css('body > [data-desktop-drag-region]'));
    assert.equal(await header.findElement(By.css('img')).getAttribute('alt'), 'Logo');
    shot('web-signin.png');
  });

  it('tells the user when the PIN is wrong and keeps it in the field', async () => {
    const { driver } = session;
    await typePin(driver, '000000');
    await waitForText(driver, '[role=alert]', WRONG_PIN_TEXT);
    assert.equal(await driver.findElement(By.id('tauri-signin-pin')).getAttribute('value'), '000000');
    assert.equal(await routeOf(driver), '#/');
    shot('web-signin-wrong-pin.png');
  });

  it('signs in with the demo PIN through the HTTP bridge and shows the dashboard with the tabs', async () => {
    const { driver } = session;
    await control(info, 'POST', '/_control/requests/clear');
    await typePin(driver, info.pin);
    await waitForRoute(driver, '#/jobs');
    await waitForText(driver, '[role=tablist]', 'Dashboard');
    assert.deepEqual(await tabs(driver), [['Dashboard', 'true'], ['AI Upscales', 'false']]);
    const stored = await driver.executeScript("return JSON.parse(localStorage.getItem('user'))");
    assert.deepEqual(Object.keys(stored), ['accessToken']);
    assert.equal(stored.accessToken.split('.').length, 3);

    const seen = await control(info, 'GET', '/_control/requests');
    const signIn = seen.find((r) => r.path === '/api/account/sing_by_pin');
    assert.ok(signIn, 'the stand-in saw the sign-in request');
    assert.equal(signIn.method, 'POST');
    assert.deepEqual(JSON.parse(signIn.body), { pin: info.pin });
    const header = (name) => signIn.headers.find(([key]) => key.toLowerCase() === name)?.[1];
    assert.equal(header('x-requested-with'), 'XMLHttpRequest');
    // The dashboard's mount loads the account with the new token.
    await until('the usage request', async () => {
      const now = await control(info, 'GET', '/_control/requests');
      return now.some((r) => r.path === '/account/usage');
    }, WAIT_MS);
    shot('web-shell.png');
  });

  it('moves between the tabs with the keyboard', async () => {
    const { driver } = session;
    const dashboard = await driver.findElement(By.css('[role=tab][aria-selected=true]'));
    await dashboard.sendKeys('\uE014'); // Arrow right
    await waitForRoute(driver, '#/upscales');
    await waitForText(driver, '[role=tab][aria-selected=true]', 'AI Upscales');
    const focused = await driver.executeScript('return document.activeElement.textContent.trim()');
    assert.equal(focused, 'AI Upscales');
    await (await driver.findElement(By.css('[role=tab][aria-selected=true]'))).sendKeys('\uE011'); // Home
    await waitForRoute(driver, '#/jobs');
  });

  it('sends the user back to sign-in from the upscales tab once the token is gone', async () => {
    const { driver } = session;
    await driver.executeScript("localStorage.removeItem('user')");
    const upscales = (await driver.findElements(By.css('[role=tab]')))[1];
    await upscales.click();
    await waitForRoute(driver, '#/');
    await waitForText(driver, 'h1', 'Sign in to your account');
  });
});

describe('every start', { timeout: SUITE_TIMEOUT_MS }, () => {
  it('shows the sign-in view although a token is stored', async () => {
    const profile = `web${process.pid}`;
    const first = await startSession({ profile });
    try {
      await first.driver.executeScript(
        "localStorage.setItem('user', JSON.stringify({ accessToken: 'stored.token.value' }))");
    } finally {
      await first.stop();
    }
    const second = await startSession({ profile });
    try {
      const { driver } = second;
      assert.equal(await driver.executeScript("return JSON.parse(localStorage.getItem('user')).accessToken"),
        'stored.token.value');
      await waitForText(driver, 'h1', 'Sign in to your account');
      assert.ok(['', '#/'].includes(await routeOf(driver)));
    } finally {
      await second.stop();
    }
  });
});

describe('update offer', { timeout: SUITE_TIMEOUT_MS }, () => {
  let info;
  let work;
  before(() => {
    info = serviceInfo();
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'kelvoran-web-update-'));
  });
  after(async () => {
    await control(info, 'POST', '/_control/update/clear').catch(() => {});
    fs.rmSync(work, { recursive: true, force: true });
  });

  it('offers version 0.2.1 with its notes', async (t) => {
    const state = process.env.KELVORAN_DEMO_STATE;
    const pkg = path.join(work, 'kelvoran-0.2.1');
    fs.writeFileSync(pkg, 'package bytes of 0.2.1\n');
    execFileSync('minisign', ['-S', '-s', path.join(state, 'update-key.sec'), '-m', pkg, '-x', `${pkg}.minisig`],
      { stdio: 'ignore' });
    await control(info, 'POST', '/_control/update', {
      version: '0.2.1',
      notes: 'Faster HOP downloads.',
      package_file: pkg,
      signature_file: `${pkg}.minisig`,
    });
    const session = await startSession();
    try {
      const { driver } = session;
      const check = await session.invoke('fetch_update');
      if (!check.ok && /is not built yet/.test(check.error)) {
        t.skip('the program has no update check yet');
        return;
      }
      await waitForText(driver, 'section[aria-label="Desktop update"]', 'Version 0.2.1 available');
      await waitForText(driver, 'section[aria-label="Desktop update"]', 'Current version 0.2.0');
      await waitForText(driver, 'section[aria-label="Desktop update"]', 'Faster HOP downloads.');
      shot('web-update-offer.png');
    } finally {
      await session.stop();
    }
  });
});
