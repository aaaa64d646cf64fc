#!/usr/bin/env node
// Generates src/core/text/unicode_tables.cpp: the classification and case tables
// of the UTF-8 mode, from the Unicode Character Database 8.0.
//
// Usage:
//   mkdir -p /tmp/ucd && (cd /tmp/ucd && npm install unicode-8.0.0)
//   apt-get install unicode-data          # UnicodeData.txt, for the case maps
//   NODE_PATH=/tmp/ucd/node_modules node tools/unicode_tables/generate.js \
//       /usr/share/unicode/UnicodeData.txt > src/core/text/unicode_tables.cpp
//
// Sources. Properties, general categories and case folding come from the npm
// package unicode-8.0.0. The simple upper- and lower-case mappings are not in
// that package; they are read from a UnicodeData.txt of any later version and
// kept only where both the code point and its mapping are assigned in 8.0
// (case pairs are stable, so this gives the 8.0 mappings exactly).
//
// Row building. A set of code points is cut into rows {first, last, step}
// greedily: a row starts at the lowest code point left; the distance to the
// next member sets its step, and the row takes members while they keep that
// distance. A member with no next member is a row of its own with step 0.
// Case maps are cut the same way over (code point, delta) pairs: a row also
// needs one delta throughout, and a code point whose next pair has another
// delta is a row of its own.
//
// The control and graph tables leave out White_Space and Grapheme_Extend code
// points: those classes are taken first (the graph test adds the extend table
// and removes white space itself; the control test adds the few white-space
// and joiner controls back). With these rules every table has the row count
// the runtime is known to have; the script checks them and fails otherwise.
'use strict';

const fs = require('fs');

const ucdPath = process.argv[2];
if (!ucdPath) {
    process.stderr.write('usage: generate.js UnicodeData.txt > unicode_tables.cpp\n');
    process.exit(2);
}

const load = name => require('unicode-8.0.0/' + name + '/code-points.js');
const union = (...lists) => [...new Set(lists.flat())].sort((a, b) => a - b);
const category = (...names) => union(...names.map(n => load('General_Category/' + n)));
const without = (list, ...sets) => list.filter(c => !sets.some(s => s.has(c)));

const whiteSpace = load('Binary_Property/White_Space');
const extend = load('Binary_Property/Grapheme_Extend');
const taken = [new Set(whiteSpace), new Set(extend)];
// The controls that the control table loses that way; IsUnicodeCntrl adds
// exactly these back, so the check below guards its list.
const controlsTaken = category('Control', 'Format', 'Private_Use')
    .filter(c => taken.some(s => s.has(c)));
if (controlsTaken.map(c => c.toString(16)).join(' ') !== '9 a b c d 85 200c 200d') {
    process.stderr.write('controls taken first: ' + controlsTaken.map(c => c.toString(16)) + '\n');
    process.exit(1);
}

const sets = [
    // name, members, expected rows
    ['alphaTable', load('Binary_Property/Alphabetic'), 583],
    ['lowerTable', load('Binary_Property/Lowercase'), 154],
    ['upperTable', load('Binary_Property/Uppercase'), 142],
    ['cntrlTable', without(category('Control', 'Format', 'Private_Use'), ...taken), 23],
    ['digitTable', category('Decimal_Number'), 51],
    ['xdigitTable', load('Binary_Property/Hex_Digit'), 6],
    ['punctTable', category('Connector_Punctuation', 'Dash_Punctuation', 'Open_Punctuation',
                            'Close_Punctuation', 'Initial_Punctuation', 'Final_Punctuation',
                            'Other_Punctuation', 'Math_Symbol', 'Currency_Symbol',
                            'Modifier_Symbol'), 182],
    ['spaceTable', whiteSpace, 7],
    ['graphTable', without(category('Letter', 'Number', 'Punctuation', 'Symbol', 'Spacing_Mark',
                                    'Space_Separator'), ...taken), 710],
    ['extendTable', extend, 244],
    ['numberTable', category('Decimal_Number', 'Letter_Number', 'Other_Number'), 109],
];

function setRows(points) {
    const rows = [];
    let i = 0;
    while (i < points.length) {
        if (i + 1 === points.length) {
            rows.push([points[i], points[i], 0]);
            break;
        }
        const step = points[i + 1] - points[i];
        let j = i + 1;
        while (j + 1 < points.length && points[j + 1] - points[j] === step) j++;
        rows.push([points[i], points[j], step]);
        i = j + 1;
    }
    return rows;
}

function caseRows(pairs) {
    const rows = [];
    const delta = k => pairs[k][1] - pairs[k][0];
    let i = 0;
    while (i < pairs.length) {
        if (i + 1 === pairs.length || delta(i + 1) !== delta(i)) {
            rows.push([pairs[i][0], pairs[i][0], 0, delta(i)]);
            i++;
            continue;
        }
        const step = pairs[i + 1][0] - pairs[i][0];
        let j = i + 1;
        while (j + 1 < pairs.length && delta(j + 1) === delta(i) &&
               pairs[j + 1][0] - pairs[j][0] === step) j++;
        rows.push([pairs[i][0], pairs[j][0], step, delta(i)]);
        i = j + 1;
    }
    return rows;
}

const assigned = new Set(load('Binary_Property/Assigned'));
const toUpper = [], toLower = [];
for (const line of fs.readFileSync(ucdPath, 'utf8').split('\n')) {
    if (!line) continue;
    const f = line.split(';');
    const cp = parseInt(f[0], 16);
    if (!assigned.has(cp)) continue;
    for (const [field, out] of [[12, toUpper], [13, toLower]]) {
        if (!f[field]) continue;
        const to = parseInt(f[field], 16);
        if (assigned.has(to)) out.push([cp, to]);
    }
}
const fold = [...require('unicode-8.0.0/Case_Folding/C/code-points.js'),
              ...require('unicode-8.0.0/Case_Folding/S/code-points.js')]
    .sort((a, b) => a[0] - b[0]);

const maps = [
    ['toLowerTable', toLower, 162],
    ['toUpperTable', toUpper, 168],
    ['foldCaseTable', fold, 174],
];

const hex = v => '0x' + (v >>> 0).toString(16).toUpperCase();
let out = '';
out += '// Generated by tools/unicode_tables/generate.js from the Unicode Character\n';
out += '// Database 8.0; do not edit. To regenerate (see the script for details):\n';
out += '//   (cd /tmp/ucd && npm install unicode-8.0.0); apt-get install unicode-data\n';
out += '//   NODE_PATH=/tmp/ucd/node_modules node tools/unicode_tables/generate.js\n';
out += '//     /usr/share/unicode/UnicodeData.txt > src/core/text/unicode_tables.cpp\n';
out += '#include "core/text/unicode_tables.h"\n\n';
out += 'namespace {\n\n';
const failures = [];
for (const [name, points, want] of sets) {
    const rows = setRows(points);
    if (rows.length !== want) failures.push(`${name}: ${rows.length} rows, expected ${want}`);
    out += `constexpr vcUnicodeRange ${name}[${rows.length}] = {\n`;
    for (const r of rows) out += `    {${hex(r[0])}, ${hex(r[1])}, ${r[2]}},\n`;
    out += '};\n\n';
}
for (const [name, pairs, want] of maps) {
    const rows = caseRows(pairs);
    if (rows.length !== want) failures.push(`${name}: ${rows.length} rows, expected ${want}`);
    out += `// Deltas are stored modulo 2^32.\n`;
    out += `constexpr vcUnicodeCaseRange ${name}[${rows.length}] = {\n`;
    for (const r of rows) out += `    {${hex(r[0])}, ${hex(r[1])}, ${r[2]}, ${hex(r[3])}},\n`;
    out += '};\n\n';
}
out += '}  // namespace\n\n';
out += 'vcUnicodeTable GetUnicodeTable(vcUnicodeTableId id) {\n';
out += '    switch (id) {\n';
const ids = ['ALPHA', 'LOWER', 'UPPER', 'CNTRL', 'DIGIT', 'XDIGIT', 'PUNCT', 'SPACE', 'GRAPH', 'EXTEND', 'NUMBER'];
sets.forEach(([name], k) => {
    out += `    case UNICODE_TABLE_${ids[k]}: return {${name}, sizeof ${name} / sizeof ${name}[0]};\n`;
});
out += '    }\n    return {nullptr, 0};\n}\n\n';
out += 'vcUnicodeCaseTable GetUnicodeCaseTable(vcUnicodeCaseTableId id) {\n';
out += '    switch (id) {\n';
const caseIds = ['TOLOWER', 'TOUPPER', 'FOLDCASE'];
maps.forEach(([name], k) => {
    out += `    case UNICODE_CASE_${caseIds[k]}: return {${name}, sizeof ${name} / sizeof ${name}[0]};\n`;
});
out += '    }\n    return {nullptr, 0};\n}\n';

if (failures.length) {
    process.stderr.write(failures.join('\n') + '\n');
    process.exit(1);
}
process.stdout.write(out);
