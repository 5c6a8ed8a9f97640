// The end of a web view benchmark: its report printed, and also written where the bench's run
// script reads it (KELVORAN_BENCH_REPORT) past the end-to-end runner's own output.
'use strict';

const fs = require('node:fs');

function printReport(lines) {
  const report = lines.join('\n');
  console.log(report);
  if (process.env.KELVORAN_BENCH_REPORT) fs.writeFileSync(process.env.KELVORAN_BENCH_REPORT, `${report}\n`);
}

// Runs the bench's `main`; a failure is printed and fails the run.
function runBench(main) {
  main().catch((error) => {
    console.error(error);
    process.exitCode = 1;
  });
}

module.exports = { printReport, runBench };
