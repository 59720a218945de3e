// Looks at the game's canvas from inside the page, where a read of its 640x350 pixels costs a
// millisecond or two. Installed in every page the test opens, as window.zt.
window.zt = (() => {
  const W = 640, H = 350;
  const RED = [170, 0, 0], BLUE = [0, 0, 170], BLACK = [0, 0, 0], YELLOW = [255, 255, 85];
  const AREA = {left: 40, top: 30, right: 600, bottom: 321};
  const BOTTOM_LANE = [325, 336], TOP_LANE = [19, 24];
  const golden = {};
  const grab = () => {
    const c = document.getElementById('screen');
    return c.getContext('2d', {willReadFrequently: true}).getImageData(0, 0, W, H).data;
  };
  const is = (img, x, y, c) => {
    const i = (y * W + x) * 4;
    return img[i] === c[0] && img[i + 1] === c[1] && img[i + 2] === c[2];
  };
  const share = (img, colour, left, top, right, bottom) => {
    let n = 0, all = 0;
    for (let y = top; y <= bottom; ++y) {
      for (let x = left; x <= right; ++x, ++all) n += is(img, x, y, colour) ? 1 : 0;
    }
    return n / all;
  };
  const differing = (a, b) => {
    let n = 0;
    for (let i = 0; i < a.length; i += 4) {
      if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
    }
    return n;
  };
  const yellowIn = (img, left, top, right, bottom) => {
    let sx = 0, sy = 0, n = 0;
    for (let y = top; y <= bottom; ++y) {
      for (let x = left; x <= right; ++x) {
        if (is(img, x, y, YELLOW)) sx += x, sy += y, ++n;
      }
    }
    return n ? {x: Math.round(sx / n), y: Math.round(sy / n), n} : null;
  };
  // The row of the Yellow pixel furthest into the field (up: the highest) in a box.
  const yellowTip = (img, left, top, right, bottom, up) => {
    for (let k = 0; k <= bottom - top; ++k) {
      const y = up ? top + k : bottom - k;
      for (let x = left; x <= right; ++x) {
        if (is(img, x, y, YELLOW)) return y;
      }
    }
    return null;
  };
  // The longest run of pixels other than Red that a column from left to right has from the
  // field's bottom edge up (up) or from its top edge down: a cut's trail, which meanies' lines
  // crossing the columns hardly make.
  const runFromEdge = (img, left, right, up) => {
    let longest = 0;
    for (let x = left; x <= right; ++x) {
      let n = 0;
      for (let y = up ? AREA.bottom : AREA.top; y >= AREA.top && y <= AREA.bottom; y += up ? -1 : 1) {
        if (is(img, x, y, RED)) break;
        ++n;
      }
      longest = Math.max(longest, n);
    }
    return longest;
  };
  const markerOnLane = (img) => {
    const bottom = yellowIn(img, 0, BOTTOM_LANE[0], W - 1, BOTTOM_LANE[1]);
    if (bottom) return {...bottom, lane: 'bottom'};
    const top = yellowIn(img, 0, TOP_LANE[0], W - 1, TOP_LANE[1]);
    return top ? {...top, lane: 'top'} : null;
  };
  const signIn = (i) => is(i, 300, 200, RED) && is(i, 600, 250, BLACK) && is(i, 320, 100, RED);
  const stopwatch = (i) => is(i, 5, 5, BLUE) && is(i, 600, 250, BLUE);
  const panel = (i) => is(i, 100, 70, BLUE) && is(i, 562, 150, BLACK) && is(i, 115, 85, RED);
  const field = (i) => is(i, 5, 200, BLUE) && is(i, 635, 200, BLUE) && is(i, 20, 340, BLUE) &&
                       !panel(i);
  const scores = (i) => is(i, 5, 5, BLACK) && is(i, 300, 150, BLUE) && is(i, 100, 300, BLUE);
  // The score screen with all its rows drawn: "Press Any Key" under the table.
  const scoresDrawn = (i) => scores(i) && share(i, RED, 240, 338, 400, 348) > 0;
  // The first row of the table (the best result) and the last, which a fresh table fills with
  // "NoName" and 0s as it does every row.
  const firstRowDiffersFromLast = (i) => {
    let n = 0;
    for (let y = 138; y <= 160; ++y) {
      for (let x = 100; x <= 560; ++x) {
        const a = (y * W + x) * 4, b = ((y + 168) * W + x) * 4;
        if (i[a] !== i[b] || i[a + 1] !== i[b + 1] || i[a + 2] !== i[b + 2]) ++n;
      }
    }
    return n;
  };
  const base64 = (name) => {
    const bytes = golden[name];
    let s = '';
    for (let k = 0; k < bytes.length; k += 0x8000) {
      s += String.fromCharCode.apply(null, bytes.subarray(k, k + 0x8000));
    }
    return btoa(s);
  };
  // Remembers a picture under a name: the canvas now, or RGBA bytes given in base64.
  const keep = (name, base64) => {
    if (base64 === undefined) {
      golden[name] = grab().slice();
    } else {
      const s = atob(base64);
      const bytes = new Uint8ClampedArray(s.length);
      for (let i = 0; i < s.length; ++i) bytes[i] = s.charCodeAt(i);
      golden[name] = bytes;
    }
  };
  return {W, H, RED, AREA, golden, grab, is, share, differing, yellowIn, yellowTip, runFromEdge, markerOnLane,
          signIn, stopwatch, panel, field, scores, scoresDrawn, firstRowDiffersFromLast, keep, base64,
          best: {}};
})();
