// Prints zxcvbn 4.4.2's published adjacency graphs as JSON (name → character → slots).
'use strict';
process.stdout.write(JSON.stringify(require('zxcvbn/lib/adjacency_graphs.js')));
