// The browser game's figures: the site's size, page load to the first picture, Chromium's CPU
// in play (its own process counters) and the longest hold of the page by the game.
//
// Usage: node figures.mjs URL SITE_DIR [PLAY_SECONDS]. Prints one line per figure. Play as
// bench/peers.sh plays the desktop game: speed 10, sound on, game 1; half the time no keys, half
// the time Right and Left in turn every 250 ms, so the marker runs to and fro along the frame.
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import {launch} from './browser.mjs';

const [url, site, playArg] = process.argv.slice(2);
const PLAY_S = Number(playArg || 10);
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const median = (v) => [...v].sort((a, b) => a - b)[Math.floor(v.length / 2)];

let gz = 0, raw = 0;
for (const f of fs.readdirSync(site)) {
  const bytes = fs.readFileSync(path.join(site, f));
  raw += bytes.length;
  gz += zlib.gzipSync(bytes, {level: 9}).length;
}
console.log(`site: ${(raw / 1024).toFixed(1)} KiB, gzipped ${(gz / 1024).toFixed(1)} KiB`);

const browser = await launch();
const page = await browser.newPage();
await page.setCacheEnabled(false);
const loads = [];
for (let i = 0; i < 7; ++i) {
  await page.goto(url, {waitUntil: 'load'});
  loads.push(await page.waitForFunction(() => zorbik.firstPictureMs > 0 && zorbik.firstPictureMs)
                 .then((h) => h.jsonValue()));
}
console.log(`page load to the first picture: median ${median(loads).toFixed(0)} ms, ` +
            `${Math.min(...loads).toFixed(0)}-${Math.max(...loads).toFixed(0)} ms over ${loads.length} loads`);

const cdp = await browser.target().createCDPSession();
const cpu = async () => {
  const {processInfo} = await cdp.send('SystemInfo.getProcessInfo');
  const byType = {};
  for (const p of processInfo) byType[p.type] = (byType[p.type] || 0) + p.cpuTime;
  return byType;
};
const share = (a, b, seconds) => Object.fromEntries(
    Object.keys(b).map((k) => [k, (100 * (b[k] - (a[k] || 0)) / seconds).toFixed(2)]));

await sleep(1000);
await page.keyboard.press('Space');
await sleep(1500);
for (const answer of ['BENCH', '10', process.env.SOUND || 'Y', '1']) {
  await page.keyboard.type(answer, {delay: 30});
  await page.keyboard.press('Enter');
}
// The stopwatch measures the machine, then the field comes.
await page.waitForFunction(() => {
  const d = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 350).data;
  const blue = (x, y) => d[(y * 640 + x) * 4] === 0 && d[(y * 640 + x) * 4 + 2] === 170;
  return blue(5, 200) && blue(635, 200) && !blue(300, 150);
}, {timeout: 40000, polling: 100});
await sleep(2000);
const idleStart = await cpu();
await sleep(PLAY_S * 1000 / 2);
const idleEnd = await cpu();
console.log(`CPU in play, no keys (% of a core): ${JSON.stringify(share(idleStart, idleEnd, PLAY_S / 2))}`);
const start = await cpu();
const t0 = Date.now();
for (let i = 0; Date.now() - t0 < PLAY_S * 1000 / 2; ++i) {
  await page.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowRight');
  await sleep(250);
}
const end = await cpu();
console.log(`CPU in play, keys (% of a core): ${JSON.stringify(share(start, end, (Date.now() - t0) / 1000))}`);
const held = await page.evaluate(() => ({longest: zorbik.longestHoldMs, holds: zorbik.holds,
                                         late: zorbik.late}));
console.log(`timed sleeps of the page, how late they woke: mean ` +
            `${(held.late.sumMs / held.late.count).toFixed(2)} ms, latest ${held.late.maxMs.toFixed(2)} ms ` +
            `(${held.late.count} sleeps since the page began)`);
console.log(`longest hold of the page by the game after start-up: ${held.longest.toFixed(1)} ms ` +
            `(${held.holds} holds)`);
await browser.close();
