// The screens of kvtdiag serve: each runs a kvtdiag command through the server's API and
// shows its document; live data comes as Server-Sent Events from a watch.
'use strict';

const $ = (id) => document.getElementById(id);
const UNREAD = '\u2014';   // a value the ECU did not send
let product = null;        // the ECU identified, for the lists of its model

// ---- showing ------------------------------------------------------------------------

function shown(value) {
  return value === null || value === undefined ? UNREAD : String(value);
}

function valueText(entry) {
  if (entry.value === null || entry.value === undefined) return UNREAD;
  return entry.unit && typeof entry.value === 'number' ? `${entry.value} ${entry.unit}` : String(entry.value);
}

function element(tag, text, className) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  if (className) node.className = className;
  return node;
}

function table(headers, rows) {
  const out = element('table');
  const head = out.insertRow();
  for (const header of headers) head.appendChild(element('th', header));
  for (const row of rows) {
    const line = out.insertRow();
    for (const cell of row) {
      const td = line.insertCell();
      if (cell instanceof Node) td.appendChild(cell);
      else td.textContent = shown(cell);
    }
  }
  return out;
}

function valuesText(values) {
  return (values || []).map((v) => `${v.name}: ${valueText(v)}`).join(', ');
}

function put(id, ...nodes) {
  $(id).replaceChildren(...nodes);
}

function logLink(path) {
  const link = element('a', path);
  link.href = '#';
  link.addEventListener('click', (event) => {
    event.preventDefault();
    showScreen('logs');
    showLog(path);
  });
  return link;
}

// What to do about a failure, by what the message names.
function advice(message) {
  if (/^busy:/.test(message)) return 'Another command runs now: wait until it ends, or stop the live data.';
  if (/port|interface|went away/i.test(message)) return 'Check the interface: its cable, its power and the port chosen.';
  if (/installation|product list|model definition/i.test(message)) return 'Check the installation the server was started with (--install).';
  if (/answer|ECU|link|checksum/i.test(message)) return 'Check that the ignition is on and the ECU is connected, then try again.';
  return '';
}

function showError(doc) {
  const message = doc.error ? doc.error.message : 'the command failed';
  const box = $('error');
  box.replaceChildren(element('strong', message));
  const todo = advice(message);
  if (todo) box.appendChild(element('p', todo));
  box.hidden = false;
}

// ---- the API ------------------------------------------------------------------------

// A request's document, its failure shown.
async function ask(url, options) {
  $('error').hidden = true;
  $('busy').hidden = false;
  try {
    const answer = await fetch(url, options);
    const doc = await answer.json();
    if (!doc.ok) showError(doc);
    return doc;
  } catch (error) {
    const doc = {ok: false, error: {message: `the server cannot be reached: ${error.message}`}};
    showError(doc);
    return doc;
  } finally {
    $('busy').hidden = true;
  }
}

function run(args) {
  return ask('/api/run', {method: 'POST', headers: {'Content-Type': 'application/json'}, body: JSON.stringify({args})});
}

// Resolves to true when the technician goes on.
function confirmAction(text) {
  return new Promise((resolve) => {
    const dialog = $('confirm');
    $('confirm-text').textContent = text;
    const answer = (yes) => () => {
      dialog.close();
      resolve(yes);
    };
    $('confirm-yes').onclick = answer(true);
    $('confirm-no').onclick = answer(false);
    dialog.showModal();
  });
}

async function identified() {
  if (product) return product;
  const doc = await run(['identify']);
  return doc.ok ? product : null;
}

// ---- screens ------------------------------------------------------------------------

function showScreen(name) {
  for (const section of document.querySelectorAll('main > section')) section.hidden = section.id !== name;
  for (const button of document.querySelectorAll('nav button'))
    button.classList.toggle('active', button.dataset.screen === name);
}

async function readPorts() {
  const doc = await run(['ports']);
  if (!doc.ok) return;
  put('connect-out', table(['Port', 'Device', 'Kind'], doc.ports.map((p) => [p.name, p.port, p.kind])));
}

async function identify() {
  const doc = await run(['identify']);
  if (!doc.ok) return;
  product = doc.product;
  $('ecu').textContent = `${doc.product} on ${doc.port.device}`;
  put('connect-out', table(['', ''], [
    ['Product', doc.product], ['Protocol', doc.protocolName], ['Model definition', doc.modelFile],
    ['Model version', doc.modelVersion], ['Pages offered', doc.pagesOffered]]));
}

async function readDtcs() {
  const doc = await run(['dtc']);
  if (!doc.ok) return;
  put('dtc-out', element('p', `${doc.dtcs.length} DTCs`),
      table(['Code', 'Name', 'Description', 'Freeze values'],
            doc.dtcs.map((d) => [d.code, d.name, d.description, valuesText(d.freeze)])),
      element('p', 'Log: '), logLink(doc.log));
}

function recordsTable(records, stamped) {
  const headers = stamped ? ['Time', 'Code', 'Name', 'Values'] : ['Code', 'Name', 'Values'];
  return table(headers, records.map((r) => {
    const row = [r.code, r.name, valuesText(r.values)];
    return stamped ? [r.timeStamp, ...row] : row;
  }));
}

async function readRecords(command, out) {
  const doc = await run([command]);
  if (!doc.ok) return;
  put(out, element('p', `${doc.count} records`), recordsTable(doc.records, command === 'snapshot'), logLink(doc.log));
}

async function clearHistory() {
  const name = (await identified()) || 'ECU';
  const yes = await confirmAction(`Clear the fault history in the ${name}? Its records are lost in the ECU; ` +
                                  'a backup log of them is written first.');
  if (!yes) return;
  const doc = await run(['history', 'clear', '--yes']);
  if (!doc.ok) return;
  await readRecords('history', 'history-out');
  $('history-out').prepend(element('p', 'History cleared; the backup log: ', 'notice'));
  $('history-out').firstChild.appendChild(logLink(doc.backupLog));
}

// ---- live data ----------------------------------------------------------------------

let source = null;
const charts = new Map();   // key -> {plot, xs, ys, box}
const kMostPoints = 300;

function chartFor(value) {
  if (charts.has(value.key)) return charts.get(value.key);
  const box = element('div', undefined, 'chart');
  box.dataset.key = value.key;
  $('live-charts').appendChild(box);
  const plot = new uPlot({
    width: 360, height: 170, title: value.unit ? `${value.name} (${value.unit})` : value.name,
    scales: {x: {time: false}},
    series: [{label: 's'}, {label: value.name, stroke: '#0366d6', spanGaps: false}],
  }, [[], []], box);
  const chart = {plot, xs: [], ys: [], box};
  charts.set(value.key, chart);
  return chart;
}

function showRefresh(record, started) {
  const seconds = (performance.now() - started) / 1000;
  const rows = [];
  for (const t of record.tables) {
    for (const v of t.values) {
      rows.push([t.table, v.name, valueText(v)]);
      if (typeof v.value !== 'number' && v.value !== null) continue;   // text: no chart
      const chart = chartFor(v);
      chart.xs.push(seconds);
      chart.ys.push(v.value);
      if (chart.xs.length > kMostPoints) { chart.xs.shift(); chart.ys.shift(); }
      chart.plot.setData([chart.xs, chart.ys]);
      chart.box.dataset.points = String(chart.xs.length);
      chart.box.dataset.last = shown(v.value);
    }
  }
  put('live-values', table(['Table', 'Parameter', 'Value'], rows));
  $('live-status').textContent = `refresh ${record.refresh}`;
}

function stopLive(status) {
  if (source) source.close();
  source = null;
  $('live-start').disabled = false;
  $('live-stop').disabled = true;
  if (status !== undefined) $('live-status').textContent = status;
}

// The stop answers once the watch ended: the next command finds the diagnosis free.
async function stopLiveOnServer() {
  stopLive('stopping …');
  await fetch('/api/stop', {method: 'POST'});
  $('live-status').textContent = 'stopped';
}

async function quit() {
  if (!await confirmAction('Stop the server? This page then no longer works; kvtdiag serve starts it again.')) return;
  stopLive();
  await fetch('/api/quit', {method: 'POST'});
  document.body.replaceChildren(element('p', 'The server stopped.'));
}

function startLive() {
  const args = [];
  const tableName = $('live-table').value.trim();
  if (tableName) args.push('--table', tableName);
  if ($('live-log').checked) args.push('--log');
  for (const chart of charts.values()) chart.plot.destroy();
  charts.clear();
  put('live-charts');
  $('error').hidden = true;
  const started = performance.now();
  source = new EventSource('/api/watch?args=' + encodeURIComponent(JSON.stringify(args)));
  source.addEventListener('refresh', (event) => showRefresh(JSON.parse(event.data), started));
  source.addEventListener('end', (event) => {
    const doc = JSON.parse(event.data);
    if (!doc.ok) showError(doc);
    stopLive(`${doc.refreshes || 0} refreshes` + (doc.log ? `; log: ${doc.log}` : ''));
  });
  source.onerror = () => {
    if (!source) return;
    showError({error: {message: 'the live data stopped: the server refused or ended the stream (busy, or gone)'}});
    stopLive();
  };
  $('live-start').disabled = true;
  $('live-stop').disabled = false;
}

// ---- function tests -----------------------------------------------------------------

async function runTest(test, method) {
  const name = await identified();
  if (!name) return;
  const yes = await confirmAction(`Run the function test "${test.name}" (${method.name}) on the ${name}? ` +
                                  'It drives the actuator; test mode is ended afterwards.');
  if (!yes) return;
  const doc = await run(['test', 'run', test.lid, '--method', method.name, '--yes']);
  if (!doc.ok) return;
  put('tests-out', element('p', `${doc.test} (${doc.method}): ${doc.text}; test mode ` +
                                (doc.testModeEnded ? 'ended' : 'NOT confirmed ended'), 'notice'));
}

async function listTests() {
  const name = await identified();
  if (!name) return;
  const doc = await run(['test', 'list', name]);
  if (!doc.ok) return;
  put('tests-out', table(['Test', 'Methods'], doc.tests.map((test) => {
    const buttons = element('span');
    for (const method of test.methods) {
      const button = element('button', `Run ${method.name} …`, 'danger');
      button.addEventListener('click', () => runTest(test, method));
      buttons.appendChild(button);
    }
    return [test.name, buttons];
  })));
}

// ---- rewrite and maintenance --------------------------------------------------------

function editorFor(setting) {
  if (setting.choices && setting.choices.length) {
    const select = element('select');
    for (const choice of setting.choices) select.appendChild(element('option', choice));
    select.value = valueText(setting);
    return select;
  }
  const input = element('input');
  input.value = setting.value === null ? '' : String(setting.value);
  return input;
}

async function readSettings(command, notice) {
  const doc = await run([command, 'show']);
  if (!doc.ok) return;
  const editors = new Map();
  const rows = doc.settings.map((s) => {
    const editor = editorFor(s);
    editors.set(s.key, {setting: s, editor, before: editor.value});
    return [s.name, valueText(s), editor, s.description];
  });
  const write = element('button', 'Write …', 'danger');
  write.addEventListener('click', () => writeSettings(command, editors));
  put(`${command}-out`, ...(notice ? [notice] : []), table(['Setting', 'In the ECU', 'New', ''], rows), write);
}

async function writeSettings(command, editors) {
  const changed = [...editors.values()].filter((e) => e.editor.value !== e.before);
  if (!changed.length) return showError({error: {message: 'nothing changed: edit a value first'}});
  const name = (await identified()) || 'ECU';
  const lines = changed.map((e) => `${e.setting.name}: ${valueText(e.setting)} \u2192 ${e.editor.value}`);
  if (!await confirmAction(`Write to the ${name}? ${lines.join('; ')}`)) return;
  const doc = await run([command, 'set', ...changed.map((e) => `${e.setting.key}=${e.editor.value}`), '--yes']);
  if (!doc.changes) return;
  const done = element('div', undefined, 'notice');
  done.appendChild(element('p', 'Written, then read back:'));
  done.appendChild(table(['Setting', 'Old', 'New', 'Outcome'],
                         doc.changes.map((c) => [c.name, c.old, c.new, c.outcome])));
  await readSettings(command, done);
}

// ---- logs ---------------------------------------------------------------------------

// A document of a log as tables: its plain members, then each list of rows.
function documentTables(doc) {
  const nodes = [];
  const plain = Object.entries(doc).filter(([, v]) => v === null || typeof v !== 'object');
  nodes.push(table(['', ''], plain.filter(([k]) => k !== 'ok')));
  for (const [name, list] of Object.entries(doc)) {
    if (!Array.isArray(list) || !list.length || typeof list[0] !== 'object') continue;
    const columns = Object.keys(list[0]);
    nodes.push(element('h3', name));
    nodes.push(table(columns, list.map((row) => columns.map((c) => {
      const cell = row[c];
      if (Array.isArray(cell)) {
        if (cell.every((v) => v !== null && typeof v === 'object' && 'name' in v)) return valuesText(cell);
        return cell.every((v) => typeof v === 'string') ? cell.filter((v) => v).join(' | ') : JSON.stringify(cell);
      }
      return cell !== null && typeof cell === 'object' ? JSON.stringify(cell) : cell;
    }))));
  }
  return nodes;
}

// The installation's logs, a table for each product and kind, newest first.
async function listLogs() {
  const doc = await run(['log', 'list']);
  if (!doc.ok) return;
  const groups = new Map();
  for (const log of doc.logs) {
    const group = `${log.product}: ${log.kind}`;
    if (!groups.has(group)) groups.set(group, []);
    groups.get(group).push(log);
  }
  const nodes = [element('p', `${doc.logs.length} logs`)];
  for (const group of [...groups.keys()].sort()) {
    nodes.push(element('h3', group));
    nodes.push(table(['Time', 'Bytes', 'File'], groups.get(group).map((log) => [log.time, log.size, logLink(log.file)])));
  }
  put('logs-list-out', ...nodes);
}

let logCharts = [];

// A data-list log's values over time, a chart a parameter, with gaps where a read did not
// give the value.
function drawLogCharts(plot) {
  for (const chart of logCharts) chart.destroy();
  logCharts = [];
  put('log-charts');
  if (!plot) return;
  for (const series of plot.series) {
    const box = element('div', undefined, 'chart');
    box.dataset.points = String(series.values.filter((v) => v !== null).length);
    box.dataset.gaps = String(series.values.filter((v) => v === null).length);
    $('log-charts').appendChild(box);
    logCharts.push(new uPlot({
      width: 360, height: 170, title: series.title,
      scales: {x: {time: false}, y: {range: [series.low, series.high]}},
      axes: [{label: plot.time}, {}],
      series: [{label: 's'}, {label: series.title, stroke: '#0366d6', spanGaps: false}],
    }, [series.times, series.values], box));
  }
}

// The server opens only a log its list names.
async function showLog(file) {
  const doc = await ask('/api/log?file=' + encodeURIComponent(file));
  if (!doc.ok) return;
  put('logs-out', element('h3', file), ...documentTables(doc));
  drawLogCharts(doc.plot);
}

// ---- wiring -------------------------------------------------------------------------

for (const button of document.querySelectorAll('nav button'))
  button.addEventListener('click', () => showScreen(button.dataset.screen));
$('ports-read').addEventListener('click', readPorts);
$('identify').addEventListener('click', identify);
$('dtc-read').addEventListener('click', readDtcs);
$('history-read').addEventListener('click', () => readRecords('history', 'history-out'));
$('history-clear').addEventListener('click', clearHistory);
$('snapshot-read').addEventListener('click', () => readRecords('snapshot', 'snapshot-out'));
$('live-start').addEventListener('click', startLive);
$('live-stop').addEventListener('click', stopLiveOnServer);
$('quit').addEventListener('click', quit);
$('tests-list').addEventListener('click', listTests);
for (const button of document.querySelectorAll('.settings-read'))
  button.addEventListener('click', () => readSettings(button.dataset.command));
$('logs-list').addEventListener('click', listLogs);
showScreen('connect');
