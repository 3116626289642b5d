// The page around the program: the picture, the keys, the storage, the end of a run. The machine and
// the program are in korvo.wasm; everything that decides (keys, time, what is drawn) happens there.
//   index.html               a live run: the player's keys on the page's clock
//   index.html?script=FILE   a test run: a korvo-headless script on the virtual clock (&time=HH:MM:SS.hh)
'use strict';

(function () {
  const params = new URLSearchParams(location.search);
  const canvas = document.getElementById('screen');
  const display = canvas.getContext('2d');
  const source = document.createElement('canvas');   // the machine's screen, one pixel a pixel
  const sourceContext = source.getContext('2d', { willReadFrequently: true });

  // What tests and the benchmark read.
  const status = window.korvo = {
    state: 'loading', exitCode: null, text: '', firstFrameMs: null, shots: {}, speaker: [], errors: '',
  };

  let wake = null;  // ends the machine's present wait early
  function wakeMachine() { if (wake) wake(); }

  // ---- The picture: the largest 4:3 area of the viewport, in device pixels ----------------------
  let sourceWidth = 0, sourceHeight = 0;
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const w = window.innerWidth, h = window.innerHeight;
    const cssWidth = Math.min(w, h * 4 / 3), cssHeight = cssWidth * 3 / 4;
    canvas.style.width = cssWidth + 'px';
    canvas.style.height = cssHeight + 'px';
    const width = Math.max(1, Math.round(cssWidth * ratio)), height = Math.max(1, Math.round(cssHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    draw();
  }
  // The window's sharp scaler (hosts/sdl/sdl_scaler, in the program) scales each frame to the canvas's
  // device pixels: sharp edges, only the seams blended, whatever the size and pixel ratio.
  function draw() {
    if (!sourceWidth) return;
    const pointer = Module._WebScale(canvas.width, canvas.height);
    if (!pointer) return;
    const pixels = new Uint8ClampedArray(Module.HEAPU8.buffer, pointer, canvas.width * canvas.height * 4);
    display.putImageData(new ImageData(pixels, canvas.width, canvas.height), 0, 0);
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

  function show(rgba, width, height) {
    if (source.width !== width || source.height !== height) {
      source.width = width;
      source.height = height;
    }
    sourceWidth = width;
    sourceHeight = height;
    sourceContext.putImageData(new ImageData(new Uint8ClampedArray(rgba), width, height), 0, 0);
    if (status.firstFrameMs === null) {
      status.firstFrameMs = performance.now();  // since the navigation started
      layout();
    } else {
      draw();
    }
  }

  // ---- What the machine asks of the page (hosts/web/web_host.cpp) --------------------------------
  const channel = new MessageChannel();
  let yielded = null;
  channel.port1.onmessage = () => { const r = yielded; yielded = null; if (r) r(); };

  window.Module = {
    korvo: {
      wait(ms) {
        return new Promise((resolve) => {
          let timer = 0;
          const done = () => { clearTimeout(timer); wake = null; resolve(); };
          timer = setTimeout(done, Math.max(0, ms));
          wake = done;
        });
      },
      yieldNow() { return new Promise((resolve) => { yielded = resolve; channel.port2.postMessage(0); }); },
      show,
      // A script's "shot": the screen at that machine time, as the canvas holds it.
      shot(name, rgba, width, height) {
        show(rgba, width, height);
        status.shots[name] = status.screen();
        return Promise.resolve();
      },
      speaker(timeUs, divisor, originMs) {
        status.speaker.push([timeUs, divisor]);
        speakerChanged(timeUs, divisor, originMs);
      },
      errorText(text) { status.errors += text; },
    },
    locateFile(path) { return path; },
    print(text) { console.log(text); },
    printErr(text) { console.warn(text); },
    onRuntimeInitialized() {
      mountStorage().catch(keepInMemory).then(start).catch((e) => fail(e && e.message ? e.message : String(e)));
    },
  };

  function fail(why) {
    status.state = 'failed';
    status.text = why;
    document.getElementById('ended-text').textContent = 'Korvo Snake could not start: ' + why;
    document.getElementById('again').hidden = true;
    document.getElementById('recording').hidden = true;
    document.getElementById('ended').hidden = false;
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
    const note = document.getElementById('note');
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
  function onPointer(event, kind) {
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
      draw();
    }
    event.preventDefault();
    wakeMachine();
  }
  canvas.addEventListener('pointerdown', (e) => onPointer(e, 0));
  canvas.addEventListener('pointermove', (e) => { if (e.buttons || e.pointerType === 'touch') onPointer(e, 1); });
  canvas.addEventListener('pointerup', (e) => onPointer(e, 2));
  canvas.addEventListener('pointercancel', (e) => onPointer(e, 2));
  canvas.addEventListener('contextmenu', (e) => e.preventDefault());

  // ---- Sound: speaker changes to the audio thread, each at its machine time plus a fixed lead ------
  // The lead covers the way from the machine to the audio thread; the output adds its own latency.
  const kLeadMs = 10;
  const kVolume = 0.25;
  const sound = { context: null, node: null, ready: false, offsetMs: 0, lastChangeMs: -1e9, divisor: 0 };
  status.audio = { placed: 0, late: 0, peak: 0, latencyMs: null, sent: 0 };
  function anchorAudio() {
    sound.offsetMs = sound.context.currentTime * 1000 - performance.now();
  }
  async function openSound() {
    const context = sound.context = new AudioContext({ latencyHint: 'interactive' });
    context.resume();
    const wasm = fetch('speaker.wasm').then((r) => r.arrayBuffer());
    await context.audioWorklet.addModule('speaker_worklet.js');
    const node = new AudioWorkletNode(context, 'korvo-speaker', {
      numberOfInputs: 0, outputChannelCount: [1], processorOptions: { wasm: await wasm, volume: kVolume },
    });
    node.port.onmessage = (m) => Object.assign(status.audio, m.data);
    node.connect(context.destination);
    sound.node = node;
    anchorAudio();
    sound.ready = true;
    status.audio.baseLatencyMs = 1000 * (context.baseLatency || 0);
    status.audio.outputLatencyMs = 1000 * (context.outputLatency || 0);
    status.audio.latencyMs = kLeadMs + status.audio.baseLatencyMs + status.audio.outputLatencyMs;
    // A tone already sounding when the sound starts is heard from now on.
    if (sound.divisor) sendChange(performance.now(), sound.divisor);
  }
  function startSound() {
    if (sound.context || params.has('script')) return;
    openSound().catch((e) => { console.warn('no sound: ' + e); });
  }
  function sendChange(pageMs, divisor) {
    // While the speaker rests the audio clock is anchored again, so the two clocks never drift apart.
    if (sound.divisor === 0 && pageMs - sound.lastChangeMs > 1000) anchorAudio();
    const frame = Math.round((pageMs + sound.offsetMs + kLeadMs) * sound.context.sampleRate / 1000);
    sound.node.port.postMessage([[frame, divisor]]);
    status.audio.sent++;
  }
  function speakerChanged(timeUs, divisor, originMs) {
    const pageMs = originMs + timeUs / 1000;  // when the page's clock is at that machine time
    if (sound.ready) sendChange(pageMs, divisor);
    sound.divisor = divisor;
    sound.lastChangeMs = pageMs;
  }

  // ---- Runs ---------------------------------------------------------------------------------------
  let startHundredths = 0;
  let recordingUrl = null;
  function ended(code) {
    status.state = 'ended';
    status.exitCode = code;
    const text = document.getElementById('ended-text');
    text.textContent = code === 255 ? 'Korvo Snake was ended (Ctrl-Break).'
                     : code === 0 ? 'Korvo Snake has ended.' : 'Korvo Snake ended with code ' + code + '.';
    const link = document.getElementById('recording');
    if (recordingUrl) URL.revokeObjectURL(recordingUrl);
    recordingUrl = URL.createObjectURL(new Blob([status.recording()], { type: 'text/plain' }));
    link.href = recordingUrl;
    document.getElementById('ended').hidden = false;
  }

  function startLive() {
    if (!keyName) keyName = Module._WebKeyName();
    document.getElementById('ended').hidden = true;
    status.state = 'running';
    status.exitCode = null;
    startHundredths = hundredthsNow();
    Module.ccall('WebRun', 'number', ['number'], [startHundredths], { async: true }).then(ended);
  }
  document.getElementById('again').addEventListener('click', startLive);

  // A test run works in a directory of its own (with the "Top.dat" of &seed=FILE, if given) unless
  // &storage=page asks for the page's own storage, as a live run has it.
  async function start() {
    layout();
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
    const code = await Module.ccall('WebRunScript', 'number', ['string', 'number'],
                                    [await response.text(), startHundredths], { async: true });
    status.text = Module.UTF8ToString(Module._WebText());
    status.exitCode = code;
    status.state = 'ended';
  }

  // Machine time in milliseconds, and the screen as the machine shows it (320x200 or 640x400 RGBA).
  status.machineMs = () => Module._WebNowMs();
  status.screen = () => {
    const image = sourceContext.getImageData(0, 0, source.width, source.height);
    let binary = '';
    for (let i = 0; i < image.data.length; i += 0x8000) binary += String.fromCharCode.apply(null, image.data.subarray(i, i + 0x8000));
    return { width: source.width, height: source.height, rgba: btoa(binary) };
  };
  // The session as a korvo-headless script; endNow ends it at the machine's present time.
  status.recording = (endNow) => Module.UTF8ToString(
    Module._WebRecording(startHundredths, status.state === 'ended' ? status.exitCode : -1, endNow ? 1 : 0));

  const program = document.createElement('script');
  program.src = params.has('script') ? 'korvo-test.js' : 'korvo.js';
  program.onerror = () => fail(program.src + ' did not load');
  document.body.appendChild(program);
})();
