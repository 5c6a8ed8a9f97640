// The service stand-in as the tests reach it: its start-up facts, its control paths, the
// SHA-256 of a landed file, and signing in with its PIN.
'use strict';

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

// A request to the stand-in's control paths; answers the parsed JSON body.
function control(info, method, pathname, body) {
  return new Promise((resolve, reject) => {
    const request = https.request(new URL(pathname, info.origin), {
      method,
      ca: fs.readFileSync(info.ca_file),
      headers: { 'X-Control-Token': info.control_token, 'Content-Type': 'application/json' },
    }, (response) => {
      let text = '';
      response.setEncoding('utf8');
      response.on('data', (chunk) => { text += chunk; });
      response.on('end', () => {
        if (response.statusCode >= 300) reject(new Error(`${pathname}: ${response.statusCode} ${text}`));
        else resolve(text ? JSON.parse(text) : null);
      });
    });
    request.on('error', reject);
    request.end(body === undefined ? undefined : JSON.stringify(body));
  });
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

module.exports = { serviceInfo, control, sha256Of, signIn };
