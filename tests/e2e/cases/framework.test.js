// The desktop framework as the program's page meets it: the main window, the embedded pages,
// the bridge's refusals and the web view's storage.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const { startSession, displayShot, windowsNamed, SUITE_TIMEOUT_MS } = require('../lib/session');

describe('main window and bridge', { timeout: SUITE_TIMEOUT_MS }, () => {
  let session;
  before(async () => {
    session = await startSession();
  });
  after(async () => {
    await session?.stop();
  });

  it('opens one 900 x 550 window titled Kelvoran on the embedded index.html', async () => {
    const { driver } = session;
    assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\/index\.html(#.*)?$/);
    assert.equal(await driver.getTitle(), 'Kelvoran');
    const shown = windowsNamed('Kelvoran').filter((window) => window.viewable);
    assert.deepEqual(shown, [{ width: 900, height: 550, viewable: true }]);
    const shot = await session.screenshot('main-window.png');
    assert.ok(fs.statSync(shot).size > 0);
    displayShot('display-main-window.png');
  });

  it('refuses unknown command names with the framework text', async () => {
    for (const name of ['foo', 'API_URL']) {
      assert.deepEqual(await session.invoke(name), { ok: false, error: `Command ${name} not found` });
    }
  });

  it('checks plugin commands against the permissions of the main window', async () => {
    assert.deepEqual(await session.invoke('plugin:app|version'), { ok: true, value: '0.2.0' });
    assert.deepEqual(await session.invoke('plugin:window|start_dragging'), { ok: true, value: null });
    for (const [name, args] of [
      ['plugin:window|set_title', { value: 'x' }],
      ['plugin:window|close', {}],
      ['plugin:fs|write_file', { path: 'x' }],
    ]) {
      const answer = await session.invoke(name, args);
      assert.equal(answer.ok, false, name);
      assert.match(answer.error, new RegExp(`Command ${name.replace('|', '\\|')} is not allowed`));
    }
  });

  it('refuses HTTP-bridge requests outside the allowed origins', async () => {
    for (const url of ['https://elsewhere.example/api/x', 'http://127.0.0.1:47443/api/x']) {
      const answer = await session.invoke('plugin:http|fetch', {
        clientConfig: { method: 'GET', url, headers: [], data: null },
      });
      assert.deepEqual(answer, { ok: false, error: `url not allowed on the configured scope: ${url}` });
    }
  });

  it('serves index.html for paths that name no file', async () => {
    const [jobs, index] = await session.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all(['/jobs', '/index.html'].map((p) => fetch(p).then((r) => r.text()))).then(done);`);
    assert.equal(jobs, index);
    assert.match(jobs, /<title>Kelvoran<\/title>/);
  });
});

describe('web view storage', { timeout: SUITE_TIMEOUT_MS }, () => {
  it('keeps local storage across a restart', async () => {
    const profile = `st${process.pid}`;
    const first = await startSession({ profile });
    try {
      await first.driver.executeScript("localStorage.setItem('e2e-survivor', 'still here')");
    } finally {
      await first.stop();
    }
    const second = await startSession({ profile });
    try {
      assert.equal(await second.driver.executeScript("return localStorage.getItem('e2e-survivor')"), 'still here');
    } finally {
      await second.stop();
    }
  });
});
