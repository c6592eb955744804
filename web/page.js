// The page's side of the browser backend (console/web/web.cpp), run before the
// program: it hands keyboard events and typed text to the program, copies
// the picture's changed rectangles onto the canvas and into the tab's view,
// wakes the program when a key comes and shows the end. Everything the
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

  const canvas = document.getElementById('screen');  // the 720x400 picture, not shown itself
  const view = document.getElementById('view');      // the tab, one canvas pixel a device pixel
  const keyboard = document.getElementById('keys');
  const note = document.getElementById('note');
  const display = document.getElementById('display');
  const context = canvas.getContext('2d', {alpha: false});
  const viewContext = view.getContext('2d', {alpha: false});
  // Where the picture lies in the view, in device pixels: its corner and
  // the whole number of device pixels a picture pixel.
  const placed = {left: 0, top: 0, factor: 1, ratio: 0, width: 0, height: 0,
                  filled: false, shownWidth: kPictureWidth, shownHeight: kPictureHeight};
  // What was put on the canvas and is not yet in the view.
  const changed = {left: kPictureWidth, top: kPictureHeight, right: 0, bottom: 0};

  let picture = null;        // an ImageData over the program's canvas pixels
  let pictureAddress = 0;    // where they are in the program's memory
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
    feedPaste();
    fitIfChanged();
    if (timeoutMs >= 0) timer = setTimeout(wake, timeoutMs);
    if (phase === 'starting') phase = 'running';
  });

  // The program's pixels as an ImageData, made anew when its memory grew.
  function pictureData() {
    if (pictureAddress !== 0 && (picture === null || picture.data.buffer !== HEAPU8.buffer)) {
      const bytes = new Uint8ClampedArray(HEAPU8.buffer, pictureAddress, kPictureWidth * kPictureHeight * 4);
      picture = new ImageData(bytes, kPictureWidth, kPictureHeight);
    }
    return picture;
  }

  Module.vellumarkPut = (pixels, x, y, width, height) => {
    pictureAddress = pixels;
    context.putImageData(pictureData(), 0, 0, x, y, width, height);
    changed.left = Math.min(changed.left, x);
    changed.right = Math.max(changed.right, x + width);
    changed.top = Math.min(changed.top, y);
    changed.bottom = Math.max(changed.bottom, y + height);
  };

  // The rectangles of one picture go to the view in one copy, of the box
  // around them all, once the program has put them all.
  Module.vellumarkPictureShown = () => {
    if (changed.left < changed.right) {
      showRect(changed.left, changed.top, changed.right - changed.left, changed.bottom - changed.top);
    }
    Object.assign(changed, {left: kPictureWidth, top: kPictureHeight, right: 0, bottom: 0});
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
    view.classList.add('ended');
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

  // ---- Phones and tablets: the PC key bar, the device's keyboard, paste ----

  // The bar's keys and the device keyboard's input go through WebKeyDown as
  // a physical keyboard's do: a key is its KeyboardEvent code and key.
  const keybar = document.getElementById('keybar');
  // Shift, Ctrl and Alt on the bar: one tap holds it for the next key, a
  // second locks it, a third lets it go.
  const kFree = 0, kLatched = 1, kLocked = 2;
  const barModifiers = {shift: kFree, ctrl: kFree, alt: kFree};
  const pasteQueue = [];

  function pressKey(code, key) {
    const event = {
      code, key, timeStamp: performance.now(), metaKey: false, repeat: false, isComposing: false,
      shiftKey: barModifiers.shift !== kFree, altKey: barModifiers.alt !== kFree,
      ctrlKey: barModifiers.ctrl !== kFree, getModifierState: () => false,
    };
    if (phase !== 'running') return;
    if (Module._WebKeyDown(passEvent(event), modifiersOf(event)) & kDelivered) keyDelivered(event);
    if (Module._WebKeyUp(passEvent(event), modifiersOf(event)) & kDelivered) keyDelivered(event);
    for (const name of Object.keys(barModifiers)) {
      if (barModifiers[name] === kLatched) barModifiers[name] = kFree;
    }
    showBarModifiers();
  }

  function barModifierHeld() { return Object.values(barModifiers).some((state) => state !== kFree); }

  function showBarModifiers() {
    for (const button of keybar.querySelectorAll('[data-modifier]')) {
      const state = barModifiers[button.dataset.modifier];
      button.classList.toggle('latched', state === kLatched);
      button.classList.toggle('locked', state === kLocked);
    }
  }

  function tapBarButton(button) {
    if (button.dataset.modifier) {
      const name = button.dataset.modifier;
      barModifiers[name] = (barModifiers[name] + 1) % 3;
      showBarModifiers();
      return;
    }
    pressKey(button.dataset.key, button.dataset.key);
  }

  // A tap neither moves the focus (the device's keyboard stays up) nor
  // becomes a click as well.
  for (const button of keybar.querySelectorAll('button')) {
    button.addEventListener('touchstart', (event) => { event.preventDefault(); tapBarButton(button); },
                            {passive: false});
    button.addEventListener('mousedown', (event) => event.preventDefault());
    button.addEventListener('click', () => tapBarButton(button));
  }

  function useKeybar() {
    const asked = new URLSearchParams(location.search).has('keybar');
    const touch = navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches;
    if (!asked && !touch) return;
    document.body.classList.add('keybar');
    const measure = () => {
      document.body.style.setProperty('--keybar-height', `${keybar.offsetHeight}px`);
      requestAnimationFrame(fitIfChanged);
    };
    new ResizeObserver(measure).observe(keybar);
    measure();
  }

  // A pasted text is typed a character at a time, each by the rule every
  // typed character follows, a line break as Enter; no faster than the
  // program's queue takes them.
  function feedPaste() {
    if (phase !== 'running' || pasteQueue.length === 0) return;
    let delivered = 0;
    for (let room = Module._WebKeysRoom(); room > 0 && pasteQueue.length > 0; room--) {
      const character = pasteQueue.shift();
      if (character === '\n') {
        stringToUTF8('Enter', Module._WebEventCode(), kEventTextBytes);
        stringToUTF8('Enter', Module._WebEventKey(), kEventTextBytes);
        delivered |= Module._WebKeyDown(0, 0);
      } else {
        delivered |= Module._WebTextTyped(character.codePointAt(0));
      }
    }
    if (delivered & kDelivered) keyDelivered({timeStamp: performance.now()});
  }

  function paste(text) {
    for (const character of text.replace(/\r\n?/g, '\n')) pasteQueue.push(character);
    feedPaste();
  }

  // The device's own keyboard sends Backspace, Enter and a paste as input
  // events, not keys; with Ctrl or Alt held on the bar its letters and
  // digits are those keys with the modifier.
  keyboard.addEventListener('beforeinput', (event) => {
    if (phase !== 'running') return;
    switch (event.inputType) {
      case 'deleteContentBackward':
        event.preventDefault();
        pressKey('Backspace', 'Backspace');
        break;
      case 'insertLineBreak':
      case 'insertParagraph':
        event.preventDefault();
        pressKey('Enter', 'Enter');
        break;
      case 'insertFromPaste':
      case 'insertFromDrop': {
        event.preventDefault();
        const text = event.dataTransfer ? event.dataTransfer.getData('text/plain') : event.data;
        paste(text || '');
        break;
      }
      case 'insertText':
        if (!barModifierHeld() || !event.data) break;
        event.preventDefault();
        for (const character of event.data) pressKey('', character);
        break;
      default:
        break;
    }
  });

  // A tap on the picture brings up the device's keyboard: the field over it
  // takes the focus, as any text field would.
  keyboard.addEventListener('touchend', () => keyboard.focus());
  useKeybar();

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

  // Leaving a page with drawings that would be lost asks first: any drawing
  // until a file is opened, then the pages not saved since.
  window.addEventListener('beforeunload', (event) => {
    if (phase !== 'running' || !Module._WebLeavingLosesDrawings()) return;
    event.preventDefault();
    event.returnValue = '';
  });

  // ---- The picture in the tab: whole device pixels ----

  // The view covers the tab and holds as many pixels as the tab has device
  // pixels, so that it is shown one to one; the picture is copied into it at
  // the largest whole factor that fits, its corner on a whole device pixel,
  // black around. A canvas sized or placed in CSS pixels instead lands
  // between device pixels at ratios such as 1.5 or 1.75, and the browser
  // then blends its edges or resamples all of it.

  // The picture's pixels are written into the view, each repeated factor
  // times across and down: a copy through a canvas (drawImage) would take a
  // snapshot of all of it for every blink of the cursor.
  function showRect(x, y, width, height) {
    const shown = pictureData();
    if (shown === null) return;
    if (placed.filled) {
      showFilledPicture();
      return;
    }
    const factor = placed.factor;
    if (factor === 1) {
      viewContext.putImageData(shown, placed.left, placed.top, x, y, width, height);
      return;
    }
    const from = new Uint32Array(shown.data.buffer, shown.data.byteOffset, kPictureWidth * kPictureHeight);
    const scaled = new ImageData(width * factor, height * factor);
    const to = new Uint32Array(scaled.data.buffer);
    const lineLength = width * factor;
    let at = 0;
    for (let row = y; row < y + height; row++) {
      const lineStart = at;
      for (let column = x; column < x + width; column++) {
        to.fill(from[row * kPictureWidth + column], at, at + factor);
        at += factor;
      }
      for (let copy = 1; copy < factor; copy++, at += lineLength) to.copyWithin(at, lineStart, lineStart + lineLength);
    }
    viewContext.putImageData(scaled, placed.left + x * factor, placed.top + y * factor);
  }

  // A phone in portrait has no room for even one whole device pixel a dot
  // that would leave the picture a usable size: there it fills the width
  // (or the height, whichever is reached first), each device pixel taking
  // the nearest dot, and is no longer exact. The whole factor is kept
  // wherever it fills at least this share of a portrait view's width, and
  // on every landscape view where it fits: a desktop window keeps the
  // exact picture.
  const kLeastExactShare = 2 / 3;

  function showFilledPicture() {
    viewContext.imageSmoothingEnabled = false;
    viewContext.drawImage(canvas, 0, 0, kPictureWidth, kPictureHeight,
                          placed.left, placed.top, placed.shownWidth, placed.shownHeight);
  }

  function choosePictureSize(deviceWidth, deviceHeight) {
    const fits = Math.min(deviceWidth / kPictureWidth, deviceHeight / kPictureHeight);
    const factor = Math.floor(fits);
    const portrait = deviceHeight > deviceWidth;
    const filled = factor < 1 || (factor === 1 && portrait && kPictureWidth < deviceWidth * kLeastExactShare);
    placed.filled = filled;
    placed.factor = Math.max(1, factor);
    placed.shownWidth = filled ? Math.floor(kPictureWidth * fits) : kPictureWidth * placed.factor;
    placed.shownHeight = filled ? Math.floor(kPictureHeight * fits) : kPictureHeight * placed.factor;
  }

  function placePicture(deviceWidth, deviceHeight) {
    const ratio = window.devicePixelRatio || 1;
    placed.ratio = ratio;
    placed.width = view.clientWidth;
    placed.height = view.clientHeight;
    choosePictureSize(deviceWidth, deviceHeight);
    placed.left = Math.max(0, Math.floor((deviceWidth - placed.shownWidth) / 2));
    placed.top = Math.max(0, Math.floor((deviceHeight - placed.shownHeight) / 2));
    view.width = deviceWidth;    // which clears it and its drawing state
    view.height = deviceHeight;
    viewContext.imageSmoothingEnabled = false;
    viewContext.fillStyle = '#000';
    viewContext.fillRect(0, 0, deviceWidth, deviceHeight);
    showRect(0, 0, kPictureWidth, kPictureHeight);
    // The keyboard field lies over the picture, where a click gives it the keys back.
    keyboard.style.left = `${placed.left / ratio}px`;
    keyboard.style.top = `${placed.top / ratio}px`;
    keyboard.style.width = `${placed.shownWidth / ratio}px`;
    keyboard.style.height = `${placed.shownHeight / ratio}px`;
  }

  // The browser says how many device pixels the view's box covers where it
  // can; elsewhere, and when only the ratio changed (which not every browser
  // reports to the observer), they are worked out from the ratio.
  function fitToTab() {
    const ratio = window.devicePixelRatio || 1;
    placePicture(Math.round(view.clientWidth * ratio), Math.round(view.clientHeight * ratio));
  }
  // Some browsers tell of a new ratio before devicePixelRatio holds it: the
  // place is checked again at the next frame and at every wake-up.
  function fitIfChanged() {
    const ratio = window.devicePixelRatio || 1;
    if (ratio !== placed.ratio || view.clientWidth !== placed.width || view.clientHeight !== placed.height) {
      fitToTab();
    }
  }
  function watchRatio() {
    const query = window.matchMedia(`(resolution: ${window.devicePixelRatio || 1}dppx)`);
    query.addEventListener('change', () => { requestAnimationFrame(fitIfChanged); watchRatio(); }, {once: true});
  }
  window.addEventListener('resize', () => requestAnimationFrame(fitIfChanged));
  watchRatio();
  try {
    new ResizeObserver((entries) => {
      // Its figures are taken where they agree with the ratio: an emulated
      // ratio (a browser's device mode) leaves them at the real screen's.
      const size = entries[entries.length - 1].devicePixelContentBoxSize;
      const ratio = window.devicePixelRatio || 1;
      if (size && size[0] && Math.abs(size[0].inlineSize - view.clientWidth * ratio) < 1 &&
          Math.abs(size[0].blockSize - view.clientHeight * ratio) < 1) {
        placePicture(size[0].inlineSize, size[0].blockSize);
      } else {
        fitToTab();
      }
    }).observe(view, {box: 'device-pixel-content-box'});
  } catch (error) {
    // No observer of device pixels: the resize and ratio events above do.
  }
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
    get placed() { return Object.assign({}, placed); },
    get keybarShown() { return document.body.classList.contains('keybar'); },
    stats,
    displayRows: () => Module._WebDisplayRows(),
    drawingsChanged: () => Module._WebDrawingsChanged() !== 0,
    screen: () => Array.from(HEAPU8.subarray(Module._WebTextScreen(), Module._WebTextScreen() + kScreenBytes)),
  };

  // ---- Files: opened from the user's disk, saved as downloads ----
  // A file chosen with "Open…" or dropped on the tab is written into the
  // program's in-memory file system and handed to the editor, which opens
  // it into the current page between keys; a file the editor writes is
  // offered to the browser as a download.

  // The most of a file the page reads: more than the editor takes, so that
  // a larger file is refused by the editor as too large, in its own words
  // on the status line, without being read whole first.
  const kLargestFileRead = 16 * 1024 * 1024;
  const kFileNameBytes = 1024;
  const kOpenShownMs = 3000;
  // A download's address lives until the browser has surely taken it.
  const kDownloadAddressMs = 60000;

  const fileChooser = document.getElementById('file');
  const openButton = document.getElementById('open');
  const files = {handed: [], downloads: []};  // for the tests: what was handed and offered

  async function handFile(file) {
    if (phase !== 'running' || !file) return;
    let bytes;
    try {
      bytes = new Uint8Array(await file.slice(0, kLargestFileRead).arrayBuffer());
    } catch (error) {
      console.error(`the browser did not give the file ${file.name}: ${error.message}`);
      return;
    }
    if (phase !== 'running') return;
    const nameBytes = stringToUTF8(file.name, Module._WebFileName(), kFileNameBytes);
    const path = UTF8ToString(Module._WebPlaceFile(nameBytes));
    try {
      FS.writeFile(path, bytes);
    } catch (error) {
      console.error(`${file.name} could not be put at ${path}: ${error.message}`);
      return;
    }
    Module._WebFileHanded();
    if (wakeProgram) wakeProgram();
  }

  // The program gave the file to the editor (taken: the editor will open it).
  Module.vellumarkFileGiven = (path, taken) => {
    let size = -1;
    try { size = FS.stat(path).size; } catch (error) { /* not there: the editor will say so */ }
    files.handed.push({path, taken, size});
  };

  Module.vellumarkOfferDownload = (path) => {
    let bytes;
    try {
      bytes = FS.readFile(path);
    } catch (error) {
      console.error(`the editor announced ${path}, which is not there`);
      return;
    }
    const name = path.slice(path.lastIndexOf('/') + 1);
    const address = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    const link = document.createElement('a');
    link.href = address;
    link.download = name;
    link.hidden = true;
    document.body.appendChild(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(address), kDownloadAddressMs);
    files.downloads.push({name, size: bytes.length});
  };

  fileChooser.addEventListener('change', () => {
    const file = fileChooser.files[0];
    fileChooser.value = '';  // the same file chosen again is a change too
    keyboard.focus();
    handFile(file);
  });
  fileChooser.addEventListener('cancel', () => keyboard.focus());

  // Only a drag that carries files is taken: dragged text is left alone.
  const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
  window.addEventListener('dragover', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    event.dataTransfer.dropEffect = phase === 'running' ? 'copy' : 'none';
  });
  // Of several files dropped at once the first is opened: each would go
  // into the same page.
  window.addEventListener('drop', (event) => {
    if (!carriesFiles(event)) return;
    event.preventDefault();
    keyboard.focus();
    handFile(event.dataTransfer.files[0]);
  });

  // "Open…" shows while the pointer moves over the tab or a finger touches
  // it, and goes again when it rests, so that the picture stays whole.
  let openHideTimer = 0;
  let lastMouse = null;
  function showOpenButton() {
    if (phase !== 'running') return;
    openButton.classList.add('shown');
    clearTimeout(openHideTimer);
    openHideTimer = setTimeout(() => {
      if (!openButton.matches(':hover')) openButton.classList.remove('shown');
    }, kOpenShownMs);
  }
  window.addEventListener('pointermove', (event) => {
    if (event.pointerType !== 'mouse') return;
    // A browser sends a move where the pointer stands still when the page
    // under it changes: only a real move shows the button.
    const moved = lastMouse !== null && (lastMouse.x !== event.screenX || lastMouse.y !== event.screenY);
    lastMouse = {x: event.screenX, y: event.screenY};
    if (moved) showOpenButton();
  });
  window.addEventListener('pointerdown', (event) => { if (event.pointerType === 'touch') showOpenButton(); });
  openButton.addEventListener('pointerleave', showOpenButton);

  Object.assign(window.vellumark, {
    files,
    leavingLosesDrawings: () => Module._WebLeavingLosesDrawings() !== 0,
  });
})();
