// ECMAScript's JSON.parse as the yardstick for the JSON reader. Input: a file with one
// text per line, hex-encoded UTF-8. Output, one line per text:
//   E                      JSON.parse threw
//   V <flags> <hex>        it read a value; <hex> is JSON.stringify of it, UTF-8, with
//                          the writer's wider escaping of strings applied; <flags> is
//                          "I" when some object has a name that is an array index
//                          (JavaScript lists those first, the document keeps text
//                          order), else "-".
'use strict';
const fs = require('fs');

const wider = /[\u007f-\u009f\u00ad\u0600-\u0604\u070f\u17b4\u17b5\u200c-\u200f\u2028-\u202f\u2060-\u206f\ufeff\ufff0-\uffff]/g;

function escapeWider(text) {
  return text.replace(wider, (c) => '\\u' + c.charCodeAt(0).toString(16).padStart(4, '0'));
}

function hasIndexName(value) {
  const pending = [value];
  while (pending.length > 0) {
    const v = pending.pop();
    if (v === null || typeof v !== 'object') continue;
    if (Array.isArray(v)) {
      for (const e of v) pending.push(e);
      continue;
    }
    for (const k of Object.keys(v)) {
      if (/^(0|[1-9][0-9]*)$/.test(k) && Number(k) < 4294967295) return true;
      pending.push(v[k]);
    }
  }
  return false;
}

const lines = fs.readFileSync(process.argv[2], 'utf8').split('\n');
const out = [];
for (const line of lines) {
  if (line === '') continue;
  const text = Buffer.from(line === '-' ? '' : line, 'hex').toString('utf8');
  let value;
  try {
    value = JSON.parse(text);
  } catch (e) {
    out.push('E');
    continue;
  }
  const written = escapeWider(JSON.stringify(value));
  out.push('V ' + (hasIndexName(value) ? 'I' : '-') + ' ' + Buffer.from(written, 'utf8').toString('hex'));
}
fs.writeFileSync(1, out.join('\n') + '\n');
