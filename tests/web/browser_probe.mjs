// Starts a browser as the page's tests and benchmark start it, and closes
// it again: exit status 0 when it started, else 1 with the browser's own
// reason as one line on standard output (for example a sandbox that cannot
// run without user namespaces).
//   node browser_probe.mjs chromium|firefox EXECUTABLE
import {mkdtempSync, rmSync} from 'node:fs';
import {tmpdir} from 'node:os';
import {join} from 'node:path';

const userDataDir = mkdtempSync(join(tmpdir(), 'vellumark-probe-'));
let status = 0;
try {
  // Imported here, so that a driver that cannot load is a reason too.
  const {launchBrowser} = await import('./page_driver.mjs');
  const browser = await launchBrowser(process.argv[2], process.argv[3], userDataDir);
  await browser.close();
} catch (error) {
  // Of what the browser printed before it ended, the line that names the
  // fault (a FATAL line, the sandbox); else puppeteer's own first line.
  const lines = String(error.message).split('\n').map((line) => line.trim()).filter((line) => line !== '');
  const reason = lines.find((line) => /FATAL|sandbox|namespace/i.test(line)) ?? lines[0] ?? 'no reason given';
  console.log(reason);
  status = 1;
} finally {
  rmSync(userDataDir, {recursive: true, force: true});
}
process.exit(status);
