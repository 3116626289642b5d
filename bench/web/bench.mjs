// The page in Debian's Chromium: sizes, load to first frame, and the CPU time of all the browser's
// processes while the menu waits and while a game runs. Prints figures; nothing passes or fails.
//   node bench/web/bench.mjs MENU_SECONDS GAME_SECONDS LOADS   (bench.sh sets the environment)
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, scratch, serve, webDir } from '../../tests/web/support.mjs';

const [menuS, gameS, loads] = process.argv.slice(2).map(Number);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// ---- Sizes: what a live page downloads ---------------------------------------------------------
const files = ['index.html', 'page.js', 'page.css', 'korvo.js', 'korvo.wasm', 'speaker_worklet.js', 'speaker.wasm'];
let total = 0;
console.log('size (gzip -9)');
for (const f of files) {
  const raw = fs.readFileSync(path.join(webDir, f));
  const gz = zlib.gzipSync(raw, { level: 9 }).length;
  total += gz;
  console.log(`  ${f.padEnd(20)} ${String(raw.length).padStart(7)} B  ${String(gz).padStart(6)} B gzipped`);
}
console.log(`  total               ${(total / 1000).toFixed(1)} kB gzipped (${(total / 1024).toFixed(1)} KiB)`);

const server = await serve(scratch());
const base = `http://127.0.0.1:${server.address().port}/`;
const browser = await launch();

// ---- Load to first frame: navigation start to the first picture on the canvas -------------------
const times = [];
for (let i = 0; i < loads; i++) {
  const page = await browser.newPage();
  await page.setViewport({ width: 960, height: 720 });
  await page.goto(base);
  await page.waitForFunction(() => window.korvo.firstFrameMs !== null, { polling: 10 });
  times.push(await page.evaluate(() => window.korvo.firstFrameMs));
  await page.close();
}
console.log(`load to first frame: first ${times[0].toFixed(1)} ms, median of ${loads} ${median(times).toFixed(1)} ms, ` +
            `max ${Math.max(...times).toFixed(1)} ms`);

// ---- CPU of every process of the browser ------------------------------------------------------
const tick = 100;  // USER_HZ
function processTree(root) {
  const children = new Map();
  for (const d of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(d)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${d}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ppid = Number(fields[1]);
      if (!children.has(ppid)) children.set(ppid, []);
      children.get(ppid).push(Number(d));
    } catch { /* gone */ }
  }
  const all = [];
  const walk = (p) => { all.push(p); for (const c of children.get(p) || []) walk(c); };
  walk(root);
  return all;
}
function cpuTicks(pids) {
  const byType = {};
  let sum = 0;
  for (const pid of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      const ticks = Number(fields[11]) + Number(fields[12]);
      const cmd = fs.readFileSync(`/proc/${pid}/cmdline`, 'utf8');
      const type = (/--type=([\w-]+)/.exec(cmd) || [, 'browser'])[1] + (/--utility-sub-type=([\w.]+)/.exec(cmd) ? ':' + /--utility-sub-type=([\w.]+)/.exec(cmd)[1].split('.').pop() : '');
      byType[type] = (byType[type] || 0) + ticks;
      sum += ticks;
    } catch { /* gone */ }
  }
  return { sum, byType };
}
function report(label, a, b, seconds) {
  const pct = (t) => (100 * t / tick / seconds).toFixed(2) + ' %';
  const parts = Object.keys(b.byType).map((k) => `${k} ${pct(b.byType[k] - (a.byType[k] || 0))}`).join(', ');
  console.log(`${label}: ${pct(b.sum - a.sum)} of a core (${parts})`);
}

const page = await browser.newPage();
await page.setViewport({ width: 960, height: 720 });
await page.goto(base);
await page.waitForFunction(() => window.korvo.firstFrameMs !== null);
const pids = processTree(browser.process().pid);
await sleep(2000);
let a = cpuTicks(pids);
await sleep(menuS * 1000);
let b = cpuTicks(pids);
report(`menu idle (${menuS} s)`, a, b, menuS);

// A game at level 9 (54 ms a step), steered by machine time so it never drifts: right, then an
// anticlockwise square of 8-cell sides. The first key also starts the sound. The turns are timed in
// the page itself (a timer per turn), so the benchmark's own polling costs the page nothing.
await page.keyboard.press('Enter');
a = cpuTicks(pids);
const began = Date.now();
await page.evaluate(() => {
  const turns = ['ArrowUp', 'ArrowLeft', 'ArrowDown', 'ArrowRight'];
  const start = window.korvo.machineMs();
  let k = 0;
  const next = () => {
    const due = start + 300 + k * 8 * 54, now = window.korvo.machineMs();
    if (now < due) return setTimeout(next, due - now);
    const code = turns[k++ % 4];
    window.dispatchEvent(new KeyboardEvent('keydown', { code }));
    setTimeout(() => window.dispatchEvent(new KeyboardEvent('keyup', { code })), 30);
    setTimeout(next, 8 * 54 - 20);
  };
  next();
  window.korvoBenchStart = start;
});
await sleep(gameS * 1000);
b = cpuTicks(pids);
const seconds = (Date.now() - began) / 1000;
report(`game (${seconds.toFixed(1)} s)`, a, b, seconds);
const startMs = await page.evaluate(() => window.korvoBenchStart);
const end = await page.evaluate(() => ({ machineMs: window.korvo.machineMs(), speaker: window.korvo.speaker.length, audio: window.korvo.audio }));
console.log(`  machine time ${((end.machineMs - startMs) / 1000).toFixed(1)} s of the game; speaker changes ${end.speaker}; ` +
            `audio: ${end.audio.placed} placed, ${end.audio.late} late, least headroom ${end.audio.headroomMs?.toFixed(1)} ms; latency ${end.audio.latencyMs?.toFixed(1)} ms ` +
            `(10 ms lead, base ${end.audio.baseLatencyMs?.toFixed(1)} ms, output ${end.audio.outputLatencyMs?.toFixed(1)} ms)`);
await page.screenshot({ path: path.join(process.env.KORVO_BENCH_SHOT || '/tmp', 'korvo-web-bench-end.png') });
await browser.close();
server.close();
