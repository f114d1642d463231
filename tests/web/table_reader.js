// Reads what the window program shows on the page's canvas: which table
// cells are highlighted, how many icons each row holds, and the status line.
// Loaded into the page by the test and the bench; each read is one task of
// its own, between two of the program's frames, so it sees a whole frame.
/* global document */

(() => {
  // The program's colours as app/table_colors.h has them, 0xRRGGBB
  // (tests/table_layout_test.cpp checks that they agree).
  const kColors = {
    background: 0x221122, text: 0xfafafa, header: 0x19fa19, cursor: 0xfa1919,
  };
  const rgbOf = (color) => [color >> 16, (color >> 8) & 0xff, color & 0xff];
  const kBackground = rgbOf(kColors.background);
  const kTextColors = [  // the bit each colour sets in a cell
    { bit: 1, rgb: rgbOf(kColors.text) },    // ordinary cells and the status line
    { bit: 2, rgb: rgbOf(kColors.header) },  // headers of the cursor's row and column
    { bit: 4, rgb: rgbOf(kColors.cursor) },  // the cursor
  ];
  const kIconRgb = [0xff, 0xc0, 0x00];  // the amber of anim/icon.gif
  const kFont = '16px "multab-test-font"';

  // Where the program draws, as app/table_layout.h and app/table_state.h
  // have it (tests/table_layout_test.cpp checks that they agree): cell
  // (c, r) at (cellX0 + cellDx * c, cellY0 + cellDy * r), icon n of a row at
  // x = iconX0 + iconDx * n, each icon in a square of iconDx.
  const kLayout = {
    windowWidth: 400, windowHeight: 300, tableSize: 9,
    cellX0: 30, cellDx: 30, cellY0: 30, cellDy: 15,
    iconX0: 10, iconDx: 40, upperIconY: 200, lowerIconY: 240,
  };
  const kIconSlots = kLayout.tableSize + 1;  // one past the most the program draws

  let statusTemplates = [];
  let iconInk = 0;

  const same = (p, rgb) => p[0] === rgb[0] && p[1] === rgb[1] && p[2] === rgb[2];

  // Text is drawn with anti-aliasing, so an inked pixel (at `i` in `data`)
  // lies between the background and one text colour. Returns that colour's
  // bit, 0 for a pixel too faint to tell, or -1 for one that fits no colour.
  function classify(data, i) {
    const w0 = data[i] - kBackground[0];
    const w1 = data[i + 1] - kBackground[1];
    const w2 = data[i + 2] - kBackground[2];
    let bit = -1;
    let residual2 = Infinity;
    let t = 0;
    for (let i = 0; i < kTextColors.length; ++i) {
      const v = kTextColors[i].fromBackground;
      const along = Math.min(1, Math.max(0, (w0 * v[0] + w1 * v[1] + w2 * v[2]) / kTextColors[i].length2));
      const d0 = w0 - along * v[0];
      const d1 = w1 - along * v[1];
      const d2 = w2 - along * v[2];
      const off2 = d0 * d0 + d1 * d1 + d2 * d2;
      if (off2 < residual2) {
        bit = kTextColors[i].bit;
        residual2 = off2;
        t = along;
      }
    }
    if (residual2 >= 24 * 24) return -1;
    return t < 0.25 ? 0 : bit;
  }
  for (const color of kTextColors) {
    color.fromBackground = color.rgb.map((c, i) => c - kBackground[i]);
    color.length2 = color.fromBackground.reduce((sum, c) => sum + c * c, 0);
  }

  function pixels() {
    const canvas = document.getElementById('canvas');
    const { data } = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const words = new Uint32Array(data.buffer);
    const background = new Uint32Array(new Uint8Array([...kBackground, 255]).buffer)[0];
    return {
      data,
      width: canvas.width,
      height: canvas.height,
      at: (x, y) => data.subarray((y * canvas.width + x) * 4, (y * canvas.width + x) * 4 + 4),
      isBackground: (x, y) => words[y * canvas.width + x] === background,
    };
  }

  // Full icons from slot 0 on; -1 if a slot is partly drawn, holds anything
  // but the icon and the background (a black square: no colour key), or a
  // gap is followed by another icon.
  function countIcons(frame, top) {
    let icons = 0;
    let gap = false;
    for (let slot = 0; slot < kIconSlots; ++slot) {
      let amber = 0;
      for (let y = top; y < top + kLayout.iconDx && y < frame.height; ++y) {
        for (let x = kLayout.iconX0 + kLayout.iconDx * slot;
             x < kLayout.iconX0 + kLayout.iconDx * (slot + 1) && x < frame.width; ++x) {
          if (frame.isBackground(x, y)) continue;
          if (!same(frame.at(x, y), kIconRgb)) return -1;
          ++amber;
        }
      }
      if (amber === 0) gap = true;
      else if (amber === iconInk && !gap) ++icons;
      else return -1;
    }
    return icons;
  }

  // Ink of a text drawn at (0, 0) as the program draws it, in the given
  // colour: rendered alone, then put on the background.
  function renderText(text, font, rgb) {
    const glyphs = document.createElement('canvas').getContext('2d');
    glyphs.font = font;
    glyphs.canvas.width = Math.max(1, glyphs.measureText(text).width | 0);
    glyphs.canvas.height = 16;
    glyphs.font = font;
    glyphs.textBaseline = 'bottom';
    glyphs.fillStyle = `rgb(${rgb.join(',')})`;
    glyphs.fillText(text, 0, 16);
    const onBackground = document.createElement('canvas').getContext('2d');
    onBackground.canvas.width = glyphs.canvas.width;
    onBackground.canvas.height = 16;
    onBackground.fillStyle = `rgb(${kBackground.join(',')})`;
    onBackground.fillRect(0, 0, glyphs.canvas.width, 16);
    onBackground.drawImage(glyphs.canvas, 0, 0);
    const { data } = onBackground.getImageData(0, 0, glyphs.canvas.width, 16);
    return { text, width: glyphs.canvas.width, data };
  }

  // How many pixels of the status line's place differ from a template,
  // counted up to `limit`.
  function mismatch(frame, template, limit = Infinity) {
    let bad = 0;
    for (let y = 0; y < 16 && bad < limit; ++y) {
      for (let x = 0; x < frame.width && bad < limit; ++x) {
        if (x >= template.width) {
          if (!frame.isBackground(x, y)) ++bad;
          continue;
        }
        const p = (y * frame.width + x) * 4;
        const q = (y * template.width + x) * 4;
        const d = Math.abs(frame.data[p] - template.data[q]) +
                  Math.abs(frame.data[p + 1] - template.data[q + 1]) +
                  Math.abs(frame.data[p + 2] - template.data[q + 2]);
        if (d > 48) ++bad;
      }
    }
    return bad;
  }

  function statusTexts() {
    const texts = [];
    for (let bits = 0; bits < 16; ++bits) {
      texts.push([3, 2, 1, 0].map((k) => (bits >> k) & 1).join(' '));
    }
    return texts;
  }

  window.multabReader = {
    // The background's red, green, blue and alpha, as the canvas gives them.
    background: [...kBackground, 255],

    // Loads the project's font under a name of the reader's own and counts
    // the icon's ink, from the files' bytes (base64).
    async setUp(fontBase64, iconBase64) {
      const bytes = (b64) => Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const face = new FontFace('multab-test-font', bytes(fontBase64));
      await face.load();
      document.fonts.add(face);
      statusTemplates = statusTexts().map((text) => renderText(text, kFont, kTextColors[0].rgb));
      const image = new Image();
      image.src = URL.createObjectURL(new Blob([bytes(iconBase64)], { type: 'image/gif' }));
      await image.decode();
      const icon = document.createElement('canvas').getContext('2d');
      icon.canvas.width = image.width;
      icon.canvas.height = image.height;
      icon.drawImage(image, 0, 0);
      const { data } = icon.getImageData(0, 0, image.width, image.height);
      iconInk = 0;
      for (let i = 0; i < data.length; i += 4) iconInk += data[i] || data[i + 1] || data[i + 2] ? 1 : 0;
      return iconInk;
    },

    // The status line's mismatch against "0 0 0 0" drawn in another font,
    // for showing that the reader tells fonts apart.
    mismatchInFont(font) {
      return mismatch(pixels(), renderText('0 0 0 0', font, kTextColors[0].rgb));
    },

    read() {
      const frame = pixels();
      const view = {
        width: frame.width, height: frame.height, drawn: false, red: [], green: [],
        inked: 0, mixed: 0, stray: 0, upper: -1, lower: -1, status: '?',
      };
      const corners = [[0, frame.height - 1], [frame.width - 1, frame.height - 1], [frame.width - 1, 0]];
      view.drawn = frame.width >= kLayout.windowWidth && frame.height >= kLayout.windowHeight &&
                   corners.every(([x, y]) => same(frame.at(x, y), kBackground));
      if (!view.drawn) return view;

      const size = kLayout.tableSize;
      const cells = Array.from({ length: size + 1 }, () => new Array(size + 1).fill(0));
      const right = kLayout.cellX0 + kLayout.cellDx * (size + 1);
      const bottom = kLayout.cellY0 + kLayout.cellDy * (size + 1);
      for (let y = 20; y < 195; ++y) {
        for (let x = 0; x < frame.width; ++x) {
          if (frame.isBackground(x, y)) continue;
          const bit = classify(frame.data, (y * frame.width + x) * 4);
          if (bit === 0) continue;
          const inTable = x >= kLayout.cellX0 + kLayout.cellDx && x < right &&
                          y >= kLayout.cellY0 + kLayout.cellDy && y < bottom;
          if (bit < 0 || !inTable) {
            ++view.stray;
            continue;
          }
          cells[Math.floor((x - kLayout.cellX0) / kLayout.cellDx)]
               [Math.floor((y - kLayout.cellY0) / kLayout.cellDy)] |= bit;
        }
      }
      for (let c = 1; c <= size; ++c) {
        for (let r = 1; r <= size; ++r) {
          const bits = cells[c][r];
          if (bits !== 0) ++view.inked;
          if (bits & (bits - 1)) ++view.mixed;
          if (bits === 4) view.red.push([c, r]);
          if (bits === 2) view.green.push([c, r]);
        }
      }
      view.upper = countIcons(frame, kLayout.upperIconY);
      view.lower = countIcons(frame, kLayout.lowerIconY);
      for (const template of statusTemplates) {
        if (mismatch(frame, template, 1) === 0) view.status = template.text;
      }
      return view;
    },
  };
})();
