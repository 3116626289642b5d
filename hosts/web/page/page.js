// The page around the program: the picture, the keys, the storage, the sound, the end of a run, shared
// runs. The machine and the program are in korvo.wasm; everything that decides (keys, time, what is
// drawn, how a recording reads) happens there.
//   index.html               a live run: the player's keys on the page's clock
//   index.html#run=DATA      a shared run: its recording (deflate-raw, base64url) checked as
//                            korvo-headless --verify checks it, replayed, then the player takes over
//                            (&speed=2 or 4 plays it faster)
//   index.html?replay=file   a .replay file picked or dropped (kept in sessionStorage meanwhile)
//   index.html?script=FILE   a test run: a korvo-headless script on the virtual clock (&time=HH:MM:SS.hh)
//   &log=frames              (tests) keeps each frame shown, as its machine time and a hash
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const display = canvas.getContext('2d');
  const $ = (id) => document.getElementById(id);

  // A shared link may hold this many characters after "#run=", and its recording, or a .replay file,
  // this many bytes: far beyond a long game, and small enough that no link fills the page's memory.
  const kMaxLinkChars = 256 * 1024;
  const kMaxRecordingBytes = 4 * 1024 * 1024;
  const kSpeeds = [1, 2, 4];

  // What tests and the benchmark read.
  const status = window.korvo = {
    state: 'loading', exitCode: null, text: '', firstFrameMs: null, shots: {}, speaker: [], errors: '',
    drawn: { frames: 0, rows: 0, pixels: 0 }, timers: 0, replay: null,
  };

  let wake = null;  // ends the machine's present wait early
  function wakeMachine() { if (wake) wake(); }

  // ---- The picture: the largest 4:3 area inside the safe area, in device pixels --------------------
  let sourceWidth = 0, sourceHeight = 0;
  function safeArea() {
    const style = getComputedStyle($('safe-area'));
    const px = (side) => parseFloat(style.getPropertyValue('padding-' + side)) || 0;
    return { top: px('top'), right: px('right'), bottom: px('bottom'), left: px('left') };
  }
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const inset = safeArea();
    const w = window.innerWidth - inset.left - inset.right, h = window.innerHeight - inset.top - inset.bottom;
    const cssWidth = Math.max(1, Math.min(w, h * 4 / 3)), cssHeight = cssWidth * 3 / 4;
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
    const width = Math.max(1, Math.round(cssWidth * ratio)), height = Math.max(1, Math.round(cssHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    draw(0, sourceHeight - 1);
  }
  // The window's sharp scaler (hosts/sdl/sdl_scaler, in the program) scales each frame to the canvas's
  // device pixels: sharp edges, only the seams blended, whatever the size and pixel ratio. Only the rows
  // that read changed rows of the machine's screen are scaled again, and only the rectangle that holds
  // the changed columns of those is put on the canvas.
  function draw(first, last, x0 = 0, x1 = sourceWidth - 1) {
    if (!sourceWidth || first > last) return;
    const pointer = Module._WebScale(canvas.width, canvas.height, first, last);
    if (!pointer) return;
    const rows = new Int32Array(Module.HEAP32.buffer, Module._WebScaledRows(), 2);
    if (rows[0] > rows[1]) return;
    // An output column blends the two source columns it lies between: a column of margin each side.
    const scale = canvas.width / sourceWidth, margin = Math.ceil(scale) + 1;
    const left = Math.max(0, Math.floor(x0 * scale) - margin);
    const right = Math.min(canvas.width, Math.ceil((x1 + 1) * scale) + margin);
    const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, canvas.width * canvas.height * 4);
    display.putImageData(new ImageData(pixels, canvas.width, canvas.height), 0, 0, left, rows[0], right - left, rows[1] - rows[0] + 1);
    status.drawn.frames++;
    status.drawn.rows += rows[1] - rows[0] + 1;
    status.drawn.pixels += (right - left) * (rows[1] - rows[0] + 1);
    drawPressed();
  }
  window.addEventListener('resize', layout);
  if (window.matchMedia) {
    // A change of device pixel ratio (a zoom, another screen) fires no resize on every browser.
    const watchRatio = () => {
      window.matchMedia('(resolution: ' + (window.devicePixelRatio || 1) + 'dppx)')
        .addEventListener('change', () => { layout(); watchRatio(); }, { once: true });
    };
    watchRatio();
  }

  // ?log=frames (for the tests): each frame shown, as [machine ms, a hash of its RGB].
  const frameLog = params.get('log') === 'frames' ? (status.frames = []) : null;
  function screenHash() {
    const pointer = Module._WebScreen(), size = Module._WebScreenWidth() * Module._WebScreenHeight() * 4;
    const rgba = Module.HEAPU8.subarray(pointer, pointer + size);
    let h = 0x811c9dc5;
    for (let i = 0; i < size; i++) if ((i & 3) !== 3) h = Math.imul(h ^ rgba[i], 0x01000193) >>> 0;
    return h;
  }

  // The machine's screen is new in the rectangles given (first row, last row, first column, last
  // column, then the next).
  function show(width, height, rects) {
    sourceWidth = width;
    sourceHeight = height;
    if (frameLog && frameLog.length < 20000) frameLog.push([Module._WebNowMs(), screenHash()]);
    if (status.firstFrameMs === null) {
      status.firstFrameMs = performance.now();  // since the navigation started
      layout();
      return;
    }
    if (pressedMask) return draw(0, height - 1);  // the pressed look is drawn over whole keys
    for (let i = 0; i < rects.length; i += 4) draw(rects[i], rects[i + 1], rects[i + 2], rects[i + 3]);
  }

  // ---- What the machine asks of the page (hosts/web/web_host.cpp) --------------------------------
  const channel = new MessageChannel();
  let yielded = null;
  channel.port1.onmessage = () => { const r = yielded; yielded = null; if (r) r(); };

  window.Module = {
    korvo: {
      // A negative ms waits without a timer, until the page wakes the machine (a key, the tab shown).
      wait(ms) {
        return new Promise((resolve) => {
          let timer = 0;
          const done = () => { clearTimeout(timer); wake = null; resolve(); };
          if (ms >= 0) {
            timer = setTimeout(done, ms);
            status.timers++;
          }
          wake = done;
        });
      },
      yieldNow() { return new Promise((resolve) => { yielded = resolve; channel.port2.postMessage(0); }); },
      show,
      // A script's "shot": the screen at that machine time.
      shot(name) {
        status.shots[name] = status.screen();
        return Promise.resolve();
      },
      speaker(timeUs, divisor, pageMs) {
        status.speaker.push([timeUs, divisor]);
        speakerChanged(timeUs, divisor, pageMs);
      },
      errorText(text) { status.errors += text; },
      takeover,
      // The replayed program did what its recording does not hold: the rest is no longer that run.
      replayLeft(why) {
        if (!status.replay) return;
        status.replay.left = why;
        console.warn('the replay left its recording: ' + why);
      },
    },
    locateFile(path) { return path; },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
    onRuntimeInitialized() {
      // A replay's files come from its recording until the player takes over; then they are the player's.
      const storage = params.has('script') && params.get('storage') !== 'page'
        ? Promise.resolve() : mountStorage().catch(keepInMemory);
      storage.then(start).catch((e) => fail(e && e.message ? e.message : String(e)));
    },
  };

  function fail(why, offerGame) {
    status.state = 'failed';
    status.text = why;
    $('ended-text').textContent = offerGame ? why : 'Korvo Snake could not start: ' + why;
    for (const id of ['again', 'recording', 'share', 'open']) $(id).hidden = true;
    $('home').hidden = !offerGame;
    $('replay').hidden = true;
    $('ended').hidden = false;
  }

  // ---- "Top.dat" in IndexedDB: the program's current directory ------------------------------------
  function mountStorage() {
    return new Promise((resolve, reject) => {
      const FS = Module.FS;
      FS.mkdir('/korvo');
      FS.mount(Module.IDBFS || FS.filesystems.IDBFS, {}, '/korvo');
      FS.syncfs(true, (error) => {
        if (error) return reject(error);
        FS.chdir('/korvo');
        resolve();
      });
    });
  }

  // Without IndexedDB (a private window may refuse it) the game still runs; the best score then lasts
  // only as long as the tab, and the page says so.
  function keepInMemory(error) {
    status.storage = 'memory';
    Module.FS.mkdir('/memory');
    Module.FS.chdir('/memory');
    const note = $('note');
    note.textContent = 'The browser keeps no storage for this page (' + error + '): the best score lasts only while the tab is open.';
    note.hidden = false;
  }

  function hundredthsNow() {
    const t = params.get('time');
    if (t) {
      const m = /^(\d\d):(\d\d):(\d\d)\.(\d\d)$/.exec(t);
      if (!m || +m[1] > 23 || +m[2] > 59 || +m[3] > 59) throw new Error('bad time "' + t + '" (HH:MM:SS.hh)');
      return ((+m[1] * 60 + +m[2]) * 60 + +m[3]) * 100 + +m[4];
    }
    const d = new Date();
    return ((d.getHours() * 60 + d.getMinutes()) * 60 + d.getSeconds()) * 100 + Math.floor(d.getMilliseconds() / 10);
  }

  // ---- Keys by physical key; the C++ key table decides what the machine gets ----------------------
  // With Ctrl or the system key down, only the chords the machine acts on are kept from the browser;
  // the browser's own shortcuts (Ctrl+W, Ctrl+T, ...) stay the browser's.
  const ctrlChords = new Set(['Pause', 'ScrollLock', 'KeyC']);
  let keyName = 0;  // the program's buffer for a key's name
  function onKey(event, down) {
    if (status.state !== 'running' || params.has('script')) return;
    if (down) startSound();
    // Straight calls, not ccall: while the program waits, ccall would take any call for an async one.
    Module.stringToUTF8(event.code, keyName, 32);
    const taken = Module._WebKey(keyName, down ? 1 : 0, event.ctrlKey ? 1 : 0);
    const browserShortcut = (event.ctrlKey || event.metaKey || event.altKey) && !ctrlChords.has(event.code);
    if (taken && !browserShortcut && !/^F\d+$/.test(event.code)) event.preventDefault();
    wakeMachine();
  }
  window.addEventListener('keydown', (e) => onKey(e, true));
  window.addEventListener('keyup', (e) => onKey(e, false));
  document.addEventListener('visibilitychange', wakeMachine);
  document.addEventListener('pointerdown', () => { if (status.state === 'running') startSound(); });

  // ---- Touch and mouse on the phone's own keys (the hit-test and swipes are hosts/shared/phone_touch) --
  // The parts as numbered there: 2 left soft key, 3 centre key (an ellipse), 4 right soft key.
  let pressedMask = 0;
  status.pressed = () => pressedMask;
  function drawPressed() {
    if (!pressedMask) return;
    const sx = canvas.width / 320, sy = canvas.height / 200;
    display.save();
    display.fillStyle = 'rgba(0, 0, 0, 0.4)';
    display.strokeStyle = 'rgba(120, 190, 255, 0.9)';
    display.lineWidth = Math.max(1, sx);
    for (const part of [2, 3, 4]) {
      if (!(pressedMask & (1 << part))) continue;
      const b = new Int32Array(Module.HEAP32.buffer, Module._WebPartBox(part), 4);
      const x = b[0] * sx, y = b[1] * sy, w = (b[2] + 1 - b[0]) * sx, h = (b[3] + 1 - b[1]) * sy;
      display.beginPath();
      if (part === 3) display.ellipse(x + w / 2, y + h / 2, w / 2, h / 2, 0, 0, 2 * Math.PI);
      else display.roundRect(x, y, w, h, 7 * sx);
      display.fill();
      display.stroke();
    }
    display.restore();
  }
  // On a phone the first touch asks for the full screen, where the browser allows it (an installed app
  // started full screen needs none).
  let fullScreenAsked = false;
  function askFullScreen(event) {
    if (fullScreenAsked || event.pointerType !== 'touch') return;
    fullScreenAsked = true;
    const root = document.documentElement;
    if (!document.fullscreenEnabled || document.fullscreenElement || !root.requestFullscreen) return;
    if (window.matchMedia && matchMedia('(display-mode: fullscreen)').matches) return;
    status.fullScreenAsked = true;
    root.requestFullscreen({ navigationUI: 'hide' }).catch(() => {});
  }
  function onPointer(event, kind) {
    if (kind === 0) askFullScreen(event);
    if (status.state !== 'running' || params.has('script')) return;
    if (kind === 0) {
      startSound();
      canvas.setPointerCapture(event.pointerId);
    }
    const rect = canvas.getBoundingClientRect();
    const x = (event.clientX - rect.left) * 320 / rect.width, y = (event.clientY - rect.top) * 200 / rect.height;
    const mask = Module._WebPointer(event.pointerId, kind, x, y);
    if (mask !== pressedMask) {
      pressedMask = mask;
      draw(0, sourceHeight - 1);
    }
    event.preventDefault();
    wakeMachine();
  }
  canvas.addEventListener('pointerdown', (e) => onPointer(e, 0));
  canvas.addEventListener('pointermove', (e) => { if (e.buttons || e.pointerType === 'touch') onPointer(e, 1); });
  canvas.addEventListener('pointerup', (e) => onPointer(e, 2));
  canvas.addEventListener('pointercancel', (e) => onPointer(e, 2));
  document.addEventListener('contextmenu', (e) => e.preventDefault());
  // No double-tap zoom, pinch or scroll anywhere, whatever the browser makes of touch-action.
  document.addEventListener('touchmove', (e) => { if (e.cancelable && e.target.tagName !== 'INPUT') e.preventDefault(); }, { passive: false });
  document.addEventListener('dblclick', (e) => e.preventDefault());
  document.addEventListener('gesturestart', (e) => e.preventDefault());

  // ---- Sound: speaker changes to the audio thread, each at its machine time plus a fixed lead ------
  // The lead covers the way from the machine to the audio thread; the output adds its own latency.
  // After kRestMs of silence the AudioContext is suspended, so the audio thread sleeps; the next change
  // wakes it, and that change and all after it until the next rest sound as late as the waking took
  // (the worklet shifts them alike), so no tone is shortened or cut.
  const kLeadMs = 10;
  const kRestMs = 500;
  const kMaxQueued = 4096;
  const kVolume = 0.25;
  const sound = { context: null, node: null, ready: false, offsetMs: 0, divisor: 0, lastChangeMs: -1e9,
                  asleep: false, sleeping: Promise.resolve(), waking: null, queued: [], wakes: 0, restTimer: 0, hasRun: false };
  status.audio = { placed: 0, late: 0, peak: 0, latencyMs: null, sent: 0, state: 'none', rests: 0, resumeMs: [], wakeLateMs: [], frames: [], asked: [] };
  // The worklet and its synthesis are read at the start, so a new build that takes over meanwhile
  // never mixes with this one.
  const soundFiles = params.has('script') ? null
    : Promise.all([fetch('speaker_worklet.js').then((r) => r.blob()), fetch('speaker.wasm').then((r) => r.arrayBuffer())]);
  function anchorAudio() {
    sound.offsetMs = sound.context.currentTime * 1000 - performance.now();
  }
  async function openSound() {
    const context = sound.context = new AudioContext({ latencyHint: 'interactive' });
    context.onstatechange = () => {
      status.audio.state = context.state;
      if (context.state === 'running') sound.hasRun = true;
    };
    context.resume();
    const [worklet, wasm] = await soundFiles;
    const url = URL.createObjectURL(new Blob([worklet], { type: 'text/javascript' }));
    await context.audioWorklet.addModule(url);
    URL.revokeObjectURL(url);
    const node = new AudioWorkletNode(context, 'korvo-speaker', {
      numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm, volume: kVolume, leadMs: kLeadMs },
    });
    node.port.onmessage = (m) => Object.assign(status.audio, m.data);
    node.connect(context.destination);
    sound.node = node;
    anchorAudio();
    sound.ready = true;
    status.audio.state = context.state;
    status.audio.baseLatencyMs = 1000 * (context.baseLatency || 0);
    status.audio.outputLatencyMs = 1000 * (context.outputLatency || 0);
    status.audio.latencyMs = kLeadMs + status.audio.baseLatencyMs + status.audio.outputLatencyMs;
    // A tone already sounding when the sound starts is heard from now on.
    if (sound.divisor) sendChange(performance.now(), sound.divisor, null);
    planRest();
  }
  // At each key or touch: a context the browser kept suspended until the player did something (a
  // replay opened by a link starts without) may run now.
  function startSound() {
    if (sound.context || params.has('script')) {
      if (sound.context && sound.context.state === 'suspended' && (!sound.asleep || !sound.hasRun)) sound.context.resume();
      return;
    }
    openSound().catch((e) => { console.warn('no sound: ' + e); });
  }
  // timeUs: the change's machine time, kept with the frame asked for and the number of wakes so far
  // (for the first few thousand changes) for the tests.
  // wake marks the first change after a wake, which the worklet places with all after it as late as it
  // must (speaker_worklet.js).
  function sendChange(pageMs, divisor, timeUs, wake) {
    const frame = Math.round((pageMs + sound.offsetMs + kLeadMs) * sound.context.sampleRate / 1000);
    sound.node.port.postMessage([[frame, divisor, wake === true]]);
    status.audio.sent++;
    if (status.audio.asked.length < 4000) status.audio.asked.push([timeUs, frame, sound.wakes]);
  }
  function planRest() {
    clearTimeout(sound.restTimer);
    if (sound.divisor !== 0 || sound.asleep) return;
    const dueMs = sound.lastChangeMs + kLeadMs + kRestMs;
    sound.restTimer = setTimeout(rest, Math.max(0, dueMs - performance.now()));
  }
  function rest() {
    if (sound.divisor !== 0 || sound.asleep || !sound.ready) return;
    sound.asleep = true;
    status.audio.rests++;
    sound.sleeping = sound.context.suspend();
  }
  function wakeSound() {
    if (sound.waking) return;
    const askedMs = sound.queued[0][0];
    sound.waking = sound.sleeping.then(() => sound.context.resume()).then(() => {
      anchorAudio();
      status.audio.resumeMs.push(performance.now() - askedMs);  // from the change to a running context
      sound.asleep = false;
      sound.waking = null;
      sound.wakes++;
      sound.queued.splice(0).forEach(([ms, d, us], i) => sendChange(ms, d, us, i === 0));
      planRest();
    });
  }
  function speakerChanged(timeUs, divisor, pageMs) {
    sound.divisor = divisor;
    sound.lastChangeMs = pageMs;
    if (!sound.ready) return;
    if (sound.asleep) {
      // Until the context runs again; a browser may hold it until the player touches the page.
      if (sound.queued.length >= kMaxQueued) sound.queued.shift();
      sound.queued.push([pageMs, divisor, timeUs]);
      wakeSound();
      return;
    }
    sendChange(pageMs, divisor, timeUs);
    planRest();
  }

  // ---- Shared runs: a recording in the link's fragment, deflate-raw and base64url -----------------
  // The fragment never goes to a server, so a link works from any static host.
  function toBase64Url(bytes) {
    let binary = '';
    for (let i = 0; i < bytes.length; i += 0x8000) binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
  }
  async function deflate(text) {
    const stream = new Blob([text]).stream().pipeThrough(new CompressionStream('deflate-raw'));
    return new Uint8Array(await new Response(stream).arrayBuffer());
  }
  status.shareLink = async (text) => location.href.replace(/[?#].*$/, '') + '#run=' + toBase64Url(await deflate(text));

  class BadRun extends Error {}
  // The recording a link holds, as text; a BadRun that says what is wrong with the link.
  async function recordingOfLink(data) {
    if (data.length > kMaxLinkChars)
      throw new BadRun(`This link is too long to be a shared run (${data.length} characters; at most ${kMaxLinkChars}).`);
    if (!/^[A-Za-z0-9_-]*$/.test(data) || data.length % 4 === 1 || data.length === 0)
      throw new BadRun('This link is damaged: its run is not written in the letters a shared link uses.');
    const binary = atob(data.replace(/-/g, '+').replace(/_/g, '/'));
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) bytes[i] = binary.charCodeAt(i);
    const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw')).getReader();
    const parts = [];
    let size = 0;
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch {
        throw new BadRun('This link is damaged: its run does not unpack (the link may have been cut short).');
      }
      if (chunk.done) break;
      size += chunk.value.length;
      if (size > kMaxRecordingBytes) {
        reader.cancel().catch(() => {});
        throw new BadRun(`This link's run unpacks to more than ${kMaxRecordingBytes / 1048576} MiB; no recording is that large.`);
      }
      parts.push(chunk.value);
    }
    return textOf(new Blob(parts), 'This link is damaged: its run is not text.');
  }
  async function textOf(blob, damaged) {
    try {
      return new TextDecoder('utf-8', { fatal: true }).decode(await blob.arrayBuffer());
    } catch {
      throw new BadRun(damaged);
    }
  }

  // A .replay file (picked or dropped) is played by a fresh start of the page with the replay build.
  async function openReplayFile(file) {
    try {
      if (file.size > kMaxRecordingBytes)
        throw new BadRun(`${file.name} is larger than ${kMaxRecordingBytes / 1048576} MiB; no recording is that large.`);
      const text = await textOf(file, `${file.name} is not a recording: it is not text.`);
      sessionStorage.setItem('korvo-replay', JSON.stringify({ name: file.name, text }));
      const url = new URL(location.href);
      url.hash = '';
      url.searchParams.set('replay', 'file');
      location.replace(url);
    } catch (e) {
      fail(e instanceof BadRun ? e.message : `${file.name} cannot be read: ${e}`, true);
    }
  }
  $('file').addEventListener('change', (e) => { if (e.target.files[0]) openReplayFile(e.target.files[0]); });
  document.addEventListener('dragover', (e) => { if (!params.has('script')) e.preventDefault(); });
  document.addEventListener('drop', (e) => {
    if (params.has('script')) return;
    e.preventDefault();
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) openReplayFile(file);
  });

  // The replay this start asks for: { text, where } or null; BadRun when it cannot be played.
  let replayText = null, replayWhere = '';
  async function replayAsked() {
    const hash = location.hash;
    if (hash.startsWith('#run=')) {
      const data = hash.slice(5).replace(/&.*$/, '');
      replayText = await recordingOfLink(data);
      replayWhere = 'This link\'s run';
    } else if (params.get('replay') === 'file') {
      const stored = sessionStorage.getItem('korvo-replay');
      if (stored === null) return;  // played already: a plain start
      sessionStorage.removeItem('korvo-replay');
      const file = JSON.parse(stored);
      replayText = file.text;
      replayWhere = file.name;
    }
  }
  function replaySpeed() {
    const m = /[#&]speed=(\d+)/.exec(location.hash) || [, params.get('speed')];
    return kSpeeds.includes(Number(m[1])) ? Number(m[1]) : 1;
  }

  function setSpeed(speed) {
    if (!status.replay || status.replay.over) return;
    status.replay.speed = speed;
    Module._WebSetSpeed(speed);
    const quiet = navigator.userActivation && !navigator.userActivation.hasBeenActive ? ' Tap or press a key for its sound.' : '';
    $('replay-text').textContent = `A replay is playing${speed === 1 ? '' : ' at ' + speed + 'x'}: your keys wait until it runs out.${quiet}`;
    for (const b of $('speeds').querySelectorAll('button[data-speed]')) b.setAttribute('aria-pressed', String(Number(b.dataset.speed) === speed));
    wakeMachine();
  }
  for (const b of $('speeds').querySelectorAll('button[data-speed]')) b.addEventListener('click', () => setSpeed(Number(b.dataset.speed)));
  // The player need not wait for the rest of a replay (a recording may wait hours for its next key).
  $('take').addEventListener('click', () => {
    if (!status.replay || status.replay.over) return;
    Module._WebTakeOver();
    wakeMachine();
  });
  let takeoverTimer = 0;
  function takeover() {
    if (!status.replay) return;
    status.replay.over = true;
    $('replay-text').textContent = 'The replay has run out: the game is yours.';
    $('speeds').hidden = true;
    takeoverTimer = setTimeout(() => { $('replay').hidden = true; }, 4000);
  }

  // ---- Runs ---------------------------------------------------------------------------------------
  let startHundredths = 0;
  let recordingUrl = null;
  function ended(code) {
    status.state = 'ended';
    status.exitCode = code;
    clearTimeout(takeoverTimer);
    $('replay').hidden = true;
    $('ended-text').textContent = code === 255 ? 'Korvo Snake was ended (Ctrl-Break).'
                                : code === 0 ? 'Korvo Snake has ended.' : 'Korvo Snake ended with code ' + code + '.';
    if (recordingUrl) URL.revokeObjectURL(recordingUrl);
    recordingUrl = URL.createObjectURL(new Blob([status.recording()], { type: 'text/plain' }));
    $('recording').href = recordingUrl;
    $('shared').hidden = true;
    $('ended').hidden = false;
  }

  // Shares the session: the system's share sheet where there is one, else the clipboard; the link is
  // shown either way, so it can be copied by hand.
  $('share').addEventListener('click', async () => {
    const link = await status.shareLink(status.recording());
    status.sharedLink = link;
    $('link').value = link;
    $('shared').hidden = false;
    const kb = (link.length / 1024).toFixed(1) + ' KiB';
    let said = `A link of ${kb}.`;
    try {
      if (navigator.share) {
        await navigator.share({ title: 'Korvo Snake', text: 'A run of Korvo Snake', url: link });
        said = `Shared: a link of ${kb}.`;
      } else if (navigator.clipboard) {
        await navigator.clipboard.writeText(link);
        said = `Copied: a link of ${kb}.`;
      }
    } catch { /* the link stays on show */ }
    $('shared-text').textContent = said;
    $('link').select();
  });

  function startLive() {
    if (!keyName) keyName = Module._WebKeyName();
    $('ended').hidden = true;
    status.state = 'running';
    status.exitCode = null;
    startHundredths = hundredthsNow();
    Module.ccall('WebRun', 'number', ['number'], [startHundredths], { async: true }).then(ended);
  }
  // After a replay the game starts afresh as a page of its own, with the player's storage.
  $('again').addEventListener('click', () => {
    if (status.replay) location.replace(location.pathname);
    else startLive();
  });

  // A text in the program's memory, for a call that takes a C string; the caller frees it.
  function inProgram(text) {
    const size = Module.lengthBytesUTF8(text) + 1;
    const pointer = Module._malloc(size);
    Module.stringToUTF8(text, pointer, size);
    return pointer;
  }

  // A check that takes longer than this (a crafted recording) gives up and says so; the run still plays.
  const kCheckLimitMs = 20000;
  const kMaxReasonChars = 160;
  // "Verified: score 12 at level 9." or "Not verified (why): ..." with the best game the check saw.
  function verdictText(report) {
    const games = report.games || [];
    const best = games.reduce((b, g) => (b === null || g.score > b.score ? g : b), null);
    const played = best === null ? 'no game played'
      : `score ${best.score} at level ${best.level}` + (games.length > 1 ? ` (the best of ${games.length} games)` : '');
    if (report.outcome === 'verified') return `Verified: ${played}.`;
    let why = report.outcome + (report.detail ? ': ' + report.detail : '');
    if (why.length > kMaxReasonChars) why = why.slice(0, kMaxReasonChars - 3) + '...';
    return `Not verified (${why}).` + (report.games ? ` As replayed: ${played}.` : '');
  }

  // A replay's program gets its file results from the recording (or, for a keys-only one, from an
  // empty folder in memory), so the player's "Top.dat" is neither read nor changed until the player
  // takes over.
  async function startReplay() {
    keyName = Module._WebKeyName();
    const text = inProgram(replayText);
    const start = Module._WebLoadReplay(text);
    replayText = null;
    if (start < 0) {
      Module._free(text);
      return fail(`${replayWhere} cannot be played: ${Module.UTF8ToString(Module._WebText())}.`, true);
    }
    // The run is checked before it plays, by the check korvo-headless --verify makes; the banner says
    // what it found meanwhile and while the replay plays.
    $('verdict').textContent = 'Checking the run...';
    $('replay-text').textContent = '';
    $('speeds').hidden = true;
    $('replay').hidden = false;
    await new Promise((resolve) => setTimeout(resolve, 20));  // the banner is drawn first
    const report = status.verdict = JSON.parse(Module.UTF8ToString(Module._WebCheck(text, kCheckLimitMs)));
    Module._free(text);
    $('verdict').textContent = verdictText(report);
    status.checkedMs = performance.now();
    startHundredths = start;
    const speed = replaySpeed();
    status.replay = { speed, over: false };
    status.state = 'running';
    $('replay').hidden = false;
    $('speeds').hidden = false;
    startSound();
    Module.ccall('WebRunReplay', 'number', ['number', 'number'], [start, speed], { async: true }).then(ended);
    setSpeed(speed);
  }

  // A test run works in a directory of its own (with the "Top.dat" of &seed=FILE, if given) unless
  // &storage=page asks for the page's own storage, as a live run has it.
  async function start() {
    layout();
    if (replayText !== null) return startReplay();
    const script = params.get('script');
    if (!script) return startLive();
    const FS = Module.FS;
    if (params.get('storage') !== 'page') {
      FS.mkdir('/script-run');
      FS.chdir('/script-run');
      const seed = params.get('seed');
      if (seed) {
        const response = await fetch(seed);
        if (!response.ok) return fail('cannot read the seed ' + seed + ' (' + response.status + ')');
        FS.writeFile('Top.dat', new Uint8Array(await response.arrayBuffer()));
      }
    }
    const response = await fetch(script);
    if (!response.ok) return fail('cannot read the script ' + script + ' (' + response.status + ')');
    status.state = 'running';
    startHundredths = hundredthsNow();
    const text = inProgram(await response.text());
    const code = await Module.ccall('WebRunScript', 'number', ['number', 'number'], [text, startHundredths], { async: true });
    Module._free(text);
    status.text = Module.UTF8ToString(Module._WebText());
    status.exitCode = code;
    status.state = 'ended';
  }

  // Machine time in milliseconds, and the screen as the machine shows it (320x200 or 640x400 RGBA).
  status.machineMs = () => Module._WebNowMs();
  status.screen = () => {
    const width = Module._WebScreenWidth(), height = Module._WebScreenHeight();
    const pointer = Module._WebScreen();
    const rgba = Module.HEAPU8.subarray(pointer, pointer + width * height * 4);
    let binary = '';
    for (let i = 0; i < rgba.length; i += 0x8000) binary += String.fromCharCode.apply(null, rgba.subarray(i, i + 0x8000));
    return { width, height, rgba: btoa(binary) };
  };
  // For the tests: how many bytes of the canvas a whole redraw changes (0 when the rectangles drawn
  // since the last whole one left exactly the picture a whole one gives).
  status.canvasDiffersFromWhole = () => {
    const before = display.getImageData(0, 0, canvas.width, canvas.height).data;
    draw(0, sourceHeight - 1);
    const after = display.getImageData(0, 0, canvas.width, canvas.height).data;
    let differ = 0;
    for (let i = 0; i < before.length; i++) if (before[i] !== after[i]) differ++;
    return differ;
  };
  // The session as a korvo-headless script; endNow ends it at the machine's present time.
  status.recording = (endNow) => Module.UTF8ToString(
    Module._WebRecording(startHundredths, status.state === 'ended' ? status.exitCode : -1, endNow ? 1 : 0));

  // Offline after the first visit: the service worker keeps every file of this build.
  if ('serviceWorker' in navigator) {
    navigator.serviceWorker.register('service-worker.js').catch((e) => { console.warn('the page will not work offline: ' + e); });
  }

  replayAsked().then(() => {
    const program = document.createElement('script');
    program.src = params.has('script') || replayText !== null ? 'korvo-replay.js' : 'korvo.js';
    program.onerror = () => fail(program.src + ' did not load');
    document.body.appendChild(program);
  }, (e) => fail(e instanceof BadRun ? e.message : String(e), true));
})();
