// Headless Chromium for the page tests: Debian's /usr/bin/chromium driven by playwright-core,
// one browser per test file, a fresh context (own cookies and storage) per signed-in person.
// Every context records the console errors and uncaught exceptions of all its pages and
// frames, dialogs included, so a test can assert that none happened.
'use strict';
const assert = require('node:assert/strict');
const { chromium } = require('playwright-core');

const LAUNCH = {
  executablePath: '/usr/bin/chromium',
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
    '--disable-component-update', '--no-first-run'],
};

// Values typed into forms that try to break out of every place they are shown: markup,
// both quotes and the end of a script. HOSTILE_NAME leaves out what account and short
// names may not hold ("=" among them).
const HOSTILE = '<b class="xss">b</b>"\'</script><img src=x onerror="window.__xss=1">';
const HOSTILE_NAME = '<s>n</s>"\'</script><kbd>';

function launch() {
  return chromium.launch(LAUNCH);
}

/**
 * A fresh context on server `s`, signed in with `cookie` when given. Resolves
 * { context, page, errors }: errors collects "console error: ..." and "page error: ..."
 * lines from every page and frame of the context.
 */
async function openContext(browser, s, cookie) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 800 } });
  const errors = [];
  context.on('console', (m) => {
    // The browser asks for /favicon.ico by itself; the site has none.
    if (m.type() === 'error' && !m.location().url.endsWith('/favicon.ico')) errors.push(`console error: ${m.text()} (${m.location().url})`);
  });
  context.on('weberror', (e) => errors.push(`page error: ${e.error().message}`));
  if (cookie) {
    const [name, ...value] = cookie.split('=');
    await context.addCookies([{ name, value: value.join('='), url: s.url }]);
  }
  context.setDefaultTimeout(10000);
  const page = await context.newPage();
  return { context, page, errors };
}

/** Fails the test with every recorded console error and uncaught exception. */
function assertNoErrors(errors) {
  assert.deepEqual(errors, [], 'console errors or uncaught exceptions');
}

/** No injected markup ran or stood in any frame of the page. */
async function assertNoInjection(page) {
  for (const frame of page.frames()) {
    const found = await frame.evaluate(() => ({
      ran: window.__xss === 1,
      nodes: document.querySelectorAll('b.xss, img[src="x"], s, kbd').length,
    })).catch(() => null); // a frame that navigated away meanwhile
    if (found) assert.deepEqual(found, { ran: false, nodes: 0 }, `injected markup in ${frame.url()}`);
  }
}

/** Signs in through the sign-in page at `path` and waits until the browser has left it. */
async function signIn(page, s, username, password, path = '/user/login') {
  await page.goto(s.url + path);
  await page.fill('input[name=username]', username);
  await page.fill('input[name=password]', password);
  await page.click('button:has-text("登录")');
  const start = new URL(s.url + path).pathname;
  await page.waitForURL((u) => u.pathname !== start);
}

/**
 * Runs `action` and resolves the text of the layui message that it makes `frame` (a page or
 * a frame locator) show. Messages shown before are removed first, so an old one never counts.
 */
async function message(frame, action) {
  await frame.locator('.layui-layer-msg').evaluateAll((els) => els.forEach((e) => e.remove()));
  await action();
  const msg = frame.locator('.layui-layer-msg .layui-layer-content').last();
  await msg.waitFor({ state: 'visible' });
  const text = await msg.textContent();
  return text.trim();
}

/** Waits until `read()` resolves a value deep-equal to `want`; fails with the last value. */
async function eventually(read, want, timeoutMs = 5000) {
  const deadline = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await read();
    try {
      assert.deepEqual(last, want);
      return;
    } catch (e) {
      if (Date.now() > deadline) throw e;
    }
    await new Promise((r) => setTimeout(r, 100));
  }
}

/** The text of every cell of one column (by layui field name) of the table in `frame`. */
function columnTexts(frame, field) {
  return frame.locator(`.layui-table-main td[data-field="${field}"] .layui-table-cell`).allTextContents();
}

/**
 * The dialog (layui frame layer) with title `title` opened in `frame`: resolves
 * { title, body } where body is a frame locator of the page it shows.
 */
async function dialog(frame, title) {
  const layer = frame.locator('.layui-layer-iframe').filter({ has: frame.locator('.layui-layer-title', { hasText: title }) }).last();
  await layer.waitFor({ state: 'visible' });
  return {
    layer,
    title: (await layer.locator('.layui-layer-title').textContent()),
    body: layer.frameLocator('iframe'),
    close: () => layer.locator('.layui-layer-close').click(),
  };
}

/** Picks the option with text `text` of the layui-rendered select named `name` in `frame`. */
async function choose(frame, name, text) {
  const select = frame.locator(`select[name="${name}"] + .layui-form-select`);
  await select.locator('.layui-select-title').click();
  await select.locator('dl').getByText(text, { exact: true }).click();
}

/** Opens the page behind the home page's menu entry `href` on server `s`; resolves its frame once its table is in. */
async function openFromMenu(page, s, href) {
  await page.goto(s.url + '/');
  await page.click(`.layui-side a[href="${href}"]`);
  const frame = page.frameLocator('#content-frame');
  await frame.locator('.layui-table-main').waitFor();
  return frame;
}

/** The table row (a locator) of `frame` whose `field` cell reads exactly `text`. */
function rowOf(frame, field, text) {
  return frame.locator('.layui-table-main tr').filter({
    has: frame.locator(`td[data-field="${field}"] .layui-table-cell`).getByText(text, { exact: true }),
  });
}

/** Presses `button` in `frame`, then the confirmation's 确定 (or `answer`). */
async function confirmed(frame, button, answer = '确定') {
  await button.click();
  // A message is a dialog layer too, but one without buttons.
  const ask = frame.locator('.layui-layer-dialog').filter({ has: frame.locator('.layui-layer-btn') });
  await ask.waitFor();
  await ask.locator('.layui-layer-btn a', { hasText: answer }).click();
  await ask.waitFor({ state: 'detached' });
}

module.exports = {
  HOSTILE, HOSTILE_NAME, launch, openContext, assertNoErrors, assertNoInjection, signIn, message,
  eventually, columnTexts, dialog, choose, openFromMenu, rowOf, confirmed,
};
