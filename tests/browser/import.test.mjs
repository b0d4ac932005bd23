// The import page: a folder of documents brought in with the outcomes of
// mag-server import, the results filtered and taken as CSV, a merge's
// refusal, and the roles that may not import.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';

import { accessibilityViolations, launch, login, magneticFiles, startOffice } from '../../support/browser/office.mjs';

const shapes = path.join(path.dirname(fileURLToPath(import.meta.url)), '../data/import-shapes');
const wrongRegistration = path.join(path.dirname(fileURLToPath(import.meta.url)), '../data/correcoes/nfe-saida-ie-mg-invalida.xml');
let office;
let browser;

before(async () => {
  office = await startOffice([], [], [
    ['ana', 'consulta'],
    ['ivo', 'importacao'],
  ]);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await office?.stop();
});

// "arquivos: 12 · importados: 8 …" or the command's lines, by the label's first word.
function counts(text) {
  return Object.fromEntries([...text.matchAll(/(\p{L}+)[^:·\n]*: (\d+)/gu)].map(([, label, n]) => [label, Number(n)]));
}

test('a folder is imported with the outcomes of mag-server import, filtered and taken as CSV', async () => {
  // The command on a database of its own, as the office's server had it.
  const database = `sqlite:${office.dir}/comando.db`;
  spawnSync(`${process.env.MAG_BIN}/mag-server`, ['--migrate-only', '--init-demo', '--database', database]);
  const command = spawnSync(`${process.env.MAG_BIN}/mag-server`,
    ['import', '--database', database, '--company', '01', '--registration', '244005621111', shapes], { encoding: 'utf8' });
  assert.equal(command.status, 1, command.stderr);
  const refusedByCommand = command.stdout.split('\n').filter((line) => line.startsWith('recusado: '))
    .map((line) => line.replace(/^recusado: [^:]*\/([^/:]+): /, '$1|')).sort();

  const page = await login(browser, office, 'ivo');
  await page.getByRole('link', { name: 'Importar documentos' }).click();
  await page.getByRole('heading', { name: 'Importar documentos' }).waitFor();
  await page.getByLabel('Empresa').selectOption('01');
  await page.getByLabel('Inscrição estadual').selectOption('244005621111');
  await page.getByText('Para a empresa 01').waitFor();
  await page.getByLabel('Uma pasta').setInputFiles(shapes);
  await page.getByText('12 arquivos escolhidos.').waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await page.getByRole('button', { name: 'Importar' }).click();
  await page.locator('#resumo', { hasText: 'arquivos: 12' }).waitFor();

  const summary = await page.locator('#resumo').textContent();
  const mine = counts(summary);
  const theirs = counts(command.stdout);
  for (const label of ['arquivos', 'importados', 'atualizados', 'cancelados', 'ignorados', 'recusados', 'itens'])
    assert.equal(mine[label], theirs[label], `${label}: ${summary} / ${command.stdout}`);
  const rows = await page.locator('#resultados tbody tr').evaluateAll((trs) =>
    trs.map((tr) => [...tr.cells].map((td) => td.textContent)));
  assert.equal(rows.length, 12);
  const refused = rows.filter(([, outcome]) => outcome === 'recusado').map(([file, , reason]) => `${file.split(':').pop()}|${reason}`);
  assert.deepEqual(refused.sort(), refusedByCommand);
  assert.equal(await page.locator('#progresso').getAttribute('value'), '12');

  await page.getByLabel('Mostrar').selectOption('recusado');
  assert.equal(await page.locator('#resultados tbody tr').count(), 1);
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Baixar CSV' }).click()]);
  const csv = readFileSync(await download.path(), 'utf8');
  assert.ok(csv.startsWith('\uFEFFarquivo;resultado;motivo\r\n'), csv);
  assert.match(csv, /nfe-utf8-invalido\.xml;recusado;o byte 0xE9/);
  assert.equal(csv.split('\r\n').length, 3);

  // The same folder again changes nothing.
  await page.getByRole('button', { name: 'Importar' }).click();
  await page.locator('#resumo', { hasText: 'sem mudança: 11' }).waitFor();

  // The import is in the audit with its user.
  const audit = spawnSync(`${process.env.MAG_BIN}/mag-server`, ['audit', '--database', office.database], { encoding: 'utf8' });
  assert.match(audit.stdout, /ivo {2}127\.0\.0\.1 {2}importacao/);
  await page.context().close();
});

test('a note refused for its customer\'s registration is corrected on the page and comes in', async () => {
  const page = await login(browser, office, 'ivo');
  await page.goto(office.url + '/web/importar');
  await page.getByLabel('Empresa').selectOption('01');
  await page.getByLabel('Inscrição estadual').selectOption('244005621111');
  await page.getByLabel('Documentos ou arquivos zip').setInputFiles(wrongRegistration);
  await page.getByRole('button', { name: 'Importar' }).click();
  const fix = page.getByRole('button', { name: 'Corrigir…' });
  await fix.waitFor();
  assert.match(await page.locator('#resultados tbody tr').textContent(), /recusado.*a inscrição estadual da outra parte, '0623079040018', não é válida em MG/);
  await fix.click();

  const dialog = page.getByRole('dialog', { name: 'Corrigir a outra parte do documento' });
  await dialog.waitFor();
  assert.equal(await dialog.locator('#correcao-chave').textContent(), '35260411222333000262550010000001021102030404');
  assert.equal(await dialog.locator('#correcao-nome').textContent(), 'Mercado Bom Preco Ltda');
  assert.equal(await dialog.getByLabel('Campo').inputValue(), 'inscricao-parte');
  await dialog.getByLabel('Motivo').fill('cadastro do cliente no Sintegra MG');
  await dialog.getByLabel('Valor corrigido').fill('062.307.904/0082');
  await dialog.getByText("a inscrição estadual da outra parte, '0623079040082', não é válida em MG").waitFor();
  assert.ok(await dialog.getByRole('button', { name: 'Importar corrigido' }).isDisabled());
  assert.deepEqual(await accessibilityViolations(page), []);
  await dialog.getByLabel('Valor corrigido').fill('062.307.904/0081');
  await dialog.getByText('Valor válido.').waitFor();
  await dialog.getByRole('button', { name: 'Importar corrigido' }).click();

  await page.locator('#resultados tbody tr', { hasText: 'importado' }).waitFor();
  const audit = spawnSync(`${process.env.MAG_BIN}/mag-server`, ['correcoes', '--database', office.database], { encoding: 'utf8' });
  assert.match(audit.stdout, /ivo .* inscricao-parte '0623079040018' -> '0623079040081' {2}motivo: cadastro do cliente no Sintegra MG/);
  await page.context().close();
});

test('no file, a point-of-sale file of another establishment and the role consulta are refused', async () => {
  const page = await login(browser, office, 'ivo');
  await page.goto(office.url + '/web/importar');
  await page.getByLabel('Inscrição estadual').selectOption('244005621111');
  await page.getByRole('button', { name: 'Importar' }).click();
  await page.getByText('Escolha os documentos, pastas ou arquivos zip.').waitFor();

  await page.getByLabel('Arquivo magnético do PDV (mesclar)').check();
  await page.getByLabel('Arquivo do PDV').setInputFiles(magneticFiles(office.dir).right);
  await page.getByRole('button', { name: 'Importar' }).click();
  await page.locator('#resultados tbody tr', { hasText: 'recusado' }).waitFor();
  assert.match(await page.locator('#resultados tbody tr td').nth(2).textContent(), /CNPJ|inscrição/);
  await page.context().close();

  const ana = await login(browser, office, 'ana');
  await ana.locator('#tela').waitFor();
  assert.equal(await ana.getByRole('link', { name: 'Importar documentos' }).count(), 0);
  const csrf = await ana.locator('meta[name="csrf"]').getAttribute('content');
  assert.equal((await ana.goto(office.url + '/web/importar')).status(), 403);
  const refused = await ana.request.post(office.url + '/web/importar?company=01&registration=244005621111&file=a.xml&kind=documents', {
    data: '<x/>',
    headers: { 'X-CSRF-Token': csrf },
  });
  assert.equal(refused.status(), 403);
  assert.equal((await ana.request.get(office.url + '/web/importar/empresas')).status(), 403);
  await ana.context().close();
});
