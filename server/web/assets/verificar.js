// The check page: sends the file (or names one of the user's files), shows
// the progress while the server checks it, then the findings grouped by
// rule, asked for in batches so that the page answers the user meanwhile,
// and opens any finding's line under a ruler with its field marked.
const csrf = document.querySelector('meta[name="csrf"]').content;
const $ = (id) => document.getElementById(id);
const thousands = (n) => Number(n).toLocaleString('pt-BR');
const pause = () => new Promise((resolve) => setTimeout(resolve, 0));

let findings = [];
let generation = 0;

function say(text) {
  $('mensagem').textContent = text;
}

function element(tag, text, attributes = {}) {
  const node = document.createElement(tag);
  if (text !== undefined) node.textContent = text;
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  return node;
}

function progress(label, done, total) {
  $('andamento').hidden = false;
  $('progresso-rotulo').textContent = label;
  const percent = total > 0 ? Math.floor((100 * done) / total) : 0;
  $('progresso').value = percent;
  $('progresso-texto').textContent = `${percent}% (${thousands(done)} de ${thousands(total)} bytes)`;
}

async function refusal(answer) {
  try {
    return (await answer.json()).motivo || `O servidor respondeu ${answer.status}.`;
  } catch {
    return `O servidor respondeu ${answer.status}.`;
  }
}

// Sends the file with the browser's upload progress.
function send(file) {
  return new Promise((resolve, reject) => {
    const request = new XMLHttpRequest();
    request.open('POST', '/web/verificar?nome=' + encodeURIComponent(file.name));
    request.setRequestHeader('X-CSRF-Token', csrf);
    request.setRequestHeader('Content-Type', 'application/octet-stream');
    request.upload.onprogress = (event) => progress('Enviando', event.loaded, event.total || file.size);
    request.onload = () => resolve(new Response(request.responseText, { status: request.status }));
    request.onerror = () => reject(new Error('A conexão com o servidor caiu durante o envio.'));
    request.send(file);
  });
}

async function start(answerPromise) {
  const mine = ++generation;
  say('');
  $('resultado').hidden = true;
  $('grupos').replaceChildren();
  findings = [];
  try {
    const answer = await answerPromise;
    if (answer.status !== 202) {
      $('andamento').hidden = true;
      return say(await refusal(answer));
    }
    await follow(mine);
  } catch (error) {
    $('andamento').hidden = true;
    say(error.message);
  }
}

async function follow(mine) {
  for (;;) {
    const answer = await fetch('/web/verificacao', { credentials: 'same-origin' });
    if (mine !== generation) return;
    if (!answer.ok) return say(await refusal(answer));
    const state = await answer.json();
    if (state.estado === 'verificando') {
      progress(`Verificando ${state.nome}`, state.lidos, state.total);
      await new Promise((resolve) => setTimeout(resolve, 250));
      continue;
    }
    $('andamento').hidden = true;
    if (state.estado !== 'pronto') return say(state.motivo || 'A verificação não terminou.');
    return show(state, mine);
  }
}

async function show(state, mine) {
  $('resumo').textContent = `${state.nome}: ${state.resumo}`;
  $('resultado').hidden = false;
  const tables = state.grupos.map((group, index) => {
    const details = element('details', undefined, { class: `grupo-achados ${group.gravidade}` });
    if (index === 0) details.open = true;
    const summary = element('summary');
    summary.append(
      element('strong', group.gravidade === 'erro' ? 'Erro' : 'Aviso'),
      ` — ${group.descricao} (${thousands(group.achados)} ${group.achados === 1 ? 'achado' : 'achados'}, ` +
        `${thousands(group.linhas)} ${group.linhas === 1 ? 'linha' : 'linhas'}) `,
      element('code', group.regra),
    );
    const table = element('table', undefined, { class: 'achados' });
    const head = element('tr');
    for (const title of ['Linha', 'Registro', 'Campo', 'Ocorrências', 'Mensagem']) head.append(element('th', title, { scope: 'col' }));
    table.append(element('thead'), element('tbody'));
    table.tHead.append(head);
    details.append(summary, table);
    $('grupos').append(details);
    return table.tBodies[0];
  });
  // The findings come in batches; the page draws each and lets the user act between them.
  for (let from = 0; ; ) {
    $('carregando').textContent = `Carregando os achados… ${thousands(from)} de ${thousands(state.achados)}`;
    const answer = await fetch(`/web/verificacao/achados?desde=${from}`, { credentials: 'same-origin' });
    if (mine !== generation) return;
    if (!answer.ok) return say(await refusal(answer));
    const batch = await answer.json();
    for (const finding of batch.achados) {
      const index = findings.push(finding) - 1;
      const row = element('tr');
      const cell = element('td');
      if (finding.linha > 0) {
        cell.append(element('button', `Linha ${finding.linha}`, { type: 'button', 'data-achado': String(index), class: 'ver-linha' }));
      } else {
        cell.textContent = 'o arquivo';
      }
      row.append(cell, element('td', finding.registro), element('td', finding.rotulo),
        element('td', thousands(finding.ocorrencias)), element('td', finding.mensagem));
      tables[finding.grupo].append(row);
    }
    from += batch.achados.length;
    if (batch.fim || batch.achados.length === 0) break;
    await pause();
  }
  $('carregando').textContent = `${thousands(findings.length)} achados.`;
}

// The tens and the units of the positions, as two lines over the text.
function ruler(width) {
  let tens = '';
  let units = '';
  for (let position = 1; position <= width; ++position) {
    tens += position % 10 === 0 ? String(Math.floor(position / 10) % 10) : ' ';
    units += String(position % 10);
  }
  return `${tens}\n${units}\n`;
}

async function showLine(finding, number) {
  const answer = await fetch(`/web/verificacao/linha?n=${number}`, { credentials: 'same-origin' });
  if (!answer.ok) return say(await refusal(answer));
  const line = await answer.json();
  const characters = Array.from(line.texto);
  const field = line.campos.find((f) => f.nome === finding.campo);
  $('linha-titulo').textContent = `Linha ${thousands(line.numero)} — registro ${line.leiaute}`;
  const view = $('linha-regua');
  view.replaceChildren(ruler(Math.max(characters.length, field ? field.inicio + field.largura - 1 : 0)));
  if (field) {
    const start = field.inicio - 1;
    const end = start + field.largura;
    view.append(characters.slice(0, start).join(''), element('mark', characters.slice(start, end).join('')),
      characters.slice(end).join(''), '\n' + ' '.repeat(start) + '^'.repeat(field.largura));
    $('linha-campo').textContent = `Campo: ${field.rotulo} — posições ${field.inicio} a ${field.inicio + field.largura - 1}, ` +
      `${field.largura} ${field.largura === 1 ? 'caractere' : 'caracteres'}, ${field.formato}.`;
  } else {
    view.append(line.texto);
    $('linha-campo').textContent = finding.campo ? `Campo: ${finding.rotulo}.` : 'O achado é da linha inteira.';
  }
  const rows = line.campos.map((f) => {
    const row = element('tr', undefined, f === field ? { class: 'marcado', 'aria-current': 'true' } : {});
    row.append(element('td', `${f.inicio}–${f.inicio + f.largura - 1}`), element('td', f.rotulo),
      element('td', f.formato), element('td', characters.slice(f.inicio - 1, f.inicio - 1 + f.largura).join('')));
    return row;
  });
  $('linha-campos').tBodies[0].replaceChildren(...rows);
}

async function openFinding(finding) {
  $('linha-achado').textContent = finding.mensagem;
  const choice = $('linha-escolha');
  choice.replaceChildren(...finding.linhas.filter((n) => n > 0).map((n) => element('option', String(n), { value: String(n) })));
  choice.value = String(finding.linha);
  choice.onchange = () => showLine(finding, Number(choice.value));
  await showLine(finding, finding.linha);
  if (!$('linha').open) $('linha').showModal();
}

async function listOwnFiles() {
  const answer = await fetch('/web/arquivos', { credentials: 'same-origin' });
  if (!answer.ok) return;
  const select = $('seus');
  for (const file of await answer.json()) select.append(element('option', `${file.name} (${file.written})`, { value: file.name }));
}

$('enviar').addEventListener('submit', (event) => {
  event.preventDefault();
  const file = $('arquivo').files[0];
  if (!file) return say('Escolha um arquivo para verificar.');
  start(send(file));
});
$('escolher').addEventListener('submit', (event) => {
  event.preventDefault();
  const name = $('seus').value;
  if (!name) return say('Escolha um dos seus arquivos.');
  start(fetch('/web/verificar?arquivo=' + encodeURIComponent(name), {
    method: 'POST',
    headers: { 'X-CSRF-Token': csrf },
    credentials: 'same-origin',
  }));
});
$('grupos').addEventListener('click', (event) => {
  const button = event.target.closest('button.ver-linha');
  if (button) openFinding(findings[Number(button.dataset.achado)]);
});
$('linha-fechar').addEventListener('click', () => $('linha').close());
listOwnFiles();
// A check that ran while the page was away (a reload) is shown again.
fetch('/web/verificacao', { credentials: 'same-origin' }).then(async (answer) => {
  if (answer.ok && (await answer.json()).estado !== 'nenhuma') follow(++generation);
});
