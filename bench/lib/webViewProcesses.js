// The program of an end-to-end session and its web view's processes, read from /proc: which
// they are, the CPU they used and the memory they hold. Shared by the web view benchmarks.
'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');

const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim());
const WEB_VIEW_PROCESSES = /^WebKit(WebProcess|NetworkProcess)$/;

function parentOf(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
  } catch {
    return null;
  }
}

function allPids() {
  return fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name)).map(Number);
}

// The program of this session: the process whose environment holds the session's own
// configuration folder.
function programPid(session) {
  const marker = `XDG_CONFIG_HOME=${session.folders.env.XDG_CONFIG_HOME}`;
  const target = fs.realpathSync(process.env.KELVORAN_BINARY);
  for (const pid of allPids()) {
    try {
      if (fs.realpathSync(`/proc/${pid}/exe`) !== target) continue;
      if (fs.readFileSync(`/proc/${pid}/environ`, 'utf8').split('\0').includes(marker)) return pid;
    } catch {}
  }
  throw new Error('the program of the session was not found');
}

// The web view's processes below the program (directly or through a sandbox launcher):
// [{pid, kind}] with kind "WebKitWebProcess" or "WebKitNetworkProcess".
function webViewPids(program) {
  const found = [];
  for (const pid of allPids()) {
    let exe;
    try {
      exe = path.basename(fs.realpathSync(`/proc/${pid}/exe`));
    } catch {
      continue;
    }
    if (!WEB_VIEW_PROCESSES.test(exe)) continue;
    for (let up = parentOf(pid), hops = 0; up && hops < 8; up = parentOf(up), hops++) {
      if (up === program) {
        found.push({ pid, kind: exe });
        break;
      }
    }
  }
  return found;
}

// The one web process that shows the page.
function webProcessPid(program) {
  const web = webViewPids(program).filter((p) => p.kind === 'WebKitWebProcess');
  if (web.length !== 1) throw new Error(`expected one web process, found ${web.length}`);
  return web[0].pid;
}

// utime + stime in clock ticks, or null once the process is gone.
function cpuTicks(pid) {
  try {
    const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    return Number(fields[11]) + Number(fields[12]);
  } catch {
    return null;
  }
}

// Proportional and resident set size in bytes: shared pages count by their share in Pss.
function memoryOf(pid) {
  const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  const kib = (name) => {
    const match = rollup.match(new RegExp(`^${name}:\\s+(\\d+) kB`, 'm'));
    if (!match) throw new Error(`no ${name} in smaps_rollup of ${pid}`);
    return Number(match[1]) * 1024;
  };
  return { pss: kib('Pss'), rss: kib('Rss') };
}

module.exports = { CLOCK_TICKS, programPid, webViewPids, webProcessPid, cpuTicks, memoryOf };
