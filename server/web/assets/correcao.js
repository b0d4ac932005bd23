// The correction of a document's party, as the import page and the screen
// offer it: the document and its party as received, the rule's words, the
// field and the corrected value (judged by the server's rules as it is
// typed), and why.

// Rows as CSV, as the server writes its tables: UTF-8 with its byte order
// mark, semicolons, CR LF.
export function csvText(rows) {
  const quote = (field) => (/[;"\r\n]|^\s|\s$/.test(field) ? `"${field.replaceAll('"', '""')}"` : field);
  return '\uFEFF' + rows.map((row) => row.map(quote).join(';')).join('\r\n') + '\r\n';
}

// The dialog, made once; only fixed text goes through innerHTML.
const template = `
<form method="dialog">
<h2 id="correcao-titulo" class="titulo">Corrigir a outra parte do documento</h2>
<dl class="documento">
<dt>Documento</dt><dd id="correcao-chave"></dd>
<dt>Número</dt><dd id="correcao-documento"></dd>
<dt>Outra parte</dt><dd id="correcao-nome"></dd>
<dt>CNPJ/CPF</dt><dd id="correcao-cnpj"></dd>
<dt>Inscrição estadual</dt><dd id="correcao-ie"></dd>
<dt>UF</dt><dd id="correcao-uf"></dd>
</dl>
<p id="correcao-recusa" class="mensagem"></p>
<div class="filtros">
<label for="correcao-campo">Campo</label>
<select id="correcao-campo">
<option value="inscricao-parte">Inscrição estadual</option>
<option value="cnpj-parte">CNPJ/CPF</option>
<option value="uf-parte">UF</option>
</select>
<label for="correcao-valor">Valor corrigido</label>
<input id="correcao-valor" autocomplete="off" aria-describedby="correcao-verificacao">
</div>
<p id="correcao-verificacao" role="status" aria-live="polite"></p>
<div class="filtros">
<label for="correcao-motivo">Motivo</label>
<input id="correcao-motivo" size="50" autocomplete="off" placeholder="por exemplo: inscrição conferida no cadastro do cliente">
</div>
<div class="filtros">
<button id="correcao-aplicar" type="submit" value="aplicar" disabled></button>
<button type="submit" value="cancelar" formnovalidate>Cancelar</button>
</div>
</form>`;

let dialog = null;
let party = null;
let checking = null;
let answer = null;

const $ = (id) => document.getElementById(id);

// The value judged by the server's rules as it is typed.
function judge() {
  clearTimeout(checking);
  $('correcao-aplicar').disabled = true;
  const value = $('correcao-valor').value.trim();
  if (!value) {
    $('correcao-verificacao').textContent = '';
    return;
  }
  checking = setTimeout(async () => {
    const query = new URLSearchParams({ campo: $('correcao-campo').value, valor: value, uf: party.uf });
    const said = $('correcao-verificacao');
    try {
      const reply = await fetch('/web/correcoes/verificar?' + query, { credentials: 'same-origin' });
      const body = await reply.json();
      if (value !== $('correcao-valor').value.trim()) return;
      if (!reply.ok) throw new Error(body.motivo);
      said.textContent = body.problema || 'Valor válido.';
      said.className = body.problema ? 'erro' : 'certo';
      $('correcao-aplicar').disabled = Boolean(body.problema) || !$('correcao-motivo').value.trim();
    } catch (error) {
      said.textContent = error.message;
      said.className = 'erro';
    }
  }, 150);
}

function build() {
  dialog = document.createElement('dialog');
  dialog.id = 'correcao';
  dialog.className = 'dialogo';
  dialog.setAttribute('aria-labelledby', 'correcao-titulo');
  dialog.innerHTML = template;
  document.body.append(dialog);
  $('correcao-valor').addEventListener('input', judge);
  $('correcao-campo').addEventListener('change', judge);
  $('correcao-motivo').addEventListener('input', judge);
  dialog.querySelector('form').addEventListener('submit', (event) => {
    const take = event.submitter?.value === 'aplicar';
    const row = [party.key, $('correcao-campo').value, $('correcao-valor').value.trim(), $('correcao-motivo').value.trim()];
    answer?.(take ? row : null);
    answer = null;
  });
  dialog.addEventListener('close', () => {
    answer?.(null);
    answer = null;
  });
}

// Asks the correction of `refused` ({party, reason}); `action` names the
// button that takes it. Resolves to [key, field, value, reason], or null.
export function askCorrection(refused, action) {
  if (!dialog) build();
  party = refused.party;
  $('correcao-chave').textContent = party.key;
  $('correcao-documento').textContent = `modelo ${party.model} série ${party.series} número ${party.number} de ${party.date}`;
  $('correcao-nome').textContent = party.name || '(nenhum)';
  $('correcao-cnpj').textContent = party.cnpj;
  $('correcao-ie').textContent = party.ie;
  $('correcao-uf').textContent = party.uf;
  $('correcao-recusa').textContent = refused.reason;
  $('correcao-campo').value = party.field;
  $('correcao-valor').value = '';
  $('correcao-motivo').value = '';
  $('correcao-verificacao').textContent = '';
  $('correcao-aplicar').textContent = action;
  $('correcao-aplicar').disabled = true;
  return new Promise((resolve) => {
    answer = resolve;
    dialog.showModal();
    $('correcao-valor').focus();
  });
}

// A correction as the server takes it.
export function correctionCsv(row) {
  return csvText([['chave', 'campo', 'valor', 'motivo'], row]);
}
