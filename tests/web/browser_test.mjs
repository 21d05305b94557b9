// Browser test of the web build: serves build/web on 127.0.0.1 (a free
// port), opens the page in Debian's Chromium (headless, through
// playwright-core; never a downloaded browser) as a phone in portrait with
// touch, and checks through the page's window.slabfallState() that
//   - the page loads, hides its loading indicator and draws frames,
//   - the canvas is the CSS box times devicePixelRatio,
//   - the device language comes from the browser's locale,
//   - one tap reaches the game exactly once (touch path only, no echo on the
//     mouse path) as a touch that begins in one frame and ends in a later one,
//   - a mouse click, well after the tap, is taken as finger 0,
//   - in a landscape window the canvas is a centred portrait column and
//     touch and mouse positions follow it,
//   - hiding the tab (visibilitychange) pauses the game and showing it resumes,
//   - saved settings come from localStorage, go back to it, survive a reload,
//     and a malformed item is skipped; an integrity-checked value written
//     with Node's HMAC verifies, a tampered one does not; a multi-key change
//     left unfinished is finished whole; a second tab writes nothing,
//   - the settings panel's replay switch downloads the play session's
//     replay (recorded by the page, with the taps above in it), which the
//     desktop build refuses as another platform's unless forced,
//   - on a throttled network a progress bar fills while the code and data
//     download, and with WebGL 2 switched off the page says so instead of
//     showing a black canvas.
// Writes a screenshot to build/web-test/page.png and prints the time from
// navigation to the first frame. Ends with "N passed, N failed"; exit status
// 1 when anything failed.
//
// Environment: SLABFALL_WEB_DIR (default build/web), CHROMIUM (default:
// chromium on PATH), SLABFALL_WEB_TIMEOUT_MS (first frame, default 90000).

import { createServer } from 'node:http';
import { readFile, writeFile, mkdir, stat } from 'node:fs/promises';
import { spawnSync } from 'node:child_process';
import { existsSync } from 'node:fs';
import { extname, join, resolve, dirname, delimiter } from 'node:path';
import { fileURLToPath } from 'node:url';
import { createHmac } from 'node:crypto';
import { chromium } from 'playwright-core';

const repo = resolve(dirname(fileURLToPath(import.meta.url)), '..', '..');
const webDir = resolve(process.env.SLABFALL_WEB_DIR || join(repo, 'build', 'web'));
const outDir = join(repo, 'build', 'web-test');
const firstFrameTimeout = Number(process.env.SLABFALL_WEB_TIMEOUT_MS || 90000);
const viewport = { width: 390, height: 844 };
const scale = 2;

let passed = 0;
let failed = 0;
function check(name, ok, detail = '') {
  if (ok) {
    passed++;
    console.log(`ok - ${name}`);
  } else {
    failed++;
    console.log(`FAIL - ${name}${detail ? ': ' + detail : ''}`);
  }
  return ok;
}

function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (dir && existsSync(p)) return p;
    }
  }
  return null;
}

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.png': 'image/png',
  '.webmanifest': 'application/manifest+json',
};

function serve(root) {
  const server = createServer(async (req, res) => {
    try {
      const path = decodeURIComponent(new URL(req.url, 'http://127.0.0.1').pathname);
      const file = resolve(root, '.' + (path === '/' ? '/slabfall.html' : path));
      if (!file.startsWith(root)) throw new Error('outside');
      const body = await readFile(file);
      res.writeHead(200, { 'Content-Type': kTypes[extname(file)] || 'application/octet-stream',
                           'Cache-Control': 'no-store', 'Content-Length': body.length });
      res.end(body);
    } catch {
      res.writeHead(404);
      res.end('not found');
    }
  });
  return new Promise((ok) => server.listen(0, '127.0.0.1', () => ok(server)));
}

const sleep = (ms) => new Promise((ok) => setTimeout(ok, ms));

async function main() {
  for (const f of ['slabfall.html', 'slabfall.js', 'slabfall.wasm', 'slabfall.data']) {
    if (!existsSync(join(webDir, f))) {
      check(`build output ${f} present`, false, `${join(webDir, f)} missing; run scripts/web`);
      return;
    }
  }
  const executablePath = findChromium();
  if (!check('chromium found on PATH', !!executablePath, 'install Debian\'s chromium package')) return;

  const server = await serve(webDir);
  const url = `http://127.0.0.1:${server.address().port}/slabfall.html`;
  const browser = await chromium.launch({ executablePath, headless: true,
                                          args: ['--use-angle=swiftshader', '--ignore-gpu-blocklist'] });
  const logs = [];
  try {
    const context = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true,
                                               locale: 'de-DE' });
    // Integrity-checked values as the game writes them: HMAC-SHA256 keyed with
    // the private key and one secret key over "int_", the value, "_" and the key.
    const keys = JSON.parse(await readFile(join(repo, 'content', 'config', 'integrity.json'), 'utf8'));
    const digest = (index, v, key) =>
      createHmac('sha256', `${keys.privateKey}_${keys.secretKeys[index]}`).update(`int_${v}_${key}`).digest('hex');
    const checked = { value: 1234, index: 3, digest: digest(3, 1234, 'webtest.checked'),
                      tampered: digest(1, 998, 'webtest.tampered') };
    // Settings a previous visit left, and one item that is not a setting.
    await context.addInitScript((checked) => {
      if (sessionStorage.getItem('seeded')) return;
      localStorage.setItem('slabfall.webtest.checked', `i:${checked.value}`);
      localStorage.setItem('slabfall.webtest.checked_encryption_check', `s:${checked.digest}`);
      localStorage.setItem('slabfall.webtest.checked_used_key', `i:${checked.index}`);
      localStorage.setItem('slabfall.webtest.tampered', 'i:999');
      localStorage.setItem('slabfall.webtest.tampered_encryption_check', `s:${checked.tampered}`);
      localStorage.setItem('slabfall.webtest.tampered_used_key', 'i:1');
    }, checked);
    await context.addInitScript(() => {
      if (sessionStorage.getItem('seeded')) return;
      sessionStorage.setItem('seeded', '1');
      localStorage.setItem('slabfall.webtest.int', 'i:42');
      localStorage.setItem('slabfall.webtest.float', 'f:0.25');
      localStorage.setItem('slabfall.webtest.text', 's:Привет 日本');
      localStorage.setItem('slabfall.webtest.broken', 'q:nonsense');
      localStorage.setItem('unrelated', 'left alone');
    });
    const page = await context.newPage();
    page.on('console', (m) => logs.push(`[console] ${m.text()}`));
    page.on('pageerror', (e) => logs.push(`[pageerror] ${e.message}`));

    const state = () => page.evaluate(() => window.slabfallState());
    const waitFor = async (what, predicate, timeoutMs) => {
      const end = Date.now() + timeoutMs;
      let s = await state();
      while (!predicate(s) && Date.now() < end && !s.error) {
        await sleep(50);
        s = await state();
      }
      return s;
    };
    const framesLater = async (n) => {
      const start = (await state()).frameCount;
      return waitFor(`${n} frames`, (s) => s.frameCount >= start + n, 20000);
    };

    const navStart = Date.now();
    await page.goto(url, { waitUntil: 'load' });
    let s = await waitFor('first frame', (x) => x.frameCount >= 1, firstFrameTimeout);
    const wallMs = Date.now() - navStart;
    if (!check('page draws its first frame', s.frameCount >= 1, s.error || `no frame within ${firstFrameTimeout} ms`))
      return;
    console.log(`first frame ${s.firstFrameMs.toFixed(0)} ms after navigation start (page clock); ` +
                `${wallMs} ms from goto to seeing it`);
    s = await framesLater(5);
    check('frames keep coming', s.frameCount >= 6, `frameCount ${s.frameCount}`);
    const loaderDone = await page.evaluate(() => {
      const el = document.getElementById('loading');
      return el.classList.contains('done') || el.style.display === 'none';
    });
    check('loading indicator hidden after the first frame', loaderDone);

    const box = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, left: r.left, top: r.top,
               scrollW: document.documentElement.scrollWidth, scrollH: document.documentElement.scrollHeight };
    });
    check('canvas fills the portrait screen', box.cssW === viewport.width && box.cssH === viewport.height &&
          box.scrollW <= viewport.width && box.scrollH <= viewport.height, JSON.stringify(box));
    check('framebuffer is CSS size times devicePixelRatio',
          box.w === viewport.width * scale && box.h === viewport.height * scale && s.width === box.w &&
          s.height === box.h, `canvas ${box.w}x${box.h}, game ${s.width}x${s.height}`);
    check('device language from navigator.language', s.language === 'German', `language ${s.language}`);
    check('draw calls reported', s.drawCalls > 0, `drawCalls ${s.drawCalls}`);

    await mkdir(outDir, { recursive: true });
    const shot = join(outDir, 'page.png');
    await page.screenshot({ path: shot });
    check('screenshot written', (await stat(shot)).size > 10000, shot);
    console.log(`screenshot: ${shot}`);

    // One tap in the middle of the canvas.
    await page.touchscreen.tap(box.left + box.cssW / 2, box.top + box.cssH * 0.6);
    s = await waitFor('tap to end', (x) => x.touchesEnded >= 1, 10000);
    s = await framesLater(10);  // anything duplicated would have arrived by now
    check('tap seen once by the touch path', s.touchStarts === 1 && s.touchEnds === 1,
          `touchStarts ${s.touchStarts}, touchEnds ${s.touchEnds}`);
    check('tap not echoed on the mouse path', s.mouseDowns === 0, `mouseDowns ${s.mouseDowns}`);
    check('tap reaches the game exactly once', s.pointerDowns === 1 && s.pointerUps === 1 &&
          s.touchesBegan === 1 && s.touchesEnded === 1,
          `pointerDowns ${s.pointerDowns}, pointerUps ${s.pointerUps}, began ${s.touchesBegan}, ended ${s.touchesEnded}`);

    const near = (a, b) => Math.abs(a - b) <= 2;
    const tapX = box.cssW / 2, tapY = box.cssH * 0.6;
    check('tap lands where the finger was, in framebuffer pixels',
          near(s.lastBeganX, tapX * scale) && near(s.lastBeganY, tapY * scale),
          `game saw (${s.lastBeganX}, ${s.lastBeganY}), finger at (${tapX * scale}, ${tapY * scale})`);

    // A mouse click once the touch guard has passed is a finger too.
    await sleep(1300);
    await page.mouse.click(box.left + box.cssW / 2, box.top + box.cssH * 0.6);
    s = await waitFor('click to end', (x) => x.touchesEnded >= 2, 10000);
    s = await framesLater(5);
    check('mouse click taken as one finger', s.mouseDowns === 1 && s.pointerDowns === 2 &&
          s.touchesBegan === 2 && s.touchesEnded === 2,
          `mouseDowns ${s.mouseDowns}, pointerDowns ${s.pointerDowns}, began ${s.touchesBegan}`);

    // Turned to landscape the game keeps a portrait column in the middle,
    // resized to its new CSS box; input follows the moved canvas.
    await page.setViewportSize({ width: viewport.height, height: viewport.width });
    await framesLater(5);
    const land = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { w: c.width, h: c.height, cssW: r.width, cssH: r.height, left: r.left, top: r.top };
    });
    s = await state();
    check('landscape window: a centred portrait column at devicePixelRatio',
          land.cssH === viewport.width && land.cssW < land.cssH && near(land.left, (viewport.height - land.cssW) / 2) &&
          land.w === Math.round(land.cssW * scale) && land.h === Math.round(land.cssH * scale) &&
          s.width === land.w && s.height === land.h,
          `${JSON.stringify(land)}, game ${s.width}x${s.height}`);
    await sleep(1300);
    const clickX = land.cssW * 0.25, clickY = land.cssH * 0.75;
    await page.mouse.click(land.left + clickX, land.top + clickY);
    s = await waitFor('click to end', (x) => x.touchesEnded >= 3, 10000);
    check('mouse position follows the moved canvas',
          near(s.lastBeganX, clickX * scale) && near(s.lastBeganY, clickY * scale),
          `game saw (${s.lastBeganX}, ${s.lastBeganY}), pointer at (${clickX * scale}, ${clickY * scale})`);
    await page.touchscreen.tap(land.left + clickX, land.top + clickY);
    s = await waitFor('tap to end', (x) => x.touchesEnded >= 4, 10000);
    check('touch position follows the moved canvas',
          s.touchStarts === 2 && near(s.lastBeganX, clickX * scale) && near(s.lastBeganY, clickY * scale),
          `touchStarts ${s.touchStarts}, game saw (${s.lastBeganX}, ${s.lastBeganY})`);
    await page.setViewportSize(viewport);

    // A hidden tab pauses the game: the page keeps drawing, game time stands
    // still; shown again, the game runs on.
    const setHidden = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'hidden', { value: h, configurable: true });
      Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    const hiddenAt = await framesLater(2);
    s = await framesLater(20);
    check('hidden tab pauses the game', hiddenAt.paused === true && s.gameFrame === hiddenAt.gameFrame,
          `paused ${hiddenAt.paused}, game frame ${hiddenAt.gameFrame} → ${s.gameFrame} over ${s.frameCount - hiddenAt.frameCount} page frames`);
    await setHidden(false);
    const shownAt = await framesLater(2);
    s = await framesLater(10);
    check('shown again, the game runs on', shownAt.paused === false && s.gameFrame > shownAt.gameFrame,
          `paused ${shownAt.paused}, game frame ${shownAt.gameFrame} → ${s.gameFrame}`);

    // Saved settings.
    let prefs = await page.evaluate(() => window.slabfallPrefs());
    const value = (p, k) => (p[k] ? `${p[k].type}:${p[k].value}` : 'absent');
    check('settings read from localStorage',
          value(prefs, 'webtest.int') === 'int:42' && value(prefs, 'webtest.float') === 'float:0.25' &&
          value(prefs, 'webtest.text') === 'string:Привет 日本',
          `int ${value(prefs, 'webtest.int')}, float ${value(prefs, 'webtest.float')}, text ${value(prefs, 'webtest.text')}`);
    check('malformed item skipped', !prefs['webtest.broken'] && !prefs['unrelated'], JSON.stringify(prefs));
    const integrity = await page.evaluate(() => [
      Module.ccall('slabfall_integrity_get_int', 'number', ['string', 'number'], ['webtest.checked', -1]),
      Module.ccall('slabfall_integrity_get_int', 'number', ['string', 'number'], ['webtest.tampered', -1]),
    ]);
    check('integrity-checked value verified by the page\'s own HMAC-SHA256', integrity[0] === checked.value,
          `read ${integrity[0]}`);
    check('tampered integrity-checked value falls back to the default', integrity[1] === -1, `read ${integrity[1]}`);
    await page.evaluate(() => Module.ccall('slabfall_prefs_set_int', null, ['string', 'number'], ['webtest.written', 7]));
    const stored = await page.evaluate(() => localStorage.getItem('slabfall.webtest.written'));
    check('a write goes straight to localStorage', stored === 'i:7', `stored ${stored}`);
    const warned = logs.some((l) => l.includes('slabfall.webtest.broken'));
    check('malformed item named in the log', warned);

    await page.reload({ waitUntil: 'load' });
    s = await waitFor('first frame after reload', (x) => x.frameCount >= 1, firstFrameTimeout);
    prefs = await page.evaluate(() => window.slabfallPrefs());
    check('settings survive a reload', s.frameCount >= 1 && value(prefs, 'webtest.written') === 'int:7' &&
          value(prefs, 'webtest.int') === 'int:42', `written ${value(prefs, 'webtest.written')}`);
    check('other sites\' items untouched', (await page.evaluate(() => localStorage.getItem('unrelated'))) === 'left alone');

    // A change of several keys the page had not finished saving (closed
    // between its one change item and its keys' items) is finished at the
    // next load, whole.
    await page.evaluate(() => localStorage.setItem('slabfall~change',
        JSON.stringify([[1, 'webtest.gems', 'i:400'], [1, 'webtest.skin', 's:Whale'], [2, 'webtest.int', '']])));
    await page.reload({ waitUntil: 'load' });
    s = await waitFor('first frame after the second reload', (x) => x.frameCount >= 1, firstFrameTimeout);
    prefs = await page.evaluate(() => window.slabfallPrefs());
    check('an unfinished multi-key change is finished whole at the next load',
          value(prefs, 'webtest.gems') === 'int:400' && value(prefs, 'webtest.skin') === 'string:Whale' &&
          value(prefs, 'webtest.int') === 'absent' &&
          (await page.evaluate(() => localStorage.getItem('slabfall~change'))) === null &&
          (await page.evaluate(() => localStorage.getItem('slabfall.webtest.skin'))) === 's:Whale',
          JSON.stringify(prefs));

    // A second tab on the same saves plays from them but writes nothing.
    const second = await context.newPage();
    const secondLogs = [];
    second.on('console', (m) => secondLogs.push(m.text()));
    await second.goto(url);
    await second.waitForFunction(() => window.slabfallState && window.slabfallState().frameCount >= 1, null,
                                 { timeout: firstFrameTimeout });
    await second.evaluate(() => Module.ccall('slabfall_prefs_set_int', null, ['string', 'number'], ['webtest.second', 5]));
    const secondPrefs = await second.evaluate(() => window.slabfallPrefs());
    check('a second tab is told another tab holds the saves, reads them, and writes nothing',
          secondLogs.some((l) => l.includes('another tab of the game is using these saves')) &&
          value(secondPrefs, 'webtest.gems') === 'int:400' &&
          (await page.evaluate(() => localStorage.getItem('slabfall.webtest.second'))) === null,
          secondLogs.slice(-5).join(' | '));
    await second.close();
    await page.evaluate(() => Module.ccall('slabfall_prefs_set_int', null, ['string', 'number'], ['webtest.first', 6]));
    check('the first tab still saves', (await page.evaluate(() => localStorage.getItem('slabfall.webtest.first'))) === 'i:6');

    // ---- installable, offline, back ----
    const manifest = await page.evaluate(async () => {
      const link = document.querySelector('link[rel="manifest"]');
      if (!link) return null;
      const m = await (await fetch(link.href)).json();
      const icons = [];
      for (const icon of m.icons || []) {
        const r = await fetch(new URL(icon.src, link.href));
        const b = new DataView(await r.arrayBuffer());
        // A PNG's IHDR width and height at bytes 16 and 20.
        icons.push({ sizes: icon.sizes, type: r.headers.get('content-type'), ok: r.ok,
                     w: b.byteLength > 24 ? b.getUint32(16) : 0, h: b.byteLength > 24 ? b.getUint32(20) : 0 });
      }
      return { m, icons };
    });
    check('web app manifest linked', !!manifest);
    if (manifest) {
      const { m, icons } = manifest;
      check('manifest: full screen, portrait, starts on the game',
            m.display === 'fullscreen' && m.orientation === 'portrait' && /slabfall\.html$/.test(m.start_url),
            JSON.stringify({ display: m.display, orientation: m.orientation, start: m.start_url }));
      for (const size of [192, 512]) {
        const icon = icons.find((i) => i.sizes === `${size}x${size}`);
        check(`manifest icon ${size}x${size} is a PNG of that size`,
              icon && icon.ok && icon.type === 'image/png' && icon.w === size && icon.h === size, JSON.stringify(icon));
      }
    }
    const controlled = await page.evaluate(async () => {
      if (!('serviceWorker' in navigator)) return 'no service worker support';
      await navigator.serviceWorker.ready;
      for (let i = 0; i < 100 && !navigator.serviceWorker.controller; ++i) await new Promise((ok) => setTimeout(ok, 50));
      return navigator.serviceWorker.controller ? 'controlled' : 'not controlling';
    });
    check('service worker installed and controlling the page', controlled === 'controlled', controlled);
    await context.setOffline(true);
    let offlineOk = false;
    try {
      await page.reload({ waitUntil: 'load' });
      s = await waitFor('first frame offline', (x) => x.frameCount >= 1, firstFrameTimeout);
      s = await framesLater(10);
      offlineOk = s.frameCount >= 11 && !s.error;
    } catch (e) {
      s = { error: String(e) };
    }
    check('a reload with the network cut still loads and plays', offlineOk, s.error || `frameCount ${s.frameCount}`);
    await context.setOffline(false);

    const levelBefore = value(await page.evaluate(() => window.slabfallPrefs()), 'CurrentLevel');
    const urlBefore = page.url();
    await page.keyboard.press('Escape');
    await page.goBack();
    s = await framesLater(10);
    const levelAfter = value(await page.evaluate(() => window.slabfallPrefs()), 'CurrentLevel');
    check('Escape and the back button on the bare menu: still on the game, still running, nothing changed',
          page.url() === urlBefore && s.frameCount > 0 && !s.error && levelAfter === levelBefore,
          `${page.url()} level ${levelBefore} -> ${levelAfter}`);
    check('no page errors', !logs.some((l) => l.startsWith('[pageerror]')),
          logs.filter((l) => l.startsWith('[pageerror]')).join(' | '));

    // ---- the play session's replay, from the settings panel ----
    {
      s = await state();
      const k = (s.width / 1080) ** 0.5 * (s.height / 2280) ** 0.5 / scale;
      await page.touchscreen.tap(viewport.width - 120 * k, 220 * k);  // the settings button
      await framesLater(60);
      const downloading = page.waitForEvent('download', { timeout: 10000 }).catch(() => null);
      // The fifth switch: a column holds four (263 reference units below the
      // button, then 136 apart), the fifth stands beside the fourth, 136 inward.
      await page.touchscreen.tap(viewport.width - (120 + 136) * k, (220 + 263 + 136 * 3) * k);
      const download = await downloading;
      let text = '';
      if (download) {
        const file = join(outDir, 'web.replay');
        await download.saveAs(file);
        text = await readFile(file, 'utf8');
        console.log(`replay: ${file}, ${text.length} bytes (${download.suggestedFilename()})`);
      }
      check('the settings panel\'s switch downloads the play session\'s replay',
            /^slabfall-replay 1\n/.test(text) && text.includes('\nrecorded-by web\n') &&
            /\nbuild slabfall \S+ web-wasm32\n/.test(text) && /\n\d+ down 0 /.test(text) && /\n\d+ check /.test(text),
            download ? text.slice(0, 200) : 'no download');
      const desktop = join(repo, 'build', 'release', 'slabfall');
      if (text && existsSync(desktop)) {
        const file = join(outDir, 'web.replay');
        const plain = spawnSync(desktop, ['--headless', '--replay', file], { encoding: 'utf8' });
        check('a web replay is refused by the desktop build as another platform\'s',
              plain.status === 2 && /another build/.test(plain.stderr), `${plain.status} ${plain.stderr}`);
        const forced = spawnSync(desktop, ['--headless', '--force', '--replay', file], { encoding: 'utf8' });
        // Not interchangeable: the page lays its text out in its own subset
        // fonts (and runs another math library), so the states part at once.
        check('forced, a web replay does not match in the desktop build', forced.status === 1 &&
              /^replay differs at step \d+/.test(forced.stdout), `${forced.status} ${forced.stdout} ${forced.stderr}`);
      }
    }

    // ---- screenshots: the menu over the map and the settings panel at levels
    // 1, 8 and 43 in four languages (build/web-test/menu_<language>_<level>.png,
    // settings_<language>_<level>.png) ----
    const languages = [['en-US', 'English'], ['de-DE', 'German'], ['ru-RU', 'Russian'], ['ja-JP', 'Japanese']];
    for (const [locale, language] of languages) {
      for (const level of [1, 8, 43]) {
        const ctx = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true,
                                               locale });
        await ctx.addInitScript((level) => localStorage.setItem('slabfall.CurrentLevel', `i:${level}`), level);
        const shotPage = await ctx.newPage();
        shotPage.on('pageerror', (e) => logs.push(`[pageerror] ${e.message}`));
        await shotPage.goto(url, { waitUntil: 'load' });
        const frames = async (n) => {
          const end = Date.now() + firstFrameTimeout;
          let st = await shotPage.evaluate(() => window.slabfallState());
          const start = st.frameCount;
          while (st.frameCount < start + n && Date.now() < end && !st.error) {
            await sleep(50);
            st = await shotPage.evaluate(() => window.slabfallState());
          }
          return st;
        };
        let st = await frames(120);
        const ok = st.frameCount >= 120 && st.language === language;
        await shotPage.screenshot({ path: join(outDir, `menu_${language}_${level}.png`) });
        // The settings button sits 120 × 220 reference units in from the top right.
        const k = (st.width / 1080) ** 0.5 * (st.height / 2280) ** 0.5 / scale;
        await shotPage.touchscreen.tap(viewport.width - 120 * k, 220 * k);
        st = await frames(60);
        await shotPage.screenshot({ path: join(outDir, `settings_${language}_${level}.png`) });
        check(`menu and settings screenshots, ${language}, level ${level}`, ok && !st.error,
              `frames ${st.frameCount} language ${st.language}`);
        await ctx.close();
      }
    }
    // ---- the front door on a slow network: a progress bar fills ----
    {
      const slow = await browser.newContext({ viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
      const slowPage = await slow.newPage();
      slowPage.on('pageerror', (e) => logs.push(`[pageerror] ${e.message}`));
      const cdp = await slow.newCDPSession(slowPage);
      await cdp.send('Network.enable');
      await cdp.send('Network.emulateNetworkConditions',
                     { offline: false, latency: 150, downloadThroughput: 1024 * 1024, uploadThroughput: 256 * 1024 });
      const start = Date.now();
      await slowPage.goto(url, { waitUntil: 'commit' });
      const seen = [];
      let visibleMidway = false, ready = false;
      while (Date.now() - start < firstFrameTimeout && !ready) {
        const p = await slowPage.evaluate(() => {
          const bar = document.getElementById('progress');
          const st = window.slabfallState ? window.slabfallState() : { frameCount: 0 };
          return { value: bar ? Number(bar.getAttribute('aria-valuenow')) : -1,
                   shown: !!bar && bar.getBoundingClientRect().width > 0 &&
                          !document.getElementById('loading').classList.contains('done'),
                   status: document.getElementById('status').textContent, frames: st.frameCount || 0 };
        }).catch(() => null);
        if (p) {
          if (!seen.length || seen[seen.length - 1] !== p.value) seen.push(p.value);
          if (p.shown && p.value > 0 && p.value < 100) visibleMidway = true;
          ready = p.frames >= 1;
          if (seen.length === 3) await slowPage.screenshot({ path: join(outDir, 'loading.png') });
        }
        await sleep(100);
      }
      const rising = seen.every((v, i) => i === 0 || v >= seen[i - 1]);
      console.log(`throttled load: progress ${seen.join(' ')} in ${Date.now() - start} ms`);
      check('throttled network: a progress bar shows and fills while the code and data download',
            visibleMidway && rising && seen.length >= 4 && ready, `progress ${seen.join(' ')}, ready ${ready}`);
      await slow.close();
    }
  } finally {
    if (failed > 0) {
      console.log('--- page console (last 60 lines) ---');
      for (const l of logs.slice(-60)) console.log(l);
    }
    await browser.close();
    server.close();
  }
}

// A browser with WebGL 2 switched off: the page says what is missing.
async function withoutWebGL2() {
  const executablePath = findChromium();
  if (!executablePath) return;
  const server = await serve(webDir);
  const browser = await chromium.launch({ executablePath, headless: true,
                                          args: ['--use-angle=swiftshader', '--disable-webgl2'] });
  try {
    const page = await (await browser.newContext({ viewport, deviceScaleFactor: scale })).newPage();
    await page.goto(`http://127.0.0.1:${server.address().port}/slabfall.html`, { waitUntil: 'load' });
    await sleep(1500);
    const seen = await page.evaluate(() => ({
      webgl2: !!document.createElement('canvas').getContext('webgl2'),
      status: document.getElementById('status').textContent,
      shown: getComputedStyle(document.getElementById('loading')).opacity === '1' &&
             !document.getElementById('loading').classList.contains('done'),
      state: window.slabfallState(),
    }));
    await mkdir(outDir, { recursive: true });
    await page.screenshot({ path: join(outDir, 'no-webgl2.png') });
    check('WebGL 2 switched off: a clear message, not a black page',
          !seen.webgl2 && seen.shown && /WebGL 2/.test(seen.status) && seen.state.frameCount === 0,
          JSON.stringify(seen));
  } finally {
    await browser.close();
    server.close();
  }
}

try {
  await main();
  await withoutWebGL2();
} catch (e) {
  check('browser test ran to the end', false, e && e.stack ? e.stack : String(e));
}
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed > 0 ? 1 : 0);
