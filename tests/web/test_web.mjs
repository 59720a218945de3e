// The browser game in Debian's Chromium, against the site served on the loopback: the title as
// the desktop draws it, the sign-in, steering with the arrows and a corner claimed, a tone, a
// hidden tab's pause, and a result that a reload still shows.
//
// Usage: node test_web.mjs URL GOLDEN_DIR [SHOTS_DIR]. Every wait has a deadline and looks at
// the canvas itself; nothing waits for a fixed time.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {launch} from './browser.mjs';

const [url, goldenDir, shotsDir] = process.argv.slice(2);
const W = 640, H = 350;
const RED = [170, 0, 0], BLUE = [0, 0, 170], BLACK = [0, 0, 0], YELLOW = [255, 255, 85];
const NAME = 'Browser';
// The area the marker claims from, and the lanes it runs on along the frame.
const AREA = {left: 40, top: 30, right: 600, bottom: 321};
const BOTTOM_LANE = [325, 336], TOP_LANE = [19, 24];

const started = Date.now();
let passed = 0;
function ok(what) {
  ++passed;
  console.log(`ok ${passed} - ${what} (${((Date.now() - started) / 1000).toFixed(1)} s)`);
}

// The golden picture as RGBA bytes.
function golden(name) {
  return execFileSync('convert', [path.join(goldenDir, name), '-depth', '8', 'rgba:-'],
                      {maxBuffer: 4 << 20});
}

async function canvas(page) {
  const b64 = await page.evaluate(() => {
    const c = document.getElementById('screen');
    const data = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
    let s = '';
    for (let i = 0; i < data.length; i += 0x8000) {
      s += String.fromCharCode.apply(null, data.subarray(i, i + 0x8000));
    }
    return btoa(s);
  });
  const bytes = Buffer.from(b64, 'base64');
  assert.equal(bytes.length, W * H * 4, 'the canvas is 640x350');
  return bytes;
}
const at = (img, x, y) => [img[(y * W + x) * 4], img[(y * W + x) * 4 + 1], img[(y * W + x) * 4 + 2]];
const is = (img, x, y, c) => at(img, x, y).every((v, i) => v === c[i]);

function share(img, colour, left, top, right, bottom) {
  let n = 0, all = 0;
  for (let y = top; y <= bottom; ++y) {
    for (let x = left; x <= right; ++x, ++all) n += is(img, x, y, colour) ? 1 : 0;
  }
  return n / all;
}
const differing = (a, b) => {
  let n = 0;
  for (let i = 0; i < a.length; i += 4) {
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  }
  return n;
};

const signIn = (i) => is(i, 300, 200, RED) && is(i, 600, 250, BLACK) && is(i, 320, 100, RED);
const stopwatch = (i) => is(i, 5, 5, BLUE) && is(i, 600, 250, BLUE);
const panel = (i) => is(i, 100, 70, BLUE) && is(i, 562, 150, BLACK) && is(i, 115, 85, RED);
const field = (i) => is(i, 5, 200, BLUE) && is(i, 635, 200, BLUE) && is(i, 20, 340, BLUE) &&
                     !panel(i);
const scores = (i) => is(i, 5, 5, BLACK) && is(i, 300, 150, BLUE) && is(i, 100, 300, BLUE);

// Where the marker is: the mean of the Yellow pixels in a box.
function yellowIn(img, left, top, right, bottom) {
  let sx = 0, sy = 0, n = 0;
  for (let y = top; y <= bottom; ++y) {
    for (let x = left; x <= right; ++x) {
      if (is(img, x, y, YELLOW)) sx += x, sy += y, ++n;
    }
  }
  return n ? {x: Math.round(sx / n), y: Math.round(sy / n), n} : null;
}
// The row of the Yellow pixel furthest into the field (up: the highest) in a box.
function yellowTip(img, left, top, right, bottom, up) {
  for (let k = 0; k <= bottom - top; ++k) {
    const y = up ? top + k : bottom - k;
    for (let x = left; x <= right; ++x) {
      if (is(img, x, y, YELLOW)) return y;
    }
  }
  return null;
}
function markerOnLane(img) {
  const bottom = yellowIn(img, 0, BOTTOM_LANE[0], W - 1, BOTTOM_LANE[1]);
  if (bottom) return {...bottom, lane: 'bottom'};
  const top = yellowIn(img, 0, TOP_LANE[0], W - 1, TOP_LANE[1]);
  return top ? {...top, lane: 'top'} : null;
}

async function waitFor(page, check, what, limitMs = 20000) {
  const deadline = Date.now() + limitMs;
  let img;
  while (Date.now() < deadline) {
    img = await canvas(page);
    const result = check(img);
    if (result) return {img, result};
    await new Promise((r) => setTimeout(r, 20));
  }
  await shoot(page, `failed-${what.replace(/\W+/g, '-')}`);
  throw new Error(`no ${what} within ${limitMs / 1000} s`);
}
const state = (page) => page.evaluate(() => ({
  clockMs: zorbik.clockMs, paused: zorbik.paused, soundState: zorbik.soundState,
  firstPictureMs: zorbik.firstPictureMs, syncs: zorbik.syncs, ended: zorbik.ended,
  longestHoldMs: zorbik.longestHoldMs, tones: zorbik.tones.filter((t) => t.hz > 0).length
}));
async function shoot(page, name) {
  if (shotsDir) await page.screenshot({path: path.join(shotsDir, `${name}.png`)});
}
async function type(page, text) {
  for (const c of text) await page.keyboard.type(c, {delay: 30});
  await page.keyboard.press('Enter');
}

async function main() {
  const browser = await launch();
  try {
    const page = await browser.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warn') console.log(`page: ${m.text()}`); });

    // The title, pixel for pixel as the desktop draws it, in the phase where blinking text shows.
    await page.goto(url, {waitUntil: 'load'});
    const title = golden('title.png');
    let best = W * H;
    await waitFor(page, (img) => (best = Math.min(best, differing(img, title))) === 0,
                  'title equal to tests/golden/title.png', 10000)
        .catch((e) => { throw new Error(`${e.message}: ${best} pixels differ at best`); });
    const first = await state(page);
    ok(`title equals the desktop's, first picture ${first.firstPictureMs.toFixed(0)} ms after the page began`);
    await shoot(page, 'title');

    // Space, then the sign-in's answers: the name, the speed, sound on, the first game type.
    await page.keyboard.press('Space');
    await waitFor(page, signIn, 'sign-in form');
    await shoot(page, 'sign-in');
    // A tone: the sound started with the first key, and the speaker sends out a square wave
    // while the form takes the answers.
    const listening = page.evaluate(async () => {
      const deadline = performance.now() + 15000;
      let peak = 0;
      while (performance.now() < deadline) {
        peak = Math.max(peak, zorbik.soundLevel());
        if (peak > 0.05 && zorbik.soundState === 'running') break;
        await new Promise((r) => setTimeout(r, 5));
      }
      return {peak, running: zorbik.soundState, tones: zorbik.tones.filter((t) => t.hz > 0).length};
    });
    for (const answer of [NAME, '20', 'Y', '1']) await type(page, answer);
    // The first game of a page measures the machine on the stopwatch first.
    let {img} = await waitFor(page, (i) => field(i) && !stopwatch(i) && markerOnLane(i),
                              'playfield with the marker', 40000);
    ok('Space and the sign-in answers lead to the playfield');
    const sound = await listening;
    assert.equal(sound.running, 'running', 'the AudioContext runs after the first key');
    assert.ok(sound.tones > 0, 'the game started tones');
    assert.ok(sound.peak > 0.05, `the speaker sounded (peak ${sound.peak})`);
    ok(`a tone plays: AudioContext running, ${sound.tones} tones, peak ${sound.peak.toFixed(2)}`);

    await shoot(page, 'play');

    // A hidden tab pauses the game's clock; a key brings it back.
    const before = await state(page);
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'hidden'});
      document.dispatchEvent(new Event('visibilitychange'));
    });
    const paused = await page.waitForFunction(() => zorbik.paused && zorbik.clockMs, {timeout: 5000})
        .then((h) => h.jsonValue());
    const wallBefore = Date.now();
    await page.waitForFunction((t) => performance.now() > t, {timeout: 5000},
                               await page.evaluate(() => performance.now() + 400));
    const stillPaused = await state(page);
    assert.ok(stillPaused.paused, 'still paused');
    assert.equal(stillPaused.clockMs, paused, `the clock stood at ${paused} ms`);
    const dimmed = await canvas(page);
    assert.ok(share(dimmed, RED, AREA.left, AREA.top, AREA.right, AREA.bottom) < 0.01,
              'the paused picture is dimmed');
    await shoot(page, 'paused');
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
    });
    await page.keyboard.press('Shift');  // a modifier alone keeps the pause
    await page.keyboard.press('KeyX');   // ... any other key ends it, and is not passed on
    await page.waitForFunction((t) => !zorbik.paused && zorbik.clockMs > t + 50, {timeout: 5000},
                               paused);
    ok(`a hidden tab paused the clock at ${(paused - before.clockMs).toFixed(0)} ms after the ` +
       `last look, for ${Date.now() - wallBefore} ms of wall time; a key resumed it`);

    // Arrow keys steer: along the lane to the left corner, up into the field, left to the
    // frame: the corner is claimed. A meanie may zap the cut: then again.
    const corner = {left: AREA.left + 2, top: 0, right: 0, bottom: AREA.bottom - 2};
    let claimed = false;
    for (let attempt = 0; attempt < 6 && !claimed; ++attempt) {
      ({img} = await waitFor(page, (i) => field(i) && markerOnLane(i), 'marker on a lane'));
      const lane = markerOnLane(img);
      const up = lane.lane === 'bottom';
      // To about 40 pixels from the left frame.
      await page.keyboard.press('ArrowLeft');
      await waitFor(page, (i) => { const m = markerOnLane(i); return m && m.x <= 124; },
                    'marker near the left corner', 10000);
      await page.keyboard.press(up ? 'ArrowUp' : 'ArrowDown');
      // Two dozen pixels into the field, then left to the frame.
      const depth = 64;
      await waitFor(page, (i) => {
        const tip = yellowTip(i, AREA.left, AREA.top, 140, AREA.bottom, up);
        return tip !== null && (up ? tip <= AREA.bottom - depth : tip >= AREA.top + depth);
      }, 'the cut into the field', 10000);
      await page.keyboard.press('ArrowLeft');
      const box = up ? {top: AREA.bottom - 16, bottom: AREA.bottom - 2}
                     : {top: AREA.top + 2, bottom: AREA.top + 16};
      const result = await waitFor(page, (i) => {
        if (!field(i)) return null;
        const cornerRed = share(i, RED, corner.left, box.top, corner.left + 30, box.bottom);
        return cornerRed === 0 ? 'claimed' : null;
      }, 'the corner claimed', 5000).catch(() => null);
      if (result) {
        img = result.img;
        const rest = share(img, RED, 120, AREA.top + 40, AREA.right - 20, AREA.bottom - 40);
        assert.ok(rest > 0.9, `the rest of the field is still red (${rest})`);
        claimed = true;
      }
    }
    assert.ok(claimed, 'a corner cut claimed its corner');
    await shoot(page, 'corner');
    ok('arrow keys steer, and a corner cut claims its corner');

    // Esc, S: the result on the score screen; N leaves, and the result is kept in the browser.
    await page.keyboard.press('Escape');
    await waitFor(page, panel, 'the play-again menu');
    await page.keyboard.press('KeyS');
    const shown = await waitFor(page, scores, 'the score screen', 20000);
    await shoot(page, 'scores');
    await page.keyboard.press('Space');
    await waitFor(page, panel, 'the play-again menu again');
    await page.keyboard.press('KeyN');
    await page.waitForFunction(() => zorbik.ended !== null && zorbik.syncs > 0, {timeout: 10000})
        .catch(async (e) => {
          await shoot(page, 'failed-leave');
          throw new Error(`${e.message}: ${JSON.stringify(await state(page))}`);
        });
    ok('N leaves the game');

    await page.reload({waitUntil: 'load'});
    await waitFor(page, (i) => differing(i, title) < W * H / 4, 'title after the reload', 10000);
    const file = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/zorbik/zorbik.scr')));
    assert.equal(file.split(/\r?\n/)[0], NAME, 'the score file in the browser holds the result first');
    await page.keyboard.press('KeyS');
    let least = W * H;
    await waitFor(page, (i) => scores(i) && (least = Math.min(least, differing(i, shown.img))) === 0,
                  'the same score screen after the reload', 20000)
        .catch((e) => { throw new Error(`${e.message}: ${least} pixels differ at best`); });
    await shoot(page, 'scores-after-reload');
    ok('a reload still shows the result on the score screen');

    const last = await state(page);
    console.log(`figures: first picture ${first.firstPictureMs.toFixed(0)} ms, longest hold by ` +
                `the game ${last.longestHoldMs.toFixed(1)} ms`);
    assert.deepEqual(errors, [], 'no errors on the page');
  } finally {
    await browser.close();
  }
  console.log(`${passed} passed, 0 failed`);
}

main().catch((e) => {
  console.error(`not ok - ${e.stack || e}`);
  console.log(`${passed} passed, 1 failed`);
  process.exit(1);
});
