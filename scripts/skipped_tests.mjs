// Lists the tests that a CTest run did not run, from its JUnit report (ctest --output-junit), each
// with its reason: GoogleTest's skip message, else what the test printed (a script that exits 77
// says why). Exits 1 when there is any: CI, where every facility is there, runs every test.
//   node scripts/skipped_tests.mjs REPORT
import fs from "node:fs";

const report = process.argv[2];
let xml;
try {
  xml = fs.readFileSync(report, "utf8");
} catch (e) {
  console.error(`no test report at ${report}: ${e.message}`);
  process.exit(2);
}

const unescape = (text) =>
  text.replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&quot;/g, '"').replace(/&apos;/g, "'").replace(/&amp;/g, "&");

// GoogleTest's "FILE:LINE: Skipped" and the message after it; anything else keeps its last lines.
function reason(output, fallback) {
  const lines = output.split("\n").filter((l) => l.trim() !== "");
  const at = lines.findIndex((l) => / Skipped$/.test(l));
  if (at >= 0) {
    const end = lines.findIndex((l, i) => i > at && l.startsWith("[  SKIPPED ]"));
    return lines.slice(at, end < 0 ? undefined : end);
  }
  return lines.length > 0 ? lines.slice(-20) : [fallback];
}

const cases = [...xml.matchAll(/<testcase ([^>]*)>([\s\S]*?)<\/testcase>/g)];
if (cases.length === 0) {
  console.error(`no test cases in ${report}`);
  process.exit(2);
}
const skipped = [];
for (const [, attributes, body] of cases) {
  const attribute = (name) => unescape((attributes.match(new RegExp(`\\b${name}="([^"]*)"`)) || [])[1] || "");
  const status = attribute("status");
  if (status !== "notrun" && status !== "disabled") continue;
  const output = unescape((body.match(/<system-out>([\s\S]*?)<\/system-out>/) || [])[1] || "");
  const message = unescape((body.match(/<skipped message="([^"]*)"/) || [])[1] || status);
  skipped.push({ name: attribute("name"), why: reason(output, message) });
}
if (skipped.length === 0) process.exit(0);

console.log("\nSkipped tests:");
for (const { name, why } of skipped) {
  console.log(`  ${name}`);
  for (const line of why) console.log(`      ${line}`);
}
console.log(`FAIL ${skipped.length} of ${cases.length} tests skipped; with --no-skips each one must run`);
process.exit(1);
