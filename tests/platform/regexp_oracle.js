// Runs each case of the JSON file named by the first argument through the ECMAScript
// RegExp of this engine and writes the outcomes as JSON: every match (a global scan
// steps one code unit past an empty match), and the replace result.
'use strict';
const fs = require('fs');

const cases = JSON.parse(fs.readFileSync(process.argv[2], 'utf8'));
const results = cases.map((c) => {
  const flags = (c.ignoreCase ? 'i' : '') + (c.multiline ? 'm' : '');
  let scanner;
  let replacer;
  try {
    scanner = new RegExp(c.pattern, flags + 'g');
    replacer = new RegExp(c.pattern, flags + (c.global ? 'g' : ''));
  } catch (e) {
    return { error: true };
  }
  const matches = [];
  while (scanner.lastIndex <= c.subject.length) {
    const m = scanner.exec(c.subject);
    if (m === null) break;
    matches.push({
      value: m[0],
      index: m.index,
      groups: m.slice(1).map((g) => (g === undefined ? null : g)),
    });
    if (!c.global) break;
    if (m[0].length === 0) scanner.lastIndex = m.index + 1;
  }
  return { error: false, matches, replaced: c.subject.replace(replacer, c.replacement) };
});
process.stdout.write(JSON.stringify(results));
