// The office's month in the browser: the plan of --todas shown before it
// runs, the run on the server with the batch's own rules, the same files and
// report rows as mag-export --todas, one zip of the files, and the refusals.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readdirSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { accessibilityViolations, launch, login, password, startOffice } from '../../support/browser/office.mjs';

let office;
let browser;

before(async () => {
  office = await startOffice([], [], [
    ['ana', 'consulta'],
    ['caio', 'administracao'],
  ]);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await office?.stop();
});

// The report's rows without the seconds each file took.
function reportRows(text) {
  return text.replace(/^\uFEFF/, '').split('\r\n').filter(Boolean).map((line) => line.split(';').slice(0, -1).join(';')).sort();
}

test('the month is planned, made on the server with the bytes and report rows of mag-export --todas, and zipped', async () => {
  // The batch as an office runs it from a terminal, against the same server.
  const settings = path.join(office.dir, 'lote.conf');
  writeFileSync(settings, 'server.user = caio\n');
  const report = path.join(office.dir, 'relatorio-comando');
  const command = spawnSync(`${process.env.MAG_BIN}/mag-export`, [
    '--settings', settings, '--server', `127.0.0.1:${office.port}`, '--database', office.database,
    '--todas', '01/2026', '--relatorio', report,
  ], { env: { ...process.env, MAG_PASSWORD: password }, encoding: 'utf8' });
  assert.equal(command.status, 0, command.stderr + command.stdout);
  const made = readdirSync(path.join(office.dir, 'saida')).sort();
  assert.equal(made.length, 8);

  const page = await login(browser, office, 'caio');
  await page.getByRole('link', { name: 'O mês do escritório' }).click();
  await page.getByRole('heading', { name: 'O mês do escritório' }).waitFor();
  await page.getByLabel('Mês (MM/AAAA)').fill('01/2026');
  await page.getByRole('button', { name: 'Ver o plano' }).click();
  await page.getByRole('heading', { name: 'Plano de 01/2026: 8 arquivos' }).waitFor();
  const planned = await page.locator('#arquivos tbody tr td:nth-child(6)').allTextContents();
  assert.deepEqual([...new Set(planned)], ['a fazer']);
  assert.deepEqual(await accessibilityViolations(page), []);

  await page.getByRole('button', { name: 'Fazer os arquivos' }).click();
  await page.getByText('Terminado: 8 de 8 arquivos.').waitFor({ timeout: 120000 });
  const folder = path.join(office.files, 'caio', 'mes-2026-01');
  assert.deepEqual(readdirSync(folder).filter((name) => name !== 'relatorio').sort(), made);
  for (const name of made)
    assert.ok(readFileSync(path.join(folder, name)).equals(readFileSync(path.join(office.dir, 'saida', name))), name);

  const [csv] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Relatório CSV' }).click()]);
  assert.deepEqual(reportRows(readFileSync(await csv.path(), 'utf8')), reportRows(readFileSync(path.join(report, 'relatorio.csv'), 'utf8')));
  const [zip] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Baixar os arquivos (zip)' }).click()]);
  const archive = readFileSync(await zip.path());
  assert.equal(archive.readUInt32LE(archive.length - 22), 0x06054b50);
  assert.equal(archive.readUInt16LE(archive.length - 12), 8);
  for (const name of made) assert.ok(archive.includes(Buffer.from(name)), name);

  // Opened again, the page shows the month as it ended.
  await page.reload();
  await page.getByText('Terminado: 8 de 8 arquivos.').waitFor();
  await page.context().close();

  const audit = spawnSync(`${process.env.MAG_BIN}/mag-server`, ['audit', '--database', office.database], { encoding: 'utf8' });
  assert.match(audit.stdout, /caio {2}127\.0\.0\.1 {2}mes {2}iniciou o mês 01\/2026/);
});

test('a month that is none, a month with nothing locked and the role consulta are refused', async () => {
  const page = await login(browser, office, 'caio');
  await page.goto(office.url + '/web/mes');
  for (const [month, words] of [['13/2026', 'O mês vai como MM/AAAA'], ['05/2030', 'nenhum mapa fiscal bloqueado no mês']]) {
    await page.getByLabel('Mês (MM/AAAA)').fill(month);
    await page.getByRole('button', { name: 'Ver o plano' }).click();
    await page.locator('#mensagem', { hasText: words }).waitFor();
  }
  // A plan sent as CSV is read by the batch, with the batch's words for a wrong one.
  const csrf = await page.locator('meta[name="csrf"]').getAttribute('content');
  const send = (plan) => page.request.post(office.url + '/web/mes/plano', { data: plan, headers: { 'X-CSRF-Token': csrf } });
  const planned = await send('empresa,inscricao,de\n01,110042490114,01/2026\n');
  assert.equal(planned.status(), 200);
  assert.deepEqual((await planned.json()).arquivos.map((f) => [f.arquivo, f.situacao]), [['01_110042490114_SP_202601.txt', 'a fazer']]);
  const wrong = await send('empresa,cor\n01,azul\n');
  assert.equal(wrong.status(), 400);
  assert.match((await wrong.json()).motivo, /cor/);
  await page.context().close();

  const ana = await login(browser, office, 'ana');
  await ana.locator('#tela').waitFor();
  assert.equal(await ana.getByRole('link', { name: 'O mês do escritório' }).count(), 0);
  const anaCsrf = await ana.locator('meta[name="csrf"]').getAttribute('content');
  assert.equal((await ana.goto(office.url + '/web/mes')).status(), 403);
  assert.equal((await ana.request.get(office.url + '/web/mes/estado')).status(), 403);
  const refused = await ana.request.post(office.url + '/web/mes/executar?mes=01/2026', { headers: { 'X-CSRF-Token': anaCsrf } });
  assert.equal(refused.status(), 403);
  await ana.context().close();
});
