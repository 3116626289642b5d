// The page in Debian's Chromium: sizes, load to first frame, the CPU time of all the browser's
// processes while the menu waits and while a game runs, against the browser's own floor (a minimal page
// with a canvas of the same size), the size of shared links, and how late the first tone after a
// silence sounds. Prints figures; nothing passes or fails.
//   node bench/web/bench.mjs MENU_SECONDS GAME_SECONDS LOADS   (bench.sh sets the environment)
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { launch, scratch, serve, webDir } from '../../tests/web/support.mjs';

const [menuS, gameS, loads] = process.argv.slice(2).map(Number);
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const median = (v) => { const s = [...v].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

// ---- Sizes: what a live page downloads, and what the first visit adds for the offline cache -------
const live = ['index.html', 'page.js', 'page.css', 'korvo.js', 'korvo.wasm', 'speaker_worklet.js', 'speaker.wasm',
              'manifest.webmanifest', 'icons/icon-192.png', 'service-worker.js'];
const cacheOnly = ['korvo-replay.js', 'korvo-replay.wasm', 'icons/icon-512.png', 'icons/icon-maskable-512.png'];
console.log('size (gzip -9)');
function sizes(files) {
  let total = 0;
  for (const f of files) {
    const raw = fs.readFileSync(path.join(webDir, f));
    const gz = zlib.gzipSync(raw, { level: 9 }).length;
    total += gz;
    console.log(`  ${f.padEnd(28)} ${String(raw.length).padStart(7)} B  ${String(gz).padStart(6)} B gzipped`);
  }
  return total;
}
const liveTotal = sizes(live);
console.log(`  the page: ${(liveTotal / 1000).toFixed(1)} kB gzipped; with the offline cache besides:`);
const cacheTotal = sizes(cacheOnly);
console.log(`  first visit in all: ${((liveTotal + cacheTotal) / 1000).toFixed(1)} kB gzipped`);

// The browser's floor: a canvas of the page's size on which one 8x8 block changes every 54 ms (a step
// of the game at level 9), and nothing else.
const fixtures = scratch();
fs.writeFileSync(path.join(fixtures, 'floor.html'), `<!doctype html><html><head><meta charset="utf-8"><title>floor</title>
<style>html, body { margin: 0; height: 100%; background: #000; overflow: hidden; }
body { display: flex; align-items: center; justify-content: center; } canvas { width: 960px; height: 720px; }</style></head>
<body><canvas width="960" height="720"></canvas><script>
const c = document.querySelector('canvas').getContext('2d');
c.fillStyle = '#8faf7b'; c.fillRect(0, 0, 960, 720);
let k = 0;
window.step = () => setInterval(() => { c.fillStyle = k % 2 ? '#8faf7b' : '#000b0b'; c.fillRect((k * 8) % 960, 360, 8, 8); k++; }, 54);
</script></body></html>`);
const server = await serve(fixtures);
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
// Prints the CPU between two readings; gives it in % of a core.
function report(label, a, b, seconds) {
  const pct = (t) => (100 * t / tick / seconds).toFixed(2) + ' %';
  const parts = Object.keys(b.byType).map((k) => `${k} ${pct(b.byType[k] - (a.byType[k] || 0))}`).join(', ');
  console.log(`${label}: ${pct(b.sum - a.sum)} of a core (${parts})`);
  return 100 * (b.sum - a.sum) / tick / seconds;
}

// The floor and the page's menu, both still, in turns (the machine's other load moves such small
// figures); then the floor with its block changing; then the page in a game.
const pids = () => processTree(browser.process().pid);
async function idle(url, ready, label) {
  const p = await browser.newPage();
  await p.setViewport({ width: 960, height: 720 });
  await p.goto(base + url);
  await p.waitForFunction(ready);
  await sleep(2000);
  const a = cpuTicks(pids());
  await sleep(menuS * 1000);
  const result = report(`${label} (${menuS} s)`, a, cpuTicks(pids()), menuS);
  return { page: p, result };
}
const floorIdles = [], menuIdles = [];
for (let round = 0; round < 3; round++) {
  let r = await idle('fixtures/floor.html', () => true, 'floor, still');
  floorIdles.push(r.result);
  await r.page.close();
  r = await idle('', () => window.korvo.firstFrameMs !== null, 'menu idle');
  menuIdles.push(r.result);
  await r.page.close();
}
const floorIdle = median(floorIdles), menu = median(menuIdles);
console.log(`  medians: floor ${floorIdle.toFixed(2)} %, menu ${menu.toFixed(2)} %: the menu ${(menu - floorIdle).toFixed(2)} % of a core over the floor`);

const floor = await browser.newPage();
await floor.setViewport({ width: 960, height: 720 });
await floor.goto(base + 'fixtures/floor.html');
await sleep(2000);
await floor.evaluate(() => window.step());
let a = cpuTicks(pids());
await sleep(gameS * 1000);
let b = cpuTicks(pids());
const floorActive = report(`floor, a block every 54 ms (${gameS} s)`, a, b, gameS);
await floor.close();

const page = await browser.newPage();
await page.setViewport({ width: 960, height: 720 });
await page.goto(base);
await page.waitForFunction(() => window.korvo.firstFrameMs !== null);
await sleep(2000);

// A game at level 9 (54 ms a step), steered by machine time so it never drifts: right, then an
// anticlockwise square of 8-cell sides. The first key also starts the sound. The turns are timed in
// the page itself (a timer per turn), so the benchmark's own polling costs the page nothing.
await page.keyboard.press('Enter');
a = cpuTicks(pids());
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
b = cpuTicks(pids());
const seconds = (Date.now() - began) / 1000;
const game = report(`game (${seconds.toFixed(1)} s)`, a, b, seconds);
console.log(`  against the floor with its block: ${(game / floorActive).toFixed(2)} times`);
const startMs = await page.evaluate(() => window.korvoBenchStart);
const end = await page.evaluate(() => ({ machineMs: window.korvo.machineMs(), speaker: window.korvo.speaker.length, audio: window.korvo.audio,
                                         drawn: window.korvo.drawn, height: document.getElementById('screen').height,
                                         recording: window.korvo.recording(true) }));
console.log(`  machine time ${((end.machineMs - startMs) / 1000).toFixed(1)} s of the game; speaker changes ${end.speaker}; ` +
            `audio: ${end.audio.placed} placed, ${end.audio.late} late, least headroom ${end.audio.headroomMs?.toFixed(1)} ms; latency ${end.audio.latencyMs?.toFixed(1)} ms ` +
            `(10 ms lead, base ${end.audio.baseLatencyMs?.toFixed(1)} ms, output ${end.audio.outputLatencyMs?.toFixed(1)} ms); ` +
            `the audio thread rested ${end.audio.rests} times`);
console.log(`  frames drawn ${end.drawn.frames}, ${(end.drawn.rows / Math.max(1, end.drawn.frames)).toFixed(1)} of ${end.height} rows each on average`);
await page.screenshot({ path: path.join(process.env.KORVO_BENCH_SHOT || '/tmp', 'korvo-web-bench-end.png') });

// ---- Shared links: their length for recordings of a few lengths ----------------------------------
const linkOf = (text) => page.evaluate((t) => window.korvo.shareLink(t), text);
async function linkReport(label, text) {
  const link = await linkOf(text);
  const data = link.length - link.indexOf('#run=') - 5;
  console.log(`  ${label}: ${text.length} B of recording, ${text.split('\n').length - 1} lines; the link's run ${data} characters (${(data / 1024).toFixed(2)} KiB)`);
}
console.log('shared links (deflate-raw by CompressionStream, base64url)');
await linkReport(`this game (${((end.machineMs - startMs) / 1000).toFixed(0)} s)`, end.recording);
await linkReport('docs/recordings/game.replay (25 s)', fs.readFileSync(path.join(process.env.KORVO_SOURCE_DIR, 'docs/recordings/game.replay'), 'utf8'));
// Five minutes of the same steering, with a player's unevenness: each turn up to 15 ms early or late,
// each key held 40 to 100 ms.
let seed = 12345;
const random = (n) => { seed = (seed * 1103515245 + 12345) % 2147483648; return Math.floor(seed / 2147483648 * n); };
const lines = ['# korvo recording 1, korvo 1.0.0', '# time 12:00:00.00', '# replay: korvo --replay FILE  or  korvo-headless --script FILE',
               '1000 enter down', '1090 enter up'];
const turnKeys = ['up', 'left', 'down', 'right'];
for (let k = 0; ; k++) {
  const t = 1400 + k * 8 * 54 + random(31) - 15;
  if (t > 301000) break;
  lines.push(`${t} ${turnKeys[k % 4]} down`, `${t + 40 + random(61)} ${turnKeys[k % 4]} up`);
}
const fiveMinutes = lines.join('\n') + '\n';
await linkReport('a 5-minute game', fiveMinutes);
if (process.env.KORVO_HEADLESS && fs.existsSync(process.env.KORVO_HEADLESS)) {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, 'five.replay'), fiveMinutes);
  const run = spawnSync(process.env.KORVO_HEADLESS, ['--script', 'five.replay', '--speaker', 'speaker.txt'], { cwd: dir, encoding: 'utf8' });
  const buzz = fs.readFileSync(path.join(dir, 'speaker.txt'), 'utf8').split('\n').length > 200;
  console.log(`    (korvo-headless: ${run.stderr.trim()}; ${buzz ? 'the snake died on the way' : 'the snake lived to the end'})`);
}
await page.close();

// ---- The first tone after a silence: how much later than asked it sounds -----------------------
// The losing buzz after a game's first second of silence, in five fresh pages.
const wakes = [], resumes = [];
for (let i = 0; i < 5; i++) {
  const p = await browser.newPage();
  await p.goto(base);
  await p.waitForFunction(() => window.korvo.firstFrameMs !== null);
  await p.keyboard.press('Enter');
  await p.waitForFunction(() => window.korvo.audio.rests > 0 && window.korvo.audio.state === 'suspended', { timeout: 10000 });
  await p.keyboard.press('ArrowUp');
  await sleep(300);
  await p.keyboard.press('Enter');
  await sleep(300);
  await p.keyboard.press('ArrowLeft');
  await p.waitForFunction(() => window.korvo.audio.wakeLateMs && window.korvo.audio.wakeLateMs.length > 0, { timeout: 20000 });
  const audio = await p.evaluate(() => window.korvo.audio);
  wakes.push(audio.wakeLateMs[0]);
  resumes.push(audio.resumeMs[0]);
  await p.close();
}
console.log(`first tone after a silence: ${wakes.map((w) => w.toFixed(1)).join(', ')} ms later than it would have sounded awake ` +
            `(median ${median(wakes).toFixed(1)}); the AudioContext took ${resumes.map((r) => r.toFixed(1)).join(', ')} ms to resume`);
await browser.close();
server.close();
