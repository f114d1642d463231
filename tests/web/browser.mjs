// Serves a folder on localhost and opens it in Debian's headless Chromium,
// driven through puppeteer-core. Shared by the page test and the bench.

import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import puppeteer from 'puppeteer-core';

// Like many simple servers, this one knows no type for .wasm files; the
// page must run all the same.
const kTypes = { '.html': 'text/html', '.js': 'text/javascript', '.ttf': 'font/ttf' };

// A static file server for `folder` on 127.0.0.1, on a free port. Every file
// it sends is counted in `served` (path -> bytes).
export async function serve(folder) {
  const root = path.resolve(folder);
  const served = new Map();
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://localhost').pathname);
    const file = path.join(root, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(root) || !statSync(file, { throwIfNoEntry: false })?.isFile()) {
      response.writeHead(404).end();
      return;
    }
    const body = readFileSync(file);
    served.set(name, body.length);
    response.writeHead(200, {
      'Content-Type': kTypes[path.extname(file)] ?? 'application/octet-stream',
      'Cache-Control': 'no-store',
    });
    response.end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return { url, served, close: () => new Promise((resolve) => server.close(resolve)) };
}

// Debian's chromium: CHROMIUM if set, else the first on PATH.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const name of ['chromium', 'chromium-browser']) {
    try {
      return execFileSync('sh', ['-c', `command -v ${name}`], { encoding: 'utf8' }).trim();
    } catch {
      // not this one
    }
  }
  throw new Error('no chromium on PATH; install Debian\'s chromium or set CHROMIUM');
}

// Starts headless Chromium with a fresh profile; close() ends it and removes
// the profile.
export async function launch() {
  const profile = mkdtempSync(path.join(os.tmpdir(), 'multab-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
    '--disable-background-networking', '--disable-component-update', '--disable-sync',
    `--user-data-dir=${profile}`,
  ];
  // Chromium refuses to start its sandbox as root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({
    executablePath: chromiumPath(), args, headless: true, defaultViewport: { width: 800, height: 600 },
  });
  return {
    browser,
    close: async () => {
      await browser.close();
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// Opens `url` in a new tab and records what the page writes to its console
// and every error it throws; `prepare(page)`, if given, runs before the page
// loads.
export async function open(browser, url, prepare) {
  const page = await browser.newPage();
  await prepare?.(page);
  const console = [];
  page.on('console', (message) => console.push({ type: message.type(), text: message.text() }));
  page.on('pageerror', (error) => console.push({ type: 'pageerror', text: String(error) }));
  page.on('requestfailed', (request) => console.push({ type: 'requestfailed', text: request.url() }));
  await page.goto(url, { waitUntil: 'load' });
  return { page, console };
}
