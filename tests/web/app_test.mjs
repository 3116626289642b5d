// The page as an app in Debian's Chromium: installable, offline after one visit, a new build taking
// over, the phone's layout and touch, shared runs both ways and bad links, the resting page.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { after, before, describe, test } from 'node:test';
import zlib from 'node:zlib';
import { difference, fs, headless, headlessBin, launch, openPage, path, readPng, scratch, serve, sourceDir, speakerText, waitFor, webDir } from './support.mjs';

const fixtures = scratch();
const time = '12:34:56.78';
const goldenDir = path.join(sourceDir, 'tests', 'golden');
const shotsDir = process.env.KORVO_WEB_SHOTS || scratch();
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Each describe block gets a browser of its own, so service workers and storage start afresh.
async function freshBrowser(root) {
  const server = await serve(fixtures, root);
  return { server, browser: await launch(), base: `http://127.0.0.1:${server.address().port}/` };
}
async function close(env) {
  await env?.browser?.close();
  env?.server?.close();
}

// korvo-headless on a script at the tests' time of day, or on a recording at its own.
function runHeadless(name, script, seed) {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, name), script);
  if (seed) fs.copyFileSync(seed, path.join(dir, 'Top.dat'));
  return { dir, ...headless(dir, name, script.startsWith('# korvo recording') ? [] : ['--time', time]) };
}

// korvo-headless --verify --json on a recording: its report.
function verifyHeadless(name, text) {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, name), text);
  const r = spawnSync(headlessBin, ['--verify', name, '--json'], { cwd: dir, encoding: 'utf8' });
  assert.ok(r.status === 0 || r.status === 1, r.stderr);
  return JSON.parse(r.stdout);
}

const base64url = (bytes) => Buffer.from(bytes).toString('base64url');
const linkData = (text) => base64url(zlib.deflateRawSync(Buffer.from(text)));

// The page's screen after Down, Enter on the menu (the Top Score screen) against korvo-headless's with
// the given "Top.dat".
async function topScoreDiffers(page, topDat) {
  await page.keyboard.press('ArrowDown');
  await sleep(100);
  await page.keyboard.press('Enter');
  await sleep(500);
  const dir = scratch();
  fs.copyFileSync(topDat, path.join(dir, 'Top.dat'));
  fs.writeFileSync(path.join(dir, 'top.script'), '100 down press\n300 enter press\n900 end\n');
  headless(dir, 'top.script');
  return difference(await page.evaluate(() => window.korvo.screen()), path.join(dir, 'end.png'));
}

// New Game, a turn, a pause, and on into the wall: the losing buzz, after a silence.
async function playToGameOver(page, started) {
  await page.keyboard.press('Enter');
  if (started) await started();
  await sleep(600);
  await page.keyboard.down('ArrowUp');
  await sleep(40);
  await page.keyboard.up('ArrowUp');
  await sleep(1000);
  await page.keyboard.press('Enter');
  await sleep(500);
  await page.keyboard.press('ArrowLeft');
  await waitFor(page, () => window.korvo.speaker.length > 100, 20000);
}

async function openMenu(page, url) {
  await page.goto(url);
  await waitFor(page, () => window.korvo.firstFrameMs !== null && window.korvo.state === 'running');
}
const controlled = (page) => waitFor(page, () => navigator.serviceWorker.controller !== null, 20000);

describe('installable, offline, updated', () => {
  let env;
  before(async () => { env = await freshBrowser(webDir); });
  after(() => close(env));

  test('Chromium finds the page installable; the manifest\'s icons are PNGs of the sizes it says', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, env.base);
    await controlled(page);
    const client = await page.createCDPSession();
    const { installabilityErrors } = await client.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, []);
    const manifest = JSON.parse(fs.readFileSync(path.join(webDir, 'manifest.webmanifest'), 'utf8'));
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display));
    assert.equal(manifest.orientation, 'landscape');
    const purposes = new Set();
    for (const icon of manifest.icons) {
      const png = fs.readFileSync(path.join(webDir, icon.src));
      assert.equal(png.toString('latin1', 1, 4), 'PNG', icon.src);
      assert.equal(`${png.readUInt32BE(16)}x${png.readUInt32BE(20)}`, icon.sizes, icon.src);
      purposes.add(icon.sizes + ' ' + icon.purpose);
    }
    assert.deepEqual([...purposes].sort(), ['192x192 any', '512x512 any', '512x512 maskable']);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('with the network off, a reload plays a game and keeps its record', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, env.base);
    await controlled(page);
    await page.setOfflineMode(true);
    // The record-setting game as a script in the address itself (the fixtures are beyond the network).
    const record = fs.readFileSync(path.join(goldenDir, 'record.script'), 'utf8');
    const want = runHeadless('record.script', record);
    await page.goto(`${env.base}?script=${encodeURIComponent('data:text/plain,' + encodeURIComponent(record))}&storage=page&time=${time}`);
    await waitFor(page, () => window.korvo.state === 'ended' || window.korvo.state === 'failed', 60000);
    const run = await page.evaluate(() => ({ state: window.korvo.state, code: window.korvo.exitCode, text: window.korvo.text }));
    assert.equal(run.code, want.status, JSON.stringify(run));
    await openMenu(page, env.base);
    assert.equal(await topScoreDiffers(page, path.join(want.dir, 'Top.dat')), null);
    await page.setOfflineMode(false);
    await page.close();
    assert.deepEqual(problems.filter((p) => !p.includes('net::ERR_INTERNET_DISCONNECTED')), []);
  });
});

describe('a new build', () => {
  let env;
  const first = scratch(), second = scratch();
  before(async () => {
    fs.cpSync(webDir, first, { recursive: true });
    env = await freshBrowser(first);
  });
  after(() => close(env));

  test('takes over at the next start without reloading the page, the old cache goes, "Top.dat" stays', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    let navigations = 0;
    page.on('framenavigated', (frame) => { if (frame === page.mainFrame()) navigations++; });
    await openMenu(page, env.base);
    await controlled(page);
    const oldCaches = await page.evaluate(() => caches.keys());
    assert.equal(oldCaches.length, 1);
    // A record in the page's storage.
    const record = fs.readFileSync(path.join(goldenDir, 'record.script'), 'utf8');
    fs.writeFileSync(path.join(fixtures, 'update-record.script'), record);
    await page.goto(`${env.base}?script=fixtures/update-record.script&storage=page&time=${time}`);
    await waitFor(page, () => window.korvo.state === 'ended', 60000);
    const want = runHeadless('record.script', record);

    // The same build with one file changed, its service worker written again as the build writes it.
    fs.cpSync(first, second, { recursive: true });
    fs.appendFileSync(path.join(second, 'page.css'), '\n/* the second build */\n');
    const files = /const files = \[(.*)\];/.exec(fs.readFileSync(path.join(first, 'service-worker.js'), 'utf8'))[1]
      .split(',').map((f) => f.trim().replace(/^'|'$/g, ''));
    const made = spawnSync(process.env.KORVO_CMAKE || 'cmake', ['-DDIR=' + second, '-DTEMPLATE=' + path.join(sourceDir, 'hosts/web/service_worker.js'),
                                                        '-DFILES=' + files.join(';'), '-P', path.join(sourceDir, 'hosts/web/build_worker.cmake')], { encoding: 'utf8' });
    assert.equal(made.status, 0, made.stderr);
    env.server.root = second;

    // This start still runs the old build; the new one installs meanwhile and removes the old cache.
    await openMenu(page, env.base);
    assert.doesNotMatch(await page.evaluate(() => fetch('page.css').then((r) => r.text())), /the second build/);
    await waitFor(page, (old) => caches.keys().then((k) => k.length === 1 && k[0] !== old), 20000, oldCaches[0]);
    // The next start is the new build's, and the best score is still there.
    await openMenu(page, env.base);
    assert.match(await page.evaluate(() => fetch('page.css').then((r) => r.text())), /the second build/);
    assert.match(await page.evaluate(() => [...document.styleSheets].map((s) => [...s.cssRules].length).join()), /\d/);
    await sleep(1000);
    assert.equal(navigations, 4, 'the page never reloads itself');
    assert.equal(await topScoreDiffers(page, path.join(want.dir, 'Top.dat')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });
});

describe('on a phone', () => {
  let env;
  before(async () => { env = await freshBrowser(webDir); });
  after(() => close(env));

  for (const [name, width, height] of [['portrait', 412, 915], ['landscape', 915, 412]]) {
    test(`${name} ${width}x${height} at pixel ratio 3: the 4:3 picture fills the safe area; taps, double taps and swipes neither scroll, zoom nor select`, async () => {
      const problems = [];
      const page = await openPage(env.browser, problems, { width, height, deviceScaleFactor: 3, isMobile: true, hasTouch: true });
      await openMenu(page, env.base);
      const box = () => page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return { x: r.x, y: r.y, w: r.width, h: r.height, pw: document.getElementById('screen').width };
      });
      const b = await box();
      const cssWidth = Math.min(width, height * 4 / 3);
      assert.ok(Math.abs(b.w - cssWidth) < 1 && Math.abs(b.h - cssWidth * 3 / 4) < 1, JSON.stringify(b));
      assert.equal(b.pw, Math.round(cssWidth * 3));
      if (name === 'portrait') assert.equal(b.w, width, 'full width');
      const style = await page.evaluate(() => {
        const s = getComputedStyle(document.body);
        return [s.touchAction, s.userSelect, getComputedStyle(document.documentElement).overscrollBehaviorY];
      });
      assert.deepEqual(style, ['none', 'none', 'none']);
      fs.writeFileSync(path.join(shotsDir, `phone-${name}.png`), await page.screenshot());

      // The phone's keys: a tap (the first asks for full screen), a double tap, a swipe across the page.
      const at = (x, y) => ({ x: b.x + x * b.w / 320, y: b.y + y * b.h / 200 });
      const soft = at(244, 162), centre = at(160, 168);
      await page.touchscreen.tap(centre.x, centre.y);
      await page.touchscreen.tap(centre.x, centre.y);
      await page.touchscreen.tap(centre.x, centre.y);
      await page.touchscreen.touchStart(soft.x, soft.y);
      for (let i = 1; i <= 6; i++) await page.touchscreen.touchMove(soft.x - i * 20, soft.y - i * 60);
      await page.touchscreen.touchEnd();
      await sleep(400);
      const after = await page.evaluate(() => ({
        scale: visualViewport.scale, x: scrollX, y: scrollY, selected: String(getSelection()),
        asked: window.korvo.fullScreenAsked === true, state: window.korvo.state,
        recording: window.korvo.recording(),
      }));
      assert.deepEqual([after.scale, after.x, after.y, after.selected], [1, 0, 0, '']);
      assert.ok(after.asked, 'the first touch asks for full screen');
      assert.match(after.recording, /\n\d+ up down\n\d+ up up\n\d+ up down\n\d+ up up\n\d+ up down\n\d+ up up\n/, 'three taps, three keys');
      assert.deepEqual(await box(), b, 'nothing moved');

      // The safe area: a notch or rounded corners move the picture inside it.
      const client = await page.createCDPSession();
      const insets = name === 'portrait' ? { top: 48, bottom: 34 } : { left: 48, right: 48, bottom: 20 };
      await client.send('Emulation.setSafeAreaInsetsOverride', { insets });
      await page.evaluate(() => window.dispatchEvent(new Event('resize')));
      await sleep(200);
      const inside = await box();
      const w = width - (insets.left || 0) - (insets.right || 0), h = height - (insets.top || 0) - (insets.bottom || 0);
      const inner = Math.min(w, h * 4 / 3);
      assert.ok(Math.abs(inside.w - inner) < 1, JSON.stringify(inside));
      assert.ok(inside.x >= (insets.left || 0) - 0.5 && inside.x + inside.w <= width - (insets.right || 0) + 0.5, JSON.stringify(inside));
      assert.ok(inside.y >= (insets.top || 0) - 0.5 && inside.y + inside.h <= height - (insets.bottom || 0) + 0.5, JSON.stringify(inside));
      fs.writeFileSync(path.join(shotsDir, `phone-${name}-insets.png`), await page.screenshot());
      await page.close();
      assert.deepEqual(problems, []);
    });
  }
  test('the screenshots are in the test\'s output', () => {
    console.log('# phone screenshots: ' + shotsDir);
    assert.ok(fs.existsSync(path.join(shotsDir, 'phone-portrait.png')));
  });
});

describe('shared runs', () => {
  let env;
  before(async () => { env = await freshBrowser(webDir); });
  after(() => close(env));

  // Opens a shared link; the page's status once the run has ended.
  async function playLink(url) {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await page.goto(url);
    await waitFor(page, () => window.korvo.state === 'running' && window.korvo.replay !== null);
    const banner = await page.evaluate(() => ({ shown: !document.getElementById('replay').hidden, text: document.getElementById('replay-text').textContent }));
    await waitFor(page, () => window.korvo.state === 'ended', 60000);
    const got = await page.evaluate(() => ({ ...window.korvo, end: window.korvo.screen(), recording: window.korvo.recording(),
                                             stored: Module.FS.analyzePath('Top.dat').exists }));
    await page.close();
    assert.deepEqual(problems, []);
    return { ...got, banner };
  }
  const keyLines = (text) => text.split('\n').filter((l) => /^\d+ /.test(l));

  // The hash of a PNG's RGB, as the page hashes its frames.
  function pngHash(file) {
    const { rgba } = readPng(file);
    let h = 0x811c9dc5;
    for (let i = 0; i < rgba.length; i++) if ((i & 3) !== 3) h = Math.imul(h ^ rgba[i], 0x01000193) >>> 0;
    return h;
  }
  // Every frame the page showed at machine time T (the last one shown at T) is korvo-headless's screen
  // at T + 1 ms: a shot at T shows the screen as the wait that reached T left it, before the program
  // drew anything after it. Frames from the program's end on are left to the end screen.
  function framesDiffer(recording, frames, endMs) {
    const last = new Map();
    for (const [ms, hash] of frames) if (ms < endMs) last.set(Math.floor(ms), hash);
    const dir = scratch();
    // A script's times never go back: the shots go in among the recording's lines.
    const lines = recording.split('\n').filter((l) => l !== '');
    const header = lines.filter((l) => l.startsWith('#')), timed = lines.filter((l) => !l.startsWith('#'));
    for (const ms of last.keys()) timed.push(`${ms + 1} shot f${ms}.png`);
    const time = (l) => Number(l.split(' ')[0]);
    timed.sort((a, b) => time(a) - time(b));  // stable: the recording's lines first at each time
    fs.writeFileSync(path.join(dir, 'frames.replay'), [...header, ...timed].join('\n') + '\n');
    const run = headless(dir, 'frames.replay');
    const wrong = [...last].filter(([ms, hash]) => !fs.existsSync(path.join(dir, `f${ms}.png`)) || pngHash(path.join(dir, `f${ms}.png`)) !== hash);
    return { compared: last.size, wrong: wrong.map(([ms]) => ms), stderr: run.stderr };
  }

  // A keys-only recording (its files an empty folder), and one whose Top.dat results come from the
  // recording (a best score of -1 read, so a score of 0 is a new top score, saved).
  for (const [file, endMs, minFrames] of [[path.join('docs', 'recordings', 'game.replay'), 24914, 100],
                                          [path.join('tests', 'recordings', 'window-record.replay'), 5547, 20]]) {
    test(`a recording made in the window (${path.basename(file)}) plays in the page at 4x as korvo-headless plays it, frame for frame, and is the start of the session's own`, async () => {
      const recording = fs.readFileSync(path.join(sourceDir, file), 'utf8');
      const want = runHeadless(path.basename(file), recording);
      const got = await playLink(`${env.base}?log=frames#run=${linkData(recording)}&speed=4`);
      const frames = framesDiffer(recording, got.frames, endMs);
      assert.ok(frames.compared > minFrames, JSON.stringify(frames));
      assert.deepEqual(frames.wrong, [], frames.stderr);
      assert.ok(got.banner.shown);
      assert.match(got.banner.text, /replay is playing at 4x/);
      assert.equal(got.exitCode, want.status);
      assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null);
      assert.equal(speakerText(got.speaker), want.speaker);
      assert.equal(got.replay.over, true);
      assert.equal(got.replay.left, undefined, 'the replay kept to its recording');
      // The session's own recording holds the same keys, and the same file results where the
      // recording has them (a keys-only one's replay gets its own, from the empty folder).
      const holdsFiles = /^\d+ file /m.test(recording);
      assert.deepEqual(keyLines(got.recording).filter((l) => holdsFiles || !/^\d+ file /.test(l)), keyLines(recording));
      assert.equal(got.stored, false, 'the player\'s storage holds no Top.dat the replay wrote');
    });
  }

  test('a game played in the page is shared as a link that korvo-headless (frame for frame) and the page replay alike', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, `${env.base}?time=${time}&log=frames`);
    await playToGameOver(page);
    await sleep(1500);
    await page.keyboard.press('Enter');
    await sleep(300);
    await page.keyboard.press('Escape');
    await sleep(300);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.korvo.state === 'ended');
    await page.click('#share');
    await waitFor(page, () => typeof window.korvo.sharedLink === 'string');
    const got = await page.evaluate(() => ({ link: window.korvo.sharedLink, recording: window.korvo.recording(), end: window.korvo.screen(),
                                             speaker: window.korvo.speaker, shown: document.getElementById('link').value,
                                             frames: window.korvo.frames }));
    await page.close();
    assert.deepEqual(problems, []);
    assert.equal(got.shown, got.link);
    const m = /^http:\/\/127\.0\.0\.1:\d+\/#run=([A-Za-z0-9_-]+)$/.exec(got.link);
    assert.ok(m, got.link);
    const recording = zlib.inflateRawSync(Buffer.from(m[1], 'base64url')).toString('utf8');
    assert.equal(recording, got.recording);
    // The link holds the file results too (the page's storage had no Top.dat, then the new best
    // score), so it proves its run: korvo-headless verifies it.
    assert.match(recording, /^# korvo recording 2, /);
    assert.match(recording, /^\d+ file open Top\.dat error 2\n/m);
    assert.match(recording, /^\d+ file write [0-9A-F]{8}\n/m);
    const report = verifyHeadless('shared.replay', recording);
    assert.equal(report.outcome, 'verified', JSON.stringify(report));
    assert.equal(report.games.length, 1);
    const want = runHeadless('shared.replay', recording);
    assert.equal(want.status, 0, want.stderr);
    const frames = framesDiffer(recording, got.frames, Number(/(\d+) exit 0\n$/.exec(recording)[1]));
    assert.ok(frames.compared > 20, JSON.stringify(frames));
    assert.deepEqual(frames.wrong, [], frames.stderr);
    assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null);
    assert.equal(speakerText(got.speaker), want.speaker);
    const again = await playLink(got.link + '&speed=4');
    assert.equal(again.exitCode, 0);
    assert.equal(difference(again.end, path.join(want.dir, 'end.png')), null);
    assert.equal(speakerText(again.speaker), want.speaker);
  });

  test('a shared run is checked before it plays, as korvo-headless --verify checks it: "verified" with its score, or why not', async () => {
    const cases = [['window-record.replay', /^Verified: score 0 at level 9\.$/],
                   ['crafted-tampered-save.replay', /^Not verified \(differs: at 3024 ms the program wrote 00 00 00 00; the recording says it wrote 10 00 00 00 at 3024 ms\)\. As replayed: score 0 at level 9\.$/]];
    for (const [name, verdict] of cases) {
      const text = fs.readFileSync(path.join(sourceDir, 'tests', 'recordings', name), 'utf8');
      const want = verifyHeadless(name, text);
      const problems = [];
      const page = await openPage(env.browser, problems);
      await page.goto(`${env.base}#run=${linkData(text)}&speed=4`);
      await waitFor(page, () => window.korvo.state === 'running' && window.korvo.replay !== null);
      await waitFor(page, () => window.korvo.firstFrameMs !== null);
      const got = await page.evaluate(() => ({ report: window.korvo.verdict, shown: document.getElementById('verdict').textContent,
                                               banner: !document.getElementById('replay').hidden,
                                               checkedMs: window.korvo.checkedMs, firstFrameMs: window.korvo.firstFrameMs }));
      assert.match(got.shown, verdict, name);
      assert.ok(got.banner, name);
      assert.ok(got.checkedMs <= got.firstFrameMs, `${name}: the verdict came before the replay's first frame`);
      // The same report as korvo-headless's, fact for fact (it names no file).
      assert.deepEqual({ ...got.report, file: name }, want, name);
      await waitFor(page, () => window.korvo.state === 'ended', 30000);
      await page.close();
      assert.deepEqual(problems, [], name);
    }
  });

  test('the player\'s keys wait while the replay plays, then the game is theirs', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await page.goto(`${env.base}#run=${linkData('# korvo recording 1, korvo 1.0.0\n# time 12:34:56.78\n100 enter down\n150 enter up\n1500 a down\n1550 a up\n')}`);
    await waitFor(page, () => window.korvo.state === 'running' && window.korvo.replay !== null);
    await page.keyboard.press('ArrowDown');  // during the replay: not the game's
    await waitFor(page, () => window.korvo.replay.over, 10000);
    assert.match(await page.evaluate(() => document.getElementById('replay-text').textContent), /the game is yours/);
    await page.keyboard.press('ArrowUp');
    await sleep(300);
    const { recording, screen } = await page.evaluate(() => ({ recording: window.korvo.recording(true), screen: window.korvo.screen() }));
    assert.deepEqual(keyLines(recording).slice(0, 4), ['100 enter down', '150 enter up', '1500 a down', '1550 a up']);
    assert.match(keyLines(recording)[4], /^\d+ up down$/);
    assert.ok(Number(keyLines(recording)[4].split(' ')[0]) > 1550);
    const want = runHeadless('taken-over.replay', recording);
    assert.equal(difference(screen, path.join(want.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('the player need not wait for a replay\'s far next key: "Play from here" hands over the game at once', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await page.goto(`${env.base}#run=${linkData('# korvo recording 1, korvo 1.0.0\n# time 12:34:56.78\n100 enter press\n3600000 a press\n')}`);
    await waitFor(page, () => window.korvo.state === 'running' && window.korvo.replay !== null);
    await sleep(500);
    await page.click('#take');
    await waitFor(page, () => window.korvo.replay.over, 2000);
    await page.keyboard.press('ArrowUp');
    await sleep(300);
    const { recording, screen, ms } = await page.evaluate(() => ({ recording: window.korvo.recording(true), screen: window.korvo.screen(), ms: window.korvo.machineMs() }));
    assert.ok(ms < 5000, `machine time ${ms}`);
    assert.deepEqual(keyLines(recording).slice(0, 2), ['100 enter down', '150 enter up']);
    assert.match(keyLines(recording)[2], /^\d+ up down$/);
    const want = runHeadless('played-from-here.replay', recording);
    assert.equal(difference(screen, path.join(want.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('a bad link or file says what is wrong and runs nothing', async () => {
    const valid = linkData(fs.readFileSync(path.join(goldenDir, 'record.script'), 'utf8'));
    const cases = [
      ['too long', 'A'.repeat(256 * 1024 + 4), /too long .*262148 characters/],
      ['not base64url', 'abc$def', /damaged: .*letters/],
      ['empty', '', /damaged/],
      ['not deflate', base64url(Buffer.from([0xff, 0xfe, 0xfd, 0xfc, 0xfb, 0xfa])), /damaged: .*does not unpack/],
      ['cut short', valid.slice(0, Math.floor(valid.length / 2)), /damaged: .*does not unpack/],
      ['a deflate bomb', base64url(zlib.deflateRawSync(Buffer.alloc(5 * 1024 * 1024, 0x20))), /more than 4 MiB/],
      ['not text', base64url(zlib.deflateRawSync(Buffer.from([0xc3, 0x28, 0xa0]))), /not text/],
      ['another format', linkData('# korvo recording 99, korvo 9.0.0\n100 enter press\n'), /cannot be played: line 1: a recording of format 99/],
      ['an unknown key', linkData('100 enter press\n200 flarp down\n'), /cannot be played: line 2: .*flarp/],
    ];
    // Against a recording of nearly the largest size, which plays.
    const large = '# korvo recording 1, korvo 1.0.0\n' + '# a comment to make it large\n'.repeat(143000) + '100 enter press\n';
    assert.ok(large.length > 3.9 * 1024 * 1024 && large.length < 4 * 1024 * 1024);
    const problems = [];
    const page = await openPage(env.browser, problems);
    await page.goto(`${env.base}#run=${linkData(large)}`);
    await waitFor(page, () => window.korvo.state !== 'loading', 20000);
    assert.equal(await page.evaluate(() => window.korvo.state), 'running', await page.evaluate(() => window.korvo.text));
    await page.close();
    assert.deepEqual(problems, []);
    for (const [what, data, why] of cases) {
      const problems = [];
      const page = await openPage(env.browser, problems);
      await page.goto(`${env.base}#run=${data}`);
      await waitFor(page, () => window.korvo.state === 'failed', 20000);
      const got = await page.evaluate(() => ({ text: document.getElementById('ended-text').textContent, frame: window.korvo.firstFrameMs,
                                               home: !document.getElementById('home').hidden }));
      assert.match(got.text, why, what);
      assert.equal(got.frame, null, what + ': nothing ran');
      assert.ok(got.home, what + ': the page offers the game');
      await page.close();
      assert.deepEqual(problems, [], what);
    }
  });

  test('a .replay file picked plays; one dropped that names an unknown key is refused', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, `${env.base}?speed=4`);
    await page.keyboard.press('Escape');
    await sleep(200);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.korvo.state === 'ended');
    const file = path.join(sourceDir, 'docs', 'recordings', 'game.replay');
    const input = await page.$('#file');
    await Promise.all([page.waitForNavigation(), input.uploadFile(file)]);
    await waitFor(page, () => window.korvo.state === 'ended', 60000);
    const got = await page.evaluate(() => ({ end: window.korvo.screen(), replay: window.korvo.replay }));
    const want = runHeadless('picked.replay', fs.readFileSync(file, 'utf8'));
    assert.equal(got.replay.speed, 4);
    assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null);
    await page.evaluate(() => {
      const data = new DataTransfer();
      data.items.add(new File(['100 flarp press\n'], 'bad.replay'));
      document.dispatchEvent(new DragEvent('drop', { dataTransfer: data, cancelable: true }));
    });
    await page.waitForNavigation();
    await waitFor(page, () => window.korvo.state === 'failed');
    assert.match(await page.evaluate(() => document.getElementById('ended-text').textContent), /^bad\.replay cannot be played: line 1: .*flarp/);
    await page.close();
    assert.deepEqual(problems, []);
  });
});

describe('a page that rests', () => {
  let env;
  before(async () => { env = await freshBrowser(webDir); });
  after(() => close(env));

  test('a still menu draws nothing and sets no timer; a change draws only its rectangles, which add up to the whole picture', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, `${env.base}?time=${time}`);
    await sleep(500);
    const counts = () => page.evaluate(() => ({ ...window.korvo.drawn, timers: window.korvo.timers,
                                                width: document.getElementById('screen').width, height: document.getElementById('screen').height }));
    const still = await counts();
    await sleep(1500);
    assert.deepEqual(await counts(), still);
    await page.keyboard.press('ArrowDown');
    await sleep(400);
    const moved = await counts();
    assert.ok(moved.frames > still.frames, JSON.stringify(moved));
    const drawn = moved.frames - still.frames;
    assert.ok(moved.rows - still.rows < drawn * still.height / 2, `${JSON.stringify(still)} -> ${JSON.stringify(moved)}`);
    assert.ok(moved.pixels - still.pixels < drawn * still.width * still.height / 4, `${JSON.stringify(still)} -> ${JSON.stringify(moved)}`);
    // A game's steps draw small rectangles; together they are the picture a whole redraw makes.
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('Enter');
    await sleep(1500);
    await page.keyboard.press('Enter');  // paused, so the picture stands while it is compared
    await sleep(300);
    assert.equal(await page.evaluate(() => window.korvo.canvasDiffersFromWhole()), 0);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('the audio thread sleeps in a silence and wakes for the next tone, which sounds whole', async () => {
    const problems = [];
    const page = await openPage(env.browser, problems);
    await openMenu(page, `${env.base}?time=${time}`);
    // The sound starts with the first key; the game is silent until the buzz, so the audio sleeps.
    await playToGameOver(page, () => waitFor(page, () => window.korvo.audio.rests > 0 && window.korvo.audio.state === 'suspended', 10000));
    await sleep(1500);
    const audio = await page.evaluate(() => window.korvo.audio);
    assert.ok(audio.sent > 100);
    // None came late; the changes of one wake are placed alike (by as much as the wake took), so their
    // spacing is their machine time's and no tone is shortened.
    await waitFor(page, () => window.korvo.audio.placed === window.korvo.audio.sent, 5000);
    const { frames, late, lateBy, wakeLateMs } = await page.evaluate(() => window.korvo.audio);
    assert.equal(late, 0, `late: ${JSON.stringify(lateBy)}, wakes at ${JSON.stringify(audio.asked.map((a, i) => [i, a[2]]).filter((a, i, all) => i === 0 || all[i - 1][1] !== a[1]))}`);
    assert.ok(wakeLateMs.length > 0 && wakeLateMs.length === audio.resumeMs.length, JSON.stringify(audio));
    const rate = await page.evaluate(() => new AudioContext().sampleRate);
    let compared = 0;
    for (let i = 1; i < audio.asked.length; i++) {
      const [us0, , wake0] = audio.asked[i - 1], [us1, , wake1] = audio.asked[i];
      if (wake0 !== wake1 || us0 === null) continue;
      const machine = (us1 - us0) * rate / 1e6;
      assert.ok(Math.abs(frames[i] - frames[i - 1] - machine) <= 1, `change ${i}: ${frames[i] - frames[i - 1]} frames for ${machine}`);
      compared++;
    }
    assert.ok(compared > 100, String(compared));
    await page.close();
    assert.deepEqual(problems, []);
  });
});
