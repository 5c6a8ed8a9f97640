// Updating itself as the user meets it: a copy of the program in a folder of its own finds a
// newer version on the service, installs the signed package over its own executable and
// restarts into it.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { startSession, until, SUITE_TIMEOUT_MS } = require('../lib/session');

const BINARY = process.env.KELVORAN_BINARY;
const STATE = process.env.KELVORAN_DEMO_STATE;
const ORIGIN = process.env.KELVORAN_API_ORIGIN || 'https://127.0.0.1:47443';
const WAIT_MS = 30000;

// The stand-in's ready line, which carries the secret of its control paths.
function serviceControlToken() {
  const ready = path.join(path.dirname(process.env.KELVORAN_E2E_TMP || ''), 'service.out');
  return JSON.parse(fs.readFileSync(ready, 'utf8').split('\n')[0]).control_token;
}

function control(route, body) {
  return execFileSync('curl', ['--silent', '--show-error', '--fail', '--cacert', path.join(STATE, 'ca.pem'),
    '-H', `X-Control-Token: ${serviceControlToken()}`, '-H', 'Content-Type: application/json',
    '--data-binary', JSON.stringify(body ?? {}), `${ORIGIN}/_control/${route}`], { encoding: 'utf8' });
}

describe('self-update', { timeout: SUITE_TIMEOUT_MS }, () => {
  let folder;
  let program;
  let restarted;
  let package_;
  let session;

  before(() => {
    folder = fs.mkdtempSync(path.join(process.env.KELVORAN_E2E_TMP || os.tmpdir(), 'u-'));
    fs.mkdirSync(path.join(folder, 'app'));
    program = path.join(folder, 'app', 'kelvoran');
    fs.copyFileSync(BINARY, program);
    fs.chmodSync(program, 0o755);

    // The new version: a program that notes how it was started.
    restarted = path.join(folder, 'restarted.txt');
    package_ = path.join(folder, 'kelvoran-0.2.1');
    fs.writeFileSync(package_, '#!/bin/sh\nprintf "%s\\n" "$0" "$@" > "$KELVORAN_E2E_RESTARTED"\n');
    execFileSync('minisign', ['-S', '-s', path.join(STATE, 'update-key.sec'), '-m', package_,
      '-t', 'kelvoran 0.2.1 for linux-x86_64']);
    control('update', {
      version: '0.2.1', notes: 'A newer Kelvoran.', pub_date: '2026-12-31T09:00:00Z',
      package_file: package_, signature_file: `${package_}.minisig`, platform: 'linux-x86_64',
    });
  });

  after(async () => {
    await session?.stop();
    try {
      control('update/clear');
    } catch {}
    fs.rmSync(folder, { recursive: true, force: true });
  });

  it('finds 0.2.1, installs it over its own executable and restarts into it', async () => {
    session = await startSession({ binary: program, env: { KELVORAN_E2E_RESTARTED: restarted } });

    assert.deepEqual(await session.invoke('restart_update'),
      { ok: false, error: 'restart is available only after a successful installation' });

    assert.deepEqual(await session.invoke('fetch_update'), {
      ok: true, value: { version: '0.2.1', currentVersion: '0.2.0', notes: 'A newer Kelvoran.' },
    });

    const { answer, events } = await session.driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      const events = [];
      const channel = new window.__DESKTOP__.Channel((message) => events.push(message));
      window.__DESKTOP__.invoke('install_update', { onEvent: channel }).then(
        (value) => done({ answer: { ok: true, value }, events }),
        (error) => done({ answer: { ok: false, error: String(error) }, events }));`);
    assert.deepEqual(answer, { ok: true, value: null });
    const size = fs.statSync(package_).size;
    assert.deepEqual(events[0], { event: 'Started', data: { filesize: size } });
    assert.deepEqual(events.at(-1), { event: 'Finished' });
    assert.deepEqual(events.at(-2), { event: 'Progress', data: { percentage: 100, transferred: size } });

    // The executable on disk is now the package, still executable.
    assert.ok(fs.readFileSync(program).equals(fs.readFileSync(package_)));
    assert.ok(fs.statSync(program).mode & 0o100);
    assert.deepEqual(await session.invoke('install_update', { onEvent: '__CHANNEL__:0' }),
      { ok: false, error: 'there is no pending update' });

    // The restart answers nothing: the program ends and its new version starts in its place.
    session.invoke('restart_update').catch(() => {});
    await until('the new version to start', () => fs.existsSync(restarted), WAIT_MS);
    const [started, ...args] = fs.readFileSync(restarted, 'utf8').trim().split('\n');
    assert.equal(started, program);
    assert.deepEqual(args, ['--automation']);
  });
});
