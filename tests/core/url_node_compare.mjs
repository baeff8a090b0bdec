// Compares the URL parser with Node's built-in URL class over tests/core/data/url_corpus.txt:
// every entry must give the same href or the same failure, except the entries allowed below, where
// the URL Standard's conformance data (urltestdata.json) shows Node 20 wrong.
//   node url_node_compare.mjs CORPUS URL_CORPUS_HREF_PROGRAM
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';

// Corpus entry -> the conformance case (urltestdata.json) that shows Node 20's answer wrong.
const caretInPath = 'U+005E (^) is in the path percent-encode set: case "foo://host/ !\"$%&\'()*+,-./:;<=>@[\\]^_`{|}~" wants %5E';
const spaceBeforeQuery = 'a space before "?" or "#" in an opaque path is encoded: case "non-special:opaque  ?hi" wants "non-special:opaque %20?hi"';
const asciiXnLabel = 'an ASCII domain is only lower-cased, bogus "xn--" labels included: cases "http://a.b.c.xn--pokxncvks" and "https://xn--/" parse';
const nodeWrong = new Map(
  [
    ['http://h/a"b<c>d`e{f}g|h^i', caretInPath],
    ['sc://h/a^b', caretInPath],
    ['http://h/a^b', caretInPath],
    ['data: spaced ?q', spaceBeforeQuery],
    ['sc:  #x', spaceBeforeQuery],
    ['sc:a  ?b', spaceBeforeQuery],
    ['data:x  #y', spaceBeforeQuery],
    ['http://shop.xn--/', asciiXnLabel],
    ['https://Example.XN--POKXNCVKS/', asciiXnLabel],
  ].map(([entry, reason]) => [JSON.stringify(entry), reason]),
);

const [corpusPath, program] = process.argv.slice(2);
if (!corpusPath || !program) {
  console.error('usage: node url_node_compare.mjs CORPUS URL_CORPUS_HREF_PROGRAM');
  process.exit(2);
}

const lines = readFileSync(corpusPath, 'utf8').split('\n').filter((l) => l !== '' && !l.startsWith('#'));
const ours = execFileSync(program, [corpusPath], { encoding: 'utf8', maxBuffer: 64 << 20 }).split('\n');
ours.pop();
if (ours.length !== lines.length) {
  console.error(`${program} printed ${ours.length} lines for ${lines.length} entries`);
  process.exit(1);
}

function nodeHref(entry) {
  try {
    return (Array.isArray(entry) ? new URL(entry[0], entry[1]) : new URL(entry)).href;
  } catch {
    return 'FAILURE';
  }
}

let agreeing = 0;
let allowedSeen = 0;
let failures = 0;
const listedSeen = new Set();
lines.forEach((line, i) => {
  const entry = JSON.parse(line);
  const node = nodeHref(entry);
  const allowed = nodeWrong.has(JSON.stringify(entry));
  if (allowed) listedSeen.add(JSON.stringify(entry));
  if (node === ours[i]) {
    agreeing++;
    if (allowed) {
      console.error(`listed as a Node fault but agrees: ${line}`);
      failures++;
    }
  } else if (allowed) {
    allowedSeen++;
  } else {
    console.error(`${line}\n  node: ${node}\n  ours: ${ours[i]}`);
    failures++;
  }
});
for (const key of nodeWrong.keys()) {
  if (!listedSeen.has(key)) {
    console.error(`listed as a Node fault but not in the corpus: ${key}`);
    failures++;
  }
}
console.log(`${lines.length} entries: ${agreeing} agree with Node, ${allowedSeen} differ where Node is wrong, ${failures} problems`);
process.exit(failures === 0 ? 0 : 1);
