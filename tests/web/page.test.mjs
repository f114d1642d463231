// The web build of the window program end to end: the page served from a
// local server in headless Chromium, driven with real key and mouse events,
// and read back from the canvas's pixels.

import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, afterEach, before, test } from 'node:test';
import { fileURLToPath } from 'node:url';

import { launch, open, serve } from './browser.mjs';

const kHere = path.dirname(fileURLToPath(import.meta.url));
const kSource = path.resolve(kHere, '../..');
const kPage = process.env.MULTAB_WEB_PAGE ?? path.join(kSource, 'build/web/page');
const kCaption = 'SDL Window - Multiplication Table';
const kMaxBytes = 200_000;  // everything the page loads

let server;
let chromium;
let current;  // the page of the running test, for the console check

before(async () => {
  server = await serve(kPage);
  chromium = await launch();
});
after(async () => {
  await chromium?.close();
  await server?.close();
});

// Whatever a test did, the page wrote no error to its console.
afterEach(async () => {
  if (!current) return;
  const errors = current.console.filter((m) => ['error', 'assert', 'pageerror', 'requestfailed'].includes(m.type));
  await current.page.close();
  current = undefined;
  assert.deepEqual(errors, [], 'errors in the browser console');
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const look = (page) => page.evaluate(() => window.multabReader.read());
const show = (view) => JSON.stringify(view);

// Looks at the page until `want` holds, at most `seconds` long; returns the
// last view. The bound only catches a program that never gets there.
async function waitFor(page, want, seconds) {
  const deadline = Date.now() + seconds * 1000;
  let view;
  do {
    view = await look(page);
    if (want(view)) break;
    await sleep(5);
  } while (Date.now() < deadline);
  return view;
}

const waitForStatus = async (page, status) => (await waitFor(page, (v) => v.status === status, 10)).status;
const stateText = (page) => page.$eval('#state', (e) => e.textContent);
const waitForEnd = (page) => page.waitForFunction(
  () => /ended/.test(document.getElementById('state').textContent), { timeout: 30_000 });

// The cursor's position, 0 to 80 in walking order, in a frame with one red
// cell; -1 in any other.
const position = (view) => (view.red.length === 1 ? (view.red[0][1] - 1) * 9 + view.red[0][0] - 1 : -1);

// Loads the reader into the page with the project's font and icon.
async function setUpReader(page) {
  await page.addScriptTag({ path: path.join(kHere, 'table_reader.js') });
  const ink = await page.evaluate(
    (font, icon) => window.multabReader.setUp(font, icon),
    readFileSync(path.join(kSource, 'font/cour.ttf')).toString('base64'),
    readFileSync(path.join(kSource, 'anim/icon.gif')).toString('base64'));
  assert.ok(ink > 0, 'the icon has ink');
}

// Opens the page (a fresh run of the program), loads the reader and waits
// until the program has drawn a frame.
async function start() {
  current = await open(chromium.browser, server.url);
  const { page } = current;
  await setUpReader(page);
  assert.ok((await waitFor(page, (v) => v.drawn, 30)).drawn, 'the program drew no frame');
  return page;
}

// The highlight rules for the cursor at (col, row): the cursor cell red,
// the headers of its column (row 1) and its row (column 1) green, unless
// the cursor covers them.
function expectedGreen(col, row) {
  const green = [[1, row], [col, 1]].filter(([c, r]) => c !== col || r !== row);
  const unique = [...new Map(green.map((cell) => [cell.join(), cell])).values()];
  return unique.sort((a, b) => a[0] - b[0] || a[1] - b[1]);
}

// Checks one frame against the rules and returns the cursor's position as
// a number 0 to 80 in walking order.
function checkFrame(view) {
  assert.ok(view.drawn, show(view));
  assert.equal(view.inked, 81, show(view));
  assert.equal(view.mixed, 0, show(view));
  assert.equal(view.stray, 0, show(view));
  assert.equal(view.red.length, 1, `expected one red cell: ${show(view)}`);
  const [col, row] = view.red[0];
  const green = [...view.green].sort((a, b) => a[0] - b[0] || a[1] - b[1]);
  assert.deepEqual(green, expectedGreen(col, row), show(view));
  assert.equal(view.upper, row, show(view));
  assert.equal(view.lower, col, show(view));
  return position(view);
}

// The event listeners on the window, the document and the canvas, as
// "target type" strings, read through the DevTools protocol.
async function pageListeners(page) {
  const client = await page.createCDPSession();
  const found = [];
  for (const [name, expression] of [['window', 'window'], ['document', 'document'],
                                    ['canvas', 'document.getElementById("canvas")']]) {
    const { result } = await client.send('Runtime.evaluate', { expression });
    const { listeners } = await client.send('DOMDebugger.getEventListeners', { objectId: result.objectId });
    found.push(...listeners.map((l) => `${name} ${l.type}`));
  }
  await client.detach();
  return found;
}

test('the page says what it is and shows the window, captioned, in the middle', async () => {
  const page = await start();
  // The program has set its caption by now: it is the window's title bar,
  // and the tab keeps the page's title.
  assert.equal(await page.$eval('#caption', (e) => e.textContent), kCaption);
  assert.match(await page.title(), /^multab: /);
  assert.equal(await page.$eval('h1', (e) => e.textContent), 'multab');
  assert.match(await page.$eval('h1 + p', (e) => e.textContent), /multiplication table/);
  const layout = await page.evaluate(() => {
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    return { size: [canvas.width, canvas.height, box.width, box.height],
             centre: box.left + box.width / 2, middle: document.documentElement.clientWidth / 2 };
  });
  assert.deepEqual(layout.size, [400, 300, 400, 300]);
  assert.ok(Math.abs(layout.centre - layout.middle) <= 1, JSON.stringify(layout));
  // The background wherever nothing is drawn.
  const points = [[399, 0], [200, 30], [0, 299], [399, 299], [380, 100]];
  const pixels = await page.evaluate((at) => {
    const context = document.getElementById('canvas').getContext('2d');
    return at.map(([x, y]) => Array.from(context.getImageData(x, y, 1, 1).data));
  }, points);
  const background = await page.evaluate(() => window.multabReader.background);
  for (const [i, pixel] of pixels.entries()) assert.deepEqual(pixel, background, `at ${points[i]}`);
  const view = await look(page);
  checkFrame(view);
  assert.equal(view.status, '0 0 0 0');
  const bytes = [...server.served.values()].reduce((sum, n) => sum + n, 0);
  assert.ok(bytes <= kMaxBytes, `the page loads ${bytes} bytes: ${show([...server.served])}`);
  // MULTAB_WEB_SCREENSHOT=path keeps the page as it looks now, as the
  // documentation's picture.
  if (process.env.MULTAB_WEB_SCREENSHOT) {
    await page.screenshot({ path: process.env.MULTAB_WEB_SCREENSHOT, fullPage: true });
  }
});

// The status line matches "0 0 0 0" drawn in font/cour.ttf pixel for pixel,
// and it would not in the browser's own fonts.
test('the texts are drawn in the project\'s font', async () => {
  const page = await start();
  assert.equal(await waitForStatus(page, '0 0 0 0'), '0 0 0 0');
  for (const font of ['16px monospace', '16px serif', '16px sans-serif']) {
    assert.ok(await page.evaluate((f) => window.multabReader.mismatchInFont(f), font) > 20, font);
  }
});

// Follows the cursor for a whole round: every frame read obeys the
// highlight and icon rules, and the cursor moves forward through the rows,
// wrapping from (9, 9) to (1, 1). It can't move faster than 6 frames at 50
// a second.
test('the cursor walks row by row and wraps, one step per 6 frames at most', async () => {
  const page = await start();
  const seen = [];  // [position, first seen]
  let wrapped = false;
  let singleSteps = 0;
  const deadline = Date.now() + 60_000;
  while (Date.now() < deadline && !(wrapped && seen.length >= 83)) {
    const position = checkFrame(await look(page));
    const now = Date.now();
    if (seen.length === 0 || seen.at(-1)[0] !== position) {
      if (seen.length > 0) {
        const step = (position - seen.at(-1)[0] + 81) % 81;
        // A busy machine may make the reader miss a few positions, but the
        // cursor only ever moves forward, less than a row at a time.
        assert.ok(step >= 1 && step <= 5, `${seen.at(-1)[0]} -> ${position}`);
        singleSteps += step === 1 ? 1 : 0;
        if (position < seen.at(-1)[0]) wrapped = true;
      }
      seen.push([position, now]);
    }
    // Each look takes the page's thread for a few milliseconds; the pause
    // leaves it to the program, and still sees every step of 120 ms.
    await sleep(15);
  }
  assert.ok(wrapped, 'the cursor never wrapped from (9, 9) to (1, 1)');
  assert.ok(new Set(seen.map(([position]) => position)).size >= 60);
  assert.ok(singleSteps * 10 >= (seen.length - 1) * 8, 'mostly one cell a step');
  // Lower bound only: k steps take at least k * 6 frames of 20 ms each;
  // each sighting may come up to one look late, so allow one step of slack.
  let steps = 0;
  for (let i = 1; i < seen.length; ++i) steps += (seen[i][0] - seen[i - 1][0] + 81) % 81;
  assert.ok(seen.at(-1)[1] - seen[0][1] >= 120 * (steps - 1), `${steps} steps too fast`);
});

test('the status line shows the arrow keys held', async () => {
  const page = await start();
  const { keyboard } = page;
  assert.equal(await waitForStatus(page, '0 0 0 0'), '0 0 0 0');
  const steps = [
    [['down', 'ArrowUp']], '1 0 0 0',
    [['up', 'ArrowUp']], '0 0 0 0',
    [['down', 'ArrowLeft'], ['down', 'ArrowRight']], '0 0 1 1',
    [['down', 'ArrowDown']], '0 1 1 1',
    [['up', 'ArrowLeft']], '0 1 0 1',
    [['up', 'ArrowRight'], ['up', 'ArrowDown']], '0 0 0 0',
  ];
  for (let i = 0; i < steps.length; i += 2) {
    for (const [how, key] of steps[i]) await keyboard[how](key);
    assert.equal(await waitForStatus(page, steps[i + 1]), steps[i + 1], JSON.stringify(steps[i]));
  }
});

// The legend names the key of each of the status line's numbers; holding
// that key alone sets that number alone.
test('the legend tells which arrow key each number of the status line stands for', async () => {
  const page = await start();
  const legend = await page.$$eval('.legend tr', (rows) => rows.map(
    (row) => [...row.querySelectorAll('td')].map((cell) => cell.textContent.trim())));
  assert.deepEqual(legend[0], ['0', '0', '0', '0']);
  const keys = legend[1].map((text) => `Arrow${text.match(/\b(up|down|left|right)$/)[1].replace(/^./, (c) => c.toUpperCase())}`);
  assert.deepEqual([...keys].sort(), ['ArrowDown', 'ArrowLeft', 'ArrowRight', 'ArrowUp']);
  assert.equal(await waitForStatus(page, '0 0 0 0'), '0 0 0 0');
  for (const [i, key] of keys.entries()) {
    const want = [0, 0, 0, 0].map((_, j) => (j === i ? 1 : 0)).join(' ');
    await page.keyboard.down(key);
    assert.equal(await waitForStatus(page, want), want, `${key} is number ${i + 1}`);
    await page.keyboard.up(key);
    assert.equal(await waitForStatus(page, '0 0 0 0'), '0 0 0 0');
  }
});

// Other keys and the mouse change nothing; the program goes on drawing and
// the status stays as it was.
test('other keys and the mouse change nothing', async () => {
  const page = await start();
  await page.keyboard.down('ArrowUp');
  assert.equal(await waitForStatus(page, '1 0 0 0'), '1 0 0 0');
  for (const key of ['a', ' ', 'Enter', 'Shift']) await page.keyboard.press(key);
  await page.mouse.move(120, 80);
  await page.mouse.click(300, 250);
  const before = checkFrame(await look(page));
  const later = await waitFor(page, (v) => v.red.length === 1 && checkFrame(v) !== before, 10);
  assert.notEqual(checkFrame(later), before, 'the cursor stopped');
  assert.equal(later.status, '1 0 0 0');
  assert.doesNotMatch(await stateText(page), /ended/);
  await page.keyboard.up('ArrowUp');
});

test('Escape ends the program, and the page says so and offers to run it again', async () => {
  const page = await start();
  assert.ok(await page.$eval('#again', (e) => e.hidden), 'the button shows while the program runs');
  await page.keyboard.press('Escape');
  await waitForEnd(page);
  assert.match(await stateText(page), /status 0/);
  assert.deepEqual(await page.$eval('#again', (e) => [e.hidden, e.textContent, e === document.activeElement]),
                   [false, 'Run again', true]);
  // No frame after that one: the cursor stays where it was.
  const last = await look(page);
  await sleep(500);
  assert.deepEqual(await look(page), last);
});

// Each run is a new instance of the program: the cursor starts again at
// (1, 1), the keys reach it, and once it has ended it leaves none of its
// event listeners on the page, which takes its keys back (Enter on the
// button runs the program a third time).
test('Run again starts the program afresh, as often as asked', async () => {
  const page = await start();
  const running = await pageListeners(page);
  assert.ok(running.includes('document keydown'), show(running));
  for (const how of ['click', 'Enter']) {
    // The run ends with the cursor past the first row, so that a frame with
    // the cursor in it comes from a new run.
    const atEnd = position(await waitFor(page, (v) => position(v) >= 9, 30));
    assert.ok(atEnd >= 9, `${how}: the cursor did not get to row 2`);
    await page.keyboard.press('Escape');
    await waitForEnd(page);
    assert.deepEqual(await pageListeners(page), [], 'listeners left on the page');
    if (how === 'click') await page.click('#again');
    else await page.keyboard.press('Enter');
    const first = await waitFor(page, (v) => position(v) >= 0 && position(v) < 9, 30);
    assert.ok(position(first) >= 0 && position(first) < 9, `${how}: no new run: ${show(first)}`);
    checkFrame(first);
    assert.ok(await page.$eval('#again', (e) => e.hidden), how);
    assert.doesNotMatch(await stateText(page), /ended/, how);
    const later = await waitFor(page, (v) => position(v) > position(first), 10);
    assert.ok(position(later) > position(first), `${how}: the table stands still`);
    checkFrame(later);
    await page.keyboard.down('ArrowRight');
    assert.equal(await waitForStatus(page, '0 0 0 1'), '0 0 0 1', how);
    await page.keyboard.up('ArrowRight');
    assert.equal(await waitForStatus(page, '0 0 0 0'), '0 0 0 0', how);
  }
});

// A file the server does not have: the page says which, and Run again loads
// that file afresh and none of the others.
for (const [file, message] of [['index.js', 'index.js: not loaded'],
                               ['index.wasm', 'index.wasm: 404 Not Found'],
                               ['index.data', 'index.data: 404 Not Found']]) {
  test(`${file} failing to load is named, and Run again tries again`, async () => {
    const requests = {};  // path -> how often the page asked for it
    current = await open(chromium.browser, server.url, async (page) => {
      await page.setRequestInterception(true);
      page.on('request', (request) => {
        const name = new URL(request.url()).pathname.slice(1);
        requests[name] = (requests[name] ?? 0) + 1;
        if (name === file && requests[name] === 1) request.respond({ status: 404, body: '' });
        else request.continue();
      });
    });
    const { page } = current;
    await page.waitForFunction(() => !document.getElementById('again').hidden, { timeout: 30_000 });
    assert.equal(await stateText(page), `The page could not load the program: ${message}`);
    // The browser and the page report that file, and nothing else.
    assert.ok(current.console.length > 0);
    for (const entry of current.console) assert.match(entry.text, new RegExp(`${file}|404`), show(entry));
    current.console.length = 0;
    await setUpReader(page);
    await page.click('#again');
    const first = await waitFor(page, (v) => position(v) >= 0, 30);
    checkFrame(first);
    assert.equal(await stateText(page), 'Running.');
    assert.deepEqual(requests, { '': 1, 'index.js': 1, 'index.wasm': 1, 'index.data': 1, [file]: 2 });
  });
}
