// The page on phones and tablets, in Debian's Chromium with touch emulation
// and their screens' metrics: the PC key bar's taps (touch events) draw what
// the same keys from a keyboard draw, the device keyboard's input events
// type, delete and paste, and the picture is as large as the screen allows:
// exact at a whole factor where one fits, filling the width where it would
// be small, whole in either orientation and across a turn.
//
//   node page_touch_test.mjs --chromium PATH --page index.html
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join, resolve} from 'node:path';
import {pathToFileURL} from 'node:url';
import {parseArgs} from 'node:util';

import {decodePng, launchBrowser, picture, sleep} from './page_driver.mjs';

const {values: options} = parseArgs({options: {
  chromium: {type: 'string'}, page: {type: 'string'}, only: {type: 'string'},
}});

const kPhone = {width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true};
const kPhoneLandscape = {...kPhone, width: 844, height: 390, isLandscape: true};
const kTablet = {width: 820, height: 1180, deviceScaleFactor: 2, isMobile: true, hasTouch: true};
const kDesktop = {width: 800, height: 600, deviceScaleFactor: 1};

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

async function openWith(browser, viewport) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log(`  page error: ${error.message}`));
  await page.emulate({viewport, userAgent: await browser.userAgent()});
  await page.goto(pathToFileURL(resolve(options.page)).href);
  await page.waitForFunction(() => window.vellumark && window.vellumark.phase === 'running', {timeout: 10000});
  return page;
}

const screen = (page) => page.evaluate(() => window.vellumark.screen());

async function settled(page) {
  await sleep(150);
  return screen(page);
}

async function tapBar(page, label) {
  const box = await page.evaluate((label) => {
    const button = Array.from(document.querySelectorAll('#keybar button')).find((b) => b.textContent === label);
    if (!button) return null;
    const r = button.getBoundingClientRect();
    return {x: r.left + r.width / 2, y: r.top + r.height / 2};
  }, label);
  assert(box !== null, `the bar has no key ${label}`);
  await page.touchscreen.tap(box.x, box.y);
}

function firstDifference(a, b) {
  for (let i = 0; i < a.length; i++) {
    if (a[i] !== b[i]) {
      const cell = Math.floor(i / 2);
      return `row ${Math.floor(cell / 80) + 1} column ${cell % 80 + 1} ${i % 2 ? 'attribute' : 'character'}: ` +
             `${a[i]} against ${b[i]}`;
    }
  }
  return '';
}

// The view shows each dot where nearest-neighbour scaling puts it: sampled
// at every dot's centre, away from the blinking cursor's cell.
async function expectFilledPicture(page) {
  const placed = await page.evaluate(() => window.vellumark.placed);
  const canvasPixels = await picture(page);
  const shot = decodePng(await page.screenshot({type: 'png', captureBeyondViewport: false}));
  const scale = placed.shownWidth / 720;
  let checked = 0;
  for (let y = 0; y < 400; y += 3) {
    for (let x = 0; x < 720; x += 3) {
      if (y >= 16 && y < 32 && x < 9) continue;
      const sx = placed.left + Math.floor((x + 0.5) * scale), sy = placed.top + Math.floor((y + 0.5) * scale);
      const at = (sy * shot.width + sx) * 3, from = (y * 720 + x) * 4;
      for (let c = 0; c < 3; c++) {
        assert(shot.rgb[at + c] === canvasPixels[from + c],
               `dot (${x}, ${y}) shows at device pixel (${sx}, ${sy}) as ${shot.rgb[at + c]}, not ${canvasPixels[from + c]}`);
      }
      checked++;
    }
  }
  return checked;
}

async function layout(page) {
  return page.evaluate(() => ({
    ...window.vellumark.placed, keybar: window.vellumark.keybarShown,
    deviceWidth: document.getElementById('view').width, deviceHeight: document.getElementById('view').height,
    barTop: document.getElementById('keybar').getBoundingClientRect().top * devicePixelRatio,
  }));
}

function expectWhole(shown, what) {
  assert(shown.left >= 0 && shown.top >= 0 && shown.left + shown.shownWidth <= shown.deviceWidth &&
         shown.top + shown.shownHeight <= shown.deviceHeight,
         `${what}: the picture (${shown.shownWidth}x${shown.shownHeight} at ${shown.left},${shown.top}) ` +
         `is not whole in the view of ${shown.deviceWidth}x${shown.deviceHeight}`);
  assert(shown.top + shown.shownHeight <= shown.barTop + 1, `${what}: the key bar covers the picture`);
}

const cases = {
  async aPhoneInPortraitFillsTheWidth(browser) {
    const page = await openWith(browser, kPhone);
    const shown = await layout(page);
    assert(shown.keybar, 'no key bar on a touch screen');
    assert(shown.filled, `the picture is ${shown.shownWidth} device pixels wide, not filling ${shown.deviceWidth}`);
    assert(shown.shownWidth === shown.deviceWidth, `${shown.shownWidth} of ${shown.deviceWidth} device pixels wide`);
    expectWhole(shown, 'portrait');
    const dots = await expectFilledPicture(page);
    return `${shown.shownWidth}x${shown.shownHeight} of ${shown.deviceWidth}x${shown.deviceHeight}, ${dots} dots checked`;
  },

  async landscapeAndTheTurnsKeepItWhole(browser) {
    const page = await openWith(browser, kPhoneLandscape);
    const wide = await layout(page);
    expectWhole(wide, 'landscape');
    assert(!wide.filled && wide.factor >= 2, `in landscape: factor ${wide.factor}, filled ${wide.filled}`);
    await page.emulate({viewport: kPhone, userAgent: await browser.userAgent()});
    await sleep(300);
    const tall = await layout(page);
    expectWhole(tall, 'turned to portrait');
    assert(tall.filled && tall.shownWidth === tall.deviceWidth, 'turned to portrait, it does not fill the width');
    await page.emulate({viewport: kPhoneLandscape, userAgent: await browser.userAgent()});
    await sleep(300);
    const back = await layout(page);
    expectWhole(back, 'turned back');
    assert(back.factor === wide.factor && !back.filled, 'turned back, the picture is not as it was');
    return `landscape ${wide.factor}x exact, portrait ${tall.shownWidth}x${tall.shownHeight} filled`;
  },

  async aTabletKeepsAWholeFactor(browser) {
    const page = await openWith(browser, kTablet);
    const shown = await layout(page);
    assert(shown.keybar && !shown.filled && shown.factor === 2, `factor ${shown.factor}, filled ${shown.filled}`);
    expectWhole(shown, 'tablet');
    return `${shown.factor}x, ${shown.shownWidth} of ${shown.deviceWidth} device pixels wide`;
  },

  async noKeyBarOnADesktopUnlessAsked(browser) {
    const page = await openWith(browser, kDesktop);
    assert(!(await layout(page)).keybar, 'a key bar without a touch screen');
    const asked = await browser.newPage();
    await asked.goto(pathToFileURL(resolve(options.page)).href + '?keybar');
    await asked.waitForFunction(() => window.vellumark && window.vellumark.phase === 'running');
    assert(await asked.evaluate(() => window.vellumark.keybarShown), '?keybar shows no key bar');
  },

  // The same keys tapped on the bar and pressed on a keyboard: Alt+F2 (set
  // 2), F1, F10, a right arrow, Shift+Tab, Ins and F5, Ctrl locked for two
  // Ctrl+PgUp and then let go, Backspace, Enter, Del, Esc.
  async barTapsDrawWhatTheKeysDraw(browser) {
    const tapped = await openWith(browser, kPhone);
    const taps = ['Alt', 'F2', 'F1', 'F10', '→', 'Shift', 'Tab', 'Ins', 'F5', 'Ctrl', 'Ctrl', 'PgUp', 'PgUp',
                  'Ctrl', 'F3', 'Bksp', 'Enter', 'F4', 'Home', 'Del', 'Esc', 'End', 'PgDn', 'PgUp', '↓', '↑', '←',
                  'F6', 'F7', 'F8', 'F9'];
    for (const label of taps) await tapBar(tapped, label);
    const classes = await tapped.evaluate(() => Array.from(document.querySelectorAll('#keybar [data-modifier]'),
                                                            (b) => b.className).join(','));
    assert(classes === ',,', `modifiers still shown held: ${classes}`);
    const byTaps = await settled(tapped);

    const typed = await openWith(browser, kDesktop);
    const press = async (key, ...modifiers) => {
      for (const modifier of modifiers) await typed.keyboard.down(modifier);
      await typed.keyboard.press(key);
      for (const modifier of modifiers.reverse()) await typed.keyboard.up(modifier);
    };
    await press('F2', 'Alt');
    for (const key of ['F1', 'F10', 'ArrowRight']) await press(key);
    await press('Tab', 'Shift');
    for (const key of ['Insert', 'F5']) await press(key);
    await press('PageUp', 'Control');
    await press('PageUp', 'Control');
    for (const key of ['F3', 'Backspace', 'Enter', 'F4', 'Home', 'Delete', 'Escape', 'End', 'PageDown', 'PageUp',
                       'ArrowDown', 'ArrowUp', 'ArrowLeft', 'F6', 'F7', 'F8', 'F9']) {
      await press(key);
    }
    const byKeys = await settled(typed);
    const difference = firstDifference(byTaps, byKeys);
    assert(difference === '', `the taps drew otherwise than the keys: ${difference}`);
    // F1 and F10 of set 2 typed ╔╦; Shift+Tab went back to column 1 and F5
    // inserted ═ there.
    const typedRow = [byTaps[160], byTaps[162], byTaps[164]];
    assert(typedRow.join() === [0xCD, 0xC9, 0xCB].join(), `row 2 begins ${typedRow}, not ═╔╦`);
  },

  async latchedAndLockedModifiers(browser) {
    const page = await openWith(browser, kPhone);
    const state = () => page.evaluate(() => document.querySelector('#keybar [data-modifier="alt"]').className);
    await tapBar(page, 'Alt');
    assert(await state() === 'latched', `one tap: ${await state()}`);
    await tapBar(page, 'Alt');
    assert(await state() === 'locked', `two taps: ${await state()}`);
    await tapBar(page, 'F3');  // Alt+F3: set 3
    await tapBar(page, 'F5');  // Alt+F5: set 5
    assert(await state() === 'locked', 'a locked Alt let go after a key');
    await tapBar(page, 'Alt');
    assert(await state() === '', `three taps: ${await state()}`);
    await tapBar(page, 'F1');  // set 5's first character
    const row = await settled(page);
    assert(row[2 * 80] === 0xC5, `set 5's F1 typed ${row[2 * 80]}, not ┼`);
    assert(row[2 * 75] === '5'.charCodeAt(0), 'the status line does not show set 5');
  },

  // The device keyboard: typed text, Backspace, Enter and a paste arrive as
  // input events; with Alt held on the bar a letter is Alt and that letter.
  async softKeyboardInputEvents(browser) {
    const page = await openWith(browser, kPhone);
    // On the picture: the keyboard field over it takes the focus.
    await page.evaluate(() => document.activeElement.blur());
    const middle = await page.evaluate(() => {
      const {left, top, shownWidth, shownHeight} = window.vellumark.placed;
      return {x: (left + shownWidth / 2) / devicePixelRatio, y: (top + shownHeight / 2) / devicePixelRatio};
    });
    await page.touchscreen.tap(middle.x, middle.y);
    assert(await page.evaluate(() => document.activeElement.id === 'keys'), 'a tap on the picture did not focus the keys');
    const client = await page.createCDPSession();
    await client.send('Input.insertText', {text: 'ab'});
    const input = (inputType, text) => page.evaluate((inputType, text) => {
      const init = {inputType, cancelable: true, bubbles: true};
      if (text !== undefined) {
        init.dataTransfer = new DataTransfer();
        init.dataTransfer.setData('text/plain', text);
      }
      document.getElementById('keys').dispatchEvent(new InputEvent('beforeinput', init));
    }, inputType, text);
    await input('deleteContentBackward');
    await input('insertLineBreak');
    await input('insertFromPaste', 'x┌█\r\nyé');
    const shown = await settled(page);
    const row = (r, n) => shown.filter((_, i) => i % 2 === 0).slice((r - 1) * 80, (r - 1) * 80 + n);
    assert(String.fromCharCode(...row(2, 1)) === 'a', `row 2 starts ${JSON.stringify(row(2, 3))}, not "a"`);
    const pasted = row(3, 3), after = row(4, 2);
    assert(pasted.join() === ['x', 0xDA, 0xDB].map((c) => typeof c === 'string' ? c.charCodeAt(0) : c).join(),
           `the paste's first line typed ${pasted}`);
    assert(after.join() === ['y'.charCodeAt(0), 0x82].join(), `the paste's second line typed ${after}`);
    await tapBar(page, 'Alt');
    await client.send('Input.insertText', {text: 'm'});
    await page.waitForFunction(() => window.vellumark.displayRows() === 50, {timeout: 2000})
      .catch(() => { throw new Error('Alt on the bar and m on the keyboard did not switch to 50 rows'); });
  },

  // A long paste is fed no faster than the program takes its keys: all of it arrives.
  async aLongPasteArrivesWhole(browser) {
    const page = await openWith(browser, kPhone);
    const text = Array.from({length: 12}, (_, i) => String.fromCharCode(65 + i).repeat(60)).join('\n');
    await page.evaluate((text) => {
      const dataTransfer = new DataTransfer();
      dataTransfer.setData('text/plain', text);
      document.getElementById('keys').dispatchEvent(
        new InputEvent('beforeinput', {inputType: 'insertFromPaste', cancelable: true, dataTransfer}));
    }, text);
    await page.waitForFunction(() => window.vellumark.screen()[(12 * 80 + 59) * 2] === 76, {timeout: 5000})
      .catch(() => { throw new Error('the last line of the paste did not arrive'); });
    const shown = await screen(page);
    for (let line = 0; line < 12; line++) {
      const cells = shown.filter((_, i) => i % 2 === 0).slice((line + 1) * 80, (line + 1) * 80 + 60);
      assert(cells.every((c) => c === 65 + line), `pasted line ${line + 1} is not whole`);
    }
  },
};

let failures = 0;
const userDataDir = mkdtempSync(join(tmpdir(), 'vellumark-touch-'));
const browser = await launchBrowser('chromium', options.chromium, userDataDir);
console.log(`touch screens in chromium: ${await browser.version()}`);
try {
  for (const [name, run] of Object.entries(cases)) {
    if (options.only && options.only !== name) continue;
    const started = Date.now();
    try {
      const detail = await run(browser);
      console.log(`ok   chromium ${name} (${Date.now() - started} ms)${detail ? ': ' + detail : ''}`);
    } catch (error) {
      failures++;
      console.log(`FAIL chromium ${name}: ${error.message}`);
    }
    for (const page of await browser.pages()) await page.close().catch(() => {});
  }
} finally {
  await browser.close();
  rmSync(userDataDir, {recursive: true, force: true});
}
console.log(failures === 0 ? 'all touch page tests passed' : `${failures} touch page test(s) failed`);
process.exit(failures === 0 ? 0 : 1);
