// The browser game in Debian's Chromium, against the site served on the loopback: the title as
// the desktop draws it, the sign-in, steering with the arrows and a corner claimed, a tone, a
// hidden tab's pause, and a result that a reload still shows.
//
// Usage: node test_web.mjs URL GOLDEN_DIR [SHOTS_DIR]; with ZORBIK_DESKTOP=path of the desktop
// game, that game also plays the replay recorded here. Every wait has a deadline and looks at
// the canvas itself; nothing waits for a fixed time.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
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

// Waits until expr, on the canvas's pixels as i and the helpers of screen.js as zt, is true;
// gives its value.
async function waitFor(page, expr, what, limitMs = 20000) {
  try {
    const handle = await page.waitForFunction(
        `(() => { const i = zt.grab(); return ${expr}; })()`,
        {polling: 10, timeout: limitMs});
    return await handle.jsonValue();
  } catch (e) {
    await shoot(page, `failed-${what.replace(/\W+/g, '-')}`);
    throw new Error(`no ${what} within ${limitMs / 1000} s (${e.message})`);
  }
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
    page.on('pageerror', (e) => errors.push(String(e)));
    page.on('console', (m) => {
      if (m.type() === 'error') errors.push(m.text());
    });
    await page.evaluateOnNewDocument(fs.readFileSync(new URL('./screen.js', import.meta.url), 'utf8'));

    // The title, pixel for pixel as the desktop draws it, in the phase where blinking text shows.
    await page.goto(url, {waitUntil: 'load'});
    await page.evaluate((b64) => zt.keep('title', b64), golden('title.png').toString('base64'));
    await waitFor(page, `(zt.best.title = Math.min(zt.best.title ?? 1e9,
                          zt.differing(i, zt.golden.title))) === 0`,
                  'title equal to tests/golden/title.png', 10000)
        .catch(async (e) => {
          throw new Error(`${e.message}: ${await page.evaluate(() => zt.best.title)} pixels differ at best`);
        });
    const first = await state(page);
    ok(`title equals the desktop's, first picture ${first.firstPictureMs.toFixed(0)} ms after the page began`);
    await shoot(page, 'title');

    // Space, then the sign-in's answers: the name, the speed, sound on, the first game type.
    await page.keyboard.press('Space');
    await waitFor(page, 'zt.signIn(i)', 'sign-in form');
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
      // The changes as scheduled: as far apart on the audio clock as on the game's.
      const timed = zorbik.tones.filter((t) => t.at !== null);
      let kept = 0;
      for (let k = 1; k < timed.length; ++k) {
        if (Math.abs((timed[k].at - timed[k - 1].at) - (timed[k].ms - timed[k - 1].ms) / 1000) < 1e-6) ++kept;
      }
      return {peak, running: zorbik.soundState, tones: zorbik.tones.filter((t) => t.hz > 0).length,
              timed: timed.length, kept, anchors: zorbik.toneAnchors};
    });
    for (const answer of [NAME, '20', 'Y', '1']) await type(page, answer);
    // The first game of a page measures the machine on the stopwatch first.
    await waitFor(page, 'zt.field(i) && !zt.stopwatch(i) && zt.markerOnLane(i)',
                  'playfield with the marker', 40000);
    ok('Space and the sign-in answers lead to the playfield');
    await shoot(page, 'play');
    const sound = await listening;
    assert.equal(sound.running, 'running', 'the AudioContext runs after the first key');
    assert.ok(sound.tones > 0, 'the game started tones');
    assert.ok(sound.peak > 0.05, `the speaker sounded (peak ${sound.peak})`);
    assert.ok(sound.timed >= 10, `tones were scheduled on the audio clock (${sound.timed})`);
    assert.ok(sound.kept >= sound.timed - 1 - sound.anchors && sound.anchors <= sound.timed / 4,
              `the audio clock keeps the game's spacing (${sound.kept} of ${sound.timed - 1} ` +
              `changes, the clocks tied ${sound.anchors} times)`);
    ok(`a tone plays: AudioContext running, ${sound.tones} tones, peak ${sound.peak.toFixed(2)}, ` +
       `${sound.kept} of ${sound.timed - 1} changes spaced on the audio clock as on the game's`);

    // A hidden tab pauses the game's clock; a key brings it back.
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
    const dimmed = await page.evaluate(() => zt.share(zt.grab(), zt.RED, 40, 30, 600, 321));
    assert.ok(dimmed < 0.01, 'the paused picture is dimmed');
    await shoot(page, 'paused');
    // F12 in the pause downloads the game's own picture, not the dimmed one, and the pause stays.
    const downloads = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbik-downloads-'));
    await (await browser.target().createCDPSession()).send(
        'Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: downloads});
    await page.keyboard.press('F12');
    const png = path.join(downloads, 'zorbik-0001.png');
    for (const deadline = Date.now() + 5000; !fs.existsSync(png) && Date.now() < deadline;) {
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.ok(fs.existsSync(png), 'F12 downloaded zorbik-0001.png');
    const shotRgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], {maxBuffer: 4 << 20});
    assert.equal(shotRgb.length, W * H * 3, 'the screenshot is 640x350');
    let red = 0;
    for (let y = AREA.top; y <= AREA.bottom; ++y) {
      for (let x = AREA.left; x <= AREA.right; ++x) {
        const k = (y * W + x) * 3;
        if (shotRgb[k] === 170 && shotRgb[k + 1] === 0 && shotRgb[k + 2] === 0) ++red;
      }
    }
    assert.ok(red / ((AREA.bottom - AREA.top + 1) * (AREA.right - AREA.left + 1)) > 0.8,
              'the screenshot shows the field undimmed');
    assert.ok((await state(page)).paused, 'F12 leaves the pause standing');
    assert.ok(await page.evaluate(() => zt.share(zt.grab(), zt.RED, 40, 30, 600, 321)) < 0.01,
              'the page shows the pause dimmed again');
    fs.rmSync(downloads, {recursive: true, force: true});
    await page.evaluate(() => {
      Object.defineProperty(document, 'visibilityState', {configurable: true, get: () => 'visible'});
    });
    await page.keyboard.press('Shift');  // a modifier alone keeps the pause
    assert.ok((await state(page)).paused, 'Shift alone keeps the pause');
    await page.keyboard.press('KeyX');   // ... any other key ends it, and is not passed on
    await page.waitForFunction((t) => !zorbik.paused && zorbik.clockMs > t + 50, {timeout: 5000},
                               paused);
    // The window losing the focus pauses too.
    await page.evaluate(() => window.dispatchEvent(new Event('blur')));
    const blurred = await page.waitForFunction(() => zorbik.paused && zorbik.clockMs, {timeout: 5000})
        .then((h) => h.jsonValue());
    await page.keyboard.press('KeyX');
    await page.waitForFunction((t) => !zorbik.paused && zorbik.clockMs > t + 50, {timeout: 5000},
                               blurred);
    ok(`a hidden tab stopped the game's clock for ${Date.now() - wallBefore} ms of wall time; ` +
       'F12 saved the undimmed picture in it; a key resumed it; a lost focus paused it too');

    // Alt+Enter: the full screen and back, the game seeing neither key.
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement !== null, {timeout: 5000});
    await page.keyboard.down('Alt');
    await page.keyboard.press('Enter');
    await page.keyboard.up('Alt');
    await page.waitForFunction(() => document.fullscreenElement === null, {timeout: 5000});
    ok('Alt+Enter goes to the full screen and back');

    // Arrow keys steer: along the lane towards a corner, into the field, sideways to the frame:
    // the corner is claimed. The corner is the one on the side the meanie is not; a meanie may
    // still zap the cut: then again from where the marker starts.
    // The meanies fly where the real clock sends them, and a loaded machine slows the page's
    // looks: a game lost to them before a corner was claimed is played again with Y.
    let claimed = null;
    const cutBy = Date.now() + 150000;
    for (let attempt = 0; attempt < 30 && !claimed && Date.now() < cutBy; ++attempt) {
      const lane = await waitFor(page, 'zt.panel(i) ? {over: true} : zt.field(i) && zt.markerOnLane(i)',
                                 'marker on a lane');
      if (lane.over) {
        // Every life lost: Y plays again, once the menu has risen and takes its keys. Not a try.
        console.error(`# try ${attempt}: the game was lost, Y plays again`);
        const restartBy = Date.now() + 20000;
        while (await page.evaluate(() => zt.panel(zt.grab()))) {
          if (Date.now() > restartBy) throw new Error('Y did not start a new game');
          await page.keyboard.press('KeyY');
          await new Promise((r) => setTimeout(r, 300));
        }
        --attempt;
        continue;
      }
      const up = lane.lane === 'bottom';
      // The meanie's fan is drawn over the red: the half of the whole field with more red left
      // is the one it is not in.
      const left = await page.evaluate(`(() => { const i = zt.grab();
          return zt.share(i, zt.RED, 40, 30, 320, 321) >= zt.share(i, zt.RED, 320, 30, 600, 321);
        })()`);
      const side = left ? 'ArrowLeft' : 'ArrowRight';
      let x = lane.x;
      const near = left ? 'm.x <= 124' : 'm.x >= 516';
      if (!(left ? x <= 124 : x >= 516)) {
        await page.keyboard.press(side);
        const corner = await waitFor(page, `(m => m && ${near} && m)(zt.markerOnLane(i))`,
                                     'marker near a corner', 10000).catch(() => null);
        if (!corner) {  // zapped on the way along the lane
          console.error(`# try ${attempt}: the marker did not reach the corner`);
          continue;
        }
        ({x} = corner);
      }
      await page.keyboard.press(up ? 'ArrowUp' : 'ArrowDown');
      const depth = 48;
      const band = left ? [Math.max(x - 24, 42), x + 8] : [x - 8, Math.min(x + 24, 598)];
      const inField = await waitFor(
          page, `zt.runFromEdge(i, ${band}, ${up}) >= ${depth}`, 'the cut into the field', 3000)
          .catch(() => false);
      if (!inField) {  // zapped on the way in
        console.error(`# try ${attempt}: the cut did not go ${depth} pixels into the field`);
        continue;
      }
      await page.keyboard.press(side);
      const columns = left ? [AREA.left + 2, AREA.left + 30] : [AREA.right - 30, AREA.right - 2];
      const box = up ? [columns[0], AREA.bottom - 16, columns[1], AREA.bottom - 2]
                     : [columns[0], AREA.top + 2, columns[1], AREA.top + 16];
      claimed = await waitFor(page, `zt.field(i) && zt.share(i, zt.RED, ${box}) === 0 &&
                                     {rest: zt.share(i, zt.RED, 160, 70, 480, 280)}`,
                              'the corner claimed', 5000).catch(() => null);
      if (!claimed) console.error(`# try ${attempt}: the cut claimed no corner`);
    }
    assert.ok(claimed, 'a corner cut claimed its corner');
    assert.ok(claimed.rest > 0.9, `the rest of the field is still red (${claimed.rest})`);
    await shoot(page, 'corner');
    ok('arrow keys steer, and a corner cut claims its corner');

    const played = await state(page);
    // Esc, S: the result on the score screen; N leaves, and the result is kept in the browser.
    await page.keyboard.press('Escape');
    await waitFor(page, 'zt.panel(i)', 'the play-again menu');
    await page.keyboard.press('KeyS');
    const rowDiffers = await waitFor(page, 'zt.scoresDrawn(i) && zt.firstRowDiffersFromLast(i) + 1',
                                     'the score screen', 20000) - 1;
    assert.ok(rowDiffers > 100, 'the first row of the table holds something other than NoName');
    await page.evaluate(() => zt.keep('result'));
    const result = await page.evaluate(() => zt.base64('result'));
    await shoot(page, 'scores');
    await page.keyboard.press('Space');
    await waitFor(page, 'zt.panel(i)', 'the play-again menu again');
    // The menu takes its keys once it is drawn: N again until the game has ended.
    const leaveBy = Date.now() + 10000;
    for (let s = await state(page); s.ended === null || s.syncs === 0; s = await state(page)) {
      if (Date.now() > leaveBy) {
        await shoot(page, 'failed-leave');
        throw new Error(`N did not leave the game: ${JSON.stringify(s)}`);
      }
      if (s.ended === null) await page.keyboard.press('KeyN');
      await new Promise((r) => setTimeout(r, 300));
    }
    const saved = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/zorbik/zorbik.scr')));
    assert.equal(saved.split(/\r?\n/)[0], NAME, 'the score file holds the result first');
    ok('N leaves the game with its result saved');

    await page.reload({waitUntil: 'load'});
    await page.waitForFunction(() => zorbik.firstPictureMs > 0, {timeout: 10000});
    const file = await page.evaluate(() => new TextDecoder().decode(FS.readFile('/zorbik/zorbik.scr')));
    assert.equal(file, saved, 'the reloaded page reads the same score file');
    await page.evaluate((b64) => zt.keep('result', b64), result);
    await page.keyboard.press('KeyS');
    await waitFor(page, `zt.scoresDrawn(i) && (zt.best.scores = Math.min(zt.best.scores ?? 1e9,
                          zt.differing(i, zt.golden.result))) === 0`,
                  'the same score screen after the reload', 20000)
        .catch(async (e) => {
          throw new Error(`${e.message}: ${await page.evaluate(() => zt.best.scores)} pixels differ at best`);
        });
    await shoot(page, 'scores-after-reload');
    ok('a reload still shows the result on the score screen');

    // Replays: each golden one played through in the browser ends as on the desktop; the game
    // just played downloads as a replay that plays back to its own result; a file opened with
    // the page's picker is watched, and Esc ends it.
    const replays = path.join(goldenDir, '..', 'replays');
    const goldens = fs.readdirSync(replays).filter((f) => f.endsWith('.zrp')).sort();
    assert.ok(goldens.length > 0, 'golden replays are there');
    const playThrough = async (bytes) => {
      await page.evaluate((b64) => zorbik.verifyReplay(b64), bytes.toString('base64'));
      return page.waitForFunction(() => zorbik.replay, {timeout: 60000}).then((h) => h.jsonValue());
    };
    for (const f of goldens) {
      const r = await playThrough(fs.readFileSync(path.join(replays, f)));
      const expected = fs.readFileSync(path.join(replays, f.replace(/\.zrp$/, '.expected')), 'utf8').trim();
      assert.equal(r.result, 'as recorded', `${f} went as recorded`);
      assert.equal(`${r.name}: score ${r.score}, level ${r.level}`, expected, `${f} ends as on the desktop`);
    }
    const replayDownloads = fs.mkdtempSync(path.join(os.tmpdir(), 'zorbik-downloads-'));
    await (await browser.target().createCDPSession()).send(
        'Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: replayDownloads});
    await page.click('#download-replay');
    const last = path.join(replayDownloads, 'zorbik-last.zrp');
    for (const deadline = Date.now() + 5000; !fs.existsSync(last) && Date.now() < deadline;) {
      await new Promise((r) => setTimeout(r, 20));
    }
    assert.ok(fs.existsSync(last), 'the last game downloads as zorbik-last.zrp');
    if (shotsDir) fs.copyFileSync(last, path.join(shotsDir, 'zorbik-last.zrp'));
    const mine = await playThrough(fs.readFileSync(last));
    const row = saved.split(/\r?\n/);
    assert.equal(mine.result, 'as recorded', 'the game played here plays back as recorded');
    assert.equal(mine.name, NAME, 'the replay is of the game played here');
    assert.equal(mine.score, Number(row[1]), 'and ends with its score');
    assert.equal(mine.level, Number(row[2]), 'and its level');
    // ... and the desktop game plays it back to the same end.
    const desktop = process.env.ZORBIK_DESKTOP;
    if (desktop) {
      const line = execFileSync(desktop, ['--verify', last], {encoding: 'utf8'}).trim();
      assert.equal(line, `${NAME}: score ${mine.score}, level ${mine.level}`,
                   'the desktop game plays the browser\'s replay to the same end');
    }
    const picker = await page.$('#open-replay');
    await picker.uploadFile(path.join(replays, goldens[0]));
    await page.waitForFunction(() => zorbik.replay === null, {timeout: 5000});
    await waitFor(page, `zt.differing(i, zt.golden.result) > 1000`, 'the replay on the screen', 10000);
    await shoot(page, 'replay');
    await page.keyboard.press('Escape');
    const watched = await page.waitForFunction(() => zorbik.replay, {timeout: 10000}).then((h) => h.jsonValue());
    assert.equal(watched.result, 'stopped', 'Esc ends a replay being watched');
    await waitFor(page, 'zt.differing(i, zt.golden.result) === 0', 'the score screen back after the replay', 10000);
    fs.rmSync(replayDownloads, {recursive: true, force: true});
    ok(`${goldens.length} golden replays end in the browser as on the desktop; the game played ` +
       `here downloads and plays back to its result${desktop ? ', in the desktop game too' : ''}; ` +
       'a replay opened is watched, Esc ends it');

    console.log(`figures: first picture ${first.firstPictureMs.toFixed(0)} ms after the page ` +
                `began; longest hold of the page by the game after start-up, in play ` +
                `${played.longestHoldMs.toFixed(1)} ms`);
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
