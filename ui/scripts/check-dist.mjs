// Checks the built page holds exactly what the window serves (index.html, one script,
// one style sheet, icon.svg, nothing inline) and prints its sizes beside the reference build.
import { readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative } from "node:path";
import { brotliCompressSync, constants } from "node:zlib";

const dist = new URL("../dist/", import.meta.url).pathname;
const reference = { script: [531_641, 147_744], style: [59_014, 9_104] };

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [relative(dist, path)];
  });
}

const failures = [];
const files = listFiles(dist).sort();
const scripts = files.filter((f) => /^assets\/index-[\w-]+\.js$/.test(f));
const styles = files.filter((f) => /^assets\/index-[\w-]+\.css$/.test(f));
const expected = new Set(["index.html", "icon.svg", ...scripts, ...styles]);
if (scripts.length !== 1 || styles.length !== 1) {
  failures.push(`want one script and one style sheet, found ${scripts.length} and ${styles.length}`);
}
for (const file of files) {
  if (!expected.has(file)) {
    failures.push(`unexpected file ${file}`);
  }
}
for (const needed of ["index.html", "icon.svg"]) {
  if (!files.includes(needed)) {
    failures.push(`missing ${needed}`);
  }
}

const html = readFileSync(join(dist, "index.html"), "utf8");
const scriptTags = html.match(/<script\b[^>]*>[\s\S]*?<\/script>/g) ?? [];
if (scriptTags.length !== 1 || !/^<script type="module" crossorigin src="\/assets\/[^"]+"><\/script>$/.test(scriptTags[0])) {
  failures.push(`index.html must load exactly one module script from /assets/: ${scriptTags.join(" ")}`);
}
if (/<style\b/.test(html) || /\sstyle="/.test(html)) {
  failures.push("index.html holds an inline style");
}

const brotli = (bytes) =>
  brotliCompressSync(bytes, { params: { [constants.BROTLI_PARAM_QUALITY]: 11 } }).length;
for (const [kind, list] of [["script", scripts], ["style", styles]]) {
  for (const file of list) {
    const bytes = readFileSync(join(dist, file));
    const [refRaw, refCompressed] = reference[kind];
    console.log(
      `${kind.padEnd(6)} ${file}: ${bytes.length} bytes (reference ${refRaw}), brotli ${brotli(bytes)} (reference ${refCompressed})`,
    );
  }
}

if (failures.length > 0) {
  for (const failure of failures) {
    console.error(`check-dist: ${failure}`);
  }
  process.exit(1);
}
