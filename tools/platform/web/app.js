// The platform's page. Every text a station sent is put in with textContent,
// never as markup.
'use strict';

const view = {
  stations: new Map(), charts: new Map(), requests: [], lang: 'zh', lastFrame: new Map(),
  refresh: new Map(), observer: null, exceedTimer: null,
};
const kFramesShown = 200;
const kExchangesShown = 100;
// The data kinds kept apart, by CN: [CN, English, Chinese, colour].
const kKinds = [
  ['2011', 'real-time', '实时', '#2f6db5'], ['2051', 'minute', '分钟', '#1b8a5a'], ['2061', 'hour', '小时', '#c7741c'],
  ['2031', 'day', '日', '#8e44ad'], ['2021', 'state', '状态', '#666'], ['2041', 'run time', '运行时间', '#999'],
];
const kPeriodKinds = ['2051', '2061', '2031'];
// The columns of the factor table, by field; the converted ones (at the
// reference O2 of a flue-gas stack) hidden while no factor of the station
// has one.
const kFactorColumns = [
  ['Rtd'], ['ZsRtd', 'zs'], ['Avg'], ['Min'], ['Max'], ['ZsAvg', 'zs'], ['ZsMin', 'zs'], ['ZsMax', 'zs'], ['Cou'],
];
const kZsFields = ['ZsRtd', 'ZsAvg', 'ZsMin', 'ZsMax'];
// A treatment device's running state (SBxxx-RS, uploaded with 2021).
const kStates = {
  0: ['off', '关闭'], 1: ['running', '运行'], 2: ['calibrating', '校准'], 3: ['maintenance', '维护'], 4: ['alarm', '报警'],
  5: ['back-blowing', '反吹'],
};

function stateText(value) {
  // What a station sent is looked up as an own key only ("constructor" is no state).
  const s = Object.prototype.hasOwnProperty.call(kStates, value) ? kStates[value] : null;
  return s ? value + ' ' + (view.lang === 'en' ? s[0] : s[1]) : String(value);
}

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

async function postJson(url, body) {
  const r = await fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json' }, body: JSON.stringify(body) });
  let answer = {};
  try {
    answer = await r.json();
  } catch (e) {
    answer = { error: 'HTTP ' + r.status };
  }
  return { ok: r.ok, status: r.status, body: answer };
}

function shortTime(iso) {
  return typeof iso === 'string' && iso.length >= 23 ? iso.substring(11, 23) : String(iso || '');
}

function pad(n) {
  return String(n).padStart(2, '0');
}

// The 24-hour clock, with the day when the span needs it.
function clock(ms, withDay) {
  const d = new Date(ms);
  const hm = pad(d.getHours()) + ':' + pad(d.getMinutes());
  return withDay ? pad(d.getMonth() + 1) + '-' + pad(d.getDate()) + ' ' + hm : hm + ':' + pad(d.getSeconds());
}

function dataTimeText(t) {
  return typeof t === 'string' && t.length === 14
    ? t.substring(0, 4) + '-' + t.substring(4, 6) + '-' + t.substring(6, 8) + ' ' + t.substring(8, 10) + ':' +
      t.substring(10, 12) + ':' + t.substring(12, 14)
    : String(t || '');
}

function kindName(cn) {
  const k = kKinds.find(x => x[0] === cn);
  return k ? (view.lang === 'en' ? k[1] : k[2]) : cn;
}

function named(o) {
  if (!o) return '';
  return view.lang === 'en' ? (o.name_en || o.name || '') : (o.name || o.name_en || '');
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
  const parts = view.lang === 'en'
    ? [item.name_en || item.name, item.suffix_name_en || item.suffix_name]
    : [item.name || item.name_en, item.suffix_name || item.suffix_name_en];
  return parts.filter(Boolean).join(', ');
}

// Request forms: the fields each request takes, checked before sending.
function paramError(p, value) {
  if (value === '') return p.required ? p.name + ' is needed' : null;
  if (p.kind === 'int' || p.kind === 'number') {
    const ok = p.kind === 'int' ? /^\d+$/.test(value) : value !== '' && isFinite(Number(value));
    if (!ok || Number(value) < p.min || Number(value) > p.max)
      return p.name + ': ' + (p.kind === 'int' ? 'a whole number' : 'a number') + ' from ' + p.min + ' to ' + p.max;
  } else if (p.kind === 'time') {
    const m = /^(\d{4})(\d{2})(\d{2})(\d{2})(\d{2})(\d{2})$/.exec(value);
    if (!m || +m[2] < 1 || +m[2] > 12 || +m[3] < 1 || +m[3] > 31 || +m[4] > 23 || +m[5] > 59 || +m[6] > 59)
      return p.name + ': a time YYYYMMDDhhmmss';
  } else if (p.kind === 'choice' && !p.choices.includes(value)) {
    return p.name + ': one of ' + p.choices.join(', ');
  }
  return null;
}

function renderParams(form, name) {
  const box = form.querySelector('.params');
  box.replaceChildren();
  box.dataset.request = name;
  const r = view.requests.find(x => x.name === name);
  for (const p of (r && r.params) || []) {
    const label = el('label', null, p.name + (p.required ? '' : ' (optional)') + ' ');
    let input;
    if (p.kind === 'choice') {
      input = el('select');
      for (const c of p.choices) {
        const o = el('option', null, c);
        o.value = c;
        input.appendChild(o);
      }
    } else {
      input = el('input');
      input.type = 'text';
      if (p.kind === 'int' || p.kind === 'number') input.placeholder = p.min + '–' + p.max;
      if (p.kind === 'time') input.placeholder = 'YYYYMMDDhhmmss';
    }
    input.name = p.name;
    input.dataset.param = p.name;
    label.appendChild(input);
    box.appendChild(label);
  }
}

function requestForm(id) {
  const form = el('span', 'request-form');
  form.id = 'request-' + id;
  const select = el('select');
  for (const r of view.requests) {
    const o = el('option', null, r.name + ' (' + r.cn + ')');
    o.value = r.name;
    select.appendChild(o);
  }
  const params = el('span', 'params');
  const button = el('button', null, 'send');
  button.type = 'button';
  const error = el('span', 'form-error');
  form.append(select, params, button, error);
  select.addEventListener('change', () => renderParams(form, select.value));
  button.addEventListener('click', () => submitRequest(id, form));
  if (view.requests.length) renderParams(form, select.value);
  return form;
}

function submitRequest(station, form) {
  const name = form.querySelector('select').value;
  const box = form.querySelector('.params');
  const error = form.querySelector('.form-error');
  if (box.dataset.request !== name) renderParams(form, name);
  const r = view.requests.find(x => x.name === name) || { params: [] };
  const params = {};
  const problems = [];
  for (const p of r.params) {
    const input = box.querySelector('[data-param="' + CSS.escape(p.name) + '"]');
    const value = input ? input.value.trim() : '';
    const problem = paramError(p, value);
    if (input) input.classList.toggle('invalid', !!problem);
    if (problem) problems.push(problem);
    else if (value !== '') params[p.name] = value;
  }
  error.textContent = problems.join('; ');
  if (problems.length) return;
  sendRequest(station, name, params, error);
}

async function sendRequest(station, request, params, error) {
  try {
    const r = await postJson('/api/stations/' + station + '/request', { request, params: params || {} });
    if (error) error.textContent = r.ok ? '' : r.body.error;
    notice(r.ok ? 'station ' + station + ': ' + r.body.request + ' queued' : 'station ' + station + ': ' + r.body.error);
  } catch (e) {
    notice('request failed: ' + e.message);
  }
}

function uploadsText(td, s) {
  td.replaceChildren();
  const now = Date.now();
  for (const [cn] of kKinds) {
    const u = s.uploads && s.uploads[cn];
    if (!u) continue;
    const age = Math.max(0, Math.round((now - u.ms) / 1000));
    const overdue = u.interval_s !== undefined && now - u.ms > 2000 * u.interval_s;
    const span = el('span', 'upload-age' + (overdue ? ' overdue' : ''), kindName(cn) + ' ' + age + ' s' +
      (u.interval_s ? ' / ' + u.interval_s + ' s' : '') + (overdue ? ' overdue' : ''));
    span.dataset.cn = cn;
    td.appendChild(span);
  }
}

function stationRow(s) {
  const tbody = document.querySelector('#stations tbody');
  let tr = tbody.querySelector('tr[data-station="' + s.id + '"]');
  if (!tr) {
    tr = el('tr');
    tr.dataset.station = String(s.id);
    for (const cls of ['id num', 'mn', 'peer', 'since', 'ok num', 'rejected num', 'state', 'last', 'uploads', 'today']) cell(tr, '', cls);
    cell(tr, '', 'request').appendChild(requestForm(s.id));
    tbody.appendChild(tr);
    const option = el('option', null, String(s.id));
    option.value = String(s.id);
    document.getElementById('compose-station').appendChild(option);
  }
  tr.querySelector('.id').textContent = s.id;
  const mn = tr.querySelector('.mn');
  mn.textContent = s.mn + (s.name ? ' ' + s.name : '') + (s.area ? ' (' + s.area + ')' : '');
  mn.classList.toggle('unknown', Boolean(s.unknown));
  mn.title = s.unknown ? (view.lang === 'en' ? 'not in the stations file' : '不在监测点清单中') : '';
  tr.querySelector('.peer').textContent = s.peer;
  tr.querySelector('.since').textContent = shortTime(s.since);
  tr.querySelector('.ok').textContent = s.ok;
  tr.querySelector('.rejected').textContent = s.rejected;
  const en = view.lang === 'en';
  const state = s.connected ? (en ? 'online' : '在线')
    : (en ? 'offline since ' : '离线，自 ') + shortTime(s.gone_time || '') + ' (' + (s.gone || '') + ')';
  tr.querySelector('.state').textContent =
    state + (s.reconnects ? (en ? ', ' + s.reconnects + ' reconnects' : '，重连 ' + s.reconnects + ' 次') : '');
  tr.querySelector('.last').textContent = shortTime(view.lastFrame.get(s.id) || '');
  uploadsText(tr.querySelector('.uploads'), s);
  tr.classList.toggle('gone', !s.connected);
}

function stationDetails(s) {
  let box = document.getElementById('station-' + s.id);
  if (!box) {
    box = el('section', 'station');
    box.id = 'station-' + s.id;
    box.appendChild(el('h2'));
    const factors = el('table', 'factors');
    factors.id = 'factors-' + s.id;
    const fh = el('tr');
    for (const h of ['factor', 'name', 'unit'].concat(kFactorColumns.map(c => c[0]), ['RS', 'flag', 'kind', 'data time']))
      fh.appendChild(el('th', kFactorColumns.some(c => c[0] === h && c[1]) ? 'zs' : null, h));
    factors.appendChild(el('thead')).appendChild(fh);
    factors.appendChild(el('tbody'));
    box.appendChild(factors);
    box.appendChild(el('div', 'charts'));
    const details = el('details', 'items');
    details.appendChild(el('summary', null, 'items as sent'));
    const table = el('table', 'latest');
    table.id = 'latest-' + s.id;
    const head = el('tr');
    for (const h of ['item', 'name', 'value', 'unit', 'flag', 'received']) head.appendChild(el('th', null, h));
    table.appendChild(el('thead')).appendChild(head);
    table.appendChild(el('tbody'));
    details.appendChild(table);
    box.appendChild(details);
    document.getElementById('station-details').appendChild(box);
    translatePage();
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
  const tbody = box.querySelector('table.latest tbody');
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
    const flagName = f => (view.lang === 'en' ? f.flag_name_en : f.flag_name) || '';
    const text = item && item.flag_name_en ? flagName(item) : flag ? flag.value + (flagName(flag) ? ' (' + flagName(flag) + ')' : '') : '';
    tr.querySelector('.flag').textContent = text;
  }
}

function pastLimit(f, field, value) {
  if (!f.limit || ['Rtd', 'Avg', 'Min', 'Max', 'ZsRtd', 'ZsAvg', 'ZsMin', 'ZsMax'].indexOf(field) < 0) return false;
  const v = Number(value);
  return (f.limit.upper !== undefined && v > f.limit.upper) || (f.limit.lower !== undefined && v < f.limit.lower);
}

// One row per factor: the real-time value and the newest period's values
// side by side, measured and converted; a treatment device's row its
// running state.
function showFactors(s) {
  const box = stationDetails(s);
  const table = box.querySelector('table.factors');
  const tbody = table.querySelector('tbody');
  for (const f of s.factors || []) {
    let tr = tbody.querySelector('tr[data-code="' + CSS.escape(f.code) + '"]');
    if (!tr) {
      tr = el('tr');
      tr.dataset.code = f.code;
      for (const cls of ['code', 'name', 'unit'].concat(kFactorColumns.map(c => c[0] + ' num' + (c[1] ? ' zs' : '')),
        ['RS', 'flag', 'kind', 'time']))
        cell(tr, '', cls);
      tbody.appendChild(tr);
    }
    const rtd = f.kinds['2011'];
    const state = f.kinds['2021'];
    let period = null;
    for (const cn of kPeriodKinds)
      if (f.kinds[cn] && (!period || f.kinds[cn].ms > period[1].ms)) period = [cn, f.kinds[cn]];
    let newest = period && (!rtd || period[1].ms >= rtd.ms) ? period[1] : rtd || (period && period[1]);
    if (state && (!newest || state.ms > newest.ms)) newest = state;
    tr.querySelector('.code').textContent = f.code;
    tr.querySelector('.name').textContent = named(f) + (f.addition ? ' *' : '');
    tr.querySelector('.unit').textContent = f.unit || '';
    const put = (field, source) => {
      const td = tr.querySelector('.' + field);
      const value = source && source.values[field] !== undefined ? source.values[field] : '';
      td.textContent = value !== '' && field === 'Cou' && f.amount_unit ? value + ' ' + f.amount_unit : value;
      td.classList.toggle('exceed', value !== '' && pastLimit(f, field, value));
    };
    put('Rtd', rtd);
    put('ZsRtd', rtd);
    for (const field of ['Avg', 'Min', 'Max', 'ZsAvg', 'ZsMin', 'ZsMax', 'Cou']) put(field, period && period[1]);
    if (kZsFields.some(field => (rtd && rtd.values[field] !== undefined) ||
        (period && period[1].values[field] !== undefined)))
      table.classList.add('has-zs');
    tr.querySelector('.RS').textContent = state && state.values.RS !== undefined ? stateText(state.values.RS) : '';
    tr.querySelector('.flag').textContent = (newest && newest.values.Flag) || '';
    tr.querySelector('.kind').textContent = period ? kindName(period[0]) + (period[1].history ? ' (history)' : '') : '';
    tr.querySelector('.time').textContent = newest ? dataTimeText(newest.data_time) : '';
    ensureChartHolder(s, f);
  }
}

// Charts: one per factor, drawn when it comes into view.
function ensureChartHolder(s, f) {
  const id = s.id + '/' + f.code;
  if (view.charts.has(id)) {
    const c = view.charts.get(id);
    c.factor = f;
    c.holder.querySelector('h3').textContent = f.code + ' ' + named(f) + (f.unit ? ' (' + f.unit + ')' : '');
    return;
  }
  const box = stationDetails(s).querySelector('.charts');
  const holder = el('div', 'chart');
  holder.dataset.key = f.code;
  holder.dataset.station = String(s.id);
  holder.appendChild(el('h3', null, f.code + ' ' + named(f) + (f.unit ? ' (' + f.unit + ')' : '')));
  box.appendChild(holder);
  view.charts.set(id, { holder, chart: null, station: s.id, code: f.code, factor: f });
  if (view.observer) view.observer.observe(holder);
  else drawChart(id);
}

function datasetsOf(kinds, f) {
  const sets = [];
  for (const [cn, en, zh, colour] of kKinds) {
    const points = kinds[cn];
    if (!points || !points.length) continue;
    const label = view.lang === 'en' ? en : zh;
    if (cn === '2011') {
      sets.push({ label: label + ' Rtd', data: points.filter(p => p.Rtd !== undefined).map(p => ({ x: p.ms, y: p.Rtd })),
        borderColor: colour, pointRadius: 1, borderWidth: 1.5, kind: cn });
      const zs = points.filter(p => p.ZsRtd !== undefined).map(p => ({ x: p.ms, y: p.ZsRtd }));
      if (zs.length)
        sets.push({ label: label + ' ZsRtd', data: zs, borderColor: colour, borderDash: [5, 3], pointRadius: 1,
          borderWidth: 1.5, kind: cn });
      continue;
    }
    if (cn === '2021') {
      // The running state as a band: each state held until the next one.
      sets.push({ label: label + ' RS', data: points.filter(p => p.RS !== undefined).map(p => ({ x: p.ms, y: p.RS })),
        borderColor: colour, backgroundColor: colour + '33', stepped: 'before', fill: 'origin', pointRadius: 1,
        borderWidth: 1, kind: cn, band: true });
      continue;
    }
    // Min–Max as a band under the average.
    sets.push({ label: label + ' Min', data: points.filter(p => p.Min !== undefined).map(p => ({ x: p.ms, y: p.Min })),
      borderColor: 'transparent', pointRadius: 0, fill: false, kind: cn, band: true });
    sets.push({ label: label + ' Max', data: points.filter(p => p.Max !== undefined).map(p => ({ x: p.ms, y: p.Max })),
      borderColor: 'transparent', backgroundColor: colour + '33', pointRadius: 0, fill: '-1', kind: cn, band: true });
    sets.push({ label: label + ' Avg', data: points.filter(p => p.Avg !== undefined).map(p => ({ x: p.ms, y: p.Avg })),
      borderColor: colour, pointRadius: 2, borderWidth: 1.5, kind: cn });
    const zs = points.filter(p => p.ZsAvg !== undefined).map(p => ({ x: p.ms, y: p.ZsAvg }));
    if (zs.length)
      sets.push({ label: label + ' ZsAvg', data: zs, borderColor: colour, borderDash: [5, 3], pointRadius: 2,
        borderWidth: 1.5, kind: cn });
  }
  const xs = sets.flatMap(d => d.data.map(p => p.x));
  if (f && f.limit && xs.length) {
    const x0 = Math.min(...xs), x1 = Math.max(...xs);
    for (const side of ['upper', 'lower'])
      if (f.limit[side] !== undefined)
        sets.push({ label: 'limit ' + side, data: [{ x: x0, y: f.limit[side] }, { x: x1, y: f.limit[side] }],
          borderColor: '#b3261e', borderDash: [4, 3], pointRadius: 0, borderWidth: 1 });
  }
  return sets.filter(d => d.data.length);
}

// One fetch at a time per chart; data that came meanwhile draws it again.
async function drawChart(id) {
  const c = view.charts.get(id);
  if (!c || typeof window.Chart === 'undefined') return;
  c.requested = true;
  if (c.busy) {
    c.again = true;
    return;
  }
  c.busy = true;
  try {
    await drawChartNow(c);
  } finally {
    c.busy = false;
    if (c.again) {
      c.again = false;
      drawChart(id);
    }
  }
}

async function drawChartNow(c) {
  let series;
  try {
    series = await getJson('/api/stations/' + c.station + '/factor?code=' + encodeURIComponent(c.code));
  } catch (e) {
    notice('chart ' + c.code + ': ' + e.message);
    return;
  }
  const datasets = datasetsOf(series.kinds || {}, c.factor);
  const xs = datasets.flatMap(d => d.data.map(p => p.x));
  c.holder.classList.toggle('no-numbers', xs.length === 0);
  const withDay = xs.length > 1 && Math.max(...xs) - Math.min(...xs) > 20 * 3600 * 1000;
  c.holder.dataset.points = String(xs.length);
  c.holder.dataset.xmin = xs.length ? String(Math.min(...xs)) : '';
  c.holder.dataset.xmax = xs.length ? String(Math.max(...xs)) : '';
  if (c.chart) {
    c.chart.data.datasets = datasets;
    c.chart.options.scales.x.ticks.callback = v => clock(v, withDay);
    c.chart.update('none');
    return;
  }
  const canvas = el('canvas');
  c.holder.appendChild(canvas);
  c.chart = new window.Chart(canvas, {
    type: 'line', data: { datasets },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, parsing: false,
      plugins: { legend: { display: true, labels: { boxWidth: 10, font: { size: 10 },
        filter: item => !/ Min$/.test(item.text) } } },
      scales: { x: { type: 'linear', ticks: { maxTicksLimit: 6, callback: v => clock(v, withDay) } } },
    },
  });
}

function refreshChart(stationId, code) {
  const id = stationId + '/' + code;
  const c = view.charts.get(id);
  if (!c || !c.requested || view.refresh.has(id)) return;
  view.refresh.set(id, setTimeout(() => {
    view.refresh.delete(id);
    drawChart(id);
  }, 500));
}

async function loadExceedances() {
  try {
    const list = await getJson('/api/exceedances');
    const tbody = document.querySelector('#exceedances tbody');
    tbody.replaceChildren();
    for (const x of list.slice().reverse()) {
      const tr = el('tr', 'exceed');
      cell(tr, x.station, 'num');
      cell(tr, x.code);
      cell(tr, kindName(x.cn));
      cell(tr, x.field);
      cell(tr, x.value, 'num');
      cell(tr, x.limit + ' ' + x.bound, 'num');
      cell(tr, dataTimeText(x.data_time));
      tbody.appendChild(tr);
    }
  } catch (e) {
    notice(e.message);
  }
}

function upsertStation(s) {
  for (const tr of document.querySelectorAll('#stations tr.never-seen')) {
    if (tr.querySelector('.mn').textContent.split(' ')[0] === s.mn) tr.remove();
  }
  if (!view.stations.has(s.id)) view.stations.set(s.id, { latest: new Map(), factors: new Map() });
  const entry = view.stations.get(s.id);
  // A live message carries the factors its frame changed.
  for (const f of s.factors || []) entry.factors.set(f.code, f);
  entry.last = s;
  stationRow(s);
  stationDetails(s);
  showFactors(s);
  offerHistory(s);
}

function frameMatches(tr, filter) {
  return !filter || tr.textContent.toLowerCase().includes(filter.toLowerCase());
}

function addFrame(f) {
  const sent = f.direction === 'sent';
  if (!sent) view.lastFrame.set(f.station, f.time);
  const tbody = document.querySelector('#frames tbody');
  const tr = el('tr', (f.verdict === 'ok' ? 'verdict-ok' : 'rejected verdict-' + f.verdict) + (sent ? ' sent' : ''));
  cell(tr, shortTime(f.time));
  cell(tr, f.station, 'num');
  cell(tr, sent ? '→' : '←', 'direction').title = sent ? 'sent to the station' : 'received from the station';
  cell(tr, f.verdict, 'verdict');
  const fields = f.fields || {};
  const cnName = view.lang === 'en' ? f.cn_name_en || f.cn_name : f.cn_name || f.cn_name_en;
  cell(tr, (fields.CN || '') + (cnName ? ' ' + cnName : ''));
  cell(tr, f.qn || fields.QN || '', 'qn');
  cell(tr, fields.MN || '');
  const notes = cell(tr, '', 'notes');
  if (f.reason) notes.appendChild(el('span', 'warning', f.reason));
  for (const w of f.warnings || []) notes.appendChild(el('span', 'warning', w));
  if (f.raw && f.verdict !== 'ok') notes.appendChild(el('span', 'raw', f.raw));
  if (f.raw) {
    tr.classList.add('decodable');
    tr.addEventListener('click', () => {
      document.getElementById('decode-text').value = f.raw.replace(/\\r\\n$/, '');
      decodePane().then(() => document.getElementById('decode-pane').scrollIntoView()).catch(e => notice(e.message));
    });
  }
  tr.hidden = !frameMatches(tr, document.getElementById('frames-filter').value);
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
  if (x.qn_rtn && String(x.qn_rtn) !== '1') {
    outcome += ', QnRtn ' + x.qn_rtn + (x.qn_rtn_meaning ? ' (' + x.qn_rtn_meaning + ')' : '');
  }
  if (x.exe_rtn) outcome += ', ExeRtn ' + x.exe_rtn + (x.exe_rtn_meaning ? ' (' + x.exe_rtn_meaning + ')' : '');
  const good = x.outcome === 'answered' && (!x.exe_rtn || String(x.exe_rtn) === '1');
  cell(tr, outcome, 'outcome ' + (good ? 'outcome-done' : 'outcome-bad'));
  cell(tr, x.latency_ms + ' ms', 'num');
  cell(tr, x.attempts, 'num');
  tbody.prepend(tr);
  while (tbody.children.length > kExchangesShown) tbody.lastChild.remove();
}

// Decode and compose.
function showDecoded(list) {
  const out = document.getElementById('decode-out');
  out.replaceChildren();
  for (const d of list) {
    const box = el('div', 'decoded verdict-' + d.verdict);
    box.appendChild(el('div', 'head', (d.composed ? 'composed: ' : '') + d.verdict + ', ' + d.length + ' bytes' +
      (d.reason ? ' (' + d.reason + ')' : '')));
    if (d.fields) {
      const names = { ST: view.lang === 'en' ? d.st_name_en : d.st_name, CN: view.lang === 'en' ? d.cn_name_en : d.cn_name };
      box.appendChild(el('div', 'fields', Object.entries(d.fields).map(([k, v]) => k + '=' + v +
        (names[k] ? ' (' + names[k] + ')' : '')).join('  ')));
    }
    const list2 = el('ul', 'items');
    for (const item of d.items || [])
      list2.appendChild(el('li', null, item.key + ' = ' + item.value + (item.unit ? ' ' + item.unit : '') +
        (itemName(item) ? '  ' + itemName(item) : '')));
    box.appendChild(list2);
    for (const w of d.warnings || []) box.appendChild(el('span', 'warning', w));
    if (d.crc_expected) box.appendChild(el('div', 'crc', 'CRC ' + (d.crc || '') + ', of the data segment ' + d.crc_expected));
    if (d.should_be) box.appendChild(el('div', 'raw should-be', 'should be: ' + d.should_be));
    if (d.composed) box.appendChild(el('div', 'raw', 'frame: ' + d.raw));
    out.appendChild(box);
  }
}

async function decodePane() {
  const text = document.getElementById('decode-text').value;
  const r = await postJson('/api/decode', { text });
  if (!r.ok) notice('decode: ' + r.body.error);
  else showDecoded(r.body);
}

async function composePane() {
  const station = document.getElementById('compose-station').value;
  const line = document.getElementById('decode-text').value.split('\n')[0].trim();
  if (!station || !line) {
    notice('compose: a station and a frame or data segment are needed');
    return;
  }
  const r = await postJson('/api/stations/' + station + '/send', { frame: line });
  notice(r.ok ? 'station ' + station + ': frame sent ' + r.body.frame : 'station ' + station + ': ' + r.body.error);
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
      judged + ' items judged)' + (a.done ? (a.accepted ? ', accepted' : ', not accepted') : '') +
      (a.waiting ? '; waiting for ' + a.waiting.for + ', ' +
                       (a.waiting.expected_s !== undefined ? 'due in ' + Math.ceil(a.waiting.expected_s / 60) + ' min, ' : '') +
                       Math.ceil(a.waiting.left_s / 60) + ' min left at most' : '');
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

// A station that reconnected under the same MN: its earlier rows go, their
// data lives on in the new one.
function dropStation(id) {
  document.querySelector('#stations tr[data-station="' + id + '"]')?.remove();
  document.getElementById('station-' + id)?.remove();
  document.querySelector('#compose-station option[value="' + id + '"]')?.remove();
  for (const key of Array.from(view.charts.keys())) {
    if (key.startsWith(id + '/')) {
      view.charts.get(key).chart?.destroy();
      view.charts.delete(key);
    }
  }
  view.stations.delete(id);
}

function apply(m) {
  for (const id of m.merged || []) dropStation(id);
  if (m.type === 'frame') addFrame(m.frame);
  if (m.station && typeof m.station === 'object') upsertStation(m.station);
  if (m.type === 'frame') {
    if (m.items && m.items.length && m.station) {
      showLatest(m.station, m.items);
      const codes = new Set(m.items.map(i => i.key.split('-')[0]));
      for (const code of codes) refreshChart(m.station.id, code);
      if (!view.exceedTimer) view.exceedTimer = setTimeout(() => { view.exceedTimer = null; loadExceedances(); loadAlarms(); }, 1000);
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
  for (const f of state.frames) addFrame(f);
  for (const s of state.stations) {
    upsertStation(s);
    showLatest(s, s.latest);
  }
  for (const x of state.exchanges) addExchange(x);
  showNeverSeen(state.never_seen || []);
  loadExceedances();
  loadAlarms();
  view.stored = Boolean(state.stored);
  loadCompleteness();
  showAcceptance(state.acceptance);
}


// The page's own labels in the language of the switch, as its names are:
// every heading, column head, button, label and choice written in English
// in the page is shown from this table under 中文.
const kLabelsZh = {
  'Acceptance': '验收', 'Alarms': '报警', 'CN': '命令编码', 'CSV': 'CSV', 'Decode and compose': '解码与组帧',
  'Exceedances': '超标值', 'Exchanges': '交互', 'Frame log': '报文日志', 'History': '历史数据', 'MN': '设备编码',
  'Notices': '通知', 'QN': '请求编码', 'Stations': '监测点', 'a day': '一天', 'a month': '一月', 'a week': '一周',
  'acknowledged': '确认', 'address': '地址', 'attempts': '次数', 'closing': '结束值', 'daily report': '日报',
  'data time': '数据时间', 'day': '日', 'decode': '解码', 'detail': '详情', 'duration': '持续', 'end': '结束',
  'factor': '因子', 'field': '字段', 'filter': '筛选', 'frames ok': '正确报文', 'from': '从', 'from … to': '自定义',
  'hour': '小时', 'item': '项目', 'kind': '数据类型', 'last frame': '最后报文', 'last uploads (age)': '最近上传（时长）',
  'latency': '延迟', 'limit': '限值', 'max': '最大', 'min': '最小', 'minute': '分钟', 'monthly report': '月报',
  'names': '名称', 'notes': '备注', 'opening': '起始值', 'outcome': '结果', 'peak': '峰值', 'range': '时段',
  'real-time': '实时', 'records': '记录数', 'rejected': '错误报文', 'request': '请求', 'required': '必需',
  'send to station': '发送到监测点', 'show': '显示', 'since': '连接时间', 'start': '开始', 'state': '状态',
  'station': '监测点', 'time': '时间', 'to': '到', 'to station': '发往监测点', 'today': '今日传输率', 'value': '数值',
  'verdict': '判定', 'name': '名称', 'unit': '单位', 'flag': '标记', '#': '#',
};

function translatePage() {
  for (const e of document.querySelectorAll('h2, th, button, label, option')) {
    if (e.closest('#lang') || e.closest('#history-mns') || e.closest('#history-codes') || e.closest('.request')) continue;
    for (const node of e.childNodes) {
      if (node.nodeType !== Node.TEXT_NODE) continue;
      if (node.originalText === undefined) node.originalText = node.textContent;
      const text = node.originalText;
      const key = text.trim();
      if (!key || !(key in kLabelsZh)) continue;
      node.textContent = view.lang === 'zh' ? text.replace(key, kLabelsZh[key]) : text;
    }
  }
  document.documentElement.lang = view.lang === 'zh' ? 'zh-CN' : 'en';
}

function relabel() {
  for (const entry of view.stations.values()) {
    if (!entry.last) continue;
    showFactors(Object.assign({}, entry.last, { factors: Array.from(entry.factors.values()) }));
    showLatest(entry.last, []);
  }
  for (const id of view.charts.keys()) if (view.charts.get(id).chart) drawChart(id);
  translatePage();
  loadAlarms();
}


// History of one factor from the store over a day, a week, a month or any
// range, bucketed by the platform so that a month charts as fast as a day;
// each point keeps its bucket's least and greatest value as a band.
const kHistoryRowsShown = 500;

function historyRange() {
  const days = Number(document.getElementById('history-range').value);
  const fromInput = document.getElementById('history-from');
  const toInput = document.getElementById('history-to');
  if (days > 0) {
    const to = new Date();
    to.setHours(0, 0, 0, 0);
    to.setDate(to.getDate() + 1);
    const from = new Date(to);
    from.setDate(from.getDate() - days);
    return { from: from.getTime(), to: to.getTime() };
  }
  const from = fromInput.value ? new Date(fromInput.value + 'T00:00:00') : null;
  const to = toInput.value ? new Date(toInput.value + 'T00:00:00') : null;
  if (!from || !to) return null;
  to.setDate(to.getDate() + 1);
  return { from: from.getTime(), to: to.getTime() };
}

function historyCsv(h) {
  const lines = ['data time,value,min,max,records'];
  for (const p of h.points) lines.push([clock(p.t, true), p.value, p.min, p.max, p.records].join(','));
  return '\ufeff' + lines.join('\r\n') + '\r\n';
}

async function showHistory() {
  const mn = document.getElementById('history-mn').value.trim();
  const code = document.getElementById('history-code').value.trim();
  const cn = document.getElementById('history-cn').value;
  const range = historyRange();
  const summary = document.getElementById('history-summary');
  const csv = document.getElementById('history-csv');
  csv.disabled = true;
  if (!mn || !code || !range) {
    summary.textContent = 'a station, a factor and a range are needed';
    return;
  }
  const url = '/api/history?mn=' + encodeURIComponent(mn) + '&code=' + encodeURIComponent(code) + '&cn=' + cn +
    '&from=' + range.from + '&to=' + range.to + '&points=1000';
  const r = await fetch(url, { cache: 'no-store' });
  const h = await r.json();
  if (!r.ok) {
    summary.textContent = h.error || ('HTTP ' + r.status);
    return;
  }
  summary.textContent = h.records + ' records' + (h.bucket_ms ? ', one point per ' + Math.round(h.bucket_ms / 60000) +
    ' min (least and greatest kept)' : '');
  const tbody = document.querySelector('#history-table tbody');
  tbody.replaceChildren();
  for (const p of h.points.slice(-kHistoryRowsShown)) {
    const tr = el('tr');
    cell(tr, clock(p.t, true));
    cell(tr, p.value, 'n');
    cell(tr, p.min, 'n');
    cell(tr, p.max, 'n');
    cell(tr, p.records, 'n');
    tbody.appendChild(tr);
  }
  view.history = h;
  csv.disabled = h.points.length === 0;
  const holder = document.getElementById('history-chart');
  holder.dataset.points = String(h.points.length);
  if (typeof window.Chart === 'undefined') return;
  const data = k => h.points.map(p => ({ x: p.t, y: p[k] }));
  const datasets = [
    { label: code + ' ' + kindName(cn), data: data('value'), borderColor: '#2f6db5', pointRadius: 0, borderWidth: 1 },
    { label: code + ' Max', data: data('max'), borderColor: 'rgba(47,109,181,0.2)', backgroundColor: 'rgba(47,109,181,0.12)',
      pointRadius: 0, borderWidth: 0, fill: '+1' },
    { label: code + ' Min', data: data('min'), borderColor: 'rgba(47,109,181,0.2)', pointRadius: 0, borderWidth: 0 },
  ];
  if (view.historyChart) view.historyChart.destroy();
  holder.replaceChildren();
  const canvas = el('canvas');
  holder.appendChild(canvas);
  view.historyChart = new window.Chart(canvas, {
    type: 'line', data: { datasets },
    options: {
      animation: false, responsive: true, maintainAspectRatio: false, parsing: false,
      plugins: { legend: { display: true, labels: { boxWidth: 10, font: { size: 10 },
        filter: item => !/ (Min|Max)$/.test(item.text) } } },
      scales: { x: { type: 'linear', ticks: { maxTicksLimit: 8, callback: v => clock(v, true) } } },
    },
  });
}

function downloadHistory() {
  const h = view.history;
  if (!h) return;
  const a = el('a');
  a.href = URL.createObjectURL(new Blob([historyCsv(h)], { type: 'text/csv' }));
  a.download = h.mn + '_' + h.code + '_' + h.cn + '.csv';
  a.click();
  setTimeout(() => URL.revokeObjectURL(a.href), 10000);
}

function openReport(month) {
  const mn = document.getElementById('history-mn').value.trim();
  if (!mn) {
    document.getElementById('history-summary').textContent = 'a station is needed';
    return;
  }
  const d = new Date();
  d.setDate(d.getDate() - (month ? 0 : 1));
  const period = month ? 'month=' + d.getFullYear() + '-' + pad(d.getMonth() + 1)
    : 'day=' + d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  window.open('/api/report?mn=' + encodeURIComponent(mn) + '&' + period + '&lang=' + view.lang, '_blank', 'noopener');
}

// The stations and factors seen so far, offered in the history form.
function offerHistory(s) {
  const list = document.getElementById('history-mns');
  if (s.mn && !Array.from(list.options).some(o => o.value === s.mn)) list.appendChild(Object.assign(el('option'), { value: s.mn }));
  const codes = document.getElementById('history-codes');
  for (const f of s.factors || []) {
    if (f.code && !Array.from(codes.options).some(o => o.value === f.code)) {
      codes.appendChild(Object.assign(el('option'), { value: f.code }));
    }
  }
}

function historyPane() {
  document.getElementById('history-form').addEventListener('submit', ev => {
    ev.preventDefault();
    showHistory().catch(e => notice('history: ' + e.message));
  });
  document.getElementById('history-csv').addEventListener('click', downloadHistory);
  document.getElementById('report-day').addEventListener('click', () => openReport(false));
  document.getElementById('report-month').addEventListener('click', () => openReport(true));
}


// Exceedances as events: open ones first, each with the values that opened
// and closed it, its peak and who acknowledged it.
function durationText(seconds) {
  const m = Math.floor(seconds / 60);
  return Math.floor(m / 60) + 'h' + pad(m % 60) + 'm';
}

async function loadAlarms() {
  let a;
  try {
    a = await getJson('/api/alarms');
  } catch (e) {
    return;
  }
  const tbody = document.querySelector('#alarms-table tbody');
  tbody.replaceChildren();
  for (const x of a.open.concat(a.closed)) {
    const tr = el('tr', x.end === undefined ? 'alarm-open' : 'alarm-closed');
    tr.dataset.alarm = String(x.id);
    cell(tr, x.end === undefined ? (view.lang === 'en' ? 'open' : '持续中') : (view.lang === 'en' ? 'closed' : '已结束'));
    cell(tr, x.mn);
    cell(tr, x.code);
    cell(tr, kindName(x.cn));
    cell(tr, (x.above ? '> ' : '< ') + x.limit, 'n');
    cell(tr, clock(x.start, true));
    cell(tr, x.end === undefined ? '' : clock(x.end, true));
    cell(tr, durationText(x.duration_s), 'n');
    cell(tr, x.opening, 'n');
    cell(tr, x.peak, 'n');
    cell(tr, x.closing === undefined ? '' : x.closing, 'n');
    const ack = cell(tr, x.acknowledged_by ? x.acknowledged_by + ' ' + clock(x.acknowledged_ms, true) : '', 'ack');
    if (!x.acknowledged_by) {
      const button = el('button', null, view.lang === 'en' ? 'acknowledge' : '确认');
      button.type = 'button';
      button.addEventListener('click', () => acknowledgeAlarm(x.id).catch(e => notice(e.message)));
      ack.appendChild(button);
    }
    tbody.appendChild(tr);
  }
}

async function acknowledgeAlarm(id) {
  const by = window.prompt(view.lang === 'en' ? 'Acknowledged by' : '确认人');
  if (!by) return;
  const r = await postJson('/api/alarms/ack', { id, by });
  if (!r.ok) notice('alarm ' + id + ': ' + (r.body.error || r.status));
  loadAlarms();
}


// Today's completeness of each station from the store: the transmission
// rate of minute and hour data (传输率), marked under the threshold.
async function loadCompleteness() {
  if (!view.stored) return;
  const d = new Date();
  const day = d.getFullYear() + '-' + pad(d.getMonth() + 1) + '-' + pad(d.getDate());
  for (const entry of view.stations.values()) {
    const s = entry.last;
    if (!s || !/^[0-9A-Za-z]{1,24}$/.test(s.mn || '')) continue;
    const tr = document.querySelector('#stations tr[data-station="' + s.id + '"]');
    if (!tr) continue;
    let c;
    try {
      c = await getJson('/api/completeness?mn=' + encodeURIComponent(s.mn) + '&day=' + day);
    } catch (e) {
      continue;
    }
    const td = tr.querySelector('.today');
    td.replaceChildren();
    for (const cn of ['2051', '2061']) {
      const k = c.kinds[cn];
      if (!k || !k.expected) continue;
      const rate = el('span', k.transmission_rate < c.threshold ? 'low' : '',
        kindName(cn) + ' ' + (100 * k.transmission_rate).toFixed(1) + '%');
      rate.title = k.received + ' / ' + k.expected + (view.lang === 'en' ? ' received, valid ' : ' 实收/应收，有效率 ') +
        (100 * k.valid_rate).toFixed(1) + '%';
      td.appendChild(rate);
      td.appendChild(document.createTextNode(' '));
    }
  }
}


// The stations of the stations file no connection has named yet, below the
// others, until one comes (the page reloads its state on a resync).
function showNeverSeen(list) {
  const tbody = document.querySelector('#stations tbody');
  for (const tr of tbody.querySelectorAll('tr.never-seen')) tr.remove();
  for (const s of list) {
    if (Array.from(view.stations.values()).some(e => e.last && e.last.mn === s.mn)) continue;
    const tr = el('tr', 'never-seen gone');
    cell(tr, '', 'id num');
    cell(tr, s.mn + (s.name ? ' ' + s.name : '') + (s.area ? ' (' + s.area + ')' : ''), 'mn');
    for (let i = 0; i < 4; ++i) cell(tr, '');
    cell(tr, view.lang === 'en' ? 'never seen' : '从未上线', 'state');
    for (let i = 0; i < 4; ++i) cell(tr, '');
    tbody.appendChild(tr);
  }
}

async function start() {
  try {
    view.requests = await getJson('/api/requests');
  } catch (e) {
    notice(e.message);
  }
  if ('IntersectionObserver' in window) {
    view.observer = new IntersectionObserver(entries => {
      for (const entry of entries) {
        if (!entry.isIntersecting) continue;
        view.observer.unobserve(entry.target);
        drawChart(entry.target.dataset.station + '/' + entry.target.dataset.key);
      }
    }, { rootMargin: '200px' });
  }
  document.getElementById('lang').addEventListener('change', ev => {
    view.lang = ev.target.value;
    relabel();
  });
  historyPane();
  translatePage();
  document.getElementById('frames-filter').addEventListener('input', ev => {
    for (const tr of document.querySelectorAll('#frames tbody tr')) tr.hidden = !frameMatches(tr, ev.target.value);
  });
  document.getElementById('decode-button').addEventListener('click', () => decodePane().catch(e => notice(e.message)));
  document.getElementById('compose-button').addEventListener('click', () => composePane().catch(e => notice(e.message)));
  setInterval(() => loadCompleteness(), 60000);
  // The ages of the last uploads move on between frames.
  setInterval(() => {
    for (const entry of view.stations.values()) if (entry.last) stationRow(entry.last);
  }, 5000);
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
