// The month page: the plan of a month (or of a CSV plan) asked of the
// server and shown; the run started, then followed (a row per file, filled
// as each finishes) until it ends; a run already going on (started from
// another browser, or before a reload) is shown as it stands.
const csrf = document.querySelector('meta[name="csrf"]').content;
const $ = (id) => document.getElementById(id);
let planned = null; // what "Fazer os arquivos" sends: { mes } or { plano: text }

function say(text) {
  $('mensagem').textContent = text;
}

function element(tag, text) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  return node;
}

async function failure(answer) {
  try {
    return (await answer.json()).motivo || `O servidor respondeu ${answer.status}.`;
  } catch {
    return `O servidor respondeu ${answer.status}.`;
  }
}

// The files, one row each: a file made replaces its planned row.
function show(files) {
  const rows = new Map();
  for (const file of files) rows.set(file.arquivo, file);
  $('arquivos').tBodies[0].replaceChildren(...[...rows.values()].map((f) => {
    const row = element('tr');
    row.dataset.arquivo = f.arquivo;
    for (const value of [f.empresa, f.inscricao, f['inscricao-st'], f.uf, f.arquivo, f.situacao, f.linhas, f.erros, f.avisos, f.mensagem])
      row.append(element('td', value));
    return row;
  }));
  $('quadro').hidden = false;
}

async function plan(event) {
  event.preventDefault();
  say('');
  const file = $('plano').files[0];
  const month = $('mes').value.trim();
  if (!file && !month) return say('Informe o mês (MM/AAAA) ou escolha um plano CSV.');
  planned = file ? { plano: await file.text() } : { mes: month };
  const answer = file
    ? await fetch('/web/mes/plano', { method: 'POST', headers: { 'X-CSRF-Token': csrf, 'Content-Type': 'text/csv' }, body: planned.plano })
    : await fetch('/web/mes/plano?mes=' + encodeURIComponent(month));
  if (!answer.ok) {
    planned = null;
    return say(await failure(answer));
  }
  const { arquivos } = await answer.json();
  $('quadro-titulo').textContent = `Plano ${file ? 'de ' + file.name : 'de ' + month}: ${arquivos.length} arquivos`;
  $('andamento').textContent = 'Nada foi feito ainda.';
  for (const link of ['zip', 'csv', 'html']) $(link).hidden = true;
  $('executar').hidden = false;
  show(arquivos);
}

async function run() {
  if (!planned) return;
  say('');
  const answer = await fetch('/web/mes/executar' + (planned.mes ? '?mes=' + encodeURIComponent(planned.mes) : ''), {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrf, 'Content-Type': 'text/csv' },
    body: planned.plano ?? '',
  });
  if (answer.status !== 202) return say(await failure(answer));
  $('executar').hidden = true;
  follow();
}

async function follow() {
  for (;;) {
    const answer = await fetch('/web/mes/estado');
    if (!answer.ok) return say(await failure(answer));
    const state = await answer.json();
    if (state.estado === 'nenhum') return;
    const files = state.arquivos.map((line) => line);
    const done = files.filter((f) => f.fase === 'feito').length;
    const total = files.filter((f) => f.fase === 'plano').length;
    $('quadro-titulo').textContent = `O mês de ${state.titulo} (${state.usuario})`;
    show(files);
    if (state.estado === 'rodando') {
      $('andamento').textContent = `Fazendo os arquivos: ${done} de ${total} prontos.`;
      await new Promise((resolve) => setTimeout(resolve, 500));
      continue;
    }
    $('andamento').textContent = `Terminado: ${done} de ${total} arquivos. ${state.saida.trim().split('\n')[0] ?? ''}`;
    for (const link of ['zip', 'csv', 'html']) $(link).hidden = false;
    return;
  }
}

$('planejar').addEventListener('submit', plan);
$('executar').addEventListener('click', run);
follow();
