// The import page: the establishment from the server's lists, the files
// chosen (documents, folders, zip archives) or dropped, sent to the server's
// import as the desktop sends them (a folder's loose documents together, in
// one stored zip archive, so that a run's cancellations find their
// documents; each zip archive as it is), the server's lines read as they
// come into the progress and the results table.
import { askCorrection, correctionCsv, csvText } from './correcao.js';

const csrf = document.querySelector('meta[name="csrf"]').content;
const words = JSON.parse(document.getElementById('palavras').textContent);
const outcomeWord = new Map(words.resultados);
const $ = (id) => document.getElementById(id);
const thousands = (n) => Number(n).toLocaleString('pt-BR');

// The archive format without its 64-bit extension holds this many members.
const mostMembers = 65535;

let chosen = []; // {file, root, name}
let results = []; // {file, outcome, reason, party, job}
let controller = null;
// The last run's jobs and target: a correction sends its document's job again.
let lastRuns = [];
let lastTarget = null;

function say(text) {
  $('mensagem').textContent = text;
}

function element(tag, text, attributes = {}) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function mode() {
  return document.querySelector('input[name="modo"]:checked').value;
}

const isDocument = (name) => /\.(xml|zip)$/i.test(name);

// --- the establishment -------------------------------------------------

async function list(url) {
  const answer = await fetch(url, { credentials: 'same-origin' });
  if (!answer.ok) throw new Error((await answer.json()).motivo);
  return answer.json();
}

async function loadCompanies() {
  try {
    const companies = await list('/web/importar/empresas');
    $('empresa').replaceChildren(...companies.map(([code, name]) => element('option', `${code} - ${name}`, { value: code })));
    await loadRegistrations();
  } catch (error) {
    say(error.message);
  }
}

async function loadRegistrations() {
  const company = $('empresa').value;
  $('inscricao').replaceChildren();
  if (company) {
    try {
      const registrations = await list('/web/importar/inscricoes?empresa=' + encodeURIComponent(company));
      $('inscricao').replaceChildren(...registrations.map(([code, state]) => element('option', `${code} - ${state}`, { value: code })));
    } catch (error) {
      say(error.message);
    }
  }
  showTarget();
}

function showTarget() {
  const company = $('empresa').selectedOptions[0]?.textContent;
  const registration = $('inscricao').selectedOptions[0]?.textContent;
  $('alvo').textContent = company && registration ? `Para a empresa ${company}, inscrição estadual ${registration}.` : '';
}

// --- the files ---------------------------------------------------------

function showChosen() {
  const documents = mode() === 'documentos';
  $('escolhidos').textContent = chosen.length === 0 ? 'Nenhum arquivo escolhido.'
    : `${thousands(chosen.length)} ${chosen.length === 1 ? 'arquivo escolhido' : 'arquivos escolhidos'}` +
      (documents ? '.' : `: ${chosen[0].file.name}.`);
}

function choose(entries) {
  chosen = mode() === 'documentos' ? entries.filter((e) => isDocument(e.file.name)) : entries.slice(0, 1);
  showChosen();
}

// A dropped folder's files at any depth, named from the folder down:
// `prefix` is the path of `folder` inside the dropped one.
async function walk(folder, root, prefix, into) {
  const reader = folder.createReader();
  for (;;) {
    const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
    if (batch.length === 0) break;
    for (const child of batch) {
      if (child.isDirectory) {
        await walk(child, root, `${prefix}${child.name}/`, into);
      } else {
        const file = await new Promise((resolve, reject) => child.file(resolve, reject));
        into.push({ file, root, name: prefix + child.name });
      }
    }
  }
}

async function dropped(event) {
  event.preventDefault();
  $('soltar').classList.remove('sobre');
  const entries = [];
  for (const item of event.dataTransfer.items) {
    const entry = item.webkitGetAsEntry?.();
    if (entry?.isDirectory) {
      await walk(entry, entry.name, '', entries);
    } else if (item.kind === 'file') {
      entries.push({ file: item.getAsFile(), root: '', name: item.getAsFile().name });
    }
  }
  choose(entries);
}

// --- the stored zip archive of loose documents -------------------------

const crcTable = (() => {
  const table = new Uint32Array(256);
  for (let n = 0; n < 256; ++n) {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    table[n] = c >>> 0;
  }
  return table;
})();

function crc32(bytes) {
  let c = 0xffffffff;
  for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}

// The members stored as they are, names in UTF-8 (flag bit 11).
async function storedZip(members) {
  const encoder = new TextEncoder();
  const parts = [];
  const central = [];
  let offset = 0;
  for (const member of members) {
    const name = encoder.encode(member.name);
    const data = new Uint8Array(await member.file.arrayBuffer());
    const crc = crc32(data);
    const local = new DataView(new ArrayBuffer(30));
    local.setUint32(0, 0x04034b50, true);
    local.setUint16(4, 20, true);
    local.setUint16(6, 0x0800, true);
    local.setUint32(14, crc, true);
    local.setUint32(18, data.length, true);
    local.setUint32(22, data.length, true);
    local.setUint16(26, name.length, true);
    parts.push(local, name, member.file);
    const entry = new DataView(new ArrayBuffer(46));
    entry.setUint32(0, 0x02014b50, true);
    entry.setUint16(4, 20, true);
    entry.setUint16(6, 20, true);
    entry.setUint16(8, 0x0800, true);
    entry.setUint32(16, crc, true);
    entry.setUint32(20, data.length, true);
    entry.setUint32(24, data.length, true);
    entry.setUint16(28, name.length, true);
    entry.setUint32(42, offset, true);
    central.push(entry, name);
    offset += 30 + name.length + data.length;
  }
  const size = central.reduce((sum, part) => sum + part.byteLength, 0);
  const end = new DataView(new ArrayBuffer(22));
  end.setUint32(0, 0x06054b50, true);
  end.setUint16(8, members.length, true);
  end.setUint16(10, members.length, true);
  end.setUint32(12, size, true);
  end.setUint32(16, offset, true);
  return new Blob([...parts, ...central, end]);
}

// How many entries a zip archive lists (its end record), or 1.
async function zipEntries(file) {
  const tail = new Uint8Array(await file.slice(Math.max(0, file.size - 65557)).arrayBuffer());
  for (let i = tail.length - 22; i >= 0; --i) {
    if (tail[i] === 0x50 && tail[i + 1] === 0x4b && tail[i + 2] === 0x05 && tail[i + 3] === 0x06)
      return Math.max(1, tail[i + 10] | (tail[i + 11] << 8));
  }
  return 1;
}

// The runs, as the desktop makes them: a folder's loose documents together
// (under the folder's name), each zip archive (or the merge's file) alone.
async function jobs() {
  const list = [];
  const loose = new Map();
  for (const entry of chosen) {
    if (mode() === 'documentos' && /\.xml$/i.test(entry.name)) {
      if (!loose.has(entry.root)) loose.set(entry.root, []);
      loose.get(entry.root).push(entry);
    } else {
      const documents = mode() === 'documentos' ? await zipEntries(entry.file) : 1;
      list.push({ shown: entry.root ? `${entry.root}/${entry.name}` : entry.name, body: () => entry.file, documents });
    }
  }
  for (const [root, members] of loose) {
    members.sort((a, b) => (a.name < b.name ? -1 : a.name > b.name ? 1 : 0));
    for (let at = 0; at < members.length; at += mostMembers) {
      const part = members.slice(at, at + mostMembers);
      list.push({ shown: root || 'documentos', body: () => storedZip(part), documents: part.length });
    }
  }
  return list;
}

// --- the run -----------------------------------------------------------

function addRow(line, job) {
  results.push({ file: line.file, outcome: outcomeWord.get(line.outcome) ?? line.outcome, reason: line.reason, party: line.party, job });
}

// The table shows the first rows of the filter; a month of an office's
// documents is read in the CSV, which has them all.
const mostRows = 2000;
let drawn = 0;
let rowsShown = 0;
function drawRows() {
  const filter = $('filtro').value;
  const body = $('resultados').tBodies[0];
  if (drawn === 0) {
    body.replaceChildren();
    rowsShown = 0;
  }
  const fragment = document.createDocumentFragment();
  for (; drawn < results.length && rowsShown < mostRows; ++drawn) {
    const row = results[drawn];
    if (filter && row.outcome !== filter) continue;
    const tr = element('tr');
    const reason = element('td', row.reason);
    if (row.party && !controller) {
      // A document refused for its party's data alone: a correction lets it in.
      const button = element('button', 'Corrigir…', { type: 'button', 'data-linha': String(drawn) });
      button.addEventListener('click', () => openCorrection(Number(button.dataset.linha)));
      reason.append(' ', button);
    }
    tr.append(element('td', row.file), element('td', row.outcome), reason);
    fragment.append(tr);
    ++rowsShown;
  }
  body.append(fragment);
  const matching = filter ? results.filter((r) => r.outcome === filter).length : results.length;
  $('contagem').textContent = `${thousands(matching)} de ${thousands(results.length)} arquivos` +
    (matching > rowsShown ? `; a tabela mostra os primeiros ${thousands(rowsShown)}, o CSV tem todos.` : '.');
}

function redraw() {
  drawn = 0;
  drawRows();
}

function csv() {
  const filter = $('filtro').value;
  return csvText([['arquivo', 'resultado', 'motivo'], ...results.filter((r) => !filter || r.outcome === filter).map((r) => [r.file, r.outcome, r.reason])]);
}

async function failure(answer) {
  try {
    const body = await answer.json();
    return body.motivo || body.error?.message || `O servidor respondeu ${answer.status}.`;
  } catch {
    return `O servidor respondeu ${answer.status}.`;
  }
}

function countsText(counts) {
  return words.contagens
    .filter(([code]) => code in counts && (counts[code] > 0 || code !== 'service_items'))
    .map(([code, label]) => `${label}: ${counts[code]}`)
    .join(' · ');
}

async function send(job, at, target, progress) {
  const query = new URLSearchParams({ ...target, file: job.shown });
  const answer = await fetch('/web/importar?' + query, {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrf, 'Content-Type': 'application/octet-stream' },
    body: await job.body(),
    credentials: 'same-origin',
    signal: controller.signal,
  });
  if (!answer.ok) throw new Error(`O servidor recusou a importação de ${job.shown}: ${await failure(answer)}`);
  const reader = answer.body.getReader();
  const decoder = new TextDecoder();
  let buffer = '';
  let summary = null;
  for (;;) {
    const { value, done } = await reader.read();
    if (done) break;
    const lines = (buffer + decoder.decode(value, { stream: true })).split('\n');
    buffer = lines.pop();
    for (const text of lines) {
      const line = JSON.parse(text);
      if (line.summary) {
        summary = line;
      } else {
        addRow(line, at);
      }
    }
    progress();
  }
  if (!summary) throw new Error(`A importação de ${job.shown} terminou sem o resumo do servidor.`);
  return summary;
}

async function start(event) {
  event.preventDefault();
  say('');
  const target = { company: $('empresa').value, registration: $('inscricao').value, kind: mode() === 'documentos' ? 'documents' : 'magnetic' };
  if (mode() === 'pdv' && $('notas').checked) target.notes = '1';
  if (!target.company || !target.registration) return say('Escolha a empresa e a inscrição estadual.');
  if (chosen.length === 0) return say(mode() === 'documentos' ? 'Escolha os documentos, pastas ou arquivos zip.' : 'Escolha o arquivo magnético do PDV.');
  await run(await jobs(), target);
}

async function run(runs, target) {
  lastRuns = runs;
  lastTarget = target;
  const total = runs.reduce((sum, job) => sum + job.documents, 0);
  results = [];
  redraw();
  $('resumo').textContent = '';
  $('resultado').hidden = false;
  $('andamento').hidden = false;
  $('progresso').max = Math.max(1, total);
  $('progresso').value = 0;
  $('iniciar').disabled = true;
  $('interromper').disabled = false;
  controller = new AbortController();
  const started = performance.now();
  let shownAt = 0;
  const progress = (force) => {
    const now = performance.now();
    if (!force && now - shownAt < 200) return;
    shownAt = now;
    const done = Math.min(results.length, total);
    $('progresso').value = done;
    const seconds = (now - started) / 1000;
    const rate = seconds > 0 ? done / seconds : 0;
    const left = rate > 0 ? Math.ceil((total - done) / rate) : 0;
    $('ritmo').textContent = `${thousands(done)} de ${thousands(total)} · ${rate.toFixed(0)} por segundo · ` +
      `faltam ${Math.floor(left / 60)}:${String(left % 60).padStart(2, '0')}`;
    drawRows();
  };
  const counts = {};
  const said = [];
  try {
    for (const [at, job] of runs.entries()) {
      const summary = await send(job, at, target, progress);
      for (const [name, count] of Object.entries(summary.summary)) {
        if (name !== 'stopped') counts[name] = (counts[name] ?? 0) + count;
      }
      if (mode() === 'pdv' || summary.summary.stopped) said.push(summary.text);
    }
  } catch (error) {
    said.push(controller.signal.aborted ? 'Importação interrompida.' : error.message);
  }
  progress(true);
  const seconds = Math.round((performance.now() - started) / 1000);
  $('resumo').textContent = [mode() === 'documentos' && Object.keys(counts).length ? countsText(counts) : '', ...said]
    .filter(Boolean).join(' ') + ` (${thousands(results.length)} arquivos em ${seconds} s)`;
  $('andamento').hidden = true;
  $('iniciar').disabled = false;
  $('interromper').disabled = true;
  controller = null;
  redraw();
}

// --- a correction of a refused document's party ------------------------

async function openCorrection(index) {
  const row = results[index];
  const correction = await askCorrection(row, 'Importar corrigido');
  if (!correction) return;
  // The file or folder that held the document goes again with the
  // correction; the others in it come back unchanged.
  await run([lastRuns[row.job]], { ...lastTarget, correcoes: correctionCsv(correction) });
}

// --- wiring ------------------------------------------------------------

for (const [, word] of words.resultados) $('filtro').append(element('option', word, { value: word }));
$('filtro').addEventListener('change', redraw);
$('empresa').addEventListener('change', loadRegistrations);
$('inscricao').addEventListener('change', showTarget);
for (const radio of document.querySelectorAll('input[name="modo"]')) {
  radio.addEventListener('change', () => {
    $('escolha-documentos').hidden = mode() !== 'documentos';
    $('escolha-pdv').hidden = mode() === 'documentos';
    chosen = [];
    showChosen();
  });
}
$('arquivos').addEventListener('change', () => choose([...$('arquivos').files].map((file) => ({ file, root: '', name: file.name }))));
$('pasta').addEventListener('change', () => choose([...$('pasta').files].map((file) => {
  const [root, ...rest] = file.webkitRelativePath.split('/');
  return { file, root, name: rest.join('/') };
})));
$('pdv').addEventListener('change', () => choose([...$('pdv').files].map((file) => ({ file, root: '', name: file.name }))));
$('soltar').addEventListener('dragover', (event) => {
  event.preventDefault();
  $('soltar').classList.add('sobre');
});
$('soltar').addEventListener('dragleave', () => $('soltar').classList.remove('sobre'));
$('soltar').addEventListener('drop', dropped);
$('importar').addEventListener('submit', start);
$('interromper').addEventListener('click', () => controller?.abort());
$('csv').addEventListener('click', (event) => {
  event.preventDefault();
  const link = element('a', undefined, { href: URL.createObjectURL(new Blob([csv()], { type: 'text/csv' })), download: 'importacao.csv' });
  link.click();
  URL.revokeObjectURL(link.href);
});
loadCompanies();
