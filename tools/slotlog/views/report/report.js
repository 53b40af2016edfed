/* slotlog report page: draws one JSON object that `slotlog report` writes into
 * the <script type="application/json" id="slotlog-data"> element.
 *
 * The object (version 1):
 *
 *   report   1
 *   summary  files    [{path, lines, entries, errors, wrapped, marker, first, last}]
 *            lines    line slots read, over all files
 *            entries  entries in the report (after the command's filters)
 *            errors   error entries among them
 *            wrapped  true when any of the files has wrapped
 *            first, last  earliest and latest time stamp as written
 *                     ("YY-MM-DD HH:MM:SS.cc"), "" when there is no entry
 *            span_us  microseconds from first to last
 *            filters  the command's filters as text, "" for none
 *            left_out entries without a first line, which have no time,
 *                     process or thread and are not in `entries`
 *   entries  one object per entry, in the order the command merged them:
 *            time     the time stamp as written
 *            us       microseconds from the earliest entry (the trace's "ts")
 *            file     index into summary.files
 *            slots    slot numbers of the entry's lines, its first line first
 *            pid, tid as written: 8 hexadecimal digits
 *            process, module, source  as written (module: the process
 *                     column's text when the module column is blank)
 *            line     the source line number
 *            kind     function, params, variable, comment, error, session
 *                     or other
 *            name     function or variable name, first words of a comment,
 *                     error code
 *            text     the entry's text, continuation lines joined
 *
 * Every "<" in the JSON is written as \u003c, so no logged text can end the
 * script element. Logged texts are outside input: they reach the document
 * only through textContent and canvas text, never as markup.
 */
(function () {
  'use strict';

  var KINDS = ['function', 'params', 'variable', 'comment', 'session', 'other', 'error'];
  var KIND_COLOURS = ['#1f5fa8', '#14a38f', '#8a5cd0', '#9aa0a6', '#2e7d32', '#b58b2a', '#d32f2f'];
  var ERROR = KINDS.indexOf('error');
  var LANE_H = 20;          // px per timeline lane; the CSS gives labels the same height
  var ROW_H = 20;           // px per table row
  var ERROR_ROW_H = 22;     // px per row of the error list
  var CHART_ITEMS = 20;     // bars per chart; the rest are summed in one bar
  var SVG_NS = 'http://www.w3.org/2000/svg';

  // ---- small helpers -----------------------------------------------------

  function $(id) { return document.getElementById(id); }

  function el(tag, className, text) {
    var node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function svg(tag, attributes) {
    var node = document.createElementNS(SVG_NS, tag);
    for (var name in attributes) node.setAttribute(name, attributes[name]);
    return node;
  }

  function count(n) { return Number(n).toLocaleString('en-US'); }

  // Control characters from a log are shown escaped, as the command does on a terminal.
  function visible(text) {
    return String(text).replace(/[\u0000-\u001f\u007f]/g, function (c) {
      var hex = c.charCodeAt(0).toString(16);
      return '\\x' + (hex.length < 2 ? '0' + hex : hex);
    });
  }

  function duration(us) {
    if (us >= 3600e6) return (us / 3600e6).toFixed(2) + ' h';
    if (us >= 60e6) return (us / 60e6).toFixed(2) + ' min';
    if (us >= 1e6) return (us / 1e6).toFixed(2) + ' s';
    if (us >= 1e3) return (us / 1e3).toFixed(us >= 1e5 ? 0 : 1) + ' ms';
    return Math.round(us) + ' µs';
  }

  // Seconds of the day of a time stamp "YY-MM-DD HH:MM:SS.cc".
  function secondsOfDay(stamp) {
    var m = /(\d\d):(\d\d):(\d\d)\.(\d\d)$/.exec(stamp || '');
    return m ? (+m[1]) * 3600 + (+m[2]) * 60 + (+m[3]) + (+m[4]) / 100 : 0;
  }

  function pad(n, width) { var s = String(n); while (s.length < width) s = '0' + s; return s; }

  // Clock time of an offset from the earliest entry, with as many decimals as `step` needs.
  function clock(originSeconds, us, step) {
    var total = originSeconds + us / 1e6;
    var days = Math.floor(total / 86400);
    total -= days * 86400;
    var h = Math.floor(total / 3600), m = Math.floor(total / 60) % 60, s = total - h * 3600 - m * 60;
    var decimals = step >= 1e6 ? 0 : step >= 1e4 ? 2 : step >= 1e3 ? 3 : 6;
    var sec = s.toFixed(decimals);
    if (decimals === 0) sec = pad(Math.floor(s), 2); else if (s < 10) sec = '0' + sec;
    return (days > 0 ? '+' + days + 'd ' : '') + pad(h, 2) + ':' + pad(m, 2) + ':' + sec;
  }

  function lowerBound(values, x) {
    var lo = 0, hi = values.length;
    while (lo < hi) { var mid = (lo + hi) >> 1; if (values[mid] < x) lo = mid + 1; else hi = mid; }
    return lo;
  }

  function hexId(id) { return String(id).toLowerCase().replace(/^0x/, '').replace(/^0+(?=.)/, ''); }

  function fail(message) {
    var status = $('report-status');
    status.textContent = message;
    status.className = 'status failed';
  }

  // ---- the data ----------------------------------------------------------

  var data;
  try {
    data = JSON.parse($('slotlog-data').textContent);
  } catch (e) {
    fail('This report holds no readable data: ' + e.message);
    return;
  }
  var summary = data.summary || {};
  var files = summary.files || [];
  var entries = data.entries || [];
  var n = entries.length;
  var originSeconds = secondsOfDay(summary.first);

  var kind = new Uint8Array(n);
  var us = new Float64Array(n);
  var errorList = [];
  var processes = new Map();   // pid -> {pid, names, count, errors, order, threads}
  var modules = new Map();     // module -> {count, errors}
  var maxUs = 0;
  for (var i = 0; i < n; i++) {
    var e = entries[i];
    var k = KINDS.indexOf(e.kind);
    kind[i] = k < 0 ? KINDS.indexOf('other') : k;
    us[i] = +e.us || 0;
    if (us[i] > maxUs) maxUs = us[i];
    var isError = kind[i] === ERROR ? 1 : 0;
    if (isError) errorList.push(i);
    var p = processes.get(e.pid);
    if (!p) {
      p = { pid: e.pid, names: [], count: 0, errors: 0, threads: new Map(), members: [] };
      processes.set(e.pid, p);
    }
    if (p.names.indexOf(e.process) < 0) p.names.push(e.process);
    p.count++; p.errors += isError; p.members.push(i);
    var t = p.threads.get(e.tid);
    if (!t) { t = { tid: e.tid, count: 0, errors: 0, members: [] }; p.threads.set(e.tid, t); }
    t.count++; t.errors += isError; t.members.push(i);
    var m = modules.get(e.module);
    if (!m) { m = { count: 0, errors: 0 }; modules.set(e.module, m); }
    m.count++; m.errors += isError;
  }

  // ---- summary -----------------------------------------------------------

  function renderSummary() {
    function put(field, text) { document.querySelector('[data-summary="' + field + '"]').textContent = text; }
    put('files', count(files.length));
    put('lines', count(summary.lines || 0));
    put('entries', count(summary.entries !== undefined ? summary.entries : n));
    put('errors', count(summary.errors !== undefined ? summary.errors : errorList.length));
    var wrapped = files.filter(function (f) { return f.wrapped; }).length;
    put('wrapped', wrapped === 0 ? 'no' : files.length === 1 ? 'yes' : 'yes (' + wrapped + ' of ' + files.length + ' files)');
    put('span', summary.first ? summary.first + ' – ' + String(summary.last).slice(9) +
      ' (' + duration(summary.span_us || 0) + ')' : 'none');
    var body = document.querySelector('#files tbody');
    files.forEach(function (f) {
      var row = el('tr');
      [f.path, count(f.lines), count(f.entries), f.wrapped ? 'yes (marker ' + f.marker + ')' : 'no',
        f.first || '', f.last || ''].forEach(function (text) { row.appendChild(el('td', '', visible(text))); });
      body.appendChild(row);
    });
    var notes = [];
    if (summary.filters) notes.push('Chosen by the command\'s filters: ' + summary.filters + '.');
    if (summary.left_out) {
      notes.push(count(summary.left_out) + ' entries without a first line (continuation lines whose first ' +
        'line was overwritten, slots that do not parse) are left out; slotlog check lists them.');
    }
    $('summary-note').textContent = visible(notes.join(' '));
    $('summary-note').hidden = notes.length === 0;
  }

  // ---- virtualised list ---------------------------------------------------
  // A scrolling box whose rows exist only while in view. Browsers cap an
  // element's height, so beyond a few million pixels the scroll position is
  // mapped onto the rows instead of one pixel per pixel.
  var MAX_SPACER = 8e6;

  function VirtualList(box, rowHeight, makeRow, fillRow) {
    this.box = box;
    this.rowHeight = rowHeight;
    this.makeRow = makeRow;
    this.fillRow = fillRow;
    this.count = 0;
    this.pool = [];
    this.spacer = el('div', 'spacer');
    box.appendChild(this.spacer);
    var self = this, pending = false;
    box.addEventListener('scroll', function () {
      if (pending) return;
      pending = true;
      requestAnimationFrame(function () { pending = false; self.render(); });
    });
  }

  VirtualList.prototype.setCount = function (rows) {
    this.count = rows;
    this.spacer.style.height = Math.min(rows * this.rowHeight, MAX_SPACER) + 'px';
    this.render();
  };

  VirtualList.prototype.firstRow = function () {
    var box = this.box, total = this.count * this.rowHeight;
    if (total <= MAX_SPACER) return box.scrollTop / this.rowHeight;
    var room = MAX_SPACER - box.clientHeight;
    var rows = Math.max(0, this.count - box.clientHeight / this.rowHeight);
    return room > 0 ? box.scrollTop / room * rows : 0;
  };

  VirtualList.prototype.render = function () {
    var box = this.box, first = this.firstRow();
    var start = Math.floor(first);
    var shown = Math.min(this.count - start, Math.ceil(box.clientHeight / this.rowHeight) + 1);
    if (shown < 0) shown = 0;
    while (this.pool.length < shown) { var row = this.makeRow(); this.pool.push(row); box.appendChild(row); }
    for (var i = 0; i < this.pool.length; i++) {
      var node = this.pool[i];
      if (i < shown) {
        node.hidden = false;
        node.style.top = (box.scrollTop + (start + i - first) * this.rowHeight) + 'px';
        this.fillRow(node, start + i);
      } else {
        node.hidden = true;
      }
    }
  };

  VirtualList.prototype.scrollTo = function (row) {
    var box = this.box, visibleRows = box.clientHeight / this.rowHeight;
    var target = Math.max(0, row - visibleRows / 2 + 0.5);
    if (this.count * this.rowHeight <= MAX_SPACER) {
      box.scrollTop = target * this.rowHeight;
    } else {
      var rows = Math.max(1, this.count - visibleRows);
      box.scrollTop = Math.min(1, target / rows) * (MAX_SPACER - box.clientHeight);
    }
    this.render();
  };

  // ---- filter ------------------------------------------------------------

  var haystack = null;       // lower-case text of every entry, made at the first filter
  var mask = null;           // Uint8Array: 1 for entries that pass, null when no filter
  var shownRows = null;      // entry indices that pass, in order

  function haystackOf(i) {
    if (!haystack) {
      haystack = new Array(n);
      for (var j = 0; j < n; j++) {
        var e = entries[j];
        haystack[j] = [e.module, e.process, e.pid, e.tid, e.source, e.kind, e.name, e.text].join('\u0001').toLowerCase();
      }
    }
    return haystack[i];
  }

  // "module:NAME pid:ID tid:ID kind:K source:S process:P name:N file:F", quoted
  // values ("..."), and bare words that match any field; all terms must match.
  function parseFilter(text) {
    var terms = [], re = /(\w+):"([^"]*)"|(\w+):(\S+)|"([^"]*)"|(\S+)/g, found;
    var fields = ['module', 'process', 'pid', 'tid', 'source', 'kind', 'name', 'file', 'text'];
    while ((found = re.exec(text)) !== null) {
      var field = (found[1] || found[3] || '').toLowerCase();
      var value = found[2] !== undefined ? found[2] : found[4] !== undefined ? found[4] : found[5] !== undefined ? found[5] : found[6];
      if (field && fields.indexOf(field) < 0) { value = found[0]; field = ''; }
      if (value === '') continue;
      terms.push({ field: field, value: value.toLowerCase() });
    }
    return terms;
  }

  function termMatches(term, i) {
    var e = entries[i];
    switch (term.field) {
      case '': return haystackOf(i).indexOf(term.value) >= 0;
      case 'pid': return hexId(e.pid) === hexId(term.value);
      case 'tid': return hexId(e.tid) === hexId(term.value);
      case 'kind': return e.kind === term.value;
      case 'file': {
        var f = files[e.file];
        return String(e.file) === term.value || (f && String(f.path).toLowerCase().indexOf(term.value) >= 0);
      }
      default: return String(e[term.field]).toLowerCase().indexOf(term.value) >= 0;
    }
  }

  function applyFilter(text) {
    var terms = parseFilter(text);
    if (terms.length === 0) {
      mask = null;
      shownRows = null;
    } else {
      mask = new Uint8Array(n);
      var rows = [];
      for (var i = 0; i < n; i++) {
        var pass = true;
        for (var t = 0; t < terms.length && pass; t++) pass = termMatches(terms[t], i);
        if (pass) { mask[i] = 1; rows.push(i); }
      }
      shownRows = rows;
    }
    var shown = shownRows ? shownRows.length : n;
    $('filter-count').textContent = shownRows ? count(shown) + ' of ' + count(n) + ' entries' : count(n) + ' entries';
    // A short list takes only the room it needs; a long one scrolls in 60% of the window.
    $('entries').style.height = Math.max(3, Math.min(shown, Math.floor(window.innerHeight * 0.6 / ROW_H))) * ROW_H + 'px';
    table.setCount(shown);
    timeline.draw();
  }

  function entryAtRow(row) { return shownRows ? shownRows[row] : row; }

  function rowOfEntry(index) {
    if (!shownRows) return index;
    var at = lowerBound(shownRows, index);
    return shownRows[at] === index ? at : -1;
  }

  function setFilter(text) {
    $('filter').value = text;
    applyFilter(text);
  }

  // ---- entries table -----------------------------------------------------

  var selected = -1;
  var COLUMNS = 9;

  var table = new VirtualList($('entries'), ROW_H, function () {
    var row = el('div', 'row');
    row.setAttribute('role', 'row');
    for (var c = 0; c < COLUMNS; c++) row.appendChild(el('span'));
    row.addEventListener('click', function () { select(+row.dataset.index, false); });
    return row;
  }, function (row, at) {
    var index = entryAtRow(at), e = entries[index], cells = row.children;
    row.dataset.index = index;
    row.className = 'row' + (kind[index] === ERROR ? ' error' : '') + (index === selected ? ' selected' : '');
    var values = [String(index + 1), e.time, e.pid, e.tid, e.process, e.module,
      e.source + ':' + e.line, e.kind, e.text];
    for (var c = 0; c < COLUMNS; c++) cells[c].textContent = visible(values[c]);
    cells[7].className = 'k-' + e.kind;
    cells[8].title = cells[8].textContent;
  });

  function showDetails(index) {
    var e = entries[index], fields = $('details-fields');
    fields.textContent = '';
    var f = files[e.file];
    [['entry', '#' + (index + 1)], ['time', e.time], ['file', f ? f.path : String(e.file)],
      ['slots', (e.slots || []).join(', ')], ['process', e.process + '  pid ' + e.pid], ['thread', e.tid],
      ['module', e.module], ['source', e.source + ':' + e.line], ['kind', e.kind], ['name', e.name]
    ].forEach(function (pair) {
      fields.appendChild(el('dt', '', pair[0]));
      fields.appendChild(el('dd', '', visible(pair[1])));
    });
    $('details-text').textContent = visible(e.text);
    $('details').hidden = false;
  }

  // Selects an entry everywhere: its table row, its details, its mark.
  function select(index, fromLink) {
    if (!(index >= 0 && index < n)) return;
    selected = index;
    var note = $('selection-note');
    if (rowOfEntry(index) < 0) {
      setFilter('');
      note.textContent = 'The filter was cleared to show entry #' + (index + 1) + '.';
      note.hidden = false;
    }
    table.scrollTo(rowOfEntry(index));
    showDetails(index);
    timeline.reveal(index);
    if (fromLink) $('entries-section').scrollIntoView({ block: 'start' });
  }

  function followHash() {
    var m = /^#entry-(\d+)$/.exec(location.hash);
    if (m) select(+m[1] - 1, true);
  }

  // ---- errors ------------------------------------------------------------

  var errorView = new VirtualList($('errors'), ERROR_ROW_H, function () {
    var row = el('div', 'item');
    row.setAttribute('role', 'listitem');
    row.appendChild(el('a'));
    row.appendChild(el('span'));
    return row;
  }, function (row, at) {
    var index = errorList[at], e = entries[index];
    var link = row.firstChild;
    link.href = '#entry-' + (index + 1);
    link.textContent = '#' + (index + 1);
    row.lastChild.textContent = visible(e.time + '  ' + e.process + ' ' + e.pid + '/' + e.tid + '  ' +
      e.module + '  ' + e.source + ':' + e.line + '  ' + e.text);
  });

  function renderErrors() {
    $('errors-count').textContent = errorList.length ? '(' + count(errorList.length) + ')' : '';
    $('errors-none').hidden = errorList.length > 0;
    $('errors').hidden = errorList.length === 0;
    $('errors').style.height = Math.min(errorList.length * ERROR_ROW_H, 220) + 'px';
    errorView.setCount(errorList.length);
  }

  // ---- bar charts --------------------------------------------------------

  function barChart(figure, items) {
    items.sort(function (a, b) { return b.count - a.count; });
    var rest = null;
    if (items.length > CHART_ITEMS) {
      var left = items.slice(CHART_ITEMS);
      rest = { items: left.length, count: 0 };
      left.forEach(function (item) { rest.count += item.count; });
      items = items.slice(0, CHART_ITEMS);
    }
    var width = 440, labelW = 170, valueW = 70, barW = width - labelW - valueW, rowH = 20;
    var max = items.reduce(function (top, item) { return Math.max(top, item.count); }, 1);
    var rows = items.length + (rest ? 1 : 0);
    var chart = svg('svg', { viewBox: '0 0 ' + width + ' ' + Math.max(rowH, rows * rowH), role: 'img' });
    items.forEach(function (item, at) {
      var y = at * rowH, g = svg('g', { 'class': 'item' });
      var label = item.label.length > 22 ? item.label.slice(0, 21) + '…' : item.label;
      var title = svg('title', {});
      title.textContent = visible(item.label) + ': ' + count(item.count) + ' entries, ' + count(item.errors) + ' errors';
      g.appendChild(title);
      var name = svg('text', { x: labelW - 6, y: y + 14, 'text-anchor': 'end' });
      name.textContent = visible(label);
      g.appendChild(name);
      var w = Math.max(1, item.count / max * barW), ew = item.errors / max * barW;
      g.appendChild(svg('rect', { 'class': 'bar', x: labelW, y: y + 3, width: w, height: rowH - 6 }));
      if (ew > 0) g.appendChild(svg('rect', { 'class': 'bar errors', x: labelW + w - ew, y: y + 3, width: ew, height: rowH - 6 }));
      var value = svg('text', { 'class': 'value', x: labelW + w + 4, y: y + 14 });
      value.textContent = count(item.count);
      g.appendChild(value);
      g.addEventListener('click', function () { setFilter(item.filter); });
      chart.appendChild(g);
    });
    if (rest) {
      var more = svg('text', { 'class': 'value', x: labelW, y: items.length * rowH + 14 });
      more.textContent = rest.items + ' more: ' + count(rest.count) + ' entries';
      chart.appendChild(more);
    }
    figure.appendChild(chart);
  }

  function quoted(value) { return /[\s"]/.test(value) ? '"' + value.replace(/"/g, '') + '"' : value; }

  function renderCharts() {
    var perModule = [], perProcess = [], perThread = [];
    modules.forEach(function (m, name) {
      perModule.push({ label: name, count: m.count, errors: m.errors, filter: 'module:' + quoted(name) });
    });
    processes.forEach(function (p) {
      perProcess.push({ label: p.names.join('/') + ' ' + p.pid, count: p.count, errors: p.errors, filter: 'pid:' + p.pid });
      p.threads.forEach(function (t) {
        perThread.push({ label: p.pid + '/' + t.tid, count: t.count, errors: t.errors,
          filter: 'pid:' + p.pid + ' tid:' + t.tid });
      });
    });
    barChart($('chart-module'), perModule);
    barChart($('chart-process'), perProcess);
    barChart($('chart-thread'), perThread);
  }

  // ---- timeline ----------------------------------------------------------

  var timeline = (function () {
    var body = $('timeline-body'), column = $('canvas-column'), labels = $('lanes');
    var canvas = $('timeline-canvas'), axis = $('axis-canvas'), tip = $('timeline-tip');
    var ctx = canvas.getContext('2d'), axisCtx = axis.getContext('2d');
    var lanes = [];
    var threadLane = new Int32Array(n);   // the thread lane of every entry
    var full = { t0: 0, t1: Math.max(maxUs, 1) };
    var pad0 = (full.t1 - full.t0) * 0.02 + 1;
    full.t0 -= pad0; full.t1 += pad0;
    var view = { t0: full.t0, t1: full.t1 };
    var MIN_SPAN = 20;   // µs

    function laneOf(type, members, pid, tid, title, counted) {
      members.sort(function (a, b) { return us[a] - us[b] || a - b; });
      var times = new Float64Array(members.length);
      for (var j = 0; j < members.length; j++) times[j] = us[members[j]];
      var label = el('div', 'lane ' + type);
      label.dataset.pid = pid;
      if (tid) label.dataset.tid = tid;
      label.appendChild(document.createTextNode(visible(title)));
      label.appendChild(el('span', 'n', count(counted)));
      label.title = visible(title) + ': ' + count(counted) + ' entries';
      labels.appendChild(label);
      return { type: type, members: members, times: times };
    }

    processes.forEach(function (p) {
      lanes.push(laneOf('process', p.members.slice(), p.pid, '', p.names.join('/') + ' ' + p.pid, p.count));
      p.threads.forEach(function (t) {
        for (var j = 0; j < t.members.length; j++) threadLane[t.members[j]] = lanes.length;
        lanes.push(laneOf('thread', t.members.slice(), p.pid, t.tid, 'tid ' + t.tid, t.count));
      });
    });
    column.style.height = lanes.length * LANE_H + 'px';

    var legend = $('legend');
    KINDS.forEach(function (name, k) {
      var item = el('span');
      var swatch = el('i');
      swatch.style.background = KIND_COLOURS[k];
      item.appendChild(swatch);
      item.appendChild(document.createTextNode(name));
      legend.appendChild(item);
    });

    function width() { return Math.max(50, column.clientWidth); }

    function sizeCanvas(target, context, w, h) {
      var ratio = window.devicePixelRatio || 1;
      target.style.width = w + 'px';
      target.style.height = h + 'px';
      if (target.width !== Math.round(w * ratio) || target.height !== Math.round(h * ratio)) {
        target.width = Math.round(w * ratio);
        target.height = Math.round(h * ratio);
      }
      context.setTransform(ratio, 0, 0, ratio, 0, 0);
      context.clearRect(0, 0, w, h);
    }

    // Tick steps of 1, 2 and 5 below a second; above it, steps a clock reader knows.
    var CLOCK_STEPS = [1, 2, 5, 10, 15, 30, 60, 120, 300, 600, 900, 1800, 3600, 7200, 10800, 21600, 43200, 86400];
    function niceStep(raw) {
      if (raw >= 1e6) {
        for (var c = 0; c < CLOCK_STEPS.length; c++) if (CLOCK_STEPS[c] * 1e6 >= raw) return CLOCK_STEPS[c] * 1e6;
        return Math.ceil(raw / 864e8) * 864e8;
      }
      var base = Math.pow(10, Math.floor(Math.log10(Math.max(raw, 1e-3))));
      var steps = [1, 2, 5, 10];
      for (var s = 0; s < steps.length; s++) if (base * steps[s] >= raw) return base * steps[s];
      return base * 10;
    }

    function drawAxis(w) {
      sizeCanvas(axis, axisCtx, w, 24);
      var span = view.t1 - view.t0, step = niceStep(span / Math.max(1, w / 110));
      axisCtx.fillStyle = '#68707a';
      axisCtx.strokeStyle = '#c4c8ce';
      axisCtx.font = '11px system-ui, sans-serif';
      axisCtx.textBaseline = 'middle';
      // Ticks on round clock times, not on round offsets from the first entry.
      var origin = Math.round(originSeconds * 1e6);
      for (var t = Math.ceil((origin + view.t0) / step) * step - origin; t <= view.t1; t += step) {
        var x = Math.round((t - view.t0) / span * w) + 0.5;
        axisCtx.beginPath(); axisCtx.moveTo(x, 16); axisCtx.lineTo(x, 24); axisCtx.stroke();
        if (t >= 0) axisCtx.fillText(clock(originSeconds, t, step), x + 3, 9);
      }
      $('timeline-range').textContent = n ? clock(originSeconds, Math.max(0, view.t0), 1e4) + ' – ' +
        clock(originSeconds, Math.max(0, view.t1), 1e4) + '  (' + duration(span) + ' in view)' : 'no entries';
    }

    function draw() {
      var w = width();
      drawAxis(w);
      var viewH = Math.max(LANE_H, Math.min(body.clientHeight || LANE_H, lanes.length * LANE_H));
      sizeCanvas(canvas, ctx, w, viewH);
      var span = view.t1 - view.t0, scale = w / span;
      var firstLane = Math.floor(body.scrollTop / LANE_H), shift = body.scrollTop - firstLane * LANE_H;
      for (var l = firstLane; l < lanes.length; l++) {
        var y = (l - firstLane) * LANE_H - shift;
        if (y > viewH) break;
        var lane = lanes[l];
        if (lane.type === 'process') { ctx.fillStyle = '#f3f5f8'; ctx.fillRect(0, y, w, LANE_H); }
        ctx.fillStyle = '#eef0f2';
        ctx.fillRect(0, y + LANE_H - 1, w, 1);
        var from = lowerBound(lane.times, view.t0 - span / w * 3), to = lowerBound(lane.times, view.t1 + span / w * 3);
        var lastX = -1e9, lastKind = -1, colour = -1, errors = [];
        for (var j = from; j < to; j++) {
          var index = lane.members[j];
          if (mask && !mask[index]) continue;
          var k = kind[index];
          if (k === ERROR) { errors.push(index); continue; }
          var x = Math.floor((us[index] - view.t0) * scale);
          if (x === lastX && k === lastKind) continue;
          if (k !== colour) { ctx.fillStyle = KIND_COLOURS[k]; colour = k; }
          ctx.fillRect(x, y + 4, 2, LANE_H - 9);
          lastX = x; lastKind = k;
        }
        ctx.fillStyle = KIND_COLOURS[ERROR];
        for (var q = 0; q < errors.length; q++) {
          ctx.fillRect(Math.floor((us[errors[q]] - view.t0) * scale) - 1, y + 1, 3, LANE_H - 3);
        }
        if (selected >= 0 && threadLane[selected] === l) {
          var sx = Math.floor((us[selected] - view.t0) * scale);
          ctx.strokeStyle = '#1d1f22';
          ctx.lineWidth = 1.5;
          ctx.strokeRect(sx - 3, y + 1.5, 8, LANE_H - 4);
        }
      }
    }

    function clampView(t0, t1) {
      var span = Math.min(Math.max(t1 - t0, MIN_SPAN), full.t1 - full.t0);
      if (t0 < full.t0) t0 = full.t0;
      if (t0 + span > full.t1) t0 = full.t1 - span;
      view.t0 = t0; view.t1 = t0 + span;
    }

    function zoom(factor, fraction) {
      var span = view.t1 - view.t0, at = view.t0 + span * fraction, next = span * factor;
      clampView(at - next * fraction, at - next * fraction + next);
      draw();
    }

    function reveal(index) {
      var span = view.t1 - view.t0;
      if (us[index] < view.t0 || us[index] > view.t1) clampView(us[index] - span / 2, us[index] + span / 2);
      var top = threadLane[index] * LANE_H;
      if (top < body.scrollTop || top + LANE_H > body.scrollTop + body.clientHeight) {
        body.scrollTop = top - body.clientHeight / 2;
      }
      draw();
    }

    // The entry whose mark is nearest to the pointer, within a few pixels.
    function hit(clientX, clientY) {
      var box = canvas.getBoundingClientRect();
      var x = clientX - box.left, y = clientY - box.top + body.scrollTop;
      var lane = lanes[Math.floor(y / LANE_H)];
      if (!lane) return -1;
      var scale = width() / (view.t1 - view.t0), t = view.t0 + x / scale;
      var at = lowerBound(lane.times, t), best = -1, bestDistance = 5;
      for (var j = at - 1; j >= 0; j--) {
        var d = (t - lane.times[j]) * scale;
        if (d > bestDistance) break;
        if (!mask || mask[lane.members[j]]) { best = lane.members[j]; bestDistance = d; break; }
      }
      for (j = at; j < lane.times.length; j++) {
        d = (lane.times[j] - t) * scale;
        if (d > bestDistance) break;
        if (!mask || mask[lane.members[j]]) { best = lane.members[j]; break; }
      }
      return best;
    }

    function showTip(index, clientX, clientY) {
      if (index < 0) { tip.hidden = true; return; }
      var e = entries[index];
      // The logged parts are shown escaped; the tip's own line breaks stay breaks.
      tip.textContent = [
        visible('#' + (index + 1) + '  ' + e.time + '  ' + e.kind + '  ' + e.name),
        visible(e.process + ' ' + e.pid + '/' + e.tid + '  ' + e.module + '  ' + e.source + ':' + e.line),
        visible(e.text)].join('\n');
      tip.hidden = false;
      var frame = $('timeline').getBoundingClientRect();
      var left = clientX - frame.left + 14, top = clientY - frame.top + 14;
      if (left + tip.offsetWidth > frame.width) left = Math.max(0, clientX - frame.left - tip.offsetWidth - 14);
      tip.style.left = left + 'px';
      tip.style.top = top + 'px';
    }

    var drag = null;
    canvas.addEventListener('wheel', function (event) {
      event.preventDefault();
      var box = canvas.getBoundingClientRect();
      var delta = event.deltaMode === 1 ? event.deltaY * 16 : event.deltaMode === 2 ? event.deltaY * 400 : event.deltaY;
      if (event.shiftKey || Math.abs(event.deltaX) > Math.abs(event.deltaY)) {
        var move = (event.shiftKey ? delta : event.deltaX) / width() * (view.t1 - view.t0);
        clampView(view.t0 + move, view.t1 + move);
        draw();
      } else {
        zoom(Math.exp(delta * 0.002), (event.clientX - box.left) / box.width);
      }
    }, { passive: false });
    canvas.addEventListener('mousedown', function (event) {
      drag = { x: event.clientX, t0: view.t0, t1: view.t1, moved: false };
    });
    window.addEventListener('mousemove', function (event) {
      if (drag) {
        var dx = event.clientX - drag.x;
        if (Math.abs(dx) > 3) drag.moved = true;
        if (drag.moved) {
          var shift = -dx / width() * (drag.t1 - drag.t0);
          clampView(drag.t0 + shift, drag.t1 + shift);
          draw();
          tip.hidden = true;
        }
      }
    });
    window.addEventListener('mouseup', function (event) {
      if (drag && !drag.moved && event.target === canvas) {
        var index = hit(event.clientX, event.clientY);
        if (index >= 0) select(index, false);
      }
      drag = null;
    });
    canvas.addEventListener('mousemove', function (event) {
      if (!drag) showTip(hit(event.clientX, event.clientY), event.clientX, event.clientY);
    });
    canvas.addEventListener('mouseleave', function () { tip.hidden = true; });
    body.addEventListener('scroll', function () { requestAnimationFrame(draw); });
    $('zoom-in').addEventListener('click', function () { zoom(0.5, 0.5); });
    $('zoom-out').addEventListener('click', function () { zoom(2, 0.5); });
    $('zoom-reset').addEventListener('click', function () { view.t0 = full.t0; view.t1 = full.t1; draw(); });

    return { draw: draw, reveal: reveal };
  }());

  // ---- start -------------------------------------------------------------

  renderSummary();
  renderErrors();
  renderCharts();
  var typing = 0;
  $('filter').addEventListener('input', function () {
    clearTimeout(typing);
    var text = this.value;
    typing = setTimeout(function () { applyFilter(text); }, n > 20000 ? 250 : 60);
  });
  $('filter').addEventListener('keydown', function (event) {
    if (event.key === 'Enter') { clearTimeout(typing); applyFilter(this.value); }
  });
  window.addEventListener('hashchange', followHash);
  var resizing = 0;
  window.addEventListener('resize', function () {
    clearTimeout(resizing);
    resizing = setTimeout(function () { timeline.draw(); table.render(); errorView.render(); }, 100);
  });
  applyFilter('');
  followHash();
  $('report-status').textContent = count(n) + ' entries from ' + count(files.length) +
    (files.length === 1 ? ' file' : ' files');
  // Marks the first paint, for whoever waits on the page.
  requestAnimationFrame(function () {
    setTimeout(function () {
      window.slotlogPaintedAt = performance.now();
      document.documentElement.setAttribute('data-ready', 'true');
    }, 0);
  });
}());
