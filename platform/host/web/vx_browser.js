// The page's side of the browser host (BrowserHost.cpp) and of the browser's text (BrowserFont.cpp).
mergeInto(LibraryManager.library, {
  $VXWEB: {
    canvas: null,
    context: null,
    // A zero-delay turn for the browser: a message to ourselves runs after the tasks already
    // queued (input, timers, painting) without the clamping of setTimeout(0).
    channel: null,
    waiting: [],
    getCanvas: function () {
      if (!VXWEB.canvas) {
        VXWEB.canvas = Module['canvas'] || document.getElementById('canvas');
        VXWEB.context = VXWEB.canvas.getContext('2d', { alpha: false });
      }
      return VXWEB.canvas;
    },
    // The bar of the program's keys on a touch screen (shell.html's #vx-keys), made once.
    keys: undefined,
    keyBar: function () {
      if (VXWEB.keys !== undefined) return VXWEB.keys;
      VXWEB.keys = null;
      var bar = document.getElementById('vx-keys');
      var touch = (navigator.maxTouchPoints || 0) > 0 ||
        (window.matchMedia && window.matchMedia('(pointer: coarse)').matches);
      if (!bar || !touch) return null;
      var keys = [['Space', ' ', 'Space'], ['Digit1', '1', '1'], ['Digit2', '2', '2'], ['Digit3', '3', '3'],
                  ['Digit4', '4', '4'], ['KeyS', 's', 'S'], ['F11', 'F11', 'F11']];
      keys.forEach(function (k) {
        var b = document.createElement('button');
        b.type = 'button';
        b.textContent = k[2];
        b.dataset.code = k[0];
        // A press of the key, as the keyboard would give it: the page's key events are what the
        // program reads, and the tap is the gesture fullscreen needs.
        b.addEventListener('click', function (e) {
          e.preventDefault();
          ['keydown', 'keyup'].forEach(function (type) {
            window.dispatchEvent(new KeyboardEvent(type, { code: k[0], key: k[1], bubbles: true, cancelable: true }));
          });
        });
        bar.appendChild(b);
      });
      bar.hidden = false;
      VXWEB.keys = bar;
      return bar;
    },
    // The page's size for the program: the window's, less the key bar.
    size: function () {
      var bar = VXWEB.keyBar();
      var w = Math.floor(window.innerWidth), h = Math.floor(window.innerHeight) - (bar ? bar.offsetHeight : 0);
      return [Math.max(0, w), Math.max(0, h)];
    },
    // Below this the program's texts and window cannot be made out: the page says so instead.
    minWidth: 320,
    minHeight: 240,
    checkSize: function () {
      var note = document.getElementById('vx-small');
      if (!note) return;
      var size = VXWEB.size();
      var small = size[0] < VXWEB.minWidth || size[1] < VXWEB.minHeight;
      if (small) {
        note.textContent = 'The page is too small for D3D Vellux (' + size[0] + ' \u00d7 ' + size[1] +
          ' pixels): make it at least ' + VXWEB.minWidth + ' \u00d7 ' + VXWEB.minHeight + '.';
      }
      if (note.hidden === small) {
        note.hidden = !small;
        if (small) console.warn('[page] too small: ' + size[0] + ' x ' + size[1]);
      }
    },
    turn: function (wakeUp) {
      if (!VXWEB.channel) {
        VXWEB.channel = new MessageChannel();
        VXWEB.channel.port1.onmessage = function () {
          var w = VXWEB.waiting.shift();
          if (w) w();
        };
      }
      VXWEB.waiting.push(wakeUp);
      VXWEB.channel.port2.postMessage(0);
    },
  },

  vx_web_now: function () {
    return performance.now();
  },

  vx_web_desktop__deps: ['$VXWEB'],
  vx_web_desktop: function (w, h) {
    var size = VXWEB.size();
    VXWEB.checkSize();
    HEAP32[w >> 2] = size[0];
    HEAP32[h >> 2] = size[1];
  },

  // The browser's own fullscreen for the page, asked for or left. Asking needs a user's gesture
  // shortly before (the key that switched to fullscreen); without one the browser refuses and the
  // program's fullscreen window covers the page as it is.
  // Returns 1 when it asked the browser to leave its fullscreen (a change is then due).
  vx_web_fullscreen: function (on) {
    var d = document;
    try {
      if (on && !d.fullscreenElement && d.documentElement.requestFullscreen) {
        var p = d.documentElement.requestFullscreen({ navigationUI: 'hide' });
        if (p && p.catch) p.catch(function () {});
      } else if (!on && d.fullscreenElement && d.exitFullscreen) {
        var q = d.exitFullscreen();
        if (q && q.catch) q.catch(function () {});
        return 1;
      }
    } catch (e) {
    }
    return 0;
  },

  vx_web_show__deps: ['$VXWEB'],
  vx_web_show: function (rgba, width, height, x, y, w, h) {
    var canvas = VXWEB.getCanvas();
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
      VXWEB.context = canvas.getContext('2d', { alpha: false });
    }
    if (w <= 0 || h <= 0) return;
    var t0 = performance.now();
    var image = new ImageData(new Uint8ClampedArray(HEAPU8.buffer, rgba, width * height * 4), width, height);
    VXWEB.context.putImageData(image, 0, 0, x, y, w, h);
    // For the benchmark (bench/web.py): the images written into the canvas, the time spent in
    // writing them and in the browser's turns.
    Module['vxPuts'] = (Module['vxPuts'] || 0) + 1;
    Module['vxShowMs'] = (Module['vxShowMs'] || 0) + (performance.now() - t0);
  },

  // The program's presents (each a frame it finished), counted before each turn of the browser.
  vx_web_presented: function (count) {
    Module['vxFrames'] = (Module['vxFrames'] || 0) + count;
  },

  vx_web_place__deps: ['$VXWEB'],
  vx_web_place: function (left, top, width, height, visible) {
    var canvas = VXWEB.getCanvas();
    canvas.style.left = left + 'px';
    canvas.style.top = top + 'px';
    canvas.style.width = width + 'px';
    canvas.style.height = height + 'px';
    canvas.style.display = visible && width > 0 && height > 0 ? 'block' : 'none';
  },

  vx_web_title: function (title) {
    document.title = UTF8ToString(title);
  },

  // A message box in the page's dialog (shell.html's vxDialog); the program waits for the button,
  // whose index it gets (the labels are given one a line).
  vx_web_message_box: function (text, caption, labels) {
    var t = UTF8ToString(text), c = UTF8ToString(caption), buttons = UTF8ToString(labels).split('\n');
    console.warn('[message box] ' + c + ': ' + t);
    Module['vxMessageBoxes'] = (Module['vxMessageBoxes'] || 0) + 1;
    return Asyncify.handleSleep(function (wakeUp) {
      if (typeof vxDialog === 'function') {
        vxDialog(c, t, buttons, function (i) { wakeUp(i); });
      } else if (buttons.length > 1) {
        wakeUp(window.confirm(c + '\n\n' + t) ? 0 : buttons.length - 1);
      } else {
        window.alert(c + '\n\n' + t);
        wakeUp(0);
      }
    });
  },

  vx_web_yield__deps: ['$VXWEB'],
  vx_web_yield: function (ms) {
    return Asyncify.handleSleep(function (wakeUp) {
      var t0 = performance.now();
      var back = function () {
        Module['vxTurnMs'] = (Module['vxTurnMs'] || 0) + (performance.now() - t0);
        wakeUp();
      };
      if (ms > 0) setTimeout(back, ms);
      else VXWEB.turn(back);
    });
  },

  // The next frame the browser paints, or a tenth of a second where a hidden page paints none.
  vx_web_wait_frame: function () {
    return Asyncify.handleSleep(function (wakeUp) {
      var done = false;
      var go = function () {
        if (!done) {
          done = true;
          wakeUp();
        }
      };
      requestAnimationFrame(go);
      setTimeout(go, 100);
    });
  },
  // ---- The browser's text (BrowserFont.cpp) ----
  $VXFONT: { next: 1, faces: {} },

  vx_font_open__deps: ['$VXFONT'],
  vx_font_open: function (family, em, scaleX, bold, italic, cyrillic, out) {
    var name = UTF8ToString(family).replace(/["\\]/g, '');
    var list = (name ? '"' + name + '", ' : '') + 'sans-serif';
    var canvas = document.createElement('canvas');
    canvas.width = 8;
    canvas.height = 8;
    var ctx = canvas.getContext('2d', { willReadFrequently: true });
    var css = (italic ? 'italic ' : '') + (bold ? 'bold ' : '') + em + 'px ' + list;
    ctx.font = css;
    var decoder = new TextDecoder(cyrillic ? 'windows-1251' : 'windows-1252');
    var chars = [];
    var bytes = new Uint8Array(1);
    for (var c = 0; c < 256; ++c) {
      bytes[0] = c;
      chars.push(decoder.decode(bytes));
    }
    var m = ctx.measureText('Hg');
    var id = VXFONT.next++;
    VXFONT.faces[id] = { css: css, chars: chars, scaleX: scaleX, canvas: canvas, ctx: ctx };
    var sum = 0;
    var letters = 'abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ';
    for (var i = 0; i < letters.length; ++i) sum += ctx.measureText(letters[i]).width;
    var widest = 0;
    for (var k = 32; k < 256; ++k) widest = Math.max(widest, ctx.measureText(chars[k]).width);
    HEAPF64[(out >> 3) + 0] = m.fontBoundingBoxAscent;
    HEAPF64[(out >> 3) + 1] = m.fontBoundingBoxDescent;
    HEAPF64[(out >> 3) + 2] = sum / letters.length;
    HEAPF64[(out >> 3) + 3] = widest;
    return id;
  },

  vx_font_close__deps: ['$VXFONT'],
  vx_font_close: function (id) {
    delete VXFONT.faces[id];
  },

  vx_font_advance__deps: ['$VXFONT'],
  vx_font_advance: function (id, code) {
    var f = VXFONT.faces[id];
    return f.ctx.measureText(f.chars[code]).width * f.scaleX;
  },

  vx_font_draw__deps: ['$VXFONT'],
  vx_font_draw: function (id, codes, pens, count, width, height, ascent, out) {
    var f = VXFONT.faces[id];
    var canvas = f.canvas;
    if (canvas.width < width || canvas.height < height) {
      canvas.width = Math.max(canvas.width, width);
      canvas.height = Math.max(canvas.height, height);
    }
    var ctx = f.ctx;
    ctx.setTransform(1, 0, 0, 1, 0, 0);
    ctx.clearRect(0, 0, canvas.width, canvas.height);
    ctx.font = f.css;
    ctx.fillStyle = '#fff';
    ctx.textBaseline = 'alphabetic';
    for (var i = 0; i < count; ++i) {
      ctx.setTransform(f.scaleX, 0, 0, 1, HEAP32[(pens >> 2) + i], 0);
      ctx.fillText(f.chars[HEAPU8[codes + i]], 0, ascent);
    }
    var data = ctx.getImageData(0, 0, width, height).data;
    for (var p = 0, n = width * height; p < n; ++p) HEAPU8[out + p] = data[p * 4 + 3];
  },
  // ---- What the C library of the page lacks ----
  // The program runs on one thread of the page: one processor, number 0.
  sched_getaffinity: function (pid, size, set) {
    HEAPU8.fill(0, set, set + size);
    if (size > 0) HEAPU8[set] = 1;
    return 0;
  },
  pthread_getaffinity_np: function (thread, size, set) {
    HEAPU8.fill(0, set, set + size);
    if (size > 0) HEAPU8[set] = 1;
    return 0;
  },
});
