// Measures the published zxcvbn 4.4.2 on a corpus, for comparison with bench_estimator.
// Input (stdin): a JSON object {"name": [passwords], ...}. For each group prints one line:
// "<name> <estimates per second> <milliseconds per estimate>".
'use strict';
const zxcvbn = require('zxcvbn');

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const groups = JSON.parse(input);
  for (const [name, passwords] of Object.entries(groups)) {
    // Warm the JIT and the lazily built dictionaries first.
    for (const p of passwords.slice(0, 50)) zxcvbn(p);
    let count = 0;
    const start = process.hrtime.bigint();
    let elapsed = 0;
    while (elapsed < 1e9 || count < passwords.length) {
      zxcvbn(passwords[count % passwords.length]);
      count++;
      elapsed = Number(process.hrtime.bigint() - start);
    }
    const perSecond = count / (elapsed / 1e9);
    console.log(`${name} ${perSecond.toFixed(1)} ${(1000 / perSecond).toFixed(4)}`);
  }
});
