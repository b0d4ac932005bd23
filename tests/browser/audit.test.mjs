// The audit in the browser, for the role administracao: filters by user,
// action and period, and the same rows as CSV.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { accessibilityViolations, launch, login, startOffice } from '../../support/browser/office.mjs';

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

test('an administrator filters the audit and takes it as CSV; a consulta user has no audit', async () => {
  const ana = await login(browser, office, 'ana');
  await ana.locator('#tela').waitFor();
  assert.equal(await ana.getByRole('link', { name: 'Auditoria' }).count(), 0);
  const refused = await ana.goto(office.url + '/web/auditoria');
  assert.equal(refused.status(), 403);
  await ana.context().close();
  const wrong = await login(browser, office, 'ana', 'errada');
  await wrong.getByText('Usuário ou senha inválidos.').waitFor();
  await wrong.context().close();

  const page = await login(browser, office, 'caio');
  await page.getByRole('link', { name: 'Auditoria' }).click();
  await page.getByRole('heading', { name: 'Auditoria' }).waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await page.getByLabel('Usuário').fill('ana');
  await page.getByRole('button', { name: 'Filtrar' }).click();
  await page.waitForURL(/usuario=ana/);
  const users = await page.locator('table.auditoria tbody td:nth-child(2)').allTextContents();
  const actions = await page.locator('table.auditoria tbody td:nth-child(4)').allTextContents();
  assert.deepEqual([...new Set(users)], ['ana']);
  assert.ok(actions.includes('login') && actions.includes('login-falho'), actions.join(','));
  assert.equal(await page.locator('#contagem').textContent(), String(actions.length));

  const [download] = await Promise.all([page.waitForEvent('download'), page.getByRole('link', { name: 'Baixar CSV' }).click()]);
  const csv = readFileSync(await download.path(), 'utf8').replace(/^\uFEFF/, '').split('\r\n');
  assert.equal(csv[0], 'quando;usuário;endereço;ação;detalhe');
  assert.equal(csv.filter((line) => line).length - 1, actions.length);
  assert.ok(csv.every((line) => !line || line === csv[0] || line.split(';')[1] === 'ana'));

  // A period that is no date is told, not read.
  await page.goto(office.url + '/web/auditoria?desde=ontem');
  await page.getByText('As datas vão como AAAA-MM-DD.').waitFor();
  await page.context().close();
});
