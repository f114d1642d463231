// The few places where the browser's SDL 1.2 does less than desktop SDL and
// the window program would show it: linked into the page with --js-library.

// Kept under another name so that the screen's fill below can call it.
var browserFillRect = LibraryManager.library.SDL_FillRect;

mergeInto(LibraryManager.library, {
  // The browser's SDL has no SDL_DisplayFormat; its surfaces all share one
  // format, alpha included, so the alpha variant is the same conversion.
  SDL_DisplayFormat__sig: 'ii',
  SDL_DisplayFormat: 'SDL_DisplayFormatAlpha',

  // The browser's SDL reads a colour's top byte as alpha, but the screen of
  // a desktop program has no alpha: a fill of 0x221122 there is opaque.
  $browserFillRect__deps: ['$SDL'],
  $browserFillRect: browserFillRect,
  SDL_FillRect__deps: ['$SDL', '$browserFillRect'],
  SDL_FillRect: function(surf, rect, color) {
    return browserFillRect(surf, rect, surf == SDL.screen ? color | 0xff000000 : color);
  },

  // The browser's SDL ignores colour keys. Turning the key's pixels
  // transparent once, when the key is set, makes every later blit skip them.
  SDL_SetColorKey__deps: ['$SDL'],
  SDL_SetColorKey: function(surf, flag, key) {
    if (!(flag & 0x20000 /* SDL_SRCCOLORKEY in these headers */)) return 0;
    var data = SDL.surfaces[surf];
    var image = data.ctx.getImageData(0, 0, data.width, data.height);
    var pixels = image.data;
    for (var i = 0; i < pixels.length; i += 4) {
      var rgb = pixels[i] | pixels[i + 1] << 8 | pixels[i + 2] << 16;
      if (rgb == (key & 0xffffff)) pixels[i + 3] = 0;
    }
    data.ctx.putImageData(image, 0, 0);
    return 0;
  },

  // The page shows the caption above the canvas, as a window's title bar,
  // and keeps its own title; without the page's hook it becomes the title.
  SDL_WM_SetCaption__sig: 'vii',
  SDL_WM_SetCaption: function(title, icon) {
    if (!title) return;
    if (Module['setCaption']) Module['setCaption'](UTF8ToString(title));
    else setWindowTitle(UTF8ToString(title));
  },

  // The browser's SDL leaves its event listeners on the page when the
  // program ends, and with them the whole finished instance; SDL_Quit takes
  // them off, so that the page takes its keys again and can start another
  // run. These are all that SDL_Init and SDL_SetVideoMode add.
  SDL_Quit__deps: ['$SDL'],
  SDL_Quit: function() {
    var keyboard = Module['keyboardListeningElement'] || document;
    ['keydown', 'keyup', 'keypress'].forEach(function(type) {
      keyboard.removeEventListener(type, SDL.receiveEvent);
    });
    window.removeEventListener('focus', SDL.receiveEvent);
    window.removeEventListener('blur', SDL.receiveEvent);
    document.removeEventListener('visibilitychange', SDL.receiveEvent);
    window.removeEventListener('unload', SDL.receiveEvent);
    var canvas = Module['canvas'];
    if (!canvas) return;
    ['touchstart', 'touchend', 'touchmove', 'mousedown', 'mouseup', 'mousemove', 'DOMMouseScroll',
     'mousewheel', 'wheel', 'mouseout'].forEach(function(type) {
      canvas.removeEventListener(type, SDL.receiveEvent, true);
    });
  },
});
