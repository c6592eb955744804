// Files in the page, in Debian's Chromium and Firefox, headless: a file
// chosen with "Open…" or dropped on the tab reaches the editor under a name
// of the page's own folder, and a file the editor writes comes out of the
// browser as a download with its bytes. Chromium drops a real file through
// its DevTools protocol; Firefox, which has no such drop, gets the page's
// drop event with the file in it.
//
//   node page_files_test.mjs [--chromium PATH] [--firefox PATH] --page index.html [--only NAME]
import {existsSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';
import {parseArgs} from 'node:util';

import {launchChromium, launchFirefox, openPage, pressChord, screenText, sleep} from './page_driver.mjs';

const {values: options} = parseArgs({options: {
  chromium: {type: 'string'}, firefox: {type: 'string'}, page: {type: 'string'}, only: {type: 'string'},
}});

function assert(condition, message) {
  if (!condition) throw new Error(message);
}

const kPageBytes = 32000;  // a page of 200 lines as character and attribute bytes

// A page's BIN file: line L, column x holds character 'A' + (x + L) % 26 in
// attribute (x + L) % 128, so that each line and column tells itself apart.
function binaryPage() {
  const bytes = Buffer.alloc(kPageBytes);
  for (let line = 1; line <= 200; line++) {
    for (let column = 1; column <= 80; column++) {
      const at = ((line - 1) * 80 + column - 1) * 2;
      bytes[at] = 0x41 + (column + line) % 26;
      bytes[at + 1] = (column + line) % 128;
    }
  }
  return bytes;
}

const lineOfPage = (bytes, line) =>
  Array.from({length: 80}, (_, i) => String.fromCharCode(bytes[((line - 1) * 80 + i) * 2])).join('');

// The files the page handed to the editor so far.
const handed = (page) => page.evaluate(() => window.vellumark.files.handed);

async function waitForHanded(page, count) {
  await page.waitForFunction((count) => window.vellumark.files.handed.length >= count, {timeout: 5000}, count);
  return handed(page);
}

// The file the browser saved in the download folder, once it is whole.
async function downloaded(folder, name) {
  for (let tries = 0; tries < 100; tries++) {
    const names = readdirSync(folder);
    const unfinished = names.some((entry) => /\.(crdownload|part)$/.test(entry));
    if (names.includes(name) && !unfinished) return readFileSync(join(folder, name));
    await sleep(50);
  }
  throw new Error(`no download named ${name}; the folder holds ${JSON.stringify(readdirSync(folder))}`);
}

// A file on disk chosen through the page's file input, as "Open…" does.
async function chooseFile(page, path) {
  const input = await page.$('#file');
  await input.uploadFile(path);
}

// Files dropped on the picture: in Chromium the browser's own drop of the
// files on disk, in Firefox the drop event the browser would send.
async function dropFiles(page, kind, files) {
  if (kind === 'chromium') {
    const session = await page.createCDPSession();
    const data = {items: [], files: files.map((file) => file.path), dragOperationsMask: 1};
    for (const type of ['dragEnter', 'dragOver', 'drop']) {
      await session.send('Input.dispatchDragEvent', {type, x: 360, y: 200, data});
    }
    return true;
  }
  return page.evaluate((files) => {
    const transfer = new DataTransfer();
    for (const file of files) transfer.items.add(new File([new Uint8Array(file.bytes)], file.name));
    const target = document.elementFromPoint(360, 200);
    const send = (type) => {
      const event = new DragEvent(type, {dataTransfer: transfer, bubbles: true, cancelable: true});
      target.dispatchEvent(event);
      return event.defaultPrevented;
    };
    return send('dragover') && send('drop');
  }, files.map((file) => ({name: file.name, bytes: Array.from(file.bytes)})));
}

const cases = {
  async aChosenFileIsHandedToTheEditorInThePagesFolder(page, kind, work) {
    const bytes = binaryPage();
    const path = join(work.files, 'logo.bin');
    writeFileSync(path, bytes);
    // The browser's chooser takes the keyboard from the picture while it is open.
    await page.evaluate(() => document.activeElement.blur());
    await chooseFile(page, path);
    const [opened] = await waitForHanded(page, 1);
    assert(opened.path === '/files/logo.bin', `the file was put at ${opened.path}`);
    assert(opened.size === bytes.length, `the editor was handed ${opened.size} bytes of ${bytes.length}`);
    const focused = await page.evaluate(() => document.activeElement && document.activeElement.id);
    assert(focused === 'keys', `after choosing a file the keys go to ${focused || 'nothing'}`);
  },

  async aDroppedFileIsHandedUnderACleanNameAndOnlyTheFirstOfSeveral(page, kind, work) {
    // A name no disk gives in Chromium's drop; Firefox's made-up drop
    // carries a name as hostile as a browser could report.
    const first = kind === 'chromium'
      ? {name: 'bell\x07 and tab\t.ans', expected: '/files/bell_ and tab_.ans'}
      : {name: '../../etc/bell\x07\\x.ans', expected: '/files/.._.._etc_bell__x.ans'};
    const files = [{...first, bytes: Buffer.from('\x1b[1;31mRED\x1b[0m\r\n')}, {name: 'second.ans', bytes: Buffer.from('2')}];
    for (const file of files) {
      file.path = join(work.files, file.name);
      if (kind === 'chromium') writeFileSync(file.path, file.bytes);
    }
    assert(await dropFiles(page, kind, files), 'the page left the drop to the browser');
    await waitForHanded(page, 1);
    await sleep(300);  // time enough for a second file to come, were it taken
    const opened = await handed(page);
    assert(opened.length === 1, `handed: ${JSON.stringify(opened)}`);
    assert(opened[0].path === first.expected, `the file was put at ${JSON.stringify(opened[0].path)}`);
    assert(opened[0].size === files[0].bytes.length, `the editor was handed ${opened[0].size} bytes`);
    await page.keyboard.type('k');
    const typed = await page.waitForFunction(() => window.vellumark.drawingsChanged(), {timeout: 2000})
      .then(() => true, () => false);
    assert(typed, 'after the drop the keys no longer reach the editor');
  },

  async aFileLargerThanTheEditorTakesIsNotReadWhole(page, kind, work) {
    const path = join(work.files, 'huge.ans');
    writeFileSync(path, Buffer.alloc(17 * 1024 * 1024, 0x41));
    await chooseFile(page, path);
    const [opened] = await waitForHanded(page, 1);
    assert(opened.size === 16 * 1024 * 1024, `the editor was handed ${opened.size} bytes of a 17 MiB file`);
  },

  async openShowsWhileTheMouseMovesAndAClickOnItAsksForAFile(page) {
    const shown = () => page.evaluate(() => getComputedStyle(document.getElementById('open')).opacity === '1');
    // Asked for well before the click: Chromium takes a while to hand its
    // file chooser to the test rather than open it.
    const chooserOpened = page.waitForFileChooser({timeout: 8000});
    await sleep(400);
    assert(!await shown(), '"Open…" shows before the mouse moved');
    await page.mouse.move(100, 100);
    await page.mouse.move(600, 40, {steps: 4});
    await sleep(400);
    assert(await shown(), '"Open…" does not show while the mouse moves');
    const box = await page.evaluate(() => {
      const {left, top, width, height} = document.getElementById('open').getBoundingClientRect();
      return {x: left + width / 2, y: top + height / 2};
    });
    await page.mouse.click(box.x, box.y);
    await (await chooserOpened).cancel();
    await page.mouse.move(300, 300);
    await sleep(3700);
    assert(!await shown(), '"Open…" stays once the mouse rests');
  },

  async aWrittenFileIsOfferedAsADownload(page, kind, work) {
    const bytes = Buffer.from(Array.from({length: 600}, (_, i) => (i * 7) % 256));
    const offered = await page.evaluate((bytes) => {
      Module.FS.mkdirTree('/files');
      Module.FS.writeFile('/files/every byte.ans', new Uint8Array(bytes));
      Module.vellumarkOfferDownload('/files/every byte.ans');
      return window.vellumark.files.downloads;
    }, Array.from(bytes));
    assert(offered.length === 1 && offered[0].name === 'every byte.ans', `offered: ${JSON.stringify(offered)}`);
    const saved = await downloaded(work.downloads, 'every byte.ans');
    assert(saved.equals(bytes), `the download holds ${saved.length} bytes, not the ${bytes.length} written`);
    assert(await page.evaluate(() => window.vellumark.phase) === 'running', 'the download ended the editor');
  },

  // The editor's file mode through the page: the file opened into the
  // current page, Alt+S then 6 writing it as BIN, the unsaved pages counted.
  async anOpenedPageSavedWithAltSComesBackAsADownload(page, kind, work) {
    const bytes = binaryPage();
    const path = join(work.files, 'round.bin');
    writeFileSync(path, bytes);
    await chooseFile(page, path);
    const [opened] = await waitForHanded(page, 1);
    assert(opened.taken, 'the editor did not take round.bin');
    let status = '';
    for (let tries = 0; tries < 40 && !/opened .*round\.bin/.test(status); tries++) {
      await sleep(50);
      status = await screenText(page, 1, 1, 80);
    }
    assert(/opened .*round\.bin/.test(status), `the status line says ${JSON.stringify(status)}`);
    const row2 = await screenText(page, 2, 1, 80);
    assert(row2 === lineOfPage(bytes, 1), `row 2 shows ${JSON.stringify(row2)}, not the file's first line`);
    assert(!await page.evaluate(() => window.vellumark.leavingLosesDrawings()),
           'a page just opened counts as unsaved');
    await pressChord(page, ['Alt'], 's');
    await sleep(100);
    await page.keyboard.press('6');
    await page.waitForFunction(() => window.vellumark.files.downloads.length === 1, {timeout: 5000});
    const saved = await downloaded(work.downloads, 'round.bin');
    assert(saved.length > kPageBytes && saved.subarray(0, kPageBytes).equals(bytes),
           `the download of ${saved.length} bytes does not begin with the page's 32000`);
    await page.keyboard.type('z');
    await sleep(100);
    assert(await page.evaluate(() => window.vellumark.leavingLosesDrawings()), 'a changed page counts as saved');
    await pressChord(page, ['Alt'], 's');
    await sleep(100);
    await page.keyboard.press('6');
    await page.waitForFunction(() => window.vellumark.files.downloads.length === 2, {timeout: 5000});
    assert(!await page.evaluate(() => window.vellumark.leavingLosesDrawings()), 'a saved page counts as unsaved');
    // Its drawing is not what the page started with, yet nothing is lost.
    const dialogs = [];
    page.on('dialog', (dialog) => { dialogs.push(dialog.type()); dialog.dismiss(); });
    await page.reload({timeout: 3000}).catch(() => {});
    assert(dialogs.length === 0, `leaving with every page saved asked: ${JSON.stringify(dialogs)}`);
  },
};

let failures = 0;
for (const [kind, executablePath] of [['chromium', options.chromium], ['firefox', options.firefox]]) {
  if (!executablePath) continue;
  const profile = mkdtempSync(join(tmpdir(), `vellumark-${kind}-`));
  const browser = await (kind === 'chromium' ? launchChromium : launchFirefox)(executablePath, profile);
  console.log(`in ${kind}: ${await browser.version()}`);
  try {
    for (const [name, run] of Object.entries(cases)) {
      if (options.only && options.only !== name) continue;
      const work = {files: mkdtempSync(join(tmpdir(), 'vellumark-files-')),
                    downloads: mkdtempSync(join(tmpdir(), 'vellumark-downloads-'))};
      const context = await browser.createBrowserContext({downloadBehavior: {policy: 'allow', downloadPath: work.downloads}});
      const started = Date.now();
      try {
        const page = await openPage(context, options.page);
        const detail = await run(page, kind, work);
        console.log(`ok   ${kind} ${name} (${Date.now() - started} ms)${detail ? ': ' + detail : ''}`);
      } catch (error) {
        failures++;
        console.log(`FAIL ${kind} ${name}: ${error.message}`);
      } finally {
        await context.close().catch(() => {});
        for (const folder of Object.values(work)) if (existsSync(folder)) rmSync(folder, {recursive: true, force: true});
      }
    }
  } finally {
    await browser.close();
    rmSync(profile, {recursive: true, force: true});
  }
}
console.log(failures === 0 ? 'all page file tests passed' : `${failures} page file test(s) failed`);
process.exit(failures === 0 ? 0 : 1);
