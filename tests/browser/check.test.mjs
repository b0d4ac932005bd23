// The check page: the same findings as mag-check for the same file, a
// finding's line under its ruler, the user's own files, and the files that
// are refused.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { accessibilityViolations, launch, login, magneticFiles, startOffice } from '../../support/browser/office.mjs';

let office;
let browser;
let wrong;
let right;

before(async () => {
  office = await startOffice();
  browser = await launch();
  ({ right, wrong } = magneticFiles(office.dir));
});

after(async () => {
  await browser?.close();
  await office?.stop();
});

// The rows of the CSV the page gives (semicolons, quotes doubled).
function parseCsv(text) {
  const rows = [];
  let row = [];
  let field = '';
  let quoted = false;
  for (let i = 0; i < text.length; ++i) {
    const c = text[i];
    if (quoted) {
      if (c === '"' && text[i + 1] === '"') {
        field += '"';
        ++i;
      } else if (c === '"') {
        quoted = false;
      } else {
        field += c;
      }
    } else if (c === '"') {
      quoted = true;
    } else if (c === ';') {
      row.push(field);
      field = '';
    } else if (c === '\r' && text[i + 1] === '\n') {
      row.push(field);
      rows.push(row);
      row = [];
      field = '';
      ++i;
    } else {
      field += c;
    }
  }
  return rows;
}

test('the page finds what mag-check finds, in the CSV too, and shows a line under its ruler', async () => {
  const page = await login(browser, office, 'ana');
  await page.getByRole('link', { name: 'Verificar arquivo' }).click();
  await page.getByRole('heading', { name: 'Verificar arquivo' }).waitFor();
  await page.getByLabel('Arquivo magnético').setInputFiles(wrong);
  await page.getByRole('button', { name: 'Verificar', exact: true }).click();
  await page.getByRole('heading', { name: 'errado.txt: 7 erros, 1 aviso em 8 linhas' }).waitFor();
  await page.getByText('8 achados.').waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);

  // Status 2: the file has errors.
  const checked = spawnSync(`${process.env.MAG_BIN}/mag-check`, ['--json', wrong], { encoding: 'utf8' });
  assert.equal(checked.status, 2);
  const json = JSON.parse(checked.stdout);
  const expected = json[0].problems
    .map((p) => [p.severity === 'error' ? 'erro' : 'aviso', p.rule, p.line > 0 ? String(p.line) : '', String(p.count),
      p.lines.join(' '), p.register, p.mensagem].join('|'))
    .sort();
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Baixar CSV dos achados' }).click()]);
  const rows = parseCsv(readFileSync(await download.path(), 'utf8').replace(/^\uFEFF/, ''));
  assert.deepEqual(rows[0], ['gravidade', 'regra', 'linha', 'ocorrências', 'linhas', 'registro', 'campo', 'documento', 'mensagem']);
  assert.deepEqual(rows.slice(1).map((r) => [r[0], r[1], r[2], r[3], r[4], r[5], r[8]].join('|')).sort(), expected);
  // Errors before warnings, as mag-check groups them.
  const groups = await page.locator('details.grupo-achados summary strong').allTextContents();
  assert.deepEqual(groups, ['Erro', 'Erro', 'Erro', 'Erro', 'Erro', 'Aviso']);

  // The date that is none, under the ruler, its field marked and described.
  await page.locator('details.grupo-achados', { hasText: 'date-field' }).locator('summary').click();
  await page.getByRole('button', { name: 'Linha 3' }).click();
  const dialog = page.getByRole('dialog');
  await dialog.getByText('Linha 3 — registro 60M').waitFor();
  assert.equal(await dialog.locator('mark').textContent(), '20071301');
  assert.match(await dialog.locator('#linha-campo').textContent(), /posições 4 a 11, 8 caracteres, data/);
  assert.equal(await dialog.locator('tr.marcado td').nth(3).textContent(), '20071301');
  assert.deepEqual(await accessibilityViolations(page), []);
  await dialog.getByRole('button', { name: 'Fechar' }).click();
  await page.context().close();
});

test('one of the user own files is checked by name; a file that is none, no file and another user file are refused', async () => {
  const page = await login(browser, office, 'ana');
  await page.locator('#tela').waitFor();
  writeFileSync(path.join(office.files, 'ana', 'janeiro.txt'), readFileSync(right));
  await page.goto(office.url + '/web/verificar');
  await page.getByLabel('Ou um dos seus arquivos').selectOption('janeiro.txt');
  await page.getByRole('button', { name: 'Verificar este' }).click();
  await page.getByRole('heading', { name: 'janeiro.txt: sem erros nem avisos em 7 linhas' }).waitFor();

  const zip = path.join(office.dir, 'notas.zip');
  writeFileSync(zip, Buffer.from([0x50, 0x4b, 0x03, 0x04, 0x14, 0x00, 0x00, 0x00]));
  await page.getByLabel('Arquivo magnético').setInputFiles(zip);
  await page.getByRole('button', { name: 'Verificar', exact: true }).click();
  await page.getByText('O arquivo notas.zip: o arquivo não é texto').waitFor();

  const csrf = await page.locator('meta[name="csrf"]').getAttribute('content');
  const cases = [
    ['/web/verificar?nome=vazio.txt', '', 400, 'O arquivo vazio.txt: o arquivo está vazio.'],
    ['/web/verificar', 'x', 400, 'Escolha um arquivo para verificar.'],
    ['/web/verificar?arquivo=..%2Fbia%2Fdela.txt', '', 404, 'não está entre os seus arquivos'],
    ['/web/verificar?arquivo=nenhum.txt', '', 404, 'O arquivo nenhum.txt não está entre os seus arquivos.'],
  ];
  for (const [target, body, status, reason] of cases) {
    const answer = await page.request.post(office.url + target, { data: body, headers: { 'X-CSRF-Token': csrf } });
    assert.equal(answer.status(), status, target);
    assert.ok((await answer.json()).motivo.includes(reason), target);
  }
  const forged = await page.request.post(office.url + '/web/verificar?arquivo=janeiro.txt');
  assert.equal(forged.status(), 403);
  await page.context().close();
});
