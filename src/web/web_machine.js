// The browser machine's calls into the page (emscripten library). The page's own code is
// page.js, which runs before these are called.
mergeInto(LibraryManager.library, {
  zorbik_wait_event: function(timeoutMs) {
    return Asyncify.handleSleep(function(wakeUp) { ZorbikPage.sleep(timeoutMs, wakeUp); });
  },
  zorbik_take_event: function(out) {
    var e = ZorbikPage.events.shift();
    if (!e) return 0;
    HEAP32[out >> 2] = e.type;
    HEAP32[(out + 4) >> 2] = e.modifiers | 0;
    HEAP32[(out + 8) >> 2] = e.repeat ? 1 : 0;
    stringToUTF8(e.code || '', out + 12, 32);
    stringToUTF8(e.key || '', out + 44, 32);
    return 1;
  },
  zorbik_present: function(
      rgba, x, y, width, height) { ZorbikPage.present(rgba, x, y, width, height); },
  zorbik_tone: function(hz, gameMs) { ZorbikPage.tone(hz, gameMs); },
  zorbik_speaker_paused: function(paused) { ZorbikPage.speakerPaused(paused !== 0); },
  zorbik_sync_files: function() { ZorbikPage.syncFiles(); },
  zorbik_toggle_fullscreen: function() { ZorbikPage.toggleFullscreen(); },
  zorbik_save_screenshot: function() { ZorbikPage.saveScreenshot(); },
  zorbik_report_clock: function(gameMs, paused) { ZorbikPage.reportClock(gameMs, paused !== 0); },
  zorbik_game_ended: function(code) { ZorbikPage.gameEnded(code); },
  // A zlib stream unpacked by the browser's own inflater: the unpacked length, or -1 for a
  // damaged stream or one longer than destLen.
  zorbik_inflate: function(source, sourceLen, dest, destLen) {
    return Asyncify.handleSleep(function(wakeUp) {
      var packed = HEAPU8.slice(source, source + sourceLen);
      var stream = new Blob([packed]).stream().pipeThrough(new DecompressionStream('deflate'));
      new Response(stream).arrayBuffer().then(
          function(buffer) {
            var bytes = new Uint8Array(buffer);
            if (bytes.length > destLen) return wakeUp(-1);
            HEAPU8.set(bytes, dest);
            wakeUp(bytes.length);
          },
          function() { wakeUp(-1); });
    });
  },
  zorbik_replay_result: function(
      result, name, score,
      level) { ZorbikPage.replayResult(result, UTF8ToString(name), score, level); },
});
