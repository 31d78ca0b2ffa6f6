// Rates passwords with the published zxcvbn 4.4.2, for comparison with our estimator.
// Input (stdin): a JSON array of {"password": text, "user_inputs": [text]}.
// Output (stdout): a JSON array, one entry per password: guesses (unrounded), guesses_log10,
// score and the chosen sequence (pattern, i, j, token and, for repeats, the base guesses).
'use strict';
const zxcvbn = require('zxcvbn');

let input = '';
process.stdin.setEncoding('utf8');
process.stdin.on('data', (chunk) => { input += chunk; });
process.stdin.on('end', () => {
  const cases = JSON.parse(input);
  const results = cases.map((c) => {
    const r = zxcvbn(c.password, c.user_inputs || []);
    return {
      guesses: r.guesses,
      guesses_log10: r.guesses_log10,
      score: r.score,
      sequence: r.sequence.map((m) => {
        const entry = { pattern: m.pattern, i: m.i, j: m.j, token: m.token };
        if (m.pattern === 'repeat') {
          entry.base_guesses = m.base_guesses;
        }
        return entry;
      }),
    };
  });
  process.stdout.write(JSON.stringify(results));
});
