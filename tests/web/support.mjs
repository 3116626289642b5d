// What the browser tests share: a static server on the loopback, Debian's Chromium through
// puppeteer-core, korvo-headless runs, and PNG reading for comparisons.
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import puppeteer from 'puppeteer-core';

export const webDir = process.env.KORVO_WEB_DIR;
export const headlessBin = process.env.KORVO_HEADLESS;
export const sourceDir = process.env.KORVO_SOURCE_DIR;
if (!webDir || !headlessBin || !sourceDir) throw new Error('set KORVO_WEB_DIR, KORVO_HEADLESS and KORVO_SOURCE_DIR');

const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
                '.png': 'image/png', '.webmanifest': 'application/manifest+json' };

// Serves the built page at / and a scratch folder's files (scripts, seeds) at /fixtures/. The page's
// folder is server.root, which a test may change (to serve another build at the same address).
export function serve(fixtures, root = webDir) {
  const server = http.createServer((request, response) => {
    const url = new URL(request.url, 'http://localhost');
    const name = decodeURIComponent(url.pathname);
    const file = name.startsWith('/fixtures/') ? path.join(fixtures, name.slice(10))
               : path.join(server.root, name === '/' ? 'index.html' : name);
    fs.readFile(file, (error, data) => {
      if (error) { response.writeHead(404); response.end(); return; }
      response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
      response.end(data);
    });
  });
  server.root = root;
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

export async function launch() {
  const args = ['--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync',
                '--no-first-run', '--autoplay-policy=no-user-gesture-required',
                '--user-data-dir=' + fs.mkdtempSync(path.join(os.tmpdir(), 'korvo-chromium-'))];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: true, args });
}

// A page that fails the test on any console error or uncaught exception.
export async function openPage(browser, problems, viewport = { width: 800, height: 600, deviceScaleFactor: 1 }) {
  const page = await browser.newPage();
  page.on('console', (m) => { if (m.type() === 'error') problems.push('console: ' + m.text()); });
  page.on('pageerror', (e) => problems.push('page error: ' + e.message));
  page.on('requestfailed', (r) => problems.push('request failed: ' + r.url()));
  await page.setViewport(viewport);
  return page;
}

export function waitFor(page, condition, timeout = 20000, arg) {
  return page.waitForFunction(condition, { timeout, polling: 20 }, arg);
}

export function scratch() { return fs.mkdtempSync(path.join(os.tmpdir(), 'korvo-web-')); }

// Runs korvo-headless in dir; its status, the speaker log and the end screen.
export function headless(dir, scriptFile, args = []) {
  const r = spawnSync(headlessBin, ['--script', scriptFile, '--screen', 'end.png', '--speaker', 'speaker.txt', ...args],
                      { cwd: dir, encoding: 'utf8' });
  const speaker = path.join(dir, 'speaker.txt');
  return { status: r.status, stderr: r.stderr, speaker: fs.existsSync(speaker) ? fs.readFileSync(speaker, 'utf8') : '' };
}

// The speaker log in korvo-headless's words, from the page's [timeUs, divisor] pairs.
export function speakerText(changes) {
  return changes.map(([us, d]) => `${Math.floor(us / 1000)}.${String(us % 1000).padStart(3, '0')} ${d ? 'on ' + d : 'off'}\n`).join('');
}

// An 8-bit RGB PNG as korvo-headless writes it, as RGBA.
export function readPng(file) {
  const data = fs.readFileSync(file);
  let width = 0, height = 0, pos = 8;
  const idat = [];
  while (pos < data.length) {
    const length = data.readUInt32BE(pos), type = data.toString('ascii', pos + 4, pos + 8);
    const body = data.subarray(pos + 8, pos + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0); height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[9] !== 2 || body[12] !== 0) throw new Error(file + ': not 8-bit RGB without interlace');
    } else if (type === 'IDAT') idat.push(body);
    pos += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * 3, rgb = Buffer.alloc(stride * height);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)], line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; x++) {
      const a = x >= 3 ? rgb[y * stride + x - 3] : 0, b = y ? rgb[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y ? rgb[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      rgb[y * stride + x] = v & 255;
    }
  }
  const rgba = Buffer.alloc(width * height * 4);
  for (let i = 0; i < width * height; i++) {
    rgb.copy(rgba, i * 4, i * 3, i * 3 + 3);
    rgba[i * 4 + 3] = 255;
  }
  return { width, height, rgba };
}

// How a screen from the page differs from a PNG: null when it is the same, pixel for pixel.
export function difference(shot, pngFile) {
  const want = readPng(pngFile);
  if (!shot) return 'no screen from the page';
  if (shot.width !== want.width || shot.height !== want.height)
    return `${shot.width}x${shot.height} in the page, ${want.width}x${want.height} in ${path.basename(pngFile)}`;
  const got = Buffer.from(shot.rgba, 'base64');
  let differing = 0, first = -1;
  for (let i = 0; i < got.length; i += 4)
    if (got[i] !== want.rgba[i] || got[i + 1] !== want.rgba[i + 1] || got[i + 2] !== want.rgba[i + 2]) {
      differing++;
      if (first < 0) first = i / 4;
    }
  return differing ? `${differing} pixels differ from ${path.basename(pngFile)}, the first at (${first % want.width}, ${Math.floor(first / want.width)})` : null;
}

export { fs, path };
