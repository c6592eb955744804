// The page's side of the browser backend (console/web/web.cpp), run before the
// program: it hands keyboard events and typed text to the program, copies
// the picture's changed rectangles onto the canvas, wakes the program when a
// key comes, scales the canvas to the tab and shows the end. Everything the
// editor does happens in the program; nothing here knows a PC key code.

(function () {
  'use strict';

  const kPictureWidth = 720;
  const kPictureHeight = 400;
  const kScreenBytes = 8000;
  const kEventTextBytes = 64;
  // WebKeyDown's answer.
  const kTakenFromBrowser = 1;
  const kDelivered = 2;

  const canvas = document.getElementById('screen');
  const keyboard = document.getElementById('keys');
  const note = document.getElementById('note');
  const display = document.getElementById('display');
  const context = canvas.getContext('2d', {alpha: false});

  let picture = null;        // an ImageData over the program's canvas pixels
  let wakeProgram = null;    // resolves the program's wait
  let phase = 'starting';    // 'running' once the program waits for keys, 'ended'
  let exitCode = null;
  let lastError = '';
  let pendingKeyMs = -1;     // when the last delivered key came, until the picture shows it
  let bellAudio = null;

  // Figures for the tests and the benchmark, read through window.vellumark.
  const stats = {frameWaits: 0, lastFrameMs: 0, wakeups: 0, pictures: 0, keyToPictureMs: []};

  Module.noInitialRun = true;
  Module.print = (text) => console.log(text);
  Module.printErr = (text) => { lastError = text; console.error(text); };

  // ---- What the program calls ----

  Module.vellumarkWait = (timeoutMs) => new Promise((resolve) => {
    let timer = 0;
    const wake = () => {
      if (wakeProgram !== wake) return;
      wakeProgram = null;
      clearTimeout(timer);
      stats.wakeups++;
      resolve();
    };
    wakeProgram = wake;
    if (timeoutMs >= 0) timer = setTimeout(wake, timeoutMs);
    if (phase === 'starting') phase = 'running';
  });

  Module.vellumarkPut = (pixels, x, y, width, height) => {
    if (picture === null || picture.data.buffer !== HEAPU8.buffer) {
      const bytes = new Uint8ClampedArray(HEAPU8.buffer, pixels, kPictureWidth * kPictureHeight * 4);
      picture = new ImageData(bytes, kPictureWidth, kPictureHeight);
    }
    context.putImageData(picture, 0, 0, x, y, width, height);
  };

  Module.vellumarkPictureShown = () => {
    stats.pictures++;
    if (pendingKeyMs >= 0) stats.keyToPictureMs.push(performance.now() - pendingKeyMs);
    pendingKeyMs = -1;
  };

  Module.vellumarkFrameWaited = () => {
    stats.frameWaits++;
    stats.lastFrameMs = performance.now();
  };

  // The PC speaker's beep: a short square wave.
  Module.vellumarkBell = () => {
    try {
      bellAudio = bellAudio || new AudioContext();
      const tone = bellAudio.createOscillator();
      const volume = bellAudio.createGain();
      tone.type = 'square';
      tone.frequency.value = 800;
      volume.gain.value = 0.05;
      tone.connect(volume).connect(bellAudio.destination);
      tone.start();
      tone.stop(bellAudio.currentTime + 0.12);
    } catch (error) {
      // A browser without sound simply stays quiet, as a PC without a speaker.
    }
  };

  Module.vellumarkEnded = (code) => {
    if (phase === 'ended') return;
    phase = 'ended';
    exitCode = code;
    canvas.classList.add('ended');
    const reason = lastError !== '' ? ` (${lastError})` : '';
    note.textContent = `The editor ended with exit code ${code}${reason}. Reload the page to start it again.`;
    note.hidden = false;
  };

  // ---- Keys ----

  function passEvent(event) {
    stringToUTF8(event.code || '', Module._WebEventCode(), kEventTextBytes);
    stringToUTF8(event.key || '', Module._WebEventKey(), kEventTextBytes);
    const characters = Array.from(event.key || '');
    return characters.length === 1 ? characters[0].codePointAt(0) : 0;
  }

  function modifiersOf(event) {
    return (event.shiftKey ? 1 : 0) | (event.altKey ? 2 : 0) | (event.ctrlKey ? 4 : 0) |
           (event.getModifierState && event.getModifierState('AltGraph') ? 8 : 0) |
           (event.repeat ? 16 : 0);
  }

  function keyDelivered(event) {
    pendingKeyMs = event.timeStamp;
    if (wakeProgram) wakeProgram();
  }

  function onKeyDown(event) {
    if (phase !== 'running' || event.metaKey) return;
    // An input method or a dead key is composing: the text comes at its end.
    if (event.isComposing || event.keyCode === 229) return;
    const answer = Module._WebKeyDown(passEvent(event), modifiersOf(event));
    if (answer & kTakenFromBrowser) event.preventDefault();
    if (answer & kDelivered) keyDelivered(event);
  }

  function onKeyUp(event) {
    if (phase !== 'running') return;
    if (Module._WebKeyUp(passEvent(event), modifiersOf(event)) & kDelivered) keyDelivered(event);
  }

  function typeText(event, text) {
    keyboard.value = '';
    if (phase !== 'running' || !text) return;
    let delivered = 0;
    for (const character of text) delivered |= Module._WebTextTyped(character.codePointAt(0));
    if (delivered) keyDelivered(event);
  }

  keyboard.addEventListener('keydown', onKeyDown);
  keyboard.addEventListener('keyup', onKeyUp);
  keyboard.addEventListener('compositionend', (event) => typeText(event, event.data));
  keyboard.addEventListener('input', (event) => {
    if (event.isComposing) return;
    typeText(event, event.inputType === 'insertText' ? event.data : '');
  });
  keyboard.addEventListener('blur', () => { if (phase === 'running') Module._WebFocusLost(); });

  // Chromium keeps a few keys for itself (Ctrl+W, Ctrl+PgUp, ...) except in
  // full screen with the keyboard locked: a double click on the picture asks
  // for both. Holding Esc down leaves full screen.
  let keyboardLocked = false;
  keyboard.addEventListener('dblclick', async () => {
    if (document.fullscreenElement) return;
    try {
      await display.requestFullscreen();
      if (navigator.keyboard && navigator.keyboard.lock) {
        await navigator.keyboard.lock();
        keyboardLocked = true;
      }
    } catch (error) {
      // No full screen here: the page goes on as it was.
    }
  });
  document.addEventListener('fullscreenchange', () => {
    if (!document.fullscreenElement) keyboardLocked = false;
  });

  // Nothing is kept: leaving a page with drawings on it asks first.
  window.addEventListener('beforeunload', (event) => {
    if (phase !== 'running' || !Module._WebDrawingsChanged()) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- The picture's size: a whole number of device pixels a picture pixel ----

  function fitToTab() {
    const ratio = window.devicePixelRatio || 1;
    const factor = Math.max(1, Math.floor(Math.min(window.innerWidth * ratio / kPictureWidth,
                                                   window.innerHeight * ratio / kPictureHeight)));
    for (const element of [canvas, keyboard]) {
      element.style.width = `${kPictureWidth * factor / ratio}px`;
      element.style.height = `${kPictureHeight * factor / ratio}px`;
    }
  }
  window.addEventListener('resize', fitToTab);
  fitToTab();
  keyboard.focus();

  Module.onRuntimeInitialized = () => {
    ccall('main', 'number', [], [], {async: true}).then((code) => Module.vellumarkEnded(code));
  };

  window.vellumark = {
    get phase() { return phase; },
    get exitCode() { return exitCode; },
    get note() { return note.hidden ? '' : note.textContent; },
    get keyboardLocked() { return keyboardLocked; },
    stats,
    displayRows: () => Module._WebDisplayRows(),
    drawingsChanged: () => Module._WebDrawingsChanged() !== 0,
    screen: () => Array.from(HEAPU8.subarray(Module._WebTextScreen(), Module._WebTextScreen() + kScreenBytes)),
  };
})();
