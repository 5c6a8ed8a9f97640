// The service stand-in as the tests reach it: its start-up facts, its control paths and request
// log, the item records it serves, the SHA-256 and listing of what landed, and signing in with
// its PIN.
'use strict';

const assert = require('node:assert/strict');
const crypto = require('node:crypto');
const fs = require('node:fs');
const https = require('node:https');
const path = require('node:path');
const { By } = require('selenium-webdriver');
const { until } = require('./session');

// The JSON line the stand-in printed when it began to serve.
function serviceInfo() {
  const file = process.env.KELVORAN_SERVICE_READY ??
    path.join(path.dirname(process.env.KELVORAN_E2E_TMP ?? '.'), 'service.out');
  return JSON.parse(fs.readFileSync(file, 'utf8').split('\n')[0]);
}

// A request to the stand-in; answers the parsed JSON body and fails on a status from 300 on.
function request(info, method, pathname, headers, body) {
  return new Promise((resolve, reject) => {
    const sent = https.request(new URL(pathname, info.origin), {
      method,
      ca: fs.readFileSync(info.ca_file),
      headers: { 'Content-Type': 'application/json', ...headers },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => {
        if (response.statusCode >= 300) reject(new Error(`${pathname}: ${response.statusCode} ${text}`));
        else resolve(text ? JSON.parse(text) : null);
      });
    });
    sent.on('error', reject);
    sent.end(body === undefined ? undefined : JSON.stringify(body));
  });
}

// A request to the stand-in's control paths.
const control = (info, method, pathname, body) =>
  request(info, method, pathname, { 'X-Control-Token': info.control_token }, body);

// The logged requests that pass `test`, oldest first.
async function requestsTo(info, test = () => true) {
  return (await control(info, 'GET', '/_control/requests')).filter(test);
}

// The Range header of a logged request, or null.
const rangeOf = (logged) => logged.headers.find(([name]) => name.toLowerCase() === 'range')?.[1] ?? null;

// The item as the service shows it to the signed-in user.
async function itemRecord(info, id) {
  const answer = await request(info, 'POST', '/account/jobs/show', { Authorization: `Bearer ${info.token}` }, { id });
  assert.equal(answer?.data?.id, id, 'the stand-in shows the item');
  return answer.data;
}

function sha256Text(bytes) {
  return crypto.createHash('sha256').update(bytes).digest('hex');
}

// Everything below `folder`: {relative, kind: 'folder' | 'file' | 'link' | 'other', full}.
function walk(folder, base = folder, found = []) {
  for (const entry of fs.readdirSync(folder, { withFileTypes: true })) {
    const full = path.join(folder, entry.name);
    const relative = path.relative(base, full);
    if (entry.isDirectory()) {
      found.push({ relative, kind: 'folder' });
      walk(full, base, found);
    } else {
      found.push({ relative, kind: entry.isSymbolicLink() ? 'link' : entry.isFile() ? 'file' : 'other', full });
    }
  }
  return found;
}

function sha256Of(file) {
  return new Promise((resolve, reject) => {
    const hash = crypto.createHash('sha256');
    fs.createReadStream(file).on('error', reject).on('data', (chunk) => hash.update(chunk))
      .on('end', () => resolve(hash.digest('hex')));
  });
}

// Signs in with the stand-in's PIN and waits for the dashboard route.
async function signIn(driver, info, waitMs = 20000) {
  await until('the sign-in view', async () => (await driver.findElements(By.id('tauri-signin-pin'))).length > 0, waitMs);
  const field = await driver.findElement(By.id('tauri-signin-pin'));
  await field.clear();
  await field.sendKeys(info.pin);
  await driver.findElement(By.css('button[type=submit]')).click();
  await until('the dashboard', async () => (await driver.executeScript('return location.hash')).startsWith('#/jobs'),
    waitMs);
}

module.exports = {
  serviceInfo, request, control, requestsTo, rangeOf, itemRecord, sha256Of, sha256Text, walk, signIn,
};
