// kvtdiag serve in headless Chromium, against kvt-ecusim with each ECU of the sample
// installation, as a technician would use it: refused without the token, then connect,
// read the DTCs, watch and log live data in the charts, run a function test through its
// confirmation, rewrite a setting (nothing sent while nothing changed) and see it read
// back, change the maintenance schedule where the model has one (a value the command
// refuses writes nothing), and open the live data's log on the Logs screen, its chart
// drawn. Screenshots go to OUT.
//
//   node serve-browser.mjs KVTDIAG KVT_ECUSIM SAMPLE_DIR OUT
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import assert from 'node:assert/strict';
import {chromium} from 'playwright-core';

const [kvtdiag, ecusim, sample, out] = process.argv.slice(2).map((arg) => path.resolve(arg));

// Each sample ECU, with a DTC it reports and the first live value it sends; a maintenance
// schedule only the LF400's model has.
const ecus = [
  {scenario: 'lf400.scenario', product: 'LF400', dtc: '12-3', firstValue: '800 rpm', maintenance: true},
  {scenario: 'sl200.scenario', product: 'SL200'},
  {scenario: 'default.scenario', product: 'CN600'},
];

// Resolves with the first match of pattern in what the stream brings; rejects when the
// process ends first.
function lineOf(child, stream, pattern, what) {
  return new Promise((resolve, reject) => {
    let seen = '';
    const look = (chunk) => {
      seen += chunk;
      const match = seen.match(pattern);
      if (match) {
        child[stream].off('data', look);
        resolve(match);
      }
    };
    child[stream].on('data', look);
    child.once('exit', (code) => reject(new Error(`${what} ended (${code}) before it said ${pattern}:\n${seen}`)));
  });
}

function ended(child) {
  return child.exitCode !== null ? Promise.resolve(child.exitCode) : new Promise((resolve) => child.once('exit', resolve));
}

async function withServer(ecu, work, body) {
  const install = path.join(work, 'install');
  fs.cpSync(sample, install, {recursive: true});
  const sim = spawn(ecusim, [path.join(sample, 'sim', ecu.scenario)], {stdio: ['ignore', 'pipe', 'inherit']});
  sim.stdout.setEncoding('utf8');
  try {
    // Its first line names the device, the second says it serves.
    const [, device] = await lineOf(sim, 'stdout', /^(\S+)\nready/, 'kvt-ecusim');
    const config = path.join(work, 'config');
    fs.mkdirSync(config);
    const env = {...process.env, XDG_CONFIG_HOME: config, KVTLL_USER_REGISTRY: path.join(config, 'user-settings'),
                 KVTLL_MACHINE_REGISTRY: path.join(config, 'machine-settings')};
    for (const name of ['KVTLL_HOME', 'KVTDIAG_PORT', 'KVTDIAG_LANG']) delete env[name];
    const server = spawn(kvtdiag, ['serve', '--listen', '127.0.0.1:0', '--port', device, '--install', install,
                                   '--profile', path.join(work, 'host-profile.ini')],
                         {cwd: install, env, stdio: ['ignore', 'inherit', 'pipe']});
    server.stderr.setEncoding('utf8');
    server.stderr.on('data', (text) => process.stderr.write(text));
    try {
      const [url] = await lineOf(server, 'stderr', /http:\/\/127\.0\.0\.1:\d+\/\?token=[0-9a-f]{32}/, 'kvtdiag serve');
      await body(url);
    } finally {
      server.kill('SIGTERM');
      assert.equal(await ended(server), 128 + 15, 'kvtdiag serve did not stop cleanly on SIGTERM');
    }
  } finally {
    sim.kill('SIGTERM');
    await ended(sim);
  }
}

async function shot(page, ecu, name) {
  await page.screenshot({path: path.join(out, `${ecu.product}-${name}.png`), fullPage: true});
}

async function screen(page, name) {
  await page.click(`nav button[data-screen="${name}"]`);
}

async function diagnose(browser, ecu, url) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));

  // Without the token: refused.
  const base = url.replace(/\/\?token=.*/, '/');
  const refused = await page.goto(base);
  assert.equal(refused.status(), 403);
  assert.match(await page.textContent('body'), /access token is missing or wrong/);
  await shot(page, ecu, 'refused');

  // With it: the cookie, and the page without the token in its address.
  await page.goto(url);
  assert.equal(page.url(), base);

  // Connect.
  await page.click('#identify');
  await page.waitForFunction((product) => document.getElementById('ecu').textContent.startsWith(product), ecu.product);
  await shot(page, ecu, 'connect');

  // DTCs.
  await screen(page, 'dtc');
  await page.click('#dtc-read');
  await page.waitForSelector('#dtc-out table');
  if (ecu.dtc) assert.match(await page.textContent('#dtc-out table'), new RegExp(ecu.dtc));
  await shot(page, ecu, 'dtc');

  // Live data, logged: a chart a parameter, drawn anew at each refresh.
  await screen(page, 'live');
  await page.check('#live-log');
  await page.click('#live-start');
  await page.waitForFunction(() => {
    const chart = document.querySelector('#live-charts .chart');
    return chart && Number(chart.dataset.points) >= 3 && chart.querySelector('canvas');
  });
  if (ecu.firstValue) assert.equal(await page.textContent('#live-values tr:nth-child(2) td:nth-child(3)'), ecu.firstValue);
  await shot(page, ecu, 'live');
  await page.click('#live-stop');
  await page.waitForFunction(() => document.getElementById('live-status').textContent === 'stopped');

  // A function test, after the confirmation that names it.
  await screen(page, 'tests');
  await page.click('#tests-list');
  const run = page.locator('#tests-out button').first();
  await run.waitFor();
  const testName = await page.textContent('#tests-out tr:nth-child(2) td:first-child');
  await run.click();
  await page.waitForSelector('#confirm[open]');
  assert.match(await page.textContent('#confirm-text'), new RegExp(`Run the function test "${testName}"`));
  await shot(page, ecu, 'test-confirm');
  await page.click('#confirm-yes');
  await page.waitForSelector('#tests-out .notice');
  assert.match(await page.textContent('#tests-out .notice'), /test mode ended/);
  await shot(page, ecu, 'test');

  // A rewrite: the first setting the ECU holds a value of (one with choices set to another
  // one, else a text), nothing sent while nothing changed, then written and read back.
  await screen(page, 'rewrite');
  await page.click('#rewrite .settings-read');
  await page.waitForSelector('#rewrite-out table');
  const select = page.locator('#rewrite-out select').first();
  const editor = (await select.count()) ? select : page.locator('#rewrite-out input').first();
  const writes = [];
  page.on('request', (request) => {
    if (/"set"/.test(request.postData() || '')) writes.push(request.postData());
  });
  await page.click('#rewrite-out button');
  await page.waitForSelector('#error:not([hidden])');
  assert.match(await page.textContent('#error'), /nothing changed/);
  assert.deepEqual(writes, [], 'a write was sent with nothing changed');
  const now = await editor.inputValue();
  let other;
  if (await select.count()) {
    other = (await select.locator('option').allTextContents()).find((choice) => choice !== now);
    await select.selectOption(other);
  } else {
    other = `Workshop ${ecu.product}`;
    await editor.fill(other);
  }
  await page.click('#rewrite-out button');
  await page.waitForSelector('#confirm[open]');
  assert.match(await page.textContent('#confirm-text'), new RegExp(`${now} \u2192 ${other}`));
  await shot(page, ecu, 'rewrite-confirm');
  await page.click('#confirm-yes');
  await page.waitForSelector('#rewrite-out .notice');
  assert.equal(writes.length, 1);
  assert.match(await page.textContent('#rewrite-out .notice table'), /confirmed/);
  const readBack = (await select.count()) ? page.locator('#rewrite-out select') : page.locator('#rewrite-out input');
  assert.equal(await readBack.first().inputValue(), other, 'the read-back');
  await shot(page, ecu, 'rewrite');

  // Maintenance: a value the command refuses writes nothing and says why; a good one is
  // written and read back.
  if (ecu.maintenance) {
    await screen(page, 'maintenance');
    await page.click('#maintenance .settings-read');
    await page.waitForSelector('#maintenance-out table');
    const interval = page.locator('#maintenance-out input').first();
    const before = await interval.inputValue();
    for (const [value, outcome] of [['many', '#error:not([hidden])'], [String(Number(before) + 50), '#maintenance-out .notice']]) {
      await interval.fill(value);
      await page.click('#maintenance-out button');
      await page.waitForSelector('#confirm[open]');
      assert.match(await page.textContent('#confirm-text'), new RegExp(`${before} h \u2192 ${value}`));
      await page.click('#confirm-yes');
      await page.waitForSelector(outcome);
      await shot(page, ecu, `maintenance-${value}`);
    }
    assert.equal(await page.locator('#maintenance-out input').first().inputValue(), String(Number(before) + 50),
                 'the read-back');
  }

  // Logs: the live data's log in the list, opened as tables and a chart a parameter.
  await screen(page, 'logs');
  await page.click('#logs-list');
  await page.waitForSelector('#logs-list-out table');
  assert.match(await page.textContent('#logs-list-out'), new RegExp(`${ecu.product}: datalist`));
  await page.locator('#logs-list-out a', {hasText: 'DATA LIST'}).first().click();
  await page.waitForFunction(() => {
    const chart = document.querySelector('#log-charts .chart');
    return chart && Number(chart.dataset.points) >= 3 && chart.querySelector('canvas');
  });
  await shot(page, ecu, 'log');

  assert.deepEqual(errors, [], 'errors in the page');
  assert.equal(await page.isVisible('#error'), false, await page.textContent('#error'));
  await page.close();
}

fs.mkdirSync(out, {recursive: true});
const profile = fs.mkdtempSync(path.join(out, 'chromium-'));
const browser = await chromium.launchPersistentContext(profile, {
  executablePath: '/usr/bin/chromium',
  headless: true,
  args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
         '--disable-background-networking', '--disable-component-update', '--disable-sync'],
});
let failed = 0;
try {
  for (const ecu of ecus) {
    const work = fs.mkdtempSync(path.join(out, `${ecu.product}-`));
    try {
      await withServer(ecu, work, (url) => diagnose(browser, ecu, url));
      console.log(`ok ${ecu.product}`);
    } catch (error) {
      failed++;
      console.log(`FAILED ${ecu.product}: ${error.stack}`);
    }
  }
} finally {
  await browser.close();
  fs.rmSync(profile, {recursive: true, force: true});
}
console.log(`${ecus.length - failed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
