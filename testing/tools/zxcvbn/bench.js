// Measures the published zxcvbn 4.4.2 on a corpus, for comparison with bench_estimator.
// Input (stdin): a JSON object {"name": [passwords], ...}. Argument: the longest an estimate may
// take, in milliseconds (default 10000). Each group is measured in its own worker for about a
// second after a short warm-up, and prints one line as soon as it is done:
//   "<name> <estimates per second> <milliseconds per estimate>"
// or, when one estimate runs past the limit (the worker is stopped):
//   "<name> over <limit> ms per estimate (stopped)".
'use strict';
const { Worker, isMainThread, parentPort, workerData } = require('worker_threads');

const kMeasureNs = 1e9;
const kWarmUpNs = 2e8;

if (!isMainThread) {
  const zxcvbn = require('zxcvbn');
  const passwords = workerData.passwords;
  // Warm the JIT and the lazily built dictionaries first.
  const warmStart = process.hrtime.bigint();
  for (let k = 0; k < Math.min(5, passwords.length); ++k) {
    zxcvbn(passwords[k]);
    parentPort.postMessage({ progress: true });
    if (Number(process.hrtime.bigint() - warmStart) > kWarmUpNs) break;
  }
  let count = 0;
  let elapsed = 0;
  const start = process.hrtime.bigint();
  while (count === 0 || elapsed < kMeasureNs) {
    zxcvbn(passwords[count % passwords.length]);
    count++;
    elapsed = Number(process.hrtime.bigint() - start);
    parentPort.postMessage({ progress: true });
  }
  parentPort.postMessage({ count, elapsed });
} else {
  const limitMs = Number(process.argv[2] || 10000);

  // One group in a worker; any single estimate that runs past the limit stops it.
  const measure = (name, passwords) => new Promise((resolve) => {
    const worker = new Worker(__filename, { workerData: { passwords } });
    let timer;
    const finish = (line) => {
      clearTimeout(timer);
      console.log(line);
      resolve();
    };
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        worker.terminate();
        finish(`${name} over ${limitMs} ms per estimate (stopped)`);
      }, limitMs);
    };
    worker.on('message', (message) => {
      if (message.progress) {
        arm();
        return;
      }
      worker.terminate();
      const perSecond = message.count / (message.elapsed / 1e9);
      finish(`${name} ${perSecond.toFixed(1)} ${(1000 / perSecond).toFixed(4)}`);
    });
    worker.on('error', (error) => finish(`${name} failed: ${error.message}`));
    arm();
  });

  let input = '';
  process.stdin.setEncoding('utf8');
  process.stdin.on('data', (chunk) => { input += chunk; });
  process.stdin.on('end', async () => {
    for (const [name, passwords] of Object.entries(JSON.parse(input))) {
      if (passwords.length > 0) await measure(name, passwords);
    }
  });
}
