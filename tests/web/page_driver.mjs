// Debian's Chromium or Firefox, headless, and the page in it: shared by the
// page tests and the page's benchmark. Nothing here downloads a browser.
import {pathToFileURL} from 'node:url';
import {resolve} from 'node:path';
import {inflateSync} from 'node:zlib';

import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function launchChromium(executablePath, userDataDir) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to run as root; nowhere else is it turned off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath, headless: true, userDataDir, args});
}

// Firefox through WebDriver BiDi, its profile in userDataDir.
export async function launchFirefox(executablePath, userDataDir) {
  return puppeteer.launch({browser: 'firefox', executablePath, headless: true, userDataDir});
}

export const launchBrowser = (kind, executablePath, userDataDir) =>
  (kind === 'firefox' ? launchFirefox : launchChromium)(executablePath, userDataDir);

// The page from a file, or from an address (http://...).
export async function openPage(browser, fileOrAddress) {
  const page = await browser.newPage();
  page.on('pageerror', (error) => console.log(`  page error: ${error.message}`));
  const address = /^https?:/.test(fileOrAddress) ? fileOrAddress : pathToFileURL(resolve(fileOrAddress)).href;
  await page.goto(address);
  await page.waitForFunction(() => window.vellumark && window.vellumark.phase === 'running', {timeout: 10000});
  return page;
}

// The canvas read back, RGBA bytes.
export async function picture(page) {
  const bytes = await page.evaluate(() => {
    const canvas = document.getElementById('screen');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let text = '';
    for (let i = 0; i < data.length; i += 0x8000) text += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    return btoa(text);
  });
  return Buffer.from(bytes, 'base64');
}

// The characters of the emulated screen, row and column from 1, as bytes.
export async function screenText(page, row, column, length) {
  return page.evaluate((row, column, length) => {
    const screen = window.vellumark.screen();
    let text = '';
    for (let i = 0; i < length; i++) text += String.fromCharCode(screen[((row - 1) * 80 + column - 1 + i) * 2]);
    return text;
  }, row, column, length);
}

export async function pressChord(page, modifiers, key) {
  for (const modifier of modifiers) await page.keyboard.down(modifier);
  await page.keyboard.press(key);
  for (const modifier of modifiers.slice().reverse()) await page.keyboard.up(modifier);
}

// Polls a counter in the page until it has not changed for quietMs.
export async function waitForQuiet(page, read, quietMs) {
  let value = await page.evaluate(read);
  for (let still = 0; still < quietMs; still += 50) {
    await sleep(50);
    const now = await page.evaluate(read);
    if (now !== value) { value = now; still = -50; }
  }
  return value;
}

// A screenshot's PNG as {width, height, rgb}: 8-bit RGB or RGBA, not
// interlaced, which is what both browsers write.
export function decodePng(png) {
  const bytes = Buffer.from(png);
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const data = [];
  while (at < bytes.length) {
    const length = bytes.readUInt32BE(at);
    const type = bytes.toString('latin1', at + 4, at + 8);
    const body = bytes.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      const [depth, colour, , , interlace] = body.subarray(8, 13);
      channels = {2: 3, 6: 4}[colour];
      if (depth !== 8 || !channels || interlace !== 0) throw new Error(`a PNG of depth ${depth}, colour type ${colour}`);
    } else if (type === 'IDAT') {
      data.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(data));
  const stride = width * channels;
  const rgb = new Uint8Array(width * height * 3);
  let previous = new Uint8Array(stride);
  for (let y = 0; y < height; y++) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    const row = new Uint8Array(stride);
    for (let i = 0; i < stride; i++) {
      const left = i >= channels ? row[i - channels] : 0;
      const up = previous[i];
      const upLeft = i >= channels ? previous[i - channels] : 0;
      let predictor = 0;
      if (filter === 1) predictor = left;
      else if (filter === 2) predictor = up;
      else if (filter === 3) predictor = (left + up) >> 1;
      else if (filter === 4) {
        const p = left + up - upLeft;
        const pa = Math.abs(p - left), pb = Math.abs(p - up), pc = Math.abs(p - upLeft);
        predictor = pa <= pb && pa <= pc ? left : pb <= pc ? up : upLeft;
      }
      row[i] = (line[i] + predictor) & 0xFF;
    }
    for (let x = 0; x < width; x++) {
      for (let c = 0; c < 3; c++) rgb[(y * width + x) * 3 + c] = row[x * channels + c];
    }
    previous = row;
  }
  return {width, height, rgb};
}
