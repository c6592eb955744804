// Debian's Chromium, headless, and the page in it: shared by the page tests
// and the page's benchmark. Nothing here downloads a browser.
import {pathToFileURL} from 'node:url';
import {resolve} from 'node:path';

import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

export async function launchChromium(executablePath, userDataDir) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync'];
  // Chromium's sandbox refuses to run as root; nowhere else is it turned off.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  return puppeteer.launch({executablePath, headless: true, userDataDir, args});
}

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
