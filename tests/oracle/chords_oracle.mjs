// Transposes hymn chord lines with our ChordProcessor (through chord_cli) and with chordsheetjs,
// and sorts every difference by its cause. Differences our transposition rules make on purpose are
// listed; any other difference fails the run.
//
// Usage: node chords_oracle.mjs <chord_cli> <node_modules folder holding chordsheetjs>

import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import path from 'node:path';

const [cli, modules] = process.argv.slice(2);
if (!cli || !modules) {
    console.error('usage: node chords_oracle.mjs <chord_cli> <node_modules>');
    process.exit(2);
}
const require = createRequire(path.join(path.resolve(modules), 'oracle.cjs'));
const { Chord } = require('chordsheetjs');

const LINES = [
    'G              C         G',
    'G                      D',
    'G            G7         C        G',
    'D        G   D     Bm   A',
    'G       D/F#   Em     A',
    'G       D      A/C#  D',
    'C                 F        C',
    'Am            D7         G',
    'F          C     G7     C',
    'Eb          Cm       Bb   Eb',
    'Ab        Eb       Bb',
    'Ab      Eb       Bb7    Eb',
    'E            B/D#       C#m      A',
    'Bb   F/A   Gm7   Eb',
    'Cmaj7  Dsus4  Em7  Am7',
    'Dm7/C  G7sus4  G7  C',
    'F#m  D  A  E',
    'Db  Gb  Ab7  Db',
    'C#m7  A2  E/G#  B',
    'Bbadd9  Ebmaj7  Fsus2  Gm',
    'G  C/G  G  D/F#  Em  C  D  G',
    'A  A/C#  D  E7  A',
    'Bm  G  D  A',
    'Cdim  C#dim  Dm7  G7',
    'Faug  F  Bb/F  F',
    'Gsus4  G  Csus2  C',
    'E  B  C#m  A  (x2)',
    'Am7b5  D7  Gm',
    'Ebsus4/Bb  Ab/C',
    'G#m  F#  E  B',
    'C(add9)  G/B  Am7  F',
    // Lines where the two are expected to part ways:
    'N.C.  G  D  Em',
    'Cb  Fb  Gb',
    'am  F  C  G',
    'C  G  (To Coda)',
];
const SHIFTS = [1, 2, 5, 7, -1, -2];

const PITCH = { C: 0, D: 2, E: 4, F: 5, G: 7, A: 9, B: 11 };
const TABLES = new Set(['C', 'C#', 'Db', 'D', 'D#', 'Eb', 'E', 'F', 'F#', 'Gb', 'G', 'G#', 'Ab', 'A', 'A#', 'Bb', 'B']);

function pitch(letter, accidental) {
    return (PITCH[letter] + (accidental === '#' ? 1 : accidental === 'b' ? -1 : 0) + 12) % 12;
}

// Root pitch, suffix and bass pitch of a chord token, or null.
function pitches(token) {
    const m = /^([A-G])([b#]?)(.*?)(?:\/([A-G])([b#]?))?$/.exec(token);
    if (!m) return null;
    return { root: pitch(m[1], m[2]), suffix: m[3], bass: m[4] ? pitch(m[4], m[5]) : null };
}

function notesOf(token) {
    return token.match(/[A-G][b#]?/g) ?? [];
}

function oracleLine(line, n) {
    return line.replace(/\S+/g, (token) => {
        const chord = Chord.parse(token);
        return chord ? chord.transpose(n).toString() : token;
    });
}

// Why our token differs from the oracle's, or null when the difference has no known cause.
function cause(original, ours, theirs, chordLine) {
    if (!chordLine) return ours === original ? 'not a chord line by our test: left as written' : null;
    if (/^[a-g]/.test(original)) return 'lower-case root: not a chord to our pattern';
    if (!Chord.parse(original)) return 'not a chord to the oracle: our pattern moves its capital note letters';
    if (notesOf(original).some((note) => !TABLES.has(note))) return 'Cb/Fb/E#/B# are in neither table: left as written';
    const a = pitches(ours);
    const b = pitches(theirs);
    if (!a || !b || a.root !== b.root || a.suffix !== b.suffix || a.bass !== b.bass) return null;
    if (notesOf(theirs).some((note) => !TABLES.has(note)))
        return 'same pitch; the oracle keeps the flat or sharp (Cb, Fb, E#, B#), our tables give the natural';
    if (ours.includes('#') && theirs.includes('b')) return 'same pitch; a natural moved down: ours in sharps, oracle in flats';
    return 'same pitch, spelled otherwise';
}

const input = [];
for (const n of SHIFTS) for (const line of LINES) input.push(`${n}\t${line}`);
const run = spawnSync(cli, [], { input: input.join('\n') + '\n', encoding: 'utf8' });
if (run.status !== 0) {
    console.error(`chord_cli failed (${run.status}): ${run.stderr}`);
    process.exit(1);
}
const ours = run.stdout.split('\n').map((out) => {
    const tab = out.indexOf('\t');
    return { chordLine: out.slice(0, tab) === 'chord', text: out.slice(tab + 1) };
});

const counts = new Map();
const examples = new Map();
const unexplained = [];
let identical = 0;
let index = 0;
for (const n of SHIFTS) {
    for (const line of LINES) {
        const { chordLine, text: mine } = ours[index++];
        const theirs = oracleLine(line, n);
        if (mine === theirs) {
            identical++;
            continue;
        }
        const originals = line.split(/\s+/).filter(Boolean);
        const a = mine.split(/\s+/).filter(Boolean);
        const b = theirs.split(/\s+/).filter(Boolean);
        if (a.length !== originals.length || b.length !== originals.length) {
            unexplained.push(`${n > 0 ? '+' : ''}${n}  "${line}": ours "${mine}", oracle "${theirs}"`);
            continue;
        }
        for (let i = 0; i < originals.length; i++) {
            if (a[i] === b[i]) continue;
            const why = cause(originals[i], a[i], b[i], chordLine);
            const entry = `${originals[i]} ${n > 0 ? '+' : ''}${n}: ours ${a[i]}, oracle ${b[i]}`;
            if (!why) {
                unexplained.push(`${entry}  (line "${line}")`);
                continue;
            }
            counts.set(why, (counts.get(why) ?? 0) + 1);
            if (!examples.has(why)) examples.set(why, new Set());
            if (examples.get(why).size < 4) examples.get(why).add(entry);
        }
    }
}

const total = LINES.length * SHIFTS.length;
console.log(`${LINES.length} chord lines x shifts ${SHIFTS.join(' ')}: ${total} transpositions, ${identical} identical`);
for (const [why, count] of counts) {
    console.log(`  ${count} chord(s): ${why}`);
    for (const example of examples.get(why)) console.log(`      e.g. ${example}`);
}
if (unexplained.length) {
    console.log(`${unexplained.length} unexplained difference(s):`);
    for (const u of unexplained) console.log(`  ${u}`);
    process.exit(1);
}
console.log('no unexplained differences');
