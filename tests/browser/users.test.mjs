// The users page of the role administracao: a change to the users file takes
// effect at once, without a restart, and the file stays its owner's only.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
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

function listed() {
  return execFileSync(`${process.env.MAG_BIN}/mag-server`, ['user', 'list', '--users', office.users], { encoding: 'utf8' });
}

// Whether the page's session still stands.
async function sessionStands(page) {
  return (await page.request.get(office.url + '/web/arquivos')).status() === 200;
}

function row(page, name) {
  return page.locator('table.usuarios tbody tr', { has: page.getByRole('rowheader', { name, exact: true }) });
}

test('an administrator adds a user, changes the role, resets the password and removes the user, each at once', async () => {
  const page = await login(browser, office, 'caio');
  await page.getByRole('link', { name: 'Usuários' }).click();
  await page.getByRole('heading', { name: 'Usuários' }).waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);

  await page.getByLabel('Nome', { exact: true }).fill('dani');
  await page.getByLabel('Papel', { exact: true }).selectOption('consulta');
  await page.getByLabel('Senha', { exact: true }).fill('dani-senha-1');
  await page.getByLabel('Repita a senha', { exact: true }).fill('dani-senha-1');
  await page.getByRole('button', { name: 'Incluir' }).click();
  await page.getByText('Usuário dani incluído (consulta).').waitFor();
  assert.equal(listed(), 'ana consulta\ncaio administracao\ndani consulta\n');
  assert.equal(statSync(office.users).mode & 0o777, 0o600);

  const dani = await login(browser, office, 'dani', 'dani-senha-1');
  await dani.locator('#tela').waitFor();

  await row(page, 'dani').getByLabel('Papel de dani').selectOption('importacao');
  await row(page, 'dani').getByRole('button', { name: 'Mudar papel' }).click();
  await page.getByText('O papel de dani agora é importacao.').waitFor();
  assert.match(listed(), /dani importacao/);
  assert.equal(await sessionStands(dani), false);
  await dani.context().close();

  await row(page, 'dani').getByLabel('Nova senha de dani', { exact: true }).fill('dani-nova-22');
  await row(page, 'dani').getByLabel('Repita a nova senha de dani').fill('dani-nova-22');
  await row(page, 'dani').getByRole('button', { name: 'Trocar senha' }).click();
  await page.getByText('A senha de dani foi trocada.').waitFor();
  const old = await login(browser, office, 'dani', 'dani-senha-1');
  await old.getByText('Usuário ou senha inválidos.').waitFor();
  await old.context().close();
  const again = await login(browser, office, 'dani', 'dani-nova-22');
  await again.locator('#tela').waitFor();

  page.once('dialog', (dialog) => dialog.accept());
  await page.getByRole('button', { name: 'Excluir dani' }).click();
  await page.getByText('Usuário dani excluído.').waitFor();
  assert.equal(listed(), 'ana consulta\ncaio administracao\n');
  assert.equal(await sessionStands(again), false);
  await again.context().close();
  const gone = await login(browser, office, 'dani', 'dani-nova-22');
  await gone.getByText('Usuário ou senha inválidos.').waitFor();
  await gone.context().close();

  const audit = await page.goto(office.url + '/web/auditoria?acao=usuarios');
  assert.equal(audit.status(), 200);
  const details = await page.locator('table.auditoria tbody td:nth-child(5)').allTextContents();
  assert.deepEqual(details, ['incluiu dani (consulta)', 'mudou o papel de dani para importacao', 'trocou a senha de dani', 'excluiu dani']);
  await page.context().close();
});

test('changes the file cannot take are refused with the reason, and a consulta user has no users page', async () => {
  const page = await login(browser, office, 'caio');
  await page.goto(office.url + '/web/usuarios');
  const csrf = await page.locator('input[name="csrf"]').first().inputValue();
  const before = listed();
  const cases = [
    [{ acao: 'incluir', nome: 'eva', papel: 'consulta', senha: 'curta', repetir: 'curta' }, 'A senha precisa de ao menos 8 caracteres.'],
    [{ acao: 'incluir', nome: 'eva', papel: 'consulta', senha: 'eva-senha-1', repetir: 'eva-senha-2' }, 'As senhas não conferem.'],
    [{ acao: 'incluir', nome: 'ana', papel: 'consulta', senha: password, repetir: password }, 'Já há o usuário ana.'],
    [{ acao: 'incluir', nome: '..', papel: 'consulta', senha: password, repetir: password }, 'tem de 1 a 64 letras'],
    [{ acao: 'papel', nome: 'caio', papel: 'consulta' }, 'O servidor ficaria sem usuário administracao.'],
    [{ acao: 'excluir', nome: 'caio' }, 'O servidor ficaria sem usuário administracao.'],
    [{ acao: 'excluir', nome: 'ninguem' }, 'Não há o usuário ninguem.'],
  ];
  for (const [form, message] of cases) {
    const answer = await page.request.post(office.url + '/web/usuarios', { form: { csrf, ...form } });
    assert.equal(answer.status(), 400, message);
    assert.ok((await answer.text()).includes(message), message);
  }
  const forged = await page.request.post(office.url + '/web/usuarios', { form: { acao: 'excluir', nome: 'ana' } });
  assert.equal(forged.status(), 403);
  assert.equal(listed(), before);
  await page.context().close();

  const ana = await login(browser, office, 'ana');
  await ana.locator('#tela').waitFor();
  assert.equal(await ana.getByRole('link', { name: 'Usuários' }).count(), 0);
  const anaCsrf = await ana.locator('input[name="csrf"]').first().inputValue();
  assert.equal((await ana.goto(office.url + '/web/usuarios')).status(), 403);
  const refused = await ana.request.post(office.url + '/web/usuarios', {
    form: { csrf: anaCsrf, acao: 'papel', nome: 'ana', papel: 'administracao' },
  });
  assert.equal(refused.status(), 403);
  assert.equal(listed(), before);
  await ana.context().close();
});
