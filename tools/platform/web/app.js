// The platform's page. Every text a station sent is put in with textContent,
// never as markup.
'use strict';

const view = { stations: new Map(), charts: new Map(), requests: [] };
const kFramesShown = 200;
const kExchangesShown = 100;
const kPointsShown = 600;
const kChartsPerStation = 8;

function el(tag, cls, text) {
  const e = document.createElement(tag);
  if (cls) e.className = cls;
  if (text !== undefined && text !== null) e.textContent = String(text);
  return e;
}

function cell(tr, text, cls) {
  const td = el('td', cls, text);
  tr.appendChild(td);
  return td;
}

async function getJson(url) {
  const r = await fetch(url, { cache: 'no-store' });
  if (!r.ok) throw new Error(url + ': HTTP ' + r.status);
  return r.json();
}

function shortTime(iso) {
  return typeof iso === 'string' && iso.length >= 23 ? iso.substring(11, 23) : String(iso || '');
}

function setLive(state) {
  const live = document.getElementById('live');
  live.textContent = state;
  live.className = 'live-' + state;
}

function notice(text) {
  const list = document.getElementById('notices');
  list.prepend(el('li', null, text));
  while (list.children.length > 50) list.lastChild.remove();
}

function itemName(item) {
  const parts = [item.name_en || item.name, item.suffix_name_en || item.suffix_name].filter(Boolean);
  return parts.join(', ');
}

function stationRow(s) {
  const tbody = document.querySelector('#stations tbody');
  let tr = tbody.querySelector('tr[data-station="' + s.id + '"]');
  if (!tr) {
    tr = el('tr');
    tr.dataset.station = String(s.id);
    for (const cls of ['id num', 'mn', 'peer', 'since', 'ok num', 'rejected num', 'state']) cell(tr, '', cls);
    const td = cell(tr, '', 'request');
    const form = el('span');
    form.id = 'request-' + s.id;
    const select = el('select');
    for (const r of view.requests) {
      const o = el('option', null, r.name + ' (' + r.cn + ')');
      o.value = r.name;
      select.appendChild(o);
    }
    const button = el('button', null, 'send');
    button.type = 'button';
    button.addEventListener('click', () => sendRequest(s.id, select.value));
    form.append(select, button);
    td.appendChild(form);
    tbody.appendChild(tr);
  }
  tr.querySelector('.id').textContent = s.id;
  tr.querySelector('.mn').textContent = s.mn;
  tr.querySelector('.peer').textContent = s.peer;
  tr.querySelector('.since').textContent = shortTime(s.since);
  tr.querySelector('.ok').textContent = s.ok;
  tr.querySelector('.rejected').textContent = s.rejected;
  tr.querySelector('.state').textContent = s.connected ? 'connected' : 'gone: ' + (s.gone || '');
  tr.classList.toggle('gone', !s.connected);
}

function stationDetails(s) {
  let box = document.getElementById('station-' + s.id);
  if (!box) {
    box = el('section', 'station');
    box.id = 'station-' + s.id;
    box.appendChild(el('h2'));
    const table = el('table', 'latest');
    table.id = 'latest-' + s.id;
    const head = el('tr');
    for (const h of ['item', 'name', 'value', 'unit', 'flag', 'received']) head.appendChild(el('th', null, h));
    table.appendChild(el('thead')).appendChild(head);
    table.appendChild(el('tbody'));
    box.appendChild(table);
    box.appendChild(el('div', 'charts'));
    document.getElementById('station-details').appendChild(box);
  }
  box.querySelector('h2').textContent = 'Station ' + s.id + (s.mn ? ' — MN ' + s.mn : '');
  return box;
}

function flagOf(latest, key) {
  const dash = key.indexOf('-');
  if (dash < 0) return null;
  return latest.get(key.substring(0, dash) + '-Flag') || null;
}

function showLatest(s, items) {
  const box = stationDetails(s);
  const entry = view.stations.get(s.id);
  for (const item of items) entry.latest.set(item.key, item);
  const tbody = box.querySelector('tbody');
  for (const item of items) {
    let tr = tbody.querySelector('tr[data-key="' + CSS.escape(item.key) + '"]');
    if (!tr) {
      tr = el('tr');
      tr.dataset.key = item.key;
      for (const cls of ['key', 'name', 'value num', 'unit', 'flag', 'time']) cell(tr, '', cls);
      tbody.appendChild(tr);
    }
    tr.querySelector('.key').textContent = item.key;
    tr.querySelector('.name').textContent = itemName(item);
    tr.querySelector('.value').textContent = item.value;
    tr.querySelector('.unit').textContent = item.unit || '';
    tr.querySelector('.time').textContent = shortTime(item.time);
  }
  for (const tr of tbody.querySelectorAll('tr')) {
    const item = entry.latest.get(tr.dataset.key);
    const flag = item && item.flag_name_en ? null : flagOf(entry.latest, tr.dataset.key);
    const text = item && item.flag_name_en ? item.flag_name_en : flag ? flag.value + (flag.flag_name_en ? ' (' + flag.flag_name_en + ')' : '') : '';
    tr.querySelector('.flag').textContent = text;
  }
}

function chartable(key, value) {
  return !key.endsWith('-Flag') && key.indexOf('-') > 0 && value !== '' && isFinite(Number(value));
}

async function ensureChart(s, key) {
  const id = s.id + '/' + key;
  if (view.charts.has(id) || typeof window.Chart === 'undefined') return;
  const box = stationDetails(s).querySelector('.charts');
  if (box.children.length >= kChartsPerStation) return;
  const holder = el('div', 'chart');
  holder.dataset.key = key;
  holder.appendChild(el('h3', null, key));
  const canvas = el('canvas');
  holder.appendChild(canvas);
  box.appendChild(holder);
  const data = { datasets: [{ label: key, data: [], borderColor: '#2f6db5', pointRadius: 0, borderWidth: 1.5 }] };
  const chart = new window.Chart(canvas, {
    type: 'line', data,
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, parsing: false,
      plugins: { legend: { display: false } },
      scales: { x: { type: 'linear', ticks: { maxTicksLimit: 5, callback: v => new Date(v).toLocaleTimeString() } } },
    },
  });
  view.charts.set(id, chart);
  try {
    const series = await getJson('/api/stations/' + s.id + '/series?key=' + encodeURIComponent(key));
    const seeded = series.points.map(p => ({ x: p.ms, y: p.value }));
    const live = data.datasets[0].data.filter(p => seeded.length === 0 || p.x > seeded[seeded.length - 1].x);
    data.datasets[0].data = seeded.concat(live).slice(-kPointsShown);
    chart.update('none');
  } catch (e) {
    notice('chart ' + key + ': ' + e.message);
  }
}

function addPoints(s, items, ms) {
  for (const item of items) {
    if (!chartable(item.key, item.value)) continue;
    const chart = view.charts.get(s.id + '/' + item.key);
    if (!chart) {
      ensureChart(s, item.key);
      continue;
    }
    const points = chart.data.datasets[0].data;
    points.push({ x: ms, y: Number(item.value) });
    if (points.length > kPointsShown) points.shift();
    chart.update('none');
  }
}

function upsertStation(s) {
  if (!view.stations.has(s.id)) view.stations.set(s.id, { latest: new Map() });
  stationRow(s);
  stationDetails(s);
}

function addFrame(f) {
  const tbody = document.querySelector('#frames tbody');
  const tr = el('tr', f.verdict === 'ok' ? 'verdict-ok' : 'rejected verdict-' + f.verdict);
  cell(tr, shortTime(f.time));
  cell(tr, f.station, 'num');
  cell(tr, f.verdict, 'verdict');
  const fields = f.fields || {};
  cell(tr, (fields.CN || '') + (f.cn_name_en ? ' ' + f.cn_name_en : ''));
  cell(tr, fields.MN || '');
  const notes = cell(tr, '', 'notes');
  if (f.reason) notes.appendChild(el('span', 'warning', f.reason));
  for (const w of f.warnings || []) notes.appendChild(el('span', 'warning', w));
  if (f.raw) notes.appendChild(el('span', 'raw', f.raw));
  tbody.prepend(tr);
  while (tbody.children.length > kFramesShown) tbody.lastChild.remove();
}

function addExchange(x) {
  const tbody = document.querySelector('#exchanges tbody');
  const tr = el('tr');
  tr.dataset.station = String(x.station);
  tr.dataset.request = x.request || '';
  cell(tr, shortTime(x.time));
  cell(tr, x.station, 'num');
  cell(tr, x.request, 'request');
  cell(tr, x.qn);
  let outcome = x.outcome || '';
  if (x.exe_rtn) outcome += ', ExeRtn ' + x.exe_rtn + (x.exe_rtn_meaning ? ' (' + x.exe_rtn_meaning + ')' : '');
  const good = x.outcome === 'answered' && (!x.exe_rtn || String(x.exe_rtn) === '1');
  cell(tr, outcome, 'outcome ' + (good ? 'outcome-done' : 'outcome-bad'));
  cell(tr, x.latency_ms + ' ms', 'num');
  cell(tr, x.attempts, 'num');
  tbody.prepend(tr);
  while (tbody.children.length > kExchangesShown) tbody.lastChild.remove();
}

async function sendRequest(station, request) {
  try {
    const r = await fetch('/api/stations/' + station + '/request', {
      method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify({ request }),
    });
    const body = await r.json();
    notice(r.ok ? 'station ' + station + ': ' + request + ' queued' : 'station ' + station + ': ' + body.error);
  } catch (e) {
    notice('request failed: ' + e.message);
  }
}

// An acceptance run: its steps as a bar, the current one, the items judged.
function showAcceptance(a) {
  if (!a) return;
  document.getElementById('acceptance').hidden = false;
  const bar = document.getElementById('acceptance-bar');
  bar.max = Math.max(1, a.steps);
  bar.value = a.steps_done;
  const judged = a.items.length;
  document.getElementById('acceptance-progress').textContent =
      (a.profile ? a.profile + ': ' : '') + 'step ' + a.step + ' (' + a.steps_done + ' of ' + a.steps + ' steps done, ' +
      judged + ' items judged)' + (a.done ? (a.accepted ? ', accepted' : ', not accepted') : '');
  const tbody = document.querySelector('#acceptance-items tbody');
  tbody.replaceChildren();
  for (const item of a.items) {
    const tr = document.createElement('tr');
    tr.className = 'verdict-' + item.verdict.replace(' ', '-');
    for (const text of [item.id, item.verdict, item.required ? 'required' : 'advisory', item.detail]) {
      const td = document.createElement('td');
      td.textContent = text;
      tr.appendChild(td);
    }
    tbody.appendChild(tr);
  }
}

function apply(m) {
  if (m.station && typeof m.station === 'object') upsertStation(m.station);
  if (m.type === 'frame') {
    addFrame(m.frame);
    if (m.items && m.items.length && m.station) {
      showLatest(m.station, m.items);
      addPoints(m.station, m.items, m.ms);
    }
  } else if (m.type === 'exchange') {
    addExchange(m.exchange);
  } else if (m.type === 'request') {
    notice('station ' + m.request.station + ': ' + m.request.request + ' sent, QN ' + m.request.qn);
  } else if (m.type === 'notice') {
    notice('station ' + (m.notice.station || '-') + ': ' + m.notice.message);
  } else if (m.type === 'acceptance') {
    showAcceptance(m.acceptance);
  }
}

async function loadState() {
  const state = await getJson('/api/state');
  for (const tbody of document.querySelectorAll('#frames tbody, #exchanges tbody')) tbody.replaceChildren();
  for (const s of state.stations) {
    upsertStation(s);
    showLatest(s, s.latest);
    for (const item of s.latest) if (chartable(item.key, item.value)) ensureChart(s, item.key);
  }
  for (const f of state.frames) addFrame(f);
  for (const x of state.exchanges) addExchange(x);
  showAcceptance(state.acceptance);
}

async function start() {
  try {
    view.requests = await getJson('/api/requests');
  } catch (e) {
    notice(e.message);
  }
  const feed = new EventSource('/api/events');
  feed.onopen = () => {
    setLive('live');
    loadState().catch(e => notice(e.message));
  };
  feed.onerror = () => setLive('reconnecting');
  feed.onmessage = ev => apply(JSON.parse(ev.data));
  feed.addEventListener('resync', () => loadState().catch(e => notice(e.message)));
}

start();
