// The page's side of the browser machine: the canvas, the keyboard, the sound, the pause, the
// page's storage and the page's own buttons. Runs before the game starts (emscripten pre-js);
// window.zorbik holds what a test or a curious player may read.
var ZorbikPage = (function() {
  var kWidth = 640, kHeight = 350;
  // The speaker's loudness (the desktop's amplitude of 6000 in 16 bits), and how far behind the
  // game's clock a tone change sounds, so that its time can be kept to the sample.
  var kLevel = 6000 / 32768, kLatency = 0.02;
  // How long the game may run before a hold of the page counts: the start builds the tables.
  var kStartUpMs = 2000;

  var canvas = document.getElementById('screen');
  var context = canvas.getContext('2d', {alpha: false, desynchronized: true});
  var note = document.getElementById('note');
  var state = {
    tones: [], toneAnchors: 0, clockMs: 0, paused: false, soundState: 'off', firstPictureMs: -1,
    longestHoldMs: 0, holds: 0, syncs: 0, ended: null, screenshots: 0,
    // How late the timed sleeps woke, in ms: their count, the sum and the latest.
    late: {count: 0, sumMs: 0, maxMs: 0},
    replay: null
  };
  window.zorbik = state;

  // --- Waking the game: a message is the browser's turn without the timers' 4 ms floor for
  // nested timers, and a timer set from a message is not nested, so it keeps its 1 ms grain.
  var events = [];
  var pendingWake = null, wakeTimer = 0, afterMessage = null, heldSince = -1, wakeAt = -1;
  var channel = new MessageChannel();
  channel.port1.onmessage = function() {
    var f = afterMessage;
    afterMessage = null;
    if (f) f();
  };
  function wake() {
    if (!pendingWake) return;
    var w = pendingWake;
    pendingWake = null;
    afterMessage = null;
    if (wakeTimer) clearTimeout(wakeTimer);
    wakeTimer = 0;
    heldSince = performance.now();
    if (wakeAt >= 0 && !events.length) {
      var late = heldSince - wakeAt;
      ++state.late.count;
      state.late.sumMs += late;
      state.late.maxMs = Math.max(state.late.maxMs, late);
    }
    wakeAt = -1;
    w();
  }
  function sleep(timeoutMs, wakeUp) {
    var now = performance.now();
    if (heldSince >= 0 && now > kStartUpMs) {
      state.longestHoldMs = Math.max(state.longestHoldMs, now - heldSince);
      ++state.holds;
    }
    heldSince = -1;
    pendingWake = wakeUp;
    wakeAt = timeoutMs > 0 ? now + timeoutMs : -1;
    // A timer of 4 ms or more is never held longer by the browser's floor, so it needs no message.
    if (timeoutMs >= 4 && !events.length) {
      wakeTimer = setTimeout(wake, Math.round(timeoutMs));
      return;
    }
    afterMessage = function() {
      if (events.length || (timeoutMs >= 0 && timeoutMs < 0.5)) {
        wake();
      } else if (timeoutMs > 0) {
        wakeTimer = setTimeout(wake, Math.round(timeoutMs));
      }
    };
    channel.port2.postMessage(0);
  }
  function post(e) {
    events.push(e);
    wake();
  }

  // --- The keyboard.
  function modifiers(e) {
    var m = 0;
    if (e.shiftKey) m |= 1;
    if (e.ctrlKey) m |= 2;
    if (e.altKey) m |= 4;
    if (e.getModifierState && e.getModifierState('AltGraph')) m |= 8;
    if (e.getModifierState && e.getModifierState('NumLock')) m |= 16;
    if (e.metaKey) m |= 32;
    return m;
  }
  // The browser keeps its reload, its developer tools and the system's keys; every other key,
  // arrows, Space, F1, Backspace and Tab among them, is the game's.
  function browsersKey(e) {
    return e.metaKey || e.code === 'F5' || (e.ctrlKey && e.shiftKey && e.code === 'KeyI');
  }
  window.addEventListener('keydown', function(e) {
    startSound();
    if (browsersKey(e)) return;
    e.preventDefault();
    post({type: 1, code: e.code, key: e.key, modifiers: modifiers(e), repeat: e.repeat});
  }, true);
  window.addEventListener('keyup', function(e) {
    if (browsersKey(e)) return;
    e.preventDefault();
    post({type: 2, code: e.code, key: e.key, modifiers: modifiers(e), repeat: false});
  }, true);
  window.addEventListener('pointerdown', startSound, true);
  // A player who turns to another tab or window finds the game where they left it.
  window.addEventListener('blur', function() { post({type: 3}); });
  document.addEventListener('visibilitychange', function() {
    if (document.visibilityState === 'hidden') post({type: 3});
  });
  // A page opened in a tab behind others starts paused.
  if (document.visibilityState === 'hidden') post({type: 3});
  window.addEventListener('pagehide', function() { syncFiles(); });

  // --- The picture.
  var image = null, imagePtr = -1;
  function present(ptr, x, y, width, height) {
    if (!image || imagePtr !== ptr || image.data.buffer !== HEAPU8.buffer) {
      image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, ptr, kWidth * kHeight * 4),
                            kWidth, kHeight);
      imagePtr = ptr;
    }
    context.putImageData(image, 0, 0, x, y, width, height);
    if (state.firstPictureMs < 0) state.firstPictureMs = performance.now();
  }
  // The largest 4:3 box the page holds, in whole device pixels.
  function fit() {
    var ratio = window.devicePixelRatio || 1;
    var w = window.innerWidth, h = window.innerHeight;
    var width = Math.min(w, h * 4 / 3);
    var deviceWidth = Math.max(4, Math.floor(width * ratio / 4) * 4);
    canvas.style.width = deviceWidth / ratio + 'px';
    canvas.style.height = deviceWidth * 3 / 4 / ratio + 'px';
  }
  window.addEventListener('resize', fit);
  fit();

  function toggleFullscreen() {
    var frame = document.getElementById('frame');
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (frame.requestFullscreen) {
      frame.requestFullscreen().catch(function() {});
    }
  }
  document.getElementById('fullscreen').addEventListener('click', function(e) {
    toggleFullscreen();
    e.currentTarget.blur();
  });

  // F12: the canvas as shown, numbered after the last one this browser saved.
  function saveScreenshot() {
    var n = ++state.screenshots;
    try {
      n = (parseInt(localStorage.getItem('zorbik-screenshot') || '0', 10) || 0) + 1;
      localStorage.setItem('zorbik-screenshot', String(n));
    } catch (e) {
      // A page without storage counts from its start.
    }
    var name = 'zorbik-' + String(n).padStart(4, '0') + '.png';
    canvas.toBlob(function(blob) {
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 10000);
    }, 'image/png');
  }

  // --- The speaker: a square wave whose changes are set on the audio clock at the time the
  // game's clock gave them, a fixed latency later. Browsers sound only after a key or a click.
  var audio = null, oscillator = null, gain = null, analyser = null;
  var toneHz = 0, silent = false, offset = null;
  function startSound() {
    if (audio) {
      if (audio.state === 'suspended') audio.resume();
      return;
    }
    var Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    audio = new Context({latencyHint: 'interactive'});
    oscillator = audio.createOscillator();
    oscillator.type = 'square';
    gain = audio.createGain();
    gain.gain.value = 0;
    analyser = audio.createAnalyser();
    analyser.fftSize = 2048;
    oscillator.connect(gain);
    gain.connect(analyser);
    analyser.connect(audio.destination);
    oscillator.start();
    audio.onstatechange = function() { state.soundState = audio.state; };
    state.soundState = audio.state;
    if (audio.state === 'suspended') audio.resume();
    note.hidden = true;
    if (toneHz && !silent) setNow(toneHz);
  }
  function setNow(hz) {
    var now = audio.currentTime;
    gain.gain.cancelScheduledValues(now);
    oscillator.frequency.cancelScheduledValues(now);
    if (hz > 0) oscillator.frequency.setValueAtTime(hz, now);
    gain.gain.setValueAtTime(hz > 0 ? kLevel : 0, now);
  }
  function tone(hz, gameMs) {
    // Each change as the game gave it and, once the sound runs, the audio clock's time it sounds.
    var entry = {hz: hz, ms: gameMs, at: null};
    state.tones.push(entry);
    if (state.tones.length > 500) state.tones.splice(0, 250);
    toneHz = hz;
    if (!audio || silent) return;
    var t = gameMs / 1000, now = audio.currentTime;
    var when = offset === null ? 0 : t + offset;
    // The two clocks are tied at the first tone and again whenever they have drifted apart (a
    // pause stops the game's clock, not the audio's).
    if (offset === null || when < now - 0.015 || when > now + 0.05) {
      offset = now - t;
      when = now;
      ++state.toneAnchors;
    }
    when += kLatency;
    entry.at = when;
    if (hz > 0) {
      oscillator.frequency.setValueAtTime(hz, when);
      gain.gain.setValueAtTime(kLevel, when);
    } else {
      gain.gain.setValueAtTime(0, when);
    }
  }
  function speakerPaused(paused) {
    silent = paused;
    if (!audio) return;
    offset = null;
    setNow(paused ? 0 : toneHz);
  }
  // The loudest sample the speaker sends out now, for tests.
  state.soundLevel = function() {
    if (!analyser) return 0;
    var samples = new Float32Array(analyser.fftSize);
    analyser.getFloatTimeDomainData(samples);
    var peak = 0;
    for (var i = 0; i < samples.length; ++i) peak = Math.max(peak, Math.abs(samples[i]));
    return peak;
  };

  // --- The page's storage: the score file lives in IndexedDB, read before the game starts and
  // written whenever the game has saved and when the page goes away.
  var syncing = false, syncAgain = false;
  function syncFiles() {
    if (typeof FS === 'undefined' || !state.storageReady) return;
    if (syncing) {
      syncAgain = true;
      return;
    }
    syncing = true;
    FS.syncfs(false, function(err) {
      syncing = false;
      if (!err) ++state.syncs;
      if (syncAgain) {
        syncAgain = false;
        syncFiles();
      }
    });
  }
  // A page that cannot load its wasm (opened from the disk, say) says so instead of staying black.
  function cannotStart(what) {
    if (state.firstPictureMs >= 0) return;
    note.textContent = 'The game could not start: ' + what + '. It needs its folder served ' +
                       'over http or https.';
    note.hidden = false;
  }
  Module.onAbort = cannotStart;
  window.addEventListener('unhandledrejection', function(e) { cannotStart(String(e.reason)); });
  // Browsers give a page opened from the disk no wasm at all.
  if (location.protocol === 'file:') cannotStart('a page opened from the disk gets no wasm');
  Module.preRun = Module.preRun || [];
  Module.preRun.push(function() {
    FS.mkdir('/zorbik');
    FS.mount(IDBFS, {}, '/zorbik');
    addRunDependency('zorbik-storage');
    FS.syncfs(true, function(err) {
      state.storageReady = true;
      if (err) console.warn('Zorbik: the scores kept in this browser could not be read', err);
      removeRunDependency('zorbik-storage');
    });
  });

  function reportClock(gameMs, paused) {
    state.clockMs = gameMs;
    state.paused = paused;
  }
  // --- Replays: the last game downloaded; a file opened (or dropped on the page) is watched.
  function openReplay(bytes, watch) {
    FS.writeFile('/tmp/replay.zrp', bytes);
    state.replay = null;
    post({type: watch ? 4 : 5});
  }
  function replayResult(result, name, score, level) {
    var results = ['as recorded', 'went another way', 'stopped', 'not a replay this game reads'];
    state.replay = {result: results[result], name: name, score: score, level: level};
  }
  // Played through as fast as it goes, for tests: the outcome lands in zorbik.replay.
  state.verifyReplay = function(base64) {
    var s = atob(base64), bytes = new Uint8Array(s.length);
    for (var i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
    openReplay(bytes, false);
  };
  function readAndWatch(file) {
    if (!file) return;
    file.arrayBuffer().then(function(buffer) { openReplay(new Uint8Array(buffer), true); });
  }
  var picker = document.getElementById('open-replay');
  picker.addEventListener('change', function() {
    readAndWatch(picker.files[0]);
    picker.value = '';
    picker.blur();
  });
  window.addEventListener('dragover', function(e) { e.preventDefault(); });
  window.addEventListener('drop', function(e) {
    e.preventDefault();
    readAndWatch(e.dataTransfer.files[0]);
  });
  document.getElementById('download-replay').addEventListener('click', function(e) {
    e.currentTarget.blur();
    var path = '/zorbik/zorbik-replays/last.zrp';
    if (!FS.analyzePath(path).exists) {
      note.textContent = 'No game played yet in this browser: nothing to download.';
      note.hidden = false;
      return;
    }
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([FS.readFile(path)], {type: 'application/octet-stream'}));
    a.download = 'zorbik-last.zrp';
    document.body.appendChild(a);
    a.click();
    a.remove();
  });

  function gameEnded(code) {
    state.ended = code;
    syncFiles();
    note.textContent = 'The game has ended. Reload the page to play again.';
    note.hidden = false;
  }

  return {
    events: events, sleep: sleep, present: present, tone: tone, speakerPaused: speakerPaused,
    syncFiles: syncFiles, toggleFullscreen: toggleFullscreen, saveScreenshot: saveScreenshot,
    reportClock: reportClock, gameEnded: gameEnded, replayResult: replayResult
  };
})();
