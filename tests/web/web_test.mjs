// The browser page in Debian's Chromium: loading, layout, the virtual clock against korvo-headless
// pixel for pixel, real keys on the page's clock, storage, a hidden tab, Ctrl-Break.
import assert from 'node:assert/strict';
import { after, before, describe, test } from 'node:test';
import { difference, fs, headless, launch, openPage, path, scratch, serve, sourceDir, speakerText, waitFor } from './support.mjs';

const fixtures = scratch();
let server, browser, base;
before(async () => {
  server = await serve(fixtures);
  base = `http://127.0.0.1:${server.address().port}/`;
  browser = await launch();
});
after(async () => {
  await browser?.close();
  server?.close();
});

const goldenDir = path.join(sourceDir, 'tests', 'golden');
const time = '12:34:56.78';

// Runs a script in the page on the virtual clock; the page's status when the run is over.
async function runScript(name, script, { seed, storage } = {}) {
  fs.writeFileSync(path.join(fixtures, name), script);
  const problems = [];
  const page = await openPage(browser, problems);
  let query = `?script=fixtures/${name}&time=${time}`;
  if (seed) {
    fs.copyFileSync(seed, path.join(fixtures, name + '.seed'));
    query += `&seed=fixtures/${name}.seed`;
  }
  if (storage) query += `&storage=${storage}`;
  await page.goto(base + query);
  await waitFor(page, () => window.korvo.state === 'ended' || window.korvo.state === 'failed', 60000);
  const result = await page.evaluate(() => ({ ...window.korvo, end: window.korvo.screen() }));
  await page.close();
  assert.deepEqual(problems, []);
  return result;
}

// korvo-headless on the same script; its outputs in a folder of their own.
function runHeadless(name, script, seed) {
  const dir = scratch();
  fs.writeFileSync(path.join(dir, name), script);
  if (seed) fs.copyFileSync(seed, path.join(dir, 'Top.dat'));
  return { dir, ...headless(dir, name, ['--time', time]) };
}

describe('the page loads', () => {
  test('without errors, shows the menu and fills the viewport at 4:3 at any size and pixel ratio', async () => {
    for (const viewport of [{ width: 800, height: 600, deviceScaleFactor: 1 },
                            { width: 390, height: 844, deviceScaleFactor: 3 },
                            { width: 1280, height: 600, deviceScaleFactor: 1.5 }]) {
      const problems = [];
      const page = await openPage(browser, problems, viewport);
      await page.goto(base);
      await waitFor(page, () => window.korvo.firstFrameMs !== null);
      const box = await page.evaluate(() => {
        const c = document.getElementById('screen'), r = c.getBoundingClientRect();
        return { w: r.width, h: r.height, pw: c.width, ph: c.height, state: window.korvo.state };
      });
      const cssWidth = Math.min(viewport.width, viewport.height * 4 / 3);
      assert.ok(Math.abs(box.w - cssWidth) < 1 && Math.abs(box.h - cssWidth * 3 / 4) < 1, JSON.stringify(box));
      assert.equal(box.pw, Math.round(cssWidth * viewport.deviceScaleFactor));
      assert.equal(box.ph, Math.round(cssWidth * 3 / 4 * viewport.deviceScaleFactor));
      assert.equal(box.state, 'running');
      await page.close();
      assert.deepEqual(problems, []);
    }
  });
});

describe('the virtual clock gives korvo-headless\'s screens, speaker and status', () => {
  for (const file of fs.readdirSync(goldenDir).filter((f) => f.endsWith('.script'))) {
    test(file, async () => {
      const script = fs.readFileSync(path.join(goldenDir, file), 'utf8');
      const seedFile = path.join(goldenDir, path.basename(file, '.script'), 'Top.dat.seed');
      const seed = fs.existsSync(seedFile) ? seedFile : undefined;
      const want = runHeadless(file, script, seed);
      const got = await runScript(file, script, { seed });
      assert.equal(got.exitCode, want.status, got.text);
      const shots = script.split('\n').map((l) => /^\S+\s+shot\s+(\S+)/.exec(l.replace(/#.*/, ''))).filter(Boolean).map((m) => m[1]);
      assert.ok(shots.length > 0);
      for (const shot of shots) assert.equal(difference(got.shots[shot], path.join(want.dir, shot)), null, shot);
      assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null, 'the last screen');
      assert.equal(speakerText(got.speaker), want.speaker);
    });
  }

  test('a recording with file results runs on them as in korvo-headless, and stops where the program leaves them', async () => {
    for (const name of ['window-record.replay', 'crafted-tampered-save.replay']) {
      const script = fs.readFileSync(path.join(sourceDir, 'tests', 'recordings', name), 'utf8');
      const want = runHeadless(name, script);
      const got = await runScript(name, script);
      assert.equal(got.exitCode, want.status, `${name}: ${got.text}`);
      if (want.status === 124) assert.match(want.stderr, new RegExp(got.text.replace(/[()]/g, '\\$&')), name);
      assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null, name);
      assert.equal(speakerText(got.speaker), want.speaker, name);
    }
  });

  test('a script that runs out stops as korvo-headless stops, and a bad script is named', async () => {
    const script = '100 enter press\n';
    const want = runHeadless('out.script', script);
    const got = await runScript('out.script', script);
    assert.equal(got.exitCode, 124);
    assert.equal(want.status, 124);
    assert.match(want.stderr, new RegExp(got.text));
    assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null);
    const bad = await runScript('bad.script', '100 enter press\n50 up press\n');
    assert.equal(bad.exitCode, 2);
    assert.equal(bad.text, 'line 2: time goes back');
    // A bad time of day or a missing script: the page says what is wrong and does not start.
    for (const [query, why] of [['?time=25:00', /bad time "25:00"/], ['?time=24:00:00.00', /bad time "24:00:00.00"/], ['?script=fixtures/none.script', /cannot read the script/]]) {
      const page = await openPage(browser, []);
      await page.goto(base + query);
      await waitFor(page, () => window.korvo.state === 'failed');
      assert.match(await page.evaluate(() => document.getElementById('ended-text').textContent), why);
      assert.equal(await page.evaluate(() => document.getElementById('again').hidden), true);
      await page.close();
    }
  });
});

// A live page at a fixed time of day; resolves once the menu is shown.
async function openLive(problems, query = '') {
  const page = await openPage(browser, problems);
  await page.goto(`${base}?time=${time}${query}`);
  await waitFor(page, () => window.korvo.firstFrameMs !== null && window.korvo.state === 'running');
  return page;
}
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
// Gives the page time to take keys and draw; an idle machine's clock stands meanwhile.
const settle = (ms = 300) => sleep(ms);

describe('real time, real keys', () => {
  test('static screens are exact and keys move the menu as in korvo-headless', async () => {
    const problems = [];
    const page = await openLive(problems);
    const menu = runHeadless('menu.script', '200 end\n');
    assert.equal(difference(await page.evaluate(() => window.korvo.screen()), path.join(menu.dir, 'end.png')), null);
    await page.keyboard.press('ArrowDown');
    await settle();
    const moved = runHeadless('moved.script', '100 down press\n400 end\n');
    assert.equal(difference(await page.evaluate(() => window.korvo.screen()), path.join(moved.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('a game played by keys replays in korvo-headless: same last screen, speaker changes, status', async () => {
    const problems = [];
    const page = await openLive(problems);
    await page.keyboard.press('Enter');  // New Game
    await sleep(600);
    await page.keyboard.down('ArrowUp');
    await sleep(40);
    await page.keyboard.up('ArrowUp');
    await sleep(1000);
    await page.keyboard.press('Enter');  // pause
    await sleep(500);
    await page.keyboard.press('ArrowLeft');
    await waitFor(page, () => window.korvo.speaker.length > 100, 15000);  // the losing buzz
    await sleep(1500);
    await page.keyboard.press('Enter');  // from Game Over to the menu
    await sleep(300);
    await page.keyboard.press('Escape');
    await sleep(300);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.korvo.state === 'ended');
    const got = await page.evaluate(() => ({ ...window.korvo, end: window.korvo.screen(), recording: window.korvo.recording(),
                                             offered: !document.getElementById('ended').hidden }));
    assert.equal(got.exitCode, 0);
    assert.ok(got.offered, 'the page offers to start again');
    const want = runHeadless('replay.script', got.recording);
    assert.equal(want.status, 0, want.stderr);
    assert.equal(got.end.width, 640, 'the closing screen is a text screen');
    assert.equal(difference(got.end, path.join(want.dir, 'end.png')), null);
    assert.equal(speakerText(got.speaker), want.speaker);
    // The sound started at the first key: every change reached the audio thread, which sounded.
    await waitFor(page, (n) => window.korvo.audio.placed === n, 5000, got.speaker.length);
    const audio = await page.evaluate(() => window.korvo.audio);
    assert.equal(audio.sent, got.speaker.length);
    assert.ok(audio.peak > 0.1, JSON.stringify(audio));
    // Start again: the program runs from its start, the menu as at the first load.
    await page.click('#again');
    await waitFor(page, () => window.korvo.state === 'running' && document.getElementById('ended').hidden);
    await sleep(300);
    const menu = runHeadless('menu-again.script', '200 end\n');
    assert.equal(difference(await page.evaluate(() => window.korvo.screen()), path.join(menu.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('Ctrl+Pause is Ctrl-Break: the next console write ends the program with 255, and so does its replay', async () => {
    const problems = [];
    const page = await openLive(problems);
    await page.keyboard.down('Control');
    await page.keyboard.press('Pause');
    await page.keyboard.up('Control');
    await sleep(300);
    // The menu takes no notice; the closing screen's first console write acts on it, as DOS does.
    await page.keyboard.press('Escape');
    await sleep(100);
    await page.keyboard.press('Escape');
    await waitFor(page, () => window.korvo.state === 'ended');
    const got = await page.evaluate(() => ({ code: window.korvo.exitCode, recording: window.korvo.recording(),
                                             errors: window.korvo.errors,
                                             text: document.getElementById('ended-text').textContent }));
    assert.equal(got.code, 255, got.recording);
    assert.equal(got.errors.replace(/\r/g, ''), '^C\n');
    assert.match(got.text, /Ctrl-Break/);
    assert.match(got.recording, /\n\d+ lctrl down\n\d+ break down\n/);
    assert.match(got.recording, /\n\d+ exit 255\n$/);
    assert.equal(runHeadless('break.script', got.recording).status, 255);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('a hidden tab freezes the machine and lets its keys go; shown again it goes on', async () => {
    const problems = [];
    const page = await openLive(problems);
    await page.keyboard.press('Enter');
    await sleep(300);
    await page.keyboard.down('KeyA');  // a key the game ignores, so the snake runs on meanwhile
    await sleep(100);
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await sleep(100);
    const frozen = await page.evaluate(() => window.korvo.machineMs());
    await sleep(700);
    assert.equal(await page.evaluate(() => window.korvo.machineMs()), frozen, 'the clock stands while hidden');
    const recording = await page.evaluate(() => window.korvo.recording());
    assert.match(recording, new RegExp(`\\n${Math.floor(frozen)} a up\\n`), 'the held key went up at the freeze');
    await setHidden(false);
    await page.keyboard.up('KeyA');
    await sleep(300);
    const later = await page.evaluate(() => window.korvo.machineMs());
    assert.ok(later > frozen + 150 && later < frozen + 700, `${frozen} -> ${later}\n${recording}`);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('"Top.dat" written by a record survives a reload', async () => {
    const record = fs.readFileSync(path.join(goldenDir, 'record.script'), 'utf8');
    const got = await runScript('record-page.script', record, { storage: 'page' });
    const want = runHeadless('record-page.script', record);
    assert.equal(got.exitCode, want.status);
    const problems = [];
    const page = await openLive(problems);
    await page.keyboard.press('ArrowDown');
    await sleep(100);
    await page.keyboard.press('Enter');
    await settle(500);
    const topScore = scratch();
    fs.copyFileSync(path.join(want.dir, 'Top.dat'), path.join(topScore, 'Top.dat'));
    fs.writeFileSync(path.join(topScore, 'top.script'), '100 down press\n300 enter press\n900 end\n');
    headless(topScore, 'top.script');
    assert.equal(difference(await page.evaluate(() => window.korvo.screen()), path.join(topScore, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });
});

describe('touch and mouse on the phone\'s keys', () => {
  // The page's 800x600 viewport shows the 320x200 picture 2.5 times wider and 3 times taller.
  const at = (x, y) => ({ x: x * 2.5, y: y * 3 });
  const displayPixel = (page, p) => page.evaluate(({ x, y }) =>
    Array.from(document.getElementById('screen').getContext('2d').getImageData(x, y, 1, 1).data), p);

  test('the soft key presses Enter with a pressed look outside screen memory; a swipe steers; replayed alike', async () => {
    const problems = [];
    const page = await openLive(problems);
    const before = await page.evaluate(() => window.korvo.screen());
    const key = at(75, 162);
    const unpressed = await displayPixel(page, key);
    await page.touchscreen.touchStart(key.x, key.y);
    await sleep(100);
    const pressed = await displayPixel(page, key);
    assert.ok(pressed[0] + pressed[1] + pressed[2] < unpressed[0] + unpressed[1] + unpressed[2] - 30,
              `pressed ${pressed}, before ${unpressed}`);
    assert.equal(await page.evaluate(() => window.korvo.pressed()), 1 << 2);
    // The menu has already started the game on the press; the key itself in screen memory is as it was.
    const sourcePixel = (shot) => Buffer.from(shot.rgba, 'base64').subarray((162 * 320 + 75) * 4, (162 * 320 + 75) * 4 + 4);
    assert.deepEqual(sourcePixel(await page.evaluate(() => window.korvo.screen())), sourcePixel(before), 'screen memory untouched');
    await page.touchscreen.touchEnd();
    await sleep(600);
    const from = at(150, 90), to = at(150, 60);
    await page.touchscreen.touchStart(from.x, from.y);
    for (let i = 1; i <= 4; i++) await page.touchscreen.touchMove(from.x, from.y + (to.y - from.y) * i / 4);
    await page.touchscreen.touchEnd();
    await sleep(400);
    const right = at(244, 162);
    await page.touchscreen.tap(right.x, right.y);  // Esc: the game ends
    await sleep(1500);
    const got = await page.evaluate(() => ({ screen: window.korvo.screen(), recording: window.korvo.recording(true),
                                             pressed: window.korvo.pressed() }));
    assert.equal(got.pressed, 0);
    // The game's end reads the best score: file lines among the keys.
    assert.match(got.recording, /\n\d+ enter down\n\d+ enter up\n\d+ up down\n\d+ up up\n\d+ esc down\n(\d+ file .*\n)*\d+ esc up\n/);
    const want = runHeadless('touch.script', got.recording);
    assert.equal(difference(got.screen, path.join(want.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });

  test('a mouse click on the centre key is Up, a click on the LCD nothing', async () => {
    const problems = [];
    const page = await openLive(problems);
    const lcd = at(150, 80), centre = at(160, 168);
    await page.mouse.click(lcd.x, lcd.y);
    await page.mouse.click(centre.x, centre.y);
    await sleep(300);
    const want = runHeadless('click.script', '100 up press\n400 end\n');
    assert.equal(difference(await page.evaluate(() => window.korvo.screen()), path.join(want.dir, 'end.png')), null);
    await page.close();
    assert.deepEqual(problems, []);
  });
});
