#!/usr/bin/env node
// Generates src/core/text/collation_tables.cpp: the two packed order tables and
// the substitution pairs of the collated comparison.
//
// Usage (UnicodeData.txt from Debian's unicode-data; only code points below
// U+0250 are read, whose names, case pairs and decompositions are the same
// in every version since Unicode 8.0):
//   node tools/collation_tables/generate.js /usr/share/unicode/UnicodeData.txt \
//       > src/core/text/collation_tables.cpp
//
// Order. Every code point below 592 gets one sort key; an order table holds
// 1, 2 or 3 for key(row) <, = or > key(column). The sequence is: U+0000 and
// the soft hyphen (equal); the other C0 controls and DEL; apostrophe and
// hyphen-minus; space, no-break space and the white-space controls; ASCII and
// Latin-1 punctuation; currency signs; mathematical signs; other symbols; the
// C1 controls; digits, each followed by its superscript and fractions; then
// the letters. Letters are grouped by base letter (read from the character
// name); in a group come the plain letter, the ordinal indicator, the single
// diacritics in MODIFIERS order, the double diacritics in COMPOUNDS order, the
// late forms, then the group's special letters (ligatures, eth, thorn, ...).
// Letters with no Latin base (clicks, tone letters, glottal stops) follow
// the z group. U+024C-U+024F, whose rows the stored table leaves out, come
// last in code-point order (the comparison treats them as beyond the table).
//
// Case. In the case-sensitive table a lower-case letter comes directly before
// its upper-case form, and a title-case digraph shares the upper-case key;
// long s shares the key of s, and capital eth that of the identical-looking
// D with stroke. The case-insensitive table gives one key to every set of
// letters joined by simple case mappings (so dotted and dotless i join i).
// That makes 585 and 385 keys; the script checks both.
//
// Stored form: "VCPK", four zero bytes, then a zlib stream of the rows of code
// points 0 to 587 and the first 64 bytes of row 588 (348160 bytes).
//
// Substitution pairs: every code point below 592 with a decomposition maps to
// the first code point of its full compatibility decomposition (NFKD); O with
// stroke and its forms (U+00D8, U+00F8, U+01FE, U+01FF) map to 0.
'use strict';

const fs = require('fs');
const zlib = require('zlib');

const SIZE = 592;
const COVERED = 588 * SIZE + 64;

const ucdPath = process.argv[2];
if (!ucdPath) {
    process.stderr.write('usage: generate.js UnicodeData.txt > collation_tables.cpp\n');
    process.exit(2);
}
const names = new Map(), upper = new Map(), lower = new Map(), decomp = new Map(), category = new Map();
for (const line of fs.readFileSync(ucdPath, 'utf8').split('\n')) {
    if (!line) continue;
    const f = line.split(';');
    const cp = parseInt(f[0], 16);
    if (f[5]) decomp.set(cp, f[5].replace(/<[^>]*> ?/, '').split(' ').map(x => parseInt(x, 16)));
    if (cp >= SIZE) continue;
    names.set(cp, f[1]);
    category.set(cp, f[2]);
    if (f[12]) upper.set(cp, parseInt(f[12], 16));
    if (f[13]) lower.set(cp, parseInt(f[13], 16));
}

function fail(msg) {
    process.stderr.write(msg + '\n');
    process.exit(1);
}

// ---- symbols, digits ----------------------------------------------------
const chars = s => [...s].map(c => c.codePointAt(0));
const range = (a, b) => Array.from({length: b - a + 1}, (_, i) => a + i);

const symbolGroups = [
    [0x00, 0xAD],  // equal: one key
    ...[...range(0x01, 0x08), ...range(0x0E, 0x1F), 0x7F].map(c => [c]),
    [0x27], [0x2D],
    [0x20], [0xA0], [0x09], [0x0A], [0x0B], [0x0C], [0x0D],
    ...chars('!"#%&()*,./:;?@[\\]^_`{}').map(c => [c]),
    ...[0xA1, 0xA6, 0xA8, 0xAB, 0xAF, 0xB4, 0xB8, 0xBB, 0xBF].map(c => [c]),
    ...chars('$').concat([0xA2, 0xA3, 0xA4, 0xA5]).map(c => [c]),
    ...chars('+<=>|~').concat([0xB1, 0xD7, 0xF7]).map(c => [c]),
    ...[0xA7, 0xA9, 0xAC, 0xAE, 0xB0, 0xB5, 0xB6, 0xB7].map(c => [c]),
    ...range(0x80, 0x9F).map(c => [c]),
];
const digitForms = {0: [0xBC, 0xBD, 0xBE], 1: [0xB9], 2: [0xB2], 3: [0xB3]};
for (let d = 0; d <= 9; d++) {
    symbolGroups.push([0x30 + d]);
    for (const c of digitForms[d] || []) symbolGroups.push([c]);
}

// ---- letters --------------------------------------------------------------
const MODIFIERS = ['', 'ORDINAL', 'ACUTE', 'GRAVE', 'DOT ABOVE', 'CIRCUMFLEX', 'DIAERESIS', 'CARON',
    'BREVE', 'MACRON', 'TILDE', 'RING ABOVE', 'OGONEK', 'CEDILLA', 'COMMA BELOW', 'DOUBLE ACUTE',
    'MIDDLE TILDE', 'STROKE', 'DIAGONAL STROKE', 'BAR', 'MIDDLE DOT', 'TOPBAR', 'HOOK', 'LEFT HOOK',
    'PALATAL HOOK', 'RETROFLEX HOOK', 'HOOK TAIL', 'CURL', 'SWASH TAIL', 'LONG RIGHT LEG', 'TAIL'];
const COMPOUNDS = ['DOT ABOVE AND MACRON', 'RING ABOVE AND ACUTE', 'DIAERESIS AND MACRON',
    'STROKE AND ACUTE', 'TILDE AND MACRON', 'OGONEK AND MACRON', 'DIAERESIS AND ACUTE',
    'DIAERESIS AND CARON', 'DIAERESIS AND GRAVE', 'CEDILLA AND BREVE'];
const LATE = ['DOUBLE GRAVE', 'INVERTED BREVE', 'HORN'];
// Letters named by more than a base letter: [base, rank within the specials].
const SPECIALS = {
    'AE': ['A', 0], 'AE WITH ACUTE': ['A', 1], 'AE WITH MACRON': ['A', 2],
    'DZ': ['D', 0], 'D WITH SMALL LETTER Z': ['D', 0], 'DZ WITH CARON': ['D', 1],
    'D WITH SMALL LETTER Z WITH CARON': ['D', 1], 'DB DIGRAPH': ['D', 2], 'ETH': ['D', 3],
    'AFRICAN D': ['D', 4], 'TURNED DELTA': ['D', 5],
    'REVERSED E': ['E', 0], 'TURNED E': ['E', 1], 'SCHWA': ['E', 2], 'OPEN E': ['E', 3],
    'GAMMA': ['G', 0],
    'HV': ['H', 0], 'HWAIR': ['H', 0],
    'DOTLESS I': ['I', 0], 'IJ': ['I', 1], 'IOTA': ['I', 2],
    'DOTLESS J': ['J', 0],
    'KRA': ['K', 0],
    'LJ': ['L', 0], 'L WITH SMALL LETTER J': ['L', 0], 'LAMBDA WITH STROKE': ['L', 1],
    'TURNED M': ['M', 0],
    'N PRECEDED BY APOSTROPHE': ['N', 0], 'NJ': ['N', 1], 'N WITH SMALL LETTER J': ['N', 1],
    'ENG': ['N', 2],
    'OI': ['O', 1], 'OE': ['O', 2], 'OU': ['O', 3],
    'QP DIGRAPH': ['Q', 0], 'SMALL Q WITH HOOK TAIL': ['Q', 1],
    'YR': ['R', 0],
    'SHARP S': ['S', 0], 'ESH': ['S', 1], 'REVERSED ESH LOOP': ['S', 2],
    'THORN': ['T', 0],
    'UPSILON': ['U', 0], 'U BAR': ['U', 1],
    'TURNED V': ['V', 0],
    'WYNN': ['W', 0],
    'EZH': ['Z', 0], 'EZH WITH CARON': ['Z', 1], 'EZH REVERSED': ['Z', 2], 'EZH WITH TAIL': ['Z', 3],
    'YOGH': ['Z', 4],
    'TONE TWO': ['~', 0], 'TONE FIVE': ['~', 1], 'TONE SIX': ['~', 2], 'TWO WITH STROKE': ['~', 3],
    'GLOTTAL STOP': ['~', 4], 'INVERTED GLOTTAL STOP WITH STROKE': ['~', 5],
    'DENTAL CLICK': ['~', 6], 'LATERAL CLICK': ['~', 7], 'ALVEOLAR CLICK': ['~', 8],
    'RETROFLEX CLICK': ['~', 9], 'OPEN O': ['~', 10],
};

// [base letter, sort rank] of one letter.
function letterPlace(cp) {
    if (cp === 0xAA) return ['A', 1];
    if (cp === 0xBA) return ['O', 1];
    const m = /^LATIN (?:CAPITAL |SMALL )?(?:LETTER|LIGATURE) (.+)$/.exec(names.get(cp));
    if (!m) fail('no letter name for ' + cp.toString(16));
    const what = m[1];
    if (SPECIALS[what]) {
        const [base, r] = SPECIALS[what];
        return [base, 1000 + r];
    }
    const w = /^([A-Z])(?: WITH (.+))?$/.exec(what);
    if (!w) fail('unplaced letter ' + cp.toString(16) + ' ' + names.get(cp));
    const mod = w[2] || '';
    let r = MODIFIERS.indexOf(mod);
    if (r < 0 && COMPOUNDS.includes(mod)) r = 100 + COMPOUNDS.indexOf(mod);
    if (r < 0 && LATE.includes(mod)) r = 200 + LATE.indexOf(mod);
    if (r < 0) fail('unknown diacritic ' + mod + ' of ' + cp.toString(16));
    return [w[1], r];
}

const symbolSet = new Set(symbolGroups.flat());
const isLetter = c => c >= 0x41 && !symbolSet.has(c) && /^L/.test(category.get(c));
const letters = range(0x41, SIZE - 1).filter(isLetter);
for (const c of range(0, SIZE - 1)) {
    if (!symbolSet.has(c) && !isLetter(c)) fail('code point without a place: ' + c.toString(16));
}
const LAST = range(0x24C, SIZE - 1);  // rows left out of the stored table

// Letters that share the case-sensitive key of another letter.
const csAlias = new Map([[0x17F, 0x73], [0xD0, 0x110]]);
for (const c of letters) if (category.get(c) === 'Lt') csAlias.set(c, upper.get(c));

// An upper-case letter of a true pair sorts in its lower-case partner's place.
function partner(c) {
    const l = lower.get(c);
    return l !== undefined && upper.get(l) === c ? l : c;
}
const BASES = 'ABCDEFGHIJKLMNOPQRSTUVWXYZ~';
function place(c) {
    const p = partner(c);
    const [base, rank] = letterPlace(p);
    return [BASES.indexOf(base), rank, p, p === c ? 0 : 1];
}
const ordered = letters.filter(c => !csAlias.has(c) && !LAST.includes(c)).sort((a, b) => {
    const pa = place(a), pb = place(b);
    for (let i = 0; i < 4; i++) if (pa[i] !== pb[i]) return pa[i] - pb[i];
    return 0;
});

// ---- keys -------------------------------------------------------------------
const csKey = new Array(SIZE).fill(-1);
let next = 0;
for (const group of symbolGroups) {
    for (const c of group) csKey[c] = next;
    next++;
}
for (const c of ordered) csKey[c] = next++;
for (const c of LAST) csKey[c] = next++;
for (const [c, to] of csAlias) csKey[c] = csKey[to];

// Case-insensitive: one key per set of letters joined by case mappings or
// by an alias, placed where the set's first member sorts.
const parent = new Map(letters.map(c => [c, c]));
const find = x => (parent.get(x) === x ? x : find(parent.get(x)));
const join = (a, b) => { if (parent.has(a) && parent.has(b)) parent.set(find(a), find(b)); };
for (const c of letters) {
    if (upper.has(c)) join(c, upper.get(c));
    if (lower.has(c)) join(c, lower.get(c));
}
for (const [c, to] of csAlias) join(c, to);
const ciKey = new Array(SIZE).fill(-1);
const bySet = new Map();
const byCs = range(0, SIZE - 1).sort((a, b) => csKey[a] - csKey[b] || a - b);
next = 0;
let lastCs = -1;
for (const c of byCs) {
    if (!parent.has(c)) {
        if (csKey[c] !== lastCs) next++;
        ciKey[c] = next - 1;
    } else {
        const root = find(c);
        if (!bySet.has(root)) bySet.set(root, next++);
        ciKey[c] = bySet.get(root);
    }
    lastCs = csKey[c];
}

const distinct = keys => new Set(keys).size;
if (csKey.includes(-1) || ciKey.includes(-1)) fail('code point without a key');
if (distinct(csKey) !== 585) fail('case-sensitive keys: ' + distinct(csKey));
if (distinct(ciKey) !== 385) fail('case-insensitive keys: ' + distinct(ciKey));

// ---- tables -------------------------------------------------------------------
function packedTable(key) {
    const rows = Buffer.alloc(COVERED);
    for (let i = 0; i < COVERED; i++) {
        const a = Math.floor(i / SIZE), b = i % SIZE;
        rows[i] = 2 + Math.sign(key[a] - key[b]);
    }
    return Buffer.concat([Buffer.from('VCPK'), Buffer.alloc(4), zlib.deflateSync(rows, {level: 9})]);
}

const NO_SUBSTITUTION = [0xD8, 0xF8, 0x1FE, 0x1FF];
function firstOfDecomposition(c) {
    return decomp.has(c) ? firstOfDecomposition(decomp.get(c)[0]) : c;
}
const pairs = [];
for (let c = 1; c < SIZE; c++) {
    if (NO_SUBSTITUTION.includes(c)) pairs.push([c, 0]);
    else if (decomp.has(c)) pairs.push([c, firstOfDecomposition(c)]);
}
if (pairs.length !== 286) fail('substitution pairs: ' + pairs.length);

// ---- output -------------------------------------------------------------------
const hex = v => '0x' + v.toString(16).toUpperCase().padStart(2, '0');
function bytes(name, buf) {
    let s = `const uint8_t ${name}[${buf.length}] = {\n`;
    for (let i = 0; i < buf.length; i += 16) {
        s += '    ' + [...buf.subarray(i, i + 16)].map(hex).join(', ') + ',\n';
    }
    return s + '};\n\n';
}
let out = '';
out += '// Generated by tools/collation_tables/generate.js; do not edit. To regenerate:\n';
out += '//   node tools/collation_tables/generate.js /usr/share/unicode/UnicodeData.txt\n';
out += '//     > src/core/text/collation_tables.cpp\n';
out += '#include "core/text/collation_tables.h"\n\n';
out += '// Order tables, case-sensitive and case-insensitive, as packed streams.\n';
out += bytes('collationTableCase', packedTable(csKey));
out += bytes('collationTableNoCase', packedTable(ciKey));
out += 'const size_t collationTableCaseSize = sizeof collationTableCase;\n';
out += 'const size_t collationTableNoCaseSize = sizeof collationTableNoCase;\n\n';
out += '// {from, to}, ascending by from, ended by from = 0.\n';
out += `const uint16_t collationSubstitutions[${pairs.length + 1}][2] = {\n`;
for (let i = 0; i < pairs.length; i += 6) {
    out += '    ' + pairs.slice(i, i + 6).map(([a, b]) => `{${hex(a)}, ${hex(b)}}`).join(', ') + ',\n';
}
out += '    {0, 0},\n};\n';
process.stdout.write(out);

if (process.env.SHOW_ORDER) {
    const show = keys => range(0, SIZE - 1).sort((a, b) => keys[a] - keys[b] || a - b)
        .map(c => String.fromCodePoint(c < 0x20 || (c >= 0x7F && c < 0xA0) ? 0x2400 : c)).join('');
    process.stderr.write(show(csKey) + '\n');
}
