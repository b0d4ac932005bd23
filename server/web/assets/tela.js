// The magnetic-file screen in the browser. Every rule of the screen runs in
// its host on the server; this page only draws what the host sends (the
// form, what changed, the focus, the dialogs) and sends back what the user
// does, one event at a time and in order. The host owns the focus and every
// field's text: the page never edits a field by itself.

import { askCorrection, correctionCsv } from './correcao.js';

const csrf = document.querySelector('meta[name="csrf"]').content;
const tela = document.getElementById('tela');
const aviso = document.getElementById('aviso');
const ocupado = document.getElementById('ocupado');

const views = new Map(); // control name -> { control, box, input, items }
let focusName = '';
let stream = null;
let over = false;

// ---------------------------------------------------------------- events out

const queue = [];
let sending = false;
// Every event carries an id and the host's answer names it: the events not
// yet answered are the screen's work in hand (the page shows it to tests and
// to assistive technology as aria-busy).
let lastSent = 0;
let lastAnswered = 0;

function pending() {
  const count = lastSent - lastAnswered;
  document.body.dataset.pendentes = String(count);
  tela.setAttribute('aria-busy', count > 0 ? 'true' : 'false');
}

function send(event) {
  if (over) return;
  // A dialog's answer is no event of its own: the event that opened the
  // dialog is answered once the dialog is.
  if (event.type !== 'answer') {
    event.id = ++lastSent;
    pending();
  }
  queue.push(event);
  pump();
}

async function pump() {
  if (sending) return;
  sending = true;
  while (queue.length && !over) {
    const event = queue[0];
    try {
      const answer = await fetch('/web/evento', {
        method: 'POST',
        headers: { 'Content-Type': 'application/json', 'X-CSRF-Token': csrf },
        body: JSON.stringify(event),
        credentials: 'same-origin',
      });
      if (answer.status === 503) {
        // The screen is still at the events before: this one goes again.
        await new Promise((resolve) => setTimeout(resolve, 300));
        continue;
      }
      queue.shift();
      if (answer.status === 401 || answer.status === 410) end('a sessão foi encerrada');
    } catch {
      // The network is gone for a moment (a laptop's Wi-Fi): the event is
      // sent again when it comes back, so nothing typed is lost.
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
  sending = false;
}

// ---------------------------------------------------------------- the form

const buttonKinds = new Set(['TButtonFlat', 'TBtnPesquisa', 'TButtonControl']);
const editKinds = new Set(['TEdit', 'TMaskEdit', 'TDateEditPlus']);

function place(box, c) {
  box.classList.add('c');
  box.style.left = c.left + 'px';
  box.style.top = c.top + 'px';
  box.style.width = c.width + 'px';
  box.style.height = c.height + 'px';
}

function build(c) {
  const view = { control: c, box: null, input: null, items: [] };
  if (c.kind === 'TGroupBox' || c.kind === 'TPanel') {
    view.box = document.createElement('div');
    if (c.kind === 'TGroupBox') {
      view.box.classList.add('grupo');
      view.box.setAttribute('role', 'group');
      const legend = document.createElement('span');
      legend.className = 'legenda';
      legend.id = 'legenda-' + c.name;
      view.box.appendChild(legend);
      view.legend = legend;
    }
  } else if (c.kind === 'TLabel') {
    view.box = document.createElement('span');
    view.box.className = 'rotulo';
    view.box.id = 'rotulo-' + c.name;
  } else if (c.kind === 'TImage') {
    return null;
  } else if (c.kind === 'TProgressBar') {
    view.box = document.createElement('progress');
    view.box.setAttribute('aria-label', 'Progresso');
    view.box.max = 100;
    view.box.value = 0;
  } else if (c.kind === 'TComboBox') {
    const select = document.createElement('select');
    select.addEventListener('change', () => {
      send({ type: 'choose', control: c.name, index: select.selectedIndex });
    });
    view.box = view.input = select;
  } else if (c.kind === 'TCheckBox' || c.kind === 'TRadioButton') {
    const label = document.createElement('label');
    label.className = 'marca';
    const input = document.createElement('input');
    input.type = c.kind === 'TCheckBox' ? 'checkbox' : 'radio';
    input.name = 'grupo-' + c.parent;
    const text = document.createElement('span');
    label.append(input, text);
    label.addEventListener('click', (e) => {
      e.preventDefault();
      send({ type: 'click', control: c.name });
    });
    view.box = label;
    view.input = input;
    view.caption = text;
  } else if (c.kind === 'TCheckListBox') {
    view.box = document.createElement('div');
    view.box.classList.add('marcas');
    view.box.setAttribute('role', 'group');
    // The list scrolls: the keyboard reaches it even while its items are off.
    view.box.tabIndex = 0;
    view.box.addEventListener('focus', () => {
      if (focusName !== c.name) send({ type: 'focus', control: c.name });
    });
  } else if (buttonKinds.has(c.kind) || (!c.focusable && !('text' in c))) {
    const button = document.createElement('button');
    button.type = 'button';
    // Flat and search buttons never take the focus on the desktop: the
    // focus stays in the field, and the keyboard reaches them through it.
    button.tabIndex = -1;
    button.addEventListener('mousedown', (e) => e.preventDefault());
    button.addEventListener('click', () => send({ type: 'click', control: c.name }));
    view.box = view.input = button;
  } else {
    const input = document.createElement('input');
    input.type = 'text';
    input.autocomplete = 'off';
    input.spellcheck = false;
    input.addEventListener('beforeinput', (e) => {
      e.preventDefault();
      typed(c.name, input, e);
    });
    input.addEventListener('drop', (e) => e.preventDefault());
    // A click that enters the field keeps the whole text selected, as the
    // desktop does; a click inside the field moves the caret.
    let entering = false;
    input.addEventListener('mousedown', () => {
      entering = focusName !== c.name;
    });
    input.addEventListener('mouseup', (e) => {
      if (entering) {
        entering = false;
        e.preventDefault();
        return;
      }
      selected(c.name, input);
    });
    input.addEventListener('keyup', (e) => {
      if (['ArrowLeft', 'ArrowRight', 'Home', 'End'].includes(e.key)) selected(c.name, input);
    });
    view.box = view.input = input;
    if (c.kind === 'TDateEditPlus') monthField(view, c, input);
  }
  place(view.box, c);
  if (view.extra) {
    // The month field's button stands inside the field's width, at its right.
    view.box.style.width = c.width - 18 + 'px';
    place(view.extra, { ...c, left: c.left + c.width - 18, width: 18 });
  }
  view.box.dataset.controle = c.name;
  if (view.input && c.focusable) {
    view.input.addEventListener('focus', () => {
      if (focusName !== c.name) send({ type: 'focus', control: c.name });
    });
  }
  return view;
}

// A month field: a button and F4 (or Alt+Down) open the month editor; Up and
// Down step the month, as on the desktop.
function monthField(view, c, input) {
  const button = document.createElement('button');
  button.type = 'button';
  button.tabIndex = -1;
  button.textContent = '▾';
  button.setAttribute('aria-label', 'Escolher mês e ano');
  button.title = 'Escolher mês e ano';
  button.addEventListener('mousedown', (e) => e.preventDefault());
  button.addEventListener('click', () => openMonths(c.name));
  view.extra = button;
  input.addEventListener('keydown', (e) => {
    if (e.key === 'F4' || (e.key === 'ArrowDown' && e.altKey)) {
      e.preventDefault();
      openMonths(c.name);
    } else if (e.key === 'ArrowUp' || e.key === 'ArrowDown') {
      e.preventDefault();
      const [month, year] = monthOf(views.get(c.name).control.text);
      const index = year * 12 + (month - 1) + (e.key === 'ArrowUp' ? 1 : -1);
      send({ type: 'month', control: c.name, month: (index % 12) + 1, year: Math.floor(index / 12) });
    }
  });
}

// The month and year a field holds, or today's.
function monthOf(text) {
  const found = /^(\d{2})\/(\d{4})$/.exec(text || '');
  if (found && Number(found[1]) >= 1 && Number(found[1]) <= 12) return [Number(found[1]), Number(found[2])];
  const today = new Date();
  return [today.getMonth() + 1, today.getFullYear()];
}

// The selection the host knows, against the one the browser shows: a click
// or an arrow moved the caret, so the host types where the user sees it.
function selected(name, input) {
  const view = views.get(name);
  if (!view || focusName !== name) return;
  const start = input.selectionStart ?? 0;
  const length = (input.selectionEnd ?? start) - start;
  if (start === view.control.selStart && length === view.control.selLength) return;
  view.control.selStart = start;
  view.control.selLength = length;
  send({ type: 'select', control: name, start, length });
}

function typed(name, input, e) {
  selected(name, input);
  if (e.inputType === 'insertText' || e.inputType === 'insertReplacementText') {
    if (e.data) send({ type: 'type', text: e.data });
  } else if (e.inputType === 'insertFromPaste' || e.inputType === 'insertFromDrop') {
    const text = e.dataTransfer ? e.dataTransfer.getData('text/plain') : '';
    if (text) send({ type: 'paste', text });
  } else if (e.inputType === 'deleteContentBackward' || e.inputType === 'deleteByCut') {
    send({ type: 'key', key: 'Backspace' });
  } else if (e.inputType === 'deleteContentForward') {
    send({ type: 'key', key: 'Delete' });
  }
}

function apply(c) {
  const view = views.get(c.name);
  if (!view) return;
  view.control = c;
  const { box, input } = view;
  box.hidden = !c.visible;
  if (view.legend) view.legend.textContent = c.caption;
  if (c.kind === 'TLabel') box.textContent = c.caption;
  if (c.kind === 'TGroupBox' && c.caption) box.setAttribute('aria-labelledby', 'legenda-' + c.name);
  if (view.caption) view.caption.textContent = c.caption;
  if (c.kind === 'TCheckListBox') applyChecks(view, c);
  if (view.extra) {
    view.extra.hidden = !c.visible;
    view.extra.disabled = !c.enabled;
  }
  if (!input) return;
  input.disabled = !c.enabled;
  if (input.tagName === 'BUTTON') {
    // A search button shows an ellipsis and is named by its field; another
    // flat button (Exportar) by its hint.
    const search = c.kind === 'TBtnPesquisa';
    input.textContent = c.caption || (search ? '…' : c.hint);
    input.title = c.hint;
    if (search) input.setAttribute('aria-label', (c.hint || 'Pesquisar') + ' ' + (view.searchFor || c.name));
  } else if (input.tagName === 'SELECT') {
    const items = c.items || [];
    if (items.join('\n') !== view.items.join('\n')) {
      input.replaceChildren(...items.map((item) => new Option(item, item)));
      view.items = items;
    }
    input.selectedIndex = items.indexOf(c.text);
  } else if (input.type === 'checkbox' || input.type === 'radio') {
    input.checked = !!c.checked;
  } else {
    input.value = c.shown ?? c.text ?? '';
    input.classList.toggle('info', c.color === 'info');
    input.setAttribute('aria-readonly', c.readOnly ? 'true' : 'false');
    if (c.maxLength) input.maxLength = c.maxLength;
  }
}

function applyChecks(view, c) {
  const items = c.items || [];
  if (items.join('\n') !== view.items.join('\n')) {
    view.box.replaceChildren();
    view.checks = items.map((item, index) => {
      const label = document.createElement('label');
      const check = document.createElement('input');
      check.type = 'checkbox';
      label.append(check, ' ' + item);
      label.addEventListener('click', (e) => {
        e.preventDefault();
        if (focusName !== c.name) send({ type: 'focus', control: c.name });
        send({ type: 'toggle', control: c.name, index });
      });
      check.addEventListener('focus', () => {
        if (focusName !== c.name) send({ type: 'focus', control: c.name });
      });
      view.box.appendChild(label);
      return check;
    });
    view.items = items;
  }
  (view.checks || []).forEach((check, i) => {
    check.checked = !!(c.checked && c.checked[i]);
    check.disabled = !c.enabled;
  });
  view.input = null;
}

// Each field is named by the label on its left in the same row, as a person
// reads the form; a search button by the field it searches.
function tieLabels(controls) {
  const labels = controls.filter((c) => c.kind === 'TLabel');
  for (const c of controls) {
    const view = views.get(c.name);
    if (!view || c.kind === 'TLabel') continue;
    const row = labels
      .filter((l) => l.parent === c.parent && Math.abs(l.top - c.top) <= 8 && l.left < c.left)
      .sort((a, b) => b.left - a.left)[0];
    if (!row) continue;
    if (view.input && view.input.tagName !== 'BUTTON') {
      view.input.setAttribute('aria-labelledby', 'rotulo-' + row.name);
    } else if (view.input && c.kind === 'TBtnPesquisa') {
      view.searchFor = row.caption.replace(/:$/, '');
      view.input.setAttribute('aria-label', (c.hint || 'Pesquisar') + ' ' + view.searchFor);
    } else if (c.kind === 'TCheckListBox') {
      view.box.setAttribute('aria-labelledby', 'rotulo-' + row.name);
    }
  }
}

function showForm(form, focus) {
  tela.replaceChildren();
  views.clear();
  tela.style.width = form.width + 'px';
  tela.style.height = form.height + 'px';
  const containers = new Map([[form.name, tela]]);
  for (const c of form.controls) {
    const view = build(c);
    if (!view) continue;
    (containers.get(c.parent) || tela).appendChild(view.box);
    if (view.extra) (containers.get(c.parent) || tela).appendChild(view.extra);
    if (c.kind === 'TGroupBox' || c.kind === 'TPanel') containers.set(c.name, view.box);
    views.set(c.name, view);
    apply(c);
  }
  tieLabels(form.controls);
  moveFocus(focus);
}

function moveFocus(name) {
  focusName = name;
  const view = views.get(name);
  if (!view) return;
  const target = view.input || (view.checks && view.checks[0]);
  if (!target) return;
  if (document.activeElement !== target) target.focus({ preventScroll: true });
  const c = view.control;
  if (target.tagName === 'INPUT' && target.type === 'text' && c.selStart !== undefined) {
    target.setSelectionRange(c.selStart, c.selStart + c.selLength);
  }
}

// Tab and Shift+Tab follow the screen's tab order, and leaving a field runs
// its check: both are the host's.
document.addEventListener('keydown', (e) => {
  if (e.key !== 'Tab' || document.querySelector('dialog[open]') || over) return;
  if (!tela.contains(document.activeElement) && document.activeElement !== document.body) return;
  e.preventDefault();
  send({ type: 'tab', back: e.shiftKey });
});

// ---------------------------------------------------------------- dialogs

const message = document.getElementById('mensagem');
const messageTitle = document.getElementById('mensagem-titulo');
const messageText = document.getElementById('mensagem-texto');
const messageOk = document.getElementById('mensagem-ok');
const titles = { error: 'Erro', information: 'Informação', message: 'Mensagem' };

let refusedForParty = false;

function showMessage(line) {
  refusedForParty = Boolean(line.correction);
  messageTitle.textContent = titles[line.kind] || 'Mensagem';
  messageText.textContent = line.text;
  message.setAttribute('role', line.kind === 'error' ? 'alertdialog' : 'dialog');
  if (!message.open) message.showModal();
  messageOk.focus();
}

function answerMessage() {
  if (!message.open) return;
  message.close();
  send({ type: 'answer' });
  if (refusedForParty) offerCorrections();
  refusedForParty = false;
}

// ---------------------------------------------------------------- corrections

// The first or last day (AAAA-MM-DD) of a month field of the screen.
function dayOf(name, last) {
  const [month, year] = monthOf(views.get(name)?.control.text);
  const day = last ? new Date(year, month, 0).getDate() : 1;
  return `${year}-${String(month).padStart(2, '0')}-${String(day).padStart(2, '0')}`;
}

// After an export refused for a document's party: the documents of the
// screen's establishment and period that a correction would let through.
async function offerCorrections() {
  const establishment = {
    company: views.get('medCdEmpresa')?.control.text || '',
    registration: views.get('edtNrInscricao')?.control.text || '',
  };
  const query = new URLSearchParams({ ...establishment, from: dayOf('depMesInicial', false), to: dayOf('depMesFinal', true) });
  let pending;
  try {
    const answer = await fetch('/web/correcoes/pendentes?' + query, {
      method: 'POST',
      headers: { 'X-CSRF-Token': csrf },
      credentials: 'same-origin',
    });
    if (!answer.ok) return;
    pending = (await answer.json()).documents;
  } catch {
    return;
  }
  if (!pending.length) return;
  const box = document.getElementById('arquivo');
  // The refusal's messages come one after the other: the offer already
  // shown for the same documents stays as the user may be using it.
  const offered = JSON.stringify(pending.map((refused) => refused.party.key));
  if (!box.hidden && box.dataset.oferta === offered) return;
  box.dataset.oferta = offered;
  const title = document.createElement('h2');
  title.textContent = 'Arquivo recusado';
  const said = document.createElement('p');
  said.textContent = `${pending.length === 1 ? '1 documento' : pending.length + ' documentos'} com a outra parte que o estado recusaria:`;
  const list = document.createElement('ul');
  for (const refused of pending) {
    const item = document.createElement('li');
    const p = refused.party;
    const fix = document.createElement('button');
    fix.type = 'button';
    fix.textContent = 'Corrigir…';
    fix.addEventListener('click', () => correct(refused, establishment, item));
    item.append(`modelo ${p.model} série ${p.series} número ${p.number} de ${p.date}: ${refused.reason} `, fix);
    list.append(item);
  }
  box.replaceChildren(title, said, list);
  box.hidden = false;
}

async function correct(refused, establishment, item) {
  const correction = await askCorrection(refused, 'Gravar correção');
  if (!correction) return;
  const answer = await fetch('/web/correcoes?' + new URLSearchParams(establishment), {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrf, 'Content-Type': 'text/csv' },
    body: correctionCsv(correction),
    credentials: 'same-origin',
  });
  if (answer.ok) {
    item.replaceChildren('Correção gravada: gere o arquivo de novo.');
    return;
  }
  let reason = `O servidor respondeu ${answer.status}.`;
  try {
    const body = await answer.json();
    reason = body.motivo || body.error?.message || reason;
  } catch {
    // the status says it
  }
  item.append(' ', reason);
}

messageOk.addEventListener('click', answerMessage);
message.addEventListener('cancel', (e) => {
  e.preventDefault();
  answerMessage();
});

const list = document.getElementById('lista');
const listTitle = document.getElementById('lista-titulo');
const listFilter = document.getElementById('lista-filtro');
const listTable = document.getElementById('lista-tabela');
let pick = null; // { line, current, chosen: Set }

function showPick(line) {
  pick = { line, current: line.preselected[0] ?? 0, chosen: new Set(line.preselected) };
  listTitle.textContent = line.title;
  listFilter.value = '';
  const head = listTable.tHead;
  head.replaceChildren();
  const header = head.insertRow();
  for (const column of line.columns) {
    const th = document.createElement('th');
    th.scope = 'col';
    th.textContent = column.label;
    header.appendChild(th);
  }
  drawRows();
  if (!list.open) list.showModal();
  listFilter.focus();
}

function visibleRows() {
  const filter = listFilter.value.trim().toLocaleLowerCase('pt-BR');
  return pick.line.rows
    .map((row, index) => ({ row, index }))
    .filter(({ row }) => !filter || row.some((cell) => cell.toLocaleLowerCase('pt-BR').includes(filter)));
}

function drawRows() {
  const body = listTable.tBodies[0];
  body.replaceChildren();
  const rows = visibleRows();
  if (rows.length && !rows.some((r) => r.index === pick.current)) pick.current = rows[0].index;
  for (const { row, index } of rows) {
    const tr = body.insertRow();
    const marked = pick.line.many ? pick.chosen.has(index) : index === pick.current;
    tr.setAttribute('aria-selected', marked ? 'true' : 'false');
    if (index === pick.current) tr.classList.add('atual');
    for (const cell of row) tr.insertCell().textContent = cell;
    tr.addEventListener('click', () => {
      pick.current = index;
      if (pick.line.many) pick.chosen.has(index) ? pick.chosen.delete(index) : pick.chosen.add(index);
      drawRows();
    });
    tr.addEventListener('dblclick', () => {
      pick.current = index;
      choose();
    });
  }
}

function choose() {
  if (!pick) return;
  const rows = pick.line.many ? [...pick.chosen].sort((a, b) => a - b) : [pick.current];
  if (!pick.line.many && !visibleRows().some((r) => r.index === pick.current)) return;
  pick = null;
  list.close();
  send({ type: 'answer', rows });
}

function cancelPick() {
  if (!pick) return;
  pick = null;
  list.close();
  send({ type: 'answer', cancel: true });
}

listFilter.addEventListener('input', drawRows);
list.addEventListener('keydown', (e) => {
  if (!pick) return;
  const rows = visibleRows();
  const at = rows.findIndex((r) => r.index === pick.current);
  if (e.key === 'ArrowDown' || e.key === 'ArrowUp') {
    e.preventDefault();
    const next = rows[Math.min(rows.length - 1, Math.max(0, at + (e.key === 'ArrowDown' ? 1 : -1)))];
    if (next) pick.current = next.index;
    drawRows();
  } else if (e.key === ' ' && pick.line.many && document.activeElement !== listFilter) {
    e.preventDefault();
    pick.chosen.has(pick.current) ? pick.chosen.delete(pick.current) : pick.chosen.add(pick.current);
    drawRows();
  } else if (e.key === 'Enter') {
    e.preventDefault();
    choose();
  }
});
list.addEventListener('cancel', (e) => {
  e.preventDefault();
  cancelPick();
});
document.getElementById('lista-ok').addEventListener('click', choose);
document.getElementById('lista-cancelar').addEventListener('click', cancelPick);

const months = document.getElementById('meses');
const monthsYear = document.getElementById('meses-ano');
const monthNames = ['jan', 'fev', 'mar', 'abr', 'mai', 'jun', 'jul', 'ago', 'set', 'out', 'nov', 'dez'];
let monthsFor = null;

function openMonths(name) {
  const view = views.get(name);
  if (!view || !view.control.enabled || over) return;
  if (focusName !== name) send({ type: 'focus', control: name });
  const [month, year] = monthOf(view.control.text);
  monthsFor = name;
  monthsYear.value = String(year);
  const grid = document.getElementById('meses-grade');
  grid.replaceChildren(
    ...monthNames.map((label, i) => {
      const button = document.createElement('button');
      button.type = 'button';
      button.textContent = label;
      button.setAttribute('aria-pressed', i + 1 === month ? 'true' : 'false');
      button.addEventListener('click', () => chooseMonth(i + 1));
      return button;
    }),
  );
  months.showModal();
  grid.children[month - 1].focus();
}

function chooseMonth(month) {
  const year = Number(monthsYear.value);
  if (!monthsFor || !(year >= 1900 && year <= 9999)) return;
  const name = monthsFor;
  monthsFor = null;
  months.close();
  send({ type: 'month', control: name, month, year });
}

months.addEventListener('cancel', () => {
  monthsFor = null;
});
document.getElementById('meses-cancelar').addEventListener('click', () => {
  monthsFor = null;
  months.close();
});

// ---------------------------------------------------------------- the file

function showFile(line) {
  const box = document.getElementById('arquivo');
  delete box.dataset.oferta;
  box.replaceChildren();
  const title = document.createElement('h2');
  title.textContent = 'Arquivo gravado: ' + line.name;
  const link = document.createElement('a');
  link.href = '/web/arquivos/' + encodeURIComponent(line.name);
  link.textContent = 'Baixar ' + line.name;
  link.setAttribute('download', line.name);
  const verdict = document.createElement('p');
  verdict.className = 'veredito';
  verdict.textContent = 'Verificação: ' + (line.verdict || '');
  box.append(title, link, verdict);
  box.hidden = false;
  listFiles();
}

// The user's files on the server, newest first, each offered for download.
async function listFiles() {
  let files;
  try {
    const answer = await fetch('/web/arquivos', { credentials: 'same-origin' });
    if (!answer.ok) return;
    files = await answer.json();
  } catch {
    return;
  }
  const table = document.getElementById('arquivos-tabela');
  const body = table.tBodies[0];
  body.replaceChildren();
  for (const file of files) {
    const row = body.insertRow();
    const link = document.createElement('a');
    link.href = '/web/arquivos/' + encodeURIComponent(file.name);
    link.textContent = file.name;
    link.setAttribute('download', file.name);
    row.insertCell().appendChild(link);
    row.insertCell().textContent = (file.size / 1024).toLocaleString('pt-BR', { maximumFractionDigits: 1 }) + ' KB';
    row.insertCell().textContent = file.written;
  }
  table.hidden = files.length === 0;
  document.getElementById('arquivos-vazio').hidden = files.length > 0;
}

// ---------------------------------------------------------------- the stream

function end(reason) {
  if (over) return;
  over = true;
  if (stream) stream.close();
  for (const dialog of document.querySelectorAll('dialog[open]')) dialog.close();
  ocupado.hidden = true;
  aviso.replaceChildren(reason + '. ');
  const again = document.createElement('a');
  again.href = '/web/entrar';
  again.textContent = 'Entrar de novo';
  aviso.appendChild(again);
  for (const control of tela.querySelectorAll('input, select, button')) control.disabled = true;
}

function received(line) {
  if (typeof line.answers === 'number' && line.answers > lastAnswered) {
    lastAnswered = line.answers;
    pending();
  }
  switch (line.type) {
    case 'form':
      showForm(line.form, line.focus);
      break;
    case 'update':
      for (const c of line.controls) apply(c);
      moveFocus(line.focus);
      break;
    case 'message':
      showMessage(line);
      break;
    case 'pick':
      showPick(line);
      break;
    case 'busy':
      ocupado.hidden = !line.show;
      break;
    case 'file':
      showFile(line);
      break;
    case 'closed':
      end('a tela foi fechada');
      break;
    case 'ended':
      end(line.reason || 'a sessão foi encerrada');
      break;
    case 'replaced':
      end('a tela foi aberta em outra janela');
      break;
    case 'refused':
      aviso.textContent = line.reason;
      break;
  }
}

function listen() {
  stream = new EventSource('/web/eventos');
  stream.onmessage = (e) => received(JSON.parse(e.data));
  stream.onopen = () => {
    if (!over) aviso.textContent = '';
  };
  stream.onerror = () => {
    // The browser tries again by itself; a session that ended is told so.
    if (stream.readyState === EventSource.CLOSED) end('a sessão foi encerrada');
    else if (!over) aviso.textContent = 'Conexão perdida; tentando de novo…';
  };
}

pending();
listen();
listFiles();
