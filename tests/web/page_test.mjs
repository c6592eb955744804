// The page in Debian's Chromium, headless, driven through its DevTools
// protocol: the start-up picture read back from the canvas against the
// reference DrawPicture made on the host, keys typed through the protocol's
// key events reaching the editor, the slide's pace, the 50-row mode, every
// way out and the page's "leave page?" question.
//
//   node page_test.mjs --chromium PATH --page index.html --references DIR [--only NAME]
// DIR holds web_reference_picture's startup.rgba and chooser.rgba.
import {readFileSync, mkdtempSync, rmSync} from 'node:fs';
import {createServer} from 'node:http';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {launchChromium, openPage, picture, screenText, sleep, waitForQuiet, pressChord} from './page_driver.mjs';

const {values: options} = parseArgs({options: {
  chromium: {type: 'string'}, page: {type: 'string'}, references: {type: 'string'}, only: {type: 'string'},
}});

const kPictureBytes = 720 * 400 * 4;
const references = {
  startup: readFileSync(join(options.references, 'startup.rgba')),
  chooser: readFileSync(join(options.references, 'chooser.rgba')),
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

async function expectEnded(page, code) {
  await page.waitForFunction(() => window.vellumark.phase === 'ended', {timeout: 5000});
  const ended = await page.evaluate(() => ({
    code: window.vellumark.exitCode, note: window.vellumark.note,
    filter: getComputedStyle(document.getElementById('screen')).filter,
  }));
  assert(ended.code === code, `exit code ${ended.code}, expected ${code}`);
  assert(new RegExp(`ended with exit code ${code}\\b.*Reload the page`).test(ended.note),
         `the ending line says "${ended.note}"`);
  assert(/brightness/.test(ended.filter), `the last picture is not dimmed (filter: ${ended.filter})`);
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
      const canvas = document.getElementById('screen');
      const style = getComputedStyle(canvas);
      return {rendering: style.imageRendering, width: canvas.getBoundingClientRect().width * devicePixelRatio,
              focused: document.activeElement && document.activeElement.id,
              drawings: window.vellumark.drawingsChanged()};
    });
    assert(layout.rendering === 'pixelated', `image-rendering is ${layout.rendering}`);
    assert(layout.width % 720 === 0, `the canvas is ${layout.width} device pixels wide, not a whole multiple of 720`);
    assert(layout.focused === 'keys', `the keyboard is not focused at load (${layout.focused})`);
    assert(layout.drawings === false, 'the intro alone counts as a drawing');
    return `matched, ${layout.width / 720}x`;
  },

  async scalesByAWholeFactorOfDevicePixels(browser) {
    const page = await openPage(browser, options.page);
    const seen = [];
    for (const [width, height, ratio, factor] of [[800, 600, 1, 1], [1600, 900, 1, 2], [1600, 900, 2, 4],
                                                  [1000, 700, 1.5, 2], [500, 300, 1, 1]]) {
      await page.setViewport({width, height, deviceScaleFactor: ratio});
      await sleep(50);
      const shown = await page.evaluate(() => {
        const box = document.getElementById('screen').getBoundingClientRect();
        return {width: box.width * devicePixelRatio, height: box.height * devicePixelRatio,
                centre: box.left + box.width / 2, tab: window.innerWidth / 2};
      });
      assert(Math.abs(shown.width - 720 * factor) < 0.01 && Math.abs(shown.height - 400 * factor) < 0.01,
             `${width}x${height} at ${ratio}: ${shown.width}x${shown.height} device pixels, expected ${factor}x`);
      if (factor > 1) assert(Math.abs(shown.centre - shown.tab) < 1, `${width}x${height}: not centred`);
      seen.push(`${width}x${height}@${ratio}: ${factor}x`);
    }
    return seen.join(', ');
  },

  async aDoubleClickGoesFullScreenWithTheKeyboardLocked(browser) {
    const page = await openPage(browser, options.page);
    await page.mouse.click(360, 200, {clickCount: 2});
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 2000});
    await sleep(100);
    const shown = await page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
      const keys = document.getElementById('keys').getBoundingClientRect();
      return {id: document.fullscreenElement.id, locked: window.vellumark.keyboardLocked,
              width: box.width * devicePixelRatio, screen: screen.width * devicePixelRatio,
              keysOverPicture: keys.left === box.left && keys.top === box.top && keys.width === box.width &&
                               keys.height === box.height};
    });
    assert(shown.keysOverPicture, 'in full screen the keyboard field does not lie over the picture');
    assert(shown.id === 'display', `full screen shows #${shown.id}`);
    assert(shown.locked, 'the keyboard is not locked in full screen');
    assert(shown.width % 720 === 0 && shown.width <= shown.screen, `in full screen the picture is ${shown.width} pixels wide`);
    // A click on the picture where it lies now keeps the keys with the page.
    const centre = await page.evaluate(() => {
      const box = document.getElementById('screen').getBoundingClientRect();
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

  async typingReachesTheEditor(browser) {
    const page = await openPage(browser, options.page);
    await page.keyboard.type('Hi!');
    await page.keyboard.type('é┌');  // not on the US layout: sent as typed text, as an input method would
    // A dead key's composition, as the protocol's input method sends it:
    // the tilde shows while composing and only the ñ is typed.
    const session = await page.createCDPSession();
    await session.send('Input.imeSetComposition', {text: '~', selectionStart: 1, selectionEnd: 1});
    await session.send('Input.insertText', {text: 'ñ'});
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

  async idleWakesOnlyForTheCursorBlink(browser) {
    const page = await openPage(browser, options.page);
    const before = await page.evaluate(() => ({...window.vellumark.stats, at: performance.now()}));
    await sleep(2000);
    const after = await page.evaluate(() => ({...window.vellumark.stats, at: performance.now()}));
    const seconds = (after.at - before.at) / 1000;
    const wakeups = (after.wakeups - before.wakeups) / seconds;
    // The cursor changes every 8 frames of 70 Hz: 8.75 phases a second.
    assert(wakeups < 10, `${wakeups.toFixed(1)} wake-ups a second while idle`);
    assert(wakeups > 6, `${wakeups.toFixed(1)} wake-ups a second: the cursor does not blink`);
    return `${wakeups.toFixed(2)} wake-ups a second`;
  },
};

const userDataDir = mkdtempSync(join(tmpdir(), 'vellumark-chromium-'));
const browser = await launchChromium(options.chromium, userDataDir);
let failures = 0;
try {
  for (const [name, run] of Object.entries(cases)) {
    if (options.only && options.only !== name) continue;
    const started = Date.now();
    try {
      const detail = await run(browser);
      console.log(`ok   ${name} (${Date.now() - started} ms)${detail ? ': ' + detail : ''}`);
    } catch (error) {
      failures++;
      console.log(`FAIL ${name}: ${error.message}`);
    }
    for (const page of await browser.pages()) await page.close().catch(() => {});
  }
} finally {
  await browser.close();
  rmSync(userDataDir, {recursive: true, force: true});
}
console.log(failures === 0 ? 'all page tests passed' : `${failures} page test(s) failed`);
process.exit(failures === 0 ? 0 : 1);
