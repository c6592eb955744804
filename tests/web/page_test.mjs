// The page in Debian's Chromium (its DevTools protocol) and Firefox
// (WebDriver BiDi), headless: the start-up picture read back from the canvas
// against the reference DrawPicture made on the host, the tab's own device
// pixels at each device pixel ratio, keys typed through the protocol's key
// events reaching the editor, the slide's pace, the 50-row mode, every way
// out, the last picture and the page's "leave page?" question.
//
//   node page_test.mjs [--chromium PATH] [--firefox PATH] --page index.html --references DIR [--only NAME]
// DIR holds web_reference_picture's startup.rgba, chooser.rgba and blinking.rgba.
import {readFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {decodePng, launchBrowser, openPage, picture, screenText, sleep, waitForQuiet, pressChord}
  from './page_driver.mjs';

const {values: options} = parseArgs({options: {
  chromium: {type: 'string'}, firefox: {type: 'string'}, page: {type: 'string'}, references: {type: 'string'},
  only: {type: 'string'},
}});

const kPictureBytes = 720 * 400 * 4;
const references = {
  startup: readFileSync(join(options.references, 'startup.rgba')),
  chooser: readFileSync(join(options.references, 'chooser.rgba')),
  blinking: readFileSync(join(options.references, 'blinking.rgba')),
};
const kPhases = ['blink shown, cursor shown', 'blink shown, cursor hidden',
                 'blink hidden, cursor shown', 'blink hidden, cursor hidden'];

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

// Which phase of the reference the canvas shows, or a description of the
// first pixel that differs from every phase.
function matchReference(pixels, reference = references.startup) {
  assert(pixels.length === kPictureBytes, `the canvas holds ${pixels.length} bytes, not ${kPictureBytes}`);
  let firstDifference = '';
  for (let phase = 0; phase < kPhases.length; phase++) {
    const expected = reference.subarray(phase * kPictureBytes, (phase + 1) * kPictureBytes);
    if (expected.equals(pixels)) return {phase: kPhases[phase]};
    if (firstDifference === '') {
      for (let i = 0; i < kPictureBytes; i += 4) {
        if (expected.readUInt32BE(i) !== pixels.readUInt32BE(i)) {
          const x = (i / 4) % 720, y = Math.floor(i / 4 / 720);
          firstDifference = `pixel (${x}, ${y}) is ${pixels.readUInt32BE(i).toString(16)}, ` +
                            `the reference's ${expected.readUInt32BE(i).toString(16)}`;
          break;
        }
      }
    }
  }
  return {phase: null, firstDifference};
}

async function expectPicture(page, reference, when) {
  const match = matchReference(await picture(page), reference);
  assert(match.phase !== null, `${when}: the canvas is not the reference picture: ${match.firstDifference}`);
}

const expectStartupPicture = (page, when) => expectPicture(page, references.startup, when);

// The index of the first device pixel of the screenshot that is not the
// reference picture at `factor` device pixels a dot with its corner at
// (left, top) and black around it, or -1.
function firstWrongPixel(shot, left, top, factor, expected) {
  const {width, height, rgb} = shot;
  for (let y = 0; y < height; y++) {
    const row = Math.floor((y - top) / factor);
    for (let x = 0; x < width; x++) {
      const column = Math.floor((x - left) / factor);
      const inside = row >= 0 && row < 400 && column >= 0 && column < 720;
      const at = (y * width + x) * 3;
      const from = (row * 720 + column) * 4;
      for (let c = 0; c < 3; c++) {
        if (rgb[at + c] !== (inside ? expected[from + c] : 0)) return y * width + x;
      }
    }
  }
  return -1;
}

// Whether the screenshot shows the reference (in any blink phase) at the
// largest whole factor that fits, centred either way when a margin is odd.
function exactPicture(shot, reference) {
  const factor = Math.max(1, Math.floor(Math.min(shot.width / 720, shot.height / 400)));
  const marginX = shot.width - 720 * factor, marginY = shot.height - 400 * factor;
  let furthest = -1, problem = '';
  for (const left of new Set([Math.floor(marginX / 2), Math.ceil(marginX / 2)])) {
    for (const top of new Set([Math.floor(marginY / 2), Math.ceil(marginY / 2)])) {
      for (let phase = 0; phase < kPhases.length; phase++) {
        const wrong = firstWrongPixel(shot, left, top, factor,
                                      reference.subarray(phase * kPictureBytes, (phase + 1) * kPictureBytes));
        if (wrong < 0) return {factor, left, top};
        if (wrong > furthest) {
          furthest = wrong;
          const x = wrong % shot.width, y = Math.floor(wrong / shot.width);
          const shown = Array.from(shot.rgb.subarray(wrong * 3, wrong * 3 + 3), (v) => v.toString(16).padStart(2, '0'));
          problem = `${factor}x at (${left}, ${top}) of ${shot.width}x${shot.height}: device pixel (${x}, ${y}) ` +
                    `is ${shown.join('')}`;
        }
      }
    }
  }
  return {factor: 0, problem};
}

async function expectEnded(page, code) {
  await page.waitForFunction(() => window.vellumark.phase === 'ended', {timeout: 5000});
  const ended = await page.evaluate(() => ({
    code: window.vellumark.exitCode, note: window.vellumark.note,
    filter: getComputedStyle(document.getElementById('view')).filter,
  }));
  assert(ended.code === code, `exit code ${ended.code}, expected ${code}`);
  assert(new RegExp(`ended with exit code ${code}\\b.*Reload the page`).test(ended.note),
         `the ending line says "${ended.note}"`);
  assert(/brightness/.test(ended.filter), `the last picture is not dimmed (filter: ${ended.filter})`);
}

// The character blink's half period: 16 frames of 70 Hz.
const kBlinkHalfPeriodMs = 228;

// A light grey X on black with bit 7 set, typed at row 2 column 1; then
// Ctrl+X just after its blink turns to the phase asked for. Returns how long
// after that turn the page had ended: a bound on when the end came.
async function endInBlinkPhase(page, shown) {
  for (let i = 0; i < 8; i++) await pressChord(page, ['Control'], 'PageDown');
  await page.keyboard.type('X');
  await sleep(100);
  const shownNow = () => page.evaluate(() => {
    const dots = document.getElementById('screen').getContext('2d').getImageData(0, 16, 9, 16).data;
    return dots.some((value, i) => i % 4 !== 3 && value !== 0);
  });
  let turnedAt = 0;
  for (let was = await shownNow(), tries = 0; tries < 200 && turnedAt === 0; tries++) {
    const now = await shownNow();
    if (now !== was && now === shown) turnedAt = Date.now();
    was = now;
    if (turnedAt === 0) await sleep(5);
  }
  assert(turnedAt > 0, `the X never turned ${shown ? 'shown' : 'hidden'}`);
  await pressChord(page, ['Control'], 'x');
  await expectEnded(page, 0);
  return Date.now() - turnedAt;
}

// Frames waited from the key to the last of a run of frame waits, and how long it took.
async function measureSlide(page, press) {
  const before = await page.evaluate(() => ({frames: window.vellumark.stats.frameWaits, at: performance.now()}));
  await press();
  const after = await waitForQuiet(page, () => window.vellumark.stats.frameWaits, 400);
  const last = await page.evaluate(() => window.vellumark.stats.lastFrameMs);
  return {frames: after - before.frames, seconds: (last - before.at) / 1000};
}

function expectVgaPace(slide, what) {
  assert(slide.frames >= 40, `${what} waited ${slide.frames} frames`);
  const expected = slide.frames / 70;
  assert(Math.abs(slide.seconds - expected) < expected * 0.25 + 0.05,
         `${what}: ${slide.frames} frames took ${slide.seconds.toFixed(3)} s, at 70 Hz ${expected.toFixed(3)} s`);
}

const cases = {
  async startupPictureIsTheReference(browser) {
    const page = await openPage(browser, options.page);
    await expectStartupPicture(page, 'at start-up');
    const layout = await page.evaluate(() => {
      const view = document.getElementById('view');
      return {view: [view.width, view.height], tab: [innerWidth * devicePixelRatio, innerHeight * devicePixelRatio],
              width: document.getElementById('keys').getBoundingClientRect().width * devicePixelRatio,
              focused: document.activeElement && document.activeElement.id,
              drawings: window.vellumark.drawingsChanged()};
    });
    assert(layout.view.every((pixels, i) => Math.abs(pixels - layout.tab[i]) < 1),
           `the view holds ${layout.view.join('x')} pixels for a tab of ${layout.tab.join('x')} device pixels`);
    assert(Math.abs(layout.width % 720) < 0.01, `the keyboard field is ${layout.width} device pixels wide, not a whole multiple of 720`);
    assert(layout.focused === 'keys', `the keyboard is not focused at load (${layout.focused})`);
    assert(layout.drawings === false, 'the intro alone counts as a drawing');
    return `matched, ${layout.width / 720}x`;
  },

  async exactInDevicePixelsAtEveryRatio(browser) {
    const page = await openPage(browser, options.page);
    const seen = [];
    for (const ratio of [1, 1.25, 1.5, 1.75, 2, 2.5, 3]) {
      for (const [width, height] of [[1000, 700], [787, 433]]) {
        await page.setViewport({width, height, deviceScaleFactor: ratio});
        // The page places the picture anew within a blink phase of a change.
        await page.waitForFunction((ratio, width) => window.vellumark.placed.ratio === ratio &&
                                   window.vellumark.placed.width === width, {timeout: 2000}, ratio, width);
        await sleep(50);
        const shot = decodePng(await page.screenshot({type: 'png'}));
        const shown = exactPicture(shot, references.startup);
        assert(shown.factor > 0, `${width}x${height} at ${ratio}: not the picture in whole device pixels: ` +
                                 shown.problem);
        seen.push(`${ratio}: ${shot.width}x${shot.height} ${shown.factor}x`);
      }
    }
    // Then the chooser's slide, which changes the picture a few rows at a
    // time: what it leaves, at 2x, is the chooser's picture still.
    await page.setViewport({width: 1000, height: 700, deviceScaleFactor: 1.75});
    await page.waitForFunction(() => window.vellumark.placed.ratio === 1.75, {timeout: 2000});
    await pressChord(page, ['Alt'], 'a');
    await waitForQuiet(page, () => window.vellumark.stats.frameWaits, 400);
    const shown = exactPicture(decodePng(await page.screenshot({type: 'png'})), references.chooser);
    assert(shown.factor === 2, `the chooser at 1.75: not the picture in whole device pixels: ${shown.problem}`);
    return seen.join(', ');
  },

  async aDoubleClickGoesFullScreenWithTheKeyboardLocked(browser) {
    const page = await openPage(browser, options.page);
    await page.mouse.click(360, 200, {clickCount: 2});
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 2000});
    await sleep(100);
    const shown = await page.evaluate(() => {
      const keys = document.getElementById('keys').getBoundingClientRect();
      const view = document.getElementById('view');
      return {id: document.fullscreenElement.id, locked: window.vellumark.keyboardLocked,
              width: keys.width * devicePixelRatio, screen: screen.width * devicePixelRatio,
              view: view.width, centred: Math.abs(keys.left + keys.width / 2 - innerWidth / 2) < 1,
              viewInFullScreen: document.fullscreenElement.contains(view)};
    });
    assert(shown.centred, 'in full screen the keyboard field does not lie over the centred picture');
    assert(shown.id === 'display' && shown.viewInFullScreen, `full screen shows #${shown.id}`);
    assert(Math.abs(shown.view - shown.screen) < 1, `in full screen the view is ${shown.view} pixels wide`);
    assert(shown.locked, 'the keyboard is not locked in full screen');
    assert(shown.width % 720 === 0 && shown.width <= shown.screen, `in full screen the picture is ${shown.width} pixels wide`);
    // A click on the picture where it lies now keeps the keys with the page.
    const centre = await page.evaluate(() => {
      const box = document.getElementById('keys').getBoundingClientRect();
      return {x: box.left + box.width / 2, y: box.top + box.height / 2};
    });
    await page.mouse.click(centre.x, centre.y);
    await page.keyboard.type('k');
    await sleep(100);
    assert(await screenText(page, 2, 1, 1) === 'k', 'keys do not reach the editor in full screen');
  },

  async servedOverHttpStartsToo(browser) {
    const html = readFileSync(options.page);
    const server = createServer((request, response) => {
      response.writeHead(200, {'Content-Type': 'text/html'});
      response.end(html);
    });
    await new Promise((listening) => server.listen(0, '127.0.0.1', listening));
    try {
      const page = await openPage(browser, `http://127.0.0.1:${server.address().port}/`);
      await expectStartupPicture(page, 'served over http');
      await page.close();
    } finally {
      server.close();
    }
  },

  async typingReachesTheEditor(browser, kind) {
    const page = await openPage(browser, options.page);
    await page.keyboard.type('Hi!');
    await page.keyboard.type('é┌');  // not on the US layout: sent as typed text, as an input method would
    if (kind === 'chromium') {
      // A dead key's composition, as the protocol's input method sends it:
      // the tilde shows while composing and only the ñ is typed.
      const session = await page.createCDPSession();
      await session.send('Input.imeSetComposition', {text: '~', selectionStart: 1, selectionEnd: 1});
      await session.send('Input.insertText', {text: 'ñ'});
    } else {
      await page.keyboard.type('ñ');  // WebDriver has no input method
    }
    await page.keyboard.type('€');  // no code page 437 glyph: ignored
    await page.keyboard.type('↑');  // its byte is Ctrl-X's: ignored, the editor goes on
    await page.keyboard.press('Enter');
    await page.keyboard.type('x');
    await sleep(100);
    const row2 = await screenText(page, 2, 1, 7);
    assert(row2 === 'Hi!\x82\xDA\xA4 ', `row 2 holds ${JSON.stringify(row2)}`);
    const row3 = await screenText(page, 3, 1, 1);
    assert(row3 === 'x', `row 3 holds ${JSON.stringify(row3)} after Enter`);
    assert(await page.evaluate(() => window.vellumark.phase) === 'running', 'typing an arrow glyph ended the editor');
    const match = matchReference(await picture(page));
    assert(match.phase === null, 'the canvas still shows the start-up picture after typing');
    assert(await page.evaluate(() => window.vellumark.drawingsChanged()), 'typing made no drawing');
  },

  async aClickOnThePictureGivesTheKeysBack(browser) {
    const page = await openPage(browser, options.page);
    await page.evaluate(() => document.activeElement.blur());
    await page.keyboard.type('q');
    await page.mouse.click(360, 200);
    await page.keyboard.type('z');
    await sleep(100);
    const row = await screenText(page, 2, 1, 2);
    assert(row === 'z ', `row 2 starts ${JSON.stringify(row)}: a key went astray or none came`);
  },

  async everyKeyButADeadOneIsTakenFromTheBrowser(browser) {
    const page = await openPage(browser, options.page);
    await page.evaluate(() => {
      window.seenKeys = [];
      window.addEventListener('keydown', (event) => window.seenKeys.push([event.key, event.defaultPrevented]));
    });
    await page.keyboard.press('Tab');
    await page.keyboard.press('F5');
    await pressChord(page, ['Control'], 'r');
    await pressChord(page, ['Control'], 'l');
    await page.keyboard.press('Backspace');
    await page.keyboard.press('a');
    const session = await page.createCDPSession();
    await session.send('Input.dispatchKeyEvent', {type: 'rawKeyDown', key: 'Dead', code: 'BracketLeft',
                                                  windowsVirtualKeyCode: 219});
    await session.send('Input.dispatchKeyEvent', {type: 'keyUp', key: 'Dead', code: 'BracketLeft',
                                                  windowsVirtualKeyCode: 219});
    const seen = await page.evaluate(() => window.seenKeys);
    const left = seen.filter(([, prevented]) => !prevented).map(([key]) => key);
    assert(left.length === 1 && left[0] === 'Dead', `left to the browser: ${JSON.stringify(left)} of ${JSON.stringify(seen)}`);
    assert(await page.evaluate(() => window.vellumark.phase) === 'running', 'the page was reloaded or the editor ended');
  },

  async altKeypadTypesTheByte(browser) {
    const page = await openPage(browser, options.page);
    await page.keyboard.down('Alt');
    for (const digit of ['Numpad2', 'Numpad1', 'Numpad9']) await page.keyboard.press(digit);
    await page.keyboard.up('Alt');
    await sleep(100);
    const cell = await screenText(page, 2, 1, 2);
    assert(cell === '\xDB ', `Alt, keypad 2 1 9 gave ${JSON.stringify(cell)}`);
  },

  async altF2ShowsTheSecondSet(browser) {
    const page = await openPage(browser, options.page);
    const before = await screenText(page, 1, 1, 80);
    await pressChord(page, ['Alt'], 'F2');
    await sleep(100);
    const after = await screenText(page, 1, 1, 80);
    assert(/set 1\s*$/.test(before) && /set 2\s*$/.test(after),
           `the status line went from ${JSON.stringify(before)} to ${JSON.stringify(after)}`);
  },

  async altASlidesAtTheVgaPace(browser) {
    const page = await openPage(browser, options.page);
    const slideIn = await measureSlide(page, () => pressChord(page, ['Alt'], 'a'));
    expectVgaPace(slideIn, 'the slide in');
    // The sixteen colours on the canvas, each channel where it belongs.
    await expectPicture(page, references.chooser, 'with the chooser open');
    await page.keyboard.press('Enter');  // the foreground as it was
    const slideOut = await measureSlide(page, () => page.keyboard.press('Enter'));
    expectVgaPace(slideOut, 'the slide out');
    await expectStartupPicture(page, 'after the chooser closed');
    return `in: ${slideIn.frames} frames in ${slideIn.seconds.toFixed(3)} s, ` +
           `out: ${slideOut.frames} frames in ${slideOut.seconds.toFixed(3)} s`;
  },

  async altMSwitchesTo50RowsAndBack(browser) {
    const page = await openPage(browser, options.page);
    await pressChord(page, ['Alt'], 'm');
    await sleep(100);
    const rows = await page.evaluate(() => window.vellumark.displayRows());
    assert(rows === 50, `Alt+M shows ${rows} rows`);
    assert(matchReference(await picture(page)).phase === null, 'the 50-row picture looks like the 25-row one');
    await pressChord(page, ['Alt'], 'm');
    await sleep(100);
    assert(await page.evaluate(() => window.vellumark.displayRows()) === 25, 'the second Alt+M kept 50 rows');
    await expectStartupPicture(page, 'back in 25 rows');
  },

  async ctrlXEndsWithTheLastPictureDimmed(browser) {
    const page = await openPage(browser, options.page);
    await pressChord(page, ['Control'], 'x');
    await expectEnded(page, 0);
    await expectStartupPicture(page, 'after the end');
  },

  async theLastPictureShowsBlinkingGlyphsInEitherPhase(browser) {
    const seen = [];
    for (const endIn of ['hidden', 'shown']) {
      // A try whose end came later than the phase lasts proves nothing: again.
      let endedAfter = Infinity;
      for (let attempt = 0; attempt < 3 && endedAfter >= kBlinkHalfPeriodMs; attempt++) {
        const page = await openPage(browser, options.page);
        endedAfter = await endInBlinkPhase(page, endIn === 'shown');
        await expectPicture(page, references.blinking, `ended with the blink ${endIn} (${endedAfter} ms in)`);
        const phase = matchReference(await picture(page), references.blinking).phase;
        assert(phase.startsWith('blink shown'), `ended with the blink ${endIn}, the last picture has it ${phase}`);
        await page.close();
      }
      assert(endedAfter < kBlinkHalfPeriodMs, `the end never came within the blink's ${endIn} phase`);
      seen.push(`${endIn}: ended within ${endedAfter} ms of the phase's start`);
    }
    return seen.join(', ');
  },

  async altXEnds(browser) {
    const page = await openPage(browser, options.page);
    await pressChord(page, ['Alt'], 'x');
    await expectEnded(page, 0);
  },

  async ctrlBreakEndsWith255(browser) {
    for (const key of ['c', 'Pause']) {
      const page = await openPage(browser, options.page);
      await pressChord(page, ['Control'], key);
      await expectEnded(page, 255);
      const row = await screenText(page, 2, 1, 2);
      assert(row === '^C', `Ctrl+${key}: the cursor's row starts ${JSON.stringify(row)}, not ^C`);
      await page.close();
    }
  },

  async leavingWithDrawingsAsks(browser) {
    const page = await openPage(browser, options.page);
    const dialogs = [];
    page.on('dialog', (dialog) => { dialogs.push(dialog.type()); dialog.dismiss(); });
    await page.reload();
    await page.waitForFunction(() => window.vellumark && window.vellumark.phase === 'running');
    assert(dialogs.length === 0, 'a page with only the intro asked before reloading');
    await page.keyboard.type('y');
    await sleep(100);
    await page.reload({timeout: 2000}).catch(() => {});  // dismissed: the page stays
    assert(dialogs.length === 1 && dialogs[0] === 'beforeunload', `dialogs: ${JSON.stringify(dialogs)}`);
    const kept = await screenText(page, 2, 1, 1);
    assert(kept === 'y', `the drawing is gone after the dismissed reload (${JSON.stringify(kept)})`);
    await pressChord(page, ['Control'], 'x');
    await expectEnded(page, 0);
    await page.reload();
    assert(dialogs.length === 1, 'an ended editor still asked before reloading');
  },

  // While nothing is typed the program asks for one timer only, that of
  // the next blink phase, and draws only what the blink changes: the
  // cursor's cell. How often the browser then wakes it is the machine's
  // pace as much as the program's; make bench reports that.
  async idleWakesOnlyForTheCursorBlink(browser) {
    const page = await openPage(browser, options.page);
    await page.evaluate(() => {
      const log = window.vellumarkIdle = {waits: [], pictures: [], rects: []};
      const {vellumarkWait: wait, vellumarkPut: put, vellumarkPictureShown: shown} = Module;
      Module.vellumarkWait = (timeoutMs) => {
        log.waits.push({timeoutMs, at: performance.now()});
        return wait(timeoutMs);
      };
      Module.vellumarkPut = (pixels, x, y, width, height) => {
        log.rects.push([x, y, width, height]);
        put(pixels, x, y, width, height);
      };
      Module.vellumarkPictureShown = () => {
        log.pictures.push(log.rects.splice(0));
        shown();
      };
    });
    await sleep(2000);
    const {waits, pictures} = await page.evaluate(() => window.vellumarkIdle);
    assert(waits.length >= 2 && pictures.length >= 1, `idle for 2 s: ${waits.length} waits, ${pictures.length} ` +
           'pictures: the cursor does not blink');
    // The cursor changes every 8 frames of 70 Hz. Each wait must end on that
    // grid of phases, never before: the program rounds a deadline up to the
    // next millisecond, the page's clock may be coarse by a millisecond, and
    // a busy machine may hold the program between reading its clock and
    // asking, which only makes a wait seem to end later.
    const kPhaseMs = 8000 / 70;
    const kSlackMs = 3;
    const ends = waits.map((wait) => {
      const off = (wait.at + wait.timeoutMs - waits[0].at - waits[0].timeoutMs) % kPhaseMs;
      return ((off % kPhaseMs) + kPhaseMs * 1.5) % kPhaseMs - kPhaseMs / 2;  // in (-phase/2, phase/2]
    });
    const grid = [...ends].sort((a, b) => a - b)[Math.floor(ends.length / 2)];
    waits.forEach((wait, i) => {
      assert(wait.timeoutMs >= 0 && wait.timeoutMs <= Math.ceil(kPhaseMs),
             `an idle wait asked for ${wait.timeoutMs} ms, more than a blink phase`);
      assert(ends[i] >= grid - kSlackMs,
             `an idle wait ends ${(grid - ends[i]).toFixed(1)} ms before a blink phase: ${JSON.stringify(waits)}`);
    });
    const cells = new Set(pictures.flat().map((rect) => rect.join(',')));
    const [cell] = cells;
    assert(pictures.every((rects) => rects.length > 0), 'a picture was shown with nothing in it changed');
    assert(cells.size === 1 && cell.split(',')[2] <= 9 && cell.split(',')[3] <= 16,
           `drawn while idle: ${[...cells].join('; ')}, not the cursor's cell alone`);
    return `${waits.length} waits and ${pictures.length} pictures in 2 s, each of the cell ${cell}`;
  },
};

// Cases that need what only Chromium offers: the DevTools protocol's dead
// key, the Keyboard Lock API.
const kChromiumOnly = new Set(['aDoubleClickGoesFullScreenWithTheKeyboardLocked',
                               'everyKeyButADeadOneIsTakenFromTheBrowser']);

let failures = 0;
for (const [kind, executablePath] of [['chromium', options.chromium], ['firefox', options.firefox]]) {
  if (!executablePath) continue;
  const userDataDir = mkdtempSync(join(tmpdir(), `vellumark-${kind}-`));
  const browser = await launchBrowser(kind, executablePath, userDataDir);
  console.log(`in ${kind}: ${await browser.version()}`);
  try {
    for (const [name, run] of Object.entries(cases)) {
      if (options.only && options.only !== name) continue;
      if (kind !== 'chromium' && kChromiumOnly.has(name)) continue;
      const started = Date.now();
      try {
        const detail = await run(browser, kind);
        console.log(`ok   ${kind} ${name} (${Date.now() - started} ms)${detail ? ': ' + detail : ''}`);
      } catch (error) {
        failures++;
        console.log(`FAIL ${kind} ${name}: ${error.message}`);
      }
      for (const page of await browser.pages()) await page.close().catch(() => {});
    }
  } finally {
    await browser.close();
    rmSync(userDataDir, {recursive: true, force: true});
  }
}
console.log(failures === 0 ? 'all page tests passed' : `${failures} page test(s) failed`);
process.exit(failures === 0 ? 0 : 1);
