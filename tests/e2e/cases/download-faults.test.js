// Downloads under faults, direct and through HOP, in the real program against the stand-in. The
// native download commands are driven through the page's bridge, so each case names its item
// exactly. After every case the download folder is audited: each file under a final name has
// the stand-in's SHA-256 (or is the untouched file that was there before), nothing appeared in
// the folder outside it, and working files are the only unfinished ones. The answer and the
// events of each download are checked against what it must say for that outcome.
'use strict';

const { after, before, describe, it } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const {
  startSession, recordEvents, recordedEvents, clearRecordedEvents, until, sleep, SUITE_TIMEOUT_MS,
} = require('../lib/session');
const { serviceInfo, control, requestsTo, rangeOf, sha256Of, sha256Text, walk } = require('../lib/standIn');

const WAIT_MS = 30000;
const ANSWER_MS = 90000;
const CANCELLED = 'Download cancelled';
const HOP_TEXT = {
  access: 'Download access expired or unavailable.',
  verification: 'The downloaded file could not be verified.',
  localIo: 'Check the selected folder and available space.',
  conflict: 'A different file already exists in the selected folder.',
};
const DIRECT_TEXT = {
  linkedFolder: 'A folder of the download is a link, so nothing was saved.',
  linkedPartial: "The download's partial file is a link or not a regular file, so nothing was saved.",
  overlong: "The server sent more data than the file's size, so the file was not saved.",
};
const MIB = 1 << 20;
const EVENT_NAMES = ['DOWNLOAD_JOB_PROGRESS', 'DOWNLOAD_JOB_FINISHED', 'DOWNLOAD_JOB_FILE_PROGRESS',
  'DOWNLOAD_JOB_FILE_FINISHED', 'DOWNLOAD_HOP_STATUS', 'DOWNLOAD_JOB_CANCELLED'];
const WORKING_FILE = /(\.download|^\.hop-[A-Za-z0-9_-]{43}\.(partial|tags))$/;

let nextJob = 9400 + (process.pid % 50) * 100;

// ---- the stand-in's catalog ------------------------------------------------------------------

// A new item with one file; answers the file as the stand-in stored it, with its expected hash.
async function addFile(info, { size, hop = false, bytesPerSecond, name }) {
  const job = ++nextJob;
  const fileId = job * 10 + 1;
  await control(info, 'POST', '/_control/items', { id: job, title: `Faults ${job}` });
  const entry = { job_id: job, file_id: fileId, name: name ?? `clip-${job}.bin`, size, hop, link: 'absolute' };
  if (bytesPerSecond) entry.bytes_per_second = bytesPerSecond;
  const { files: [stored] } = await control(info, 'POST', '/_control/files', entry);
  if (hop) await control(info, 'POST', '/_control/prepare', { job_id: job, file_id: fileId });
  const { sha256 } = await control(info, 'POST', '/_control/sha256', { job_id: job, file_id: fileId });
  return {
    job, fileId, name: stored.name, size, sha256, hopVersion: stored.hop_version,
    storagePath: `/storage/files/${job}/${fileId}/*`,
    objectPath: (index) => `/storage/hop/${job}/${fileId}/${index}`,
  };
}

function itemOf(file, { via, path: folder = '' }) {
  return {
    download_id: file.job, job_file_id: file.fileId, path: folder, filename: file.name, filesize: file.size,
    url: via === 'hop' ? `hop:${file.hopVersion}` : new URL(`/storage/files/${file.job}/${file.fileId}/${encodeURIComponent(file.name)}`, serviceInfo().origin).href,
  };
}

const keyOf = (id) => (typeof id === 'number' ? String(id) : `file-${id.job_id}-${id.file_id}`);
// The driver may hand objects over with their keys reordered: ids are compared by value.
const sameId = (a, b) => (typeof a === 'number' || typeof b === 'number'
  ? a === b
  : a?.job_id === b?.job_id && a?.file_id === b?.file_id);

// ---- the page: downloads started, answers and events --------------------------------------

// Starts `download_videos` in the page without waiting for its answer.
async function startDownload(session, run, { downloadId, items, downloadPath, hop }) {
  const args = { downloadId, items, totalFilesSize: items.reduce((sum, item) => sum + item.filesize, 0), downloadPath };
  if (hop) args.hopSession = hop;
  await session.driver.executeScript(
    `window.__faultRuns[arguments[0]] = window.__DESKTOP__.invoke('download_videos', arguments[1]).then(
       (value) => ({ ok: true, value }), (error) => ({ ok: false, error: typeof error === 'string' ? error : String(error) }));`,
    run, args);
}

// The answer of a started download: {ok, value} or {ok: false, error}.
async function answerOf(session, run) {
  return session.driver.executeAsyncScript(
    `const done = arguments[arguments.length - 1];
     const timer = setTimeout(() => done({ ok: false, error: 'no answer in time' }), arguments[1]);
     window.__faultRuns[arguments[0]].then((answer) => { clearTimeout(timer); done(answer); });`,
    run, ANSWER_MS);
}

async function download(session, request) {
  await startDownload(session, 'one', request);
  return answerOf(session, 'one');
}

// The download's events, oldest first; the cancel event carries the bare identifier.
async function eventsOf(session, downloadId) {
  const all = await recordedEvents(session.driver);
  return all.filter(({ name, payload }) =>
    sameId(name === 'DOWNLOAD_JOB_CANCELLED' ? payload : payload?.download_id, downloadId));
}

const clearEvents = (session) => clearRecordedEvents(session.driver);

const hopStates = (events) => events.filter((e) => e.name === 'DOWNLOAD_HOP_STATUS').map((e) => e.payload.state);

// What a download's answer and events must be for each outcome.
async function assertSucceeded(session, answer, downloadId, file, { via }) {
  assert.deepEqual(answer, { ok: true, value: null });
  const events = await eventsOf(session, downloadId);
  const finished = events.filter((e) => e.name === 'DOWNLOAD_JOB_FILE_FINISHED');
  assert.equal(finished.length, 1, JSON.stringify(events.map((e) => e.name)));
  assert.equal(finished[0].payload.transferred, file.size);
  assert.equal(finished[0].payload.percentage, 100);
  // A direct file's records carry the item's job; a HOP file's the download's own identifier.
  assert.deepEqual(finished[0].payload.download_id, via === 'hop' ? downloadId : file.job);
  const jobFinished = events.filter((e) => e.name === 'DOWNLOAD_JOB_FINISHED');
  assert.equal(jobFinished.length, 1);
  assert.equal(jobFinished[0].payload.percentage, 100);
  assert.ok(!hopStates(events).some((s) => s?.Failed), 'no failed state');
  if (via === 'hop') assert.ok(hopStates(events).includes('Started'), 'the HOP file started');
  return events;
}

async function assertFailed(session, answer, downloadId, { text, via }) {
  assert.equal(answer.ok, false, JSON.stringify(answer));
  if (text instanceof RegExp) assert.match(answer.error, text);
  else assert.equal(answer.error, text);
  const events = await eventsOf(session, downloadId);
  const names = events.map((e) => e.name);
  assert.ok(!names.includes('DOWNLOAD_JOB_FILE_FINISHED'), `no file finished: ${names}`);
  assert.ok(!names.includes('DOWNLOAD_JOB_FINISHED'), `no job finished: ${names}`);
  if (via === 'hop') {
    const failed = hopStates(events).filter((s) => s?.Failed);
    assert.deepEqual(failed, [{ Failed: answer.error }]);
  }
  return events;
}

// Cancels a running download: the cancel answers true, the download "Download cancelled", the
// cancel events come last and no finish event went out.
async function cancelAndCheck(session, run, downloadId) {
  const cancelled = await session.invoke('cancel_download', { downloadId });
  assert.deepEqual(cancelled, { ok: true, value: true });
  const answer = await answerOf(session, run);
  assert.deepEqual(answer, { ok: false, error: CANCELLED });
  const events = await eventsOf(session, downloadId);
  const names = events.map((e) => e.name);
  assert.ok(!names.some((name) => name.endsWith('FINISHED')), `no finish event: ${names}`);
  const cancelEvents = events.filter((e) => e.name === 'DOWNLOAD_JOB_CANCELLED');
  assert.ok(cancelEvents.length >= 1, 'the cancel event went out');
  assert.equal(names.at(-1), 'DOWNLOAD_JOB_CANCELLED', `the cancel event is the last: ${names}`);
  // Nothing of the download is sent after its cancel.
  await sleep(300);
  assert.equal((await eventsOf(session, downloadId)).length, events.length);
}

// ---- the folders -------------------------------------------------------------------------------

// A download folder and a folder beside it that nothing may write to.
class Folders {
  constructor(parent) {
    this.top = fs.mkdtempSync(path.join(parent ?? os.tmpdir(), 'kelvoran-faults-'));
    this.root = path.join(this.top, 'downloads');
    this.outside = path.join(this.top, 'outside');
    fs.mkdirSync(this.root);
    fs.mkdirSync(this.outside);
    fs.writeFileSync(path.join(this.outside, 'victim.txt'), 'outside the download folder\n');
    this.outsideBefore = this.snapshot(this.outside);
    // Relative final path -> SHA-256 of what must be there.
    this.expected = new Map();
  }

  snapshot(folder) {
    return walk(folder).map(({ relative, kind, full }) =>
      `${relative} ${kind} ${kind === 'file' ? sha256Text(fs.readFileSync(full)) : ''}`).sort();
  }

  // `sha256`: the one content allowed there, or a list of them.
  land(relative, sha256) {
    this.expected.set(relative, [sha256].flat());
  }

  // Every file under a final name is one that must be there, with its content; links were put
  // there by the case; the only other files are working files.
  async audit() {
    assert.deepEqual(this.snapshot(this.outside), this.outsideBefore, 'nothing changed outside the download folder');
    const seen = new Set();
    for (const { relative, kind, full } of walk(this.root)) {
      if (kind === 'folder' || kind === 'link') continue;
      assert.equal(kind, 'file', `${relative} is a regular file`);
      if (WORKING_FILE.test(path.basename(relative)) && !this.expected.has(relative)) continue;
      assert.ok(this.expected.has(relative), `${relative} carries a final name but was not to land`);
      const landed = await sha256Of(full);
      assert.ok(this.expected.get(relative).includes(landed), `${relative} holds the right bytes`);
      seen.add(relative);
    }
    for (const relative of this.expected.keys()) assert.ok(seen.has(relative), `${relative} landed`);
  }

  remove() {
    fs.rmSync(this.top, { recursive: true, force: true });
  }
}

const partialOf = (folders, file, sub = '') => path.join(folders.root, sub, `${file.name}.download`);
const hopWorking = (folders, file, kind, sub = '') => path.join(folders.root, sub, `.hop-${file.hopVersion}.${kind}`);
const sizeOf = (file) => (fs.existsSync(file) ? fs.statSync(file).size : 0);

// A tiny file system of its own, for a full disk; null where mounting is not allowed.
function tinyDisk(folder, bytes) {
  try {
    execFileSync('mount', ['-t', 'tmpfs', '-o', `size=${bytes}`, 'tmpfs', folder], { stdio: 'ignore' });
    return () => execFileSync('umount', [folder], { stdio: 'ignore' });
  } catch {
    return null;
  }
}

// ---- the cases ---------------------------------------------------------------------------------

// Faults that both paths meet, each as: what to set up, and what the outcome must be.
function sharedCases(via) {
  const hop = via === 'hop';
  const bodyPath = (file) => (hop ? file.objectPath(0) : file.storagePath);
  return [
    {
      name: 'a body cut off midway is resumed and lands whole',
      size: 600000,
      faults: (file) => [{ match: bodyPath(file), cut_after: 200000 }],
      outcome: 'landed',
      async check({ info, file, events }) {
        const gets = await requestsTo(info, (r) => r.method === 'GET' && r.path.startsWith(bodyPath(file).replace('*', '')));
        assert.deepEqual(gets.map(rangeOf).filter(Boolean), ['bytes=200000-'], 'the rest was asked for with a Range');
        if (hop) assert.deepEqual(hopStates(events).filter((s) => s?.Retry).map((s) => s.Retry.reason), ['Connection interrupted']);
      },
    },
    {
      name: 'a storm of 503 answers is waited out',
      size: 200000,
      faults: (file) => [{ match: bodyPath(file), status: 503, times: 2 }],
      outcome: 'landed',
      async check({ info, file, events }) {
        const gets = await requestsTo(info, (r) => r.method === 'GET' && r.path.startsWith(bodyPath(file).replace('*', '')));
        assert.equal(gets.length, 3);
        if (hop) {
          assert.deepEqual(hopStates(events).filter((s) => s?.Retry).map((s) => [s.Retry.attempt, s.Retry.delay_secs, s.Retry.reason]),
            [[1, 1, 'Storage unavailable'], [2, 2, 'Storage unavailable']]);
        }
      },
    },
    {
      name: 'a 206 for another range than the rest is not appended',
      size: 600000,
      // Direct: a partial file from an earlier run. HOP: kept bytes after a cut.
      prepare: hop ? undefined : ({ folders, file }) => fs.writeFileSync(partialOf(folders, file), Buffer.alloc(250000, 7)),
      faults: (file) => [
        ...(hop ? [{ match: bodyPath(file), cut_after: 250000 }] : []),
        { match: bodyPath(file), ranged: true, content_range: `bytes 0-349999/${hop ? 600028 : 600000}` },
      ],
      outcome: 'landed',
    },
    {
      name: 'one byte more than the file is never landed as the file',
      size: 200000,
      faults: (file) => [{ match: bodyPath(file), extra_bytes: 1 }],
      outcome: { text: hop ? HOP_TEXT.verification : DIRECT_TEXT.overlong },
    },
    {
      name: 'a partial file longer than the file as it is now starts over',
      size: 300000,
      prepare: ({ folders, file }) => {
        if (hop) return;
        fs.writeFileSync(partialOf(folders, file), Buffer.alloc(400000, 9));
      },
      // HOP: the chunk is sealed for another file size.
      faults: (file) => (hop ? [{ match: bodyPath(file), encrypt_for_size: 300001, times: 'always' }] : []),
      outcome: hop ? { text: HOP_TEXT.verification } : 'landed',
    },
    {
      name: 'a linked level below the download folder is not followed',
      size: 100000,
      prepare: ({ folders }) => fs.symlinkSync(folders.outside, path.join(folders.root, 'level')),
      path: 'level',
      outcome: { text: hop ? HOP_TEXT.access : DIRECT_TEXT.linkedFolder },
    },
    {
      name: 'a linked partial file is not written through',
      size: 100000,
      prepare: ({ folders, file }) => fs.symlinkSync(path.join(folders.outside, 'victim.txt'),
        hop ? hopWorking(folders, file, 'partial') : partialOf(folders, file)),
      outcome: { text: hop ? HOP_TEXT.conflict : DIRECT_TEXT.linkedPartial },
    },
    {
      name: 'a different file under the final name stays as it is',
      size: 100000,
      prepare: ({ folders, file }) => {
        fs.writeFileSync(path.join(folders.root, file.name), 'another file\n');
        folders.land(file.name, sha256Text('another file\n'));
      },
      // Direct: whatever is at the final name counts as downloaded. HOP compares it.
      outcome: hop ? { text: HOP_TEXT.conflict } : 'already present',
    },
  ];
}

async function runCase(ctx, via, testCase) {
  const { info, session } = ctx;
  const file = await addFile(info, { size: testCase.size, hop: via === 'hop' });
  const folders = new Folders();
  try {
    await testCase.prepare?.({ folders, file });
    await control(info, 'POST', '/_control/faults/clear');
    await control(info, 'POST', '/_control/requests/clear');
    for (const fault of testCase.faults?.(file) ?? []) await control(info, 'POST', '/_control/faults', fault);
    await clearEvents(session);
    const downloadId = file.job;
    const answer = await download(session, {
      downloadId, items: [itemOf(file, { via, path: testCase.path })], downloadPath: folders.root,
      hop: via === 'hop' ? ctx.token : undefined,
    });
    const landedName = path.join(testCase.path ?? '', file.name);
    let events;
    if (testCase.outcome === 'landed') {
      events = await assertSucceeded(session, answer, downloadId, file, { via });
      folders.land(landedName, file.sha256);
    } else if (testCase.outcome === 'already present') {
      events = await assertSucceeded(session, answer, downloadId, file, { via });
    } else {
      events = await assertFailed(session, answer, downloadId, { ...testCase.outcome, via });
    }
    await testCase.check?.({ info, file, events, folders });
    await folders.audit();
  } finally {
    await control(info, 'POST', '/_control/faults/clear');
    folders.remove();
  }
}

// Known wrong outcomes, each a finding: the case stays as it must be and is reported.
const FINDINGS = {};

async function sessionFor(ctx, options = {}) {
  const session = await startSession(options);
  await session.driver.manage().setTimeouts({ script: ANSWER_MS + 30000 });
  await session.driver.executeScript('window.__faultRuns = {}');
  await recordEvents(session.driver, EVENT_NAMES);
  return session;
}

async function groupBefore(ctx) {
  ctx.info = serviceInfo();
  await control(ctx.info, 'POST', '/_control/faults/clear');
  await control(ctx.info, 'POST', '/_control/hop_available', { available: true });
  ctx.token = (await control(ctx.info, 'POST', '/_control/token')).jwt;
  ctx.session = await sessionFor(ctx);
}

for (const via of ['direct', 'hop']) {
  describe(`${via} downloads under faults`, { timeout: SUITE_TIMEOUT_MS }, () => {
    const ctx = {};
    before(() => groupBefore(ctx));
    after(async () => {
      await ctx.session?.stop();
      await control(ctx.info, 'POST', '/_control/faults/clear').catch(() => {});
    });

    for (const testCase of sharedCases(via)) {
      const todo = FINDINGS[`${via}: ${testCase.name}`];
      it(testCase.name, todo ? { todo } : {}, () => runCase(ctx, via, testCase));
    }

    it('two downloads of one name at once land one whole file', async () => {
      const { info, session } = ctx;
      const hop = via === 'hop' ? ctx.token : undefined;
      const file = await addFile(info, { size: 3 * MIB, hop: via === 'hop', bytesPerSecond: 2 * MIB });
      const folders = new Folders();
      try {
        await clearEvents(session);
        const item = itemOf(file, { via });
        // Direct: two jobs of other ids with the same name. HOP: the item and its single file.
        const first = file.job;
        const second = via === 'hop' ? { job_id: file.job, file_id: file.fileId } : file.job + 50000;
        const secondItem = via === 'hop' ? item : { ...item, download_id: second };
        await startDownload(session, 'a', { downloadId: first, items: [item], downloadPath: folders.root, hop });
        await sleep(700);
        await startDownload(session, 'b', { downloadId: second, items: [secondItem], downloadPath: folders.root, hop });
        const answers = [await answerOf(session, 'a'), await answerOf(session, 'b')];
        assert.deepEqual(answers, [{ ok: true, value: null }, { ok: true, value: null }]);
        for (const id of [first, second]) {
          const events = await eventsOf(session, id);
          const finished = events.filter((e) => e.name === 'DOWNLOAD_JOB_FINISHED');
          assert.equal(finished.length, 1, `one job finished event for ${keyOf(id)}`);
          // As the page received it: a file's identifier is written job first.
          assert.ok(finished[0].text.startsWith(`{"download_id":${JSON.stringify(id)},`), finished[0].text);
        }
        folders.land(file.name, file.sha256);
        await folders.audit();
      } finally {
        folders.remove();
      }
    });

    it('a full disk ends the download with the folder left clean', async (t) => {
      const { info, session } = ctx;
      const folders = new Folders();
      const unmount = tinyDisk(folders.root, 1 * MIB);
      if (!unmount) {
        folders.remove();
        t.skip('no tmpfs can be mounted here');
        return;
      }
      try {
        const file = await addFile(info, { size: 3 * MIB, hop: via === 'hop' });
        await clearEvents(session);
        const answer = await download(session, {
          downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root,
          hop: via === 'hop' ? ctx.token : undefined,
        });
        await assertFailed(session, answer, file.job, {
          text: via === 'hop' ? HOP_TEXT.localIo : /^Error while writing to file\.\nError: .*(space|too large)/i, via,
        });
        await folders.audit();
      } finally {
        unmount();
        folders.remove();
      }
    });

    it('a cancel during the body leaves the partial file and sends nothing after it', async () => {
      const { info, session } = ctx;
      const file = await addFile(info, { size: 4 * MIB, hop: via === 'hop', bytesPerSecond: 512 * 1024 });
      const folders = new Folders();
      try {
        await clearEvents(session);
        await control(info, 'POST', '/_control/requests/clear');
        await startDownload(session, 'body', {
          downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root,
          hop: via === 'hop' ? ctx.token : undefined,
        });
        if (via === 'hop') {
          await until('the chunk object to be asked for', async () =>
            (await requestsTo(info, (r) => r.path === file.objectPath(0))).length > 0, WAIT_MS);
          await sleep(500);
        } else {
          await until('part of the body on disk', () => sizeOf(partialOf(folders, file)) > 0, WAIT_MS);
        }
        await cancelAndCheck(session, 'body', file.job);
        if (via === 'direct') assert.ok(sizeOf(partialOf(folders, file)) > 0, 'the partial file stays');
        await folders.audit();
      } finally {
        folders.remove();
      }
    });

    it('a cancel during a retry wait ends the download at once', async () => {
      const { info, session } = ctx;
      const file = await addFile(info, { size: 100000, hop: via === 'hop' });
      const folders = new Folders();
      try {
        await clearEvents(session);
        await control(info, 'POST', '/_control/requests/clear');
        // Direct: the second 503 is followed by a wait of 10 s. HOP: the third by one of 4 s.
        const failures = via === 'hop' ? 3 : 2;
        const bodyPath = via === 'hop' ? file.objectPath(0) : file.storagePath;
        await control(info, 'POST', '/_control/faults', { match: bodyPath, status: 503, times: failures });
        await startDownload(session, 'retry', {
          downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root,
          hop: via === 'hop' ? ctx.token : undefined,
        });
        await until(`${failures} refused requests`, async () =>
          (await requestsTo(info, (r) => r.method === 'GET' && r.path.startsWith(bodyPath.replace('*', '')))).length >= failures,
        WAIT_MS);
        await sleep(300);
        const started = Date.now();
        await cancelAndCheck(session, 'retry', file.job);
        assert.ok(Date.now() - started < 3000, 'the wait was dropped');
        await folders.audit();
      } finally {
        await control(info, 'POST', '/_control/faults/clear');
        folders.remove();
      }
    });

    if (via === 'direct') {
      it('two items of one job with one name: one writer, and the other finds the file', async () => {
        const { info, session } = ctx;
        const big = await addFile(info, { size: 3 * MIB, bytesPerSecond: 2 * MIB, name: 'same-name.bin' });
        const small = await addFile(info, { size: 70000, name: 'same-name.bin' });
        const folders = new Folders();
        try {
          await clearEvents(session);
          const items = [itemOf(big, { via }), { ...itemOf(small, { via }), download_id: big.job }];
          const answer = await download(session, { downloadId: big.job, items, downloadPath: folders.root });
          assert.deepEqual(answer, { ok: true, value: null });
          const events = await eventsOf(session, big.job);
          assert.equal(events.filter((e) => e.name === 'DOWNLOAD_JOB_FILE_FINISHED').length, 2);
          assert.equal(events.filter((e) => e.name === 'DOWNLOAD_JOB_FINISHED').length, 1);
          // Whichever wrote the file, it is one of the two whole.
          folders.land('same-name.bin', [big.sha256, small.sha256]);
          await folders.audit();
        } finally {
          folders.remove();
        }
      });
    }

    if (via === 'hop') {
      it('a tampered tag fails the file unverified', () => runCase(ctx, via, {
        size: 200000,
        faults: (file) => [{ match: file.objectPath(0), tamper_tag: true, times: 'always' }],
        outcome: { text: HOP_TEXT.verification },
      }));

      it('a cancel while the grant is awaited ends the download at once', async () => {
        const { info, session } = ctx;
        const file = await addFile(info, { size: 100000, hop: true });
        const folders = new Folders();
        try {
          await clearEvents(session);
          await control(info, 'POST', '/_control/requests/clear');
          await control(info, 'POST', '/_control/faults', { match: '/api/jobs/hop/chunk', delay_ms: 15000 });
          await startDownload(session, 'grant', {
            downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root, hop: ctx.token,
          });
          await until('the grant request', async () =>
            (await requestsTo(info, (r) => r.path === '/api/jobs/hop/chunk')).length > 0, WAIT_MS);
          const started = Date.now();
          await cancelAndCheck(session, 'grant', file.job);
          assert.ok(Date.now() - started < 3000, 'the grant was not waited for');
          await folders.audit();
        } finally {
          await control(info, 'POST', '/_control/faults/clear');
          folders.remove();
        }
      });

      it('a cancel while waiting for a HOP slot ends that download and no other', async () => {
        const { info, session } = ctx;
        const folders = new Folders();
        const slow = [];
        try {
          for (let i = 0; i < 3; i += 1) slow.push(await addFile(info, { size: 2 * MIB, hop: true, bytesPerSecond: 256 * 1024 }));
          const waiting = await addFile(info, { size: 100000, hop: true });
          await clearEvents(session);
          for (const [i, file] of slow.entries()) {
            await startDownload(session, `slot${i}`, {
              downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root, hop: ctx.token,
            });
          }
          await until('three HOP files started', async () => {
            const all = await recordedEvents(session.driver);
            return all.filter((e) => e.name === 'DOWNLOAD_HOP_STATUS' && e.payload.state === 'Started').length >= 3;
          }, WAIT_MS);
          await startDownload(session, 'waiting', {
            downloadId: waiting.job, items: [itemOf(waiting, { via })], downloadPath: folders.root, hop: ctx.token,
          });
          await until('the fourth to wait for a slot', async () =>
            hopStates(await eventsOf(session, waiting.job)).includes('Waiting'), WAIT_MS);
          assert.ok(!hopStates(await eventsOf(session, waiting.job)).includes('Started'));
          await cancelAndCheck(session, 'waiting', waiting.job);
          for (const [i, file] of slow.entries()) await cancelAndCheck(session, `slot${i}`, file.job);
          await folders.audit();
        } finally {
          folders.remove();
        }
      });
    }
  });
}

describe('a download cut off by a killed program resumes after the restart', { timeout: SUITE_TIMEOUT_MS }, () => {
  const ctx = {};
  before(async () => {
    ctx.info = serviceInfo();
    await control(ctx.info, 'POST', '/_control/faults/clear');
    await control(ctx.info, 'POST', '/_control/hop_available', { available: true });
    ctx.token = (await control(ctx.info, 'POST', '/_control/token')).jwt;
  });
  after(async () => {
    await ctx.session?.stop();
  });

  for (const via of ['direct', 'hop']) {
    it(`${via}: SIGKILL mid-transfer, then the same download again`, async () => {
      const { info } = ctx;
      const hop = via === 'hop' ? ctx.token : undefined;
      // HOP resumes whole chunks of 8 MiB and never the last one: three chunks.
      const file = via === 'hop'
        ? await addFile(info, { size: 20 * MIB, hop: true, bytesPerSecond: 6 * MIB })
        : await addFile(info, { size: 8 * MIB, bytesPerSecond: 2 * MIB });
      const folders = new Folders();
      const profile = `faults-kill-${via}-${process.pid}`;
      try {
        ctx.session = await sessionFor(ctx, { profile });
        const request = { downloadId: file.job, items: [itemOf(file, { via })], downloadPath: folders.root, hop };
        await startDownload(ctx.session, 'killed', request);
        if (via === 'hop') {
          await until('a finished chunk', () => sizeOf(hopWorking(folders, file, 'tags')) >= 32, WAIT_MS * 2);
        } else {
          await until('part of the body on disk', () => sizeOf(partialOf(folders, file)) > MIB, WAIT_MS);
        }
        await ctx.session.kill();
        ctx.session = null;
        assert.ok(!fs.existsSync(path.join(folders.root, file.name)), 'the killed download did not finish');
        await folders.audit();
        const cutAt = via === 'hop' ? sizeOf(hopWorking(folders, file, 'tags')) / 32 : sizeOf(partialOf(folders, file));

        await control(info, 'POST', '/_control/requests/clear');
        ctx.session = await sessionFor(ctx, { profile });
        const answer = await download(ctx.session, request);
        await assertSucceeded(ctx.session, answer, file.job, file, { via });
        if (via === 'hop') {
          const grants = await requestsTo(info, (r) => r.path === '/api/jobs/hop/chunk');
          assert.equal(JSON.parse(grants[0].body).index, cutAt, 'the first grant asks for the first chunk not kept');
          const objects = await requestsTo(info, (r) => r.path.startsWith(`/storage/hop/${file.job}/`));
          assert.ok(objects.every((r) => Number(r.path.split('/').at(-1)) >= cutAt), 'no kept chunk fetched again');
        } else {
          const gets = await requestsTo(info, (r) => r.method === 'GET' && r.path.startsWith(file.storagePath.replace('*', '')));
          assert.deepEqual(gets.map(rangeOf).filter(Boolean), [`bytes=${cutAt}-`]);
        }
        folders.land(file.name, file.sha256);
        await folders.audit();
      } finally {
        await ctx.session?.stop();
        ctx.session = null;
        folders.remove();
      }
    });
  }
});
