// The screen in a real browser, against a real office's server: each test
// follows one path a fiscal user takes.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { accessibilityViolations, control, launch, login, startOffice } from '../../support/browser/office.mjs';

let office;
let browser;

before(async () => {
  office = await startOffice([], [], [
    ['ana', 'consulta'],
    ['bia', 'consulta'],
    ['ivo', 'importacao'],
  ]);
  browser = await launch();
});

after(async () => {
  await browser?.close();
  await office?.stop();
});

// Types into a field as a person does: a click into it, the keys, Tab.
async function enter(page, name, text) {
  await control(page, name).click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Tab');
}

// Waits until the screen has answered everything the user did, or shows a dialog.
async function settle(page) {
  await page.waitForFunction(() => document.body.dataset.pendentes === '0' || !!document.querySelector('dialog[open]'));
}

// Reads and answers (Enter) every message the screen shows until it is done.
async function answerMessages(page, shown) {
  for (;;) {
    await settle(page);
    if (!(await page.evaluate(() => document.getElementById('mensagem').open))) return;
    shown.push(await page.locator('#mensagem-texto').textContent());
    await page.keyboard.press('Enter');
  }
}

test('a user logs in, fills the screen, is told of a wrong field, exports and downloads the checked file', async () => {
  const page = await login(browser, office);
  await assert.doesNotReject(control(page, 'medCdEmpresa').waitFor());
  assert.deepEqual(await accessibilityViolations(page), []);

  // A company the office does not have: the screen's message, and the focus back.
  await enter(page, 'medCdEmpresa', '77');
  const message = page.getByRole('alertdialog');
  await message.waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  assert.equal(await page.locator('#mensagem-texto').textContent(), 'Empresa não cadastrada.  ');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.activeElement?.dataset.controle === 'medCdEmpresa');

  // The company's name appears once its code is left.
  await enter(page, 'medCdEmpresa', '01');
  await page.waitForFunction(
    () => document.querySelector('[data-controle="edtNmEmpresa"]').value === 'Comércio Paulista de Alimentos Ltda',
  );

  // The tax from its search list, chosen with the keyboard.
  await control(page, 'btpImposto').click();
  const list = page.locator('#lista');
  await list.waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await page.keyboard.type('01');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('[data-controle="medCdImposto"]').value === '01');

  await enter(page, 'edtNrInscricao', '110042490114');
  await enter(page, 'depMesInicial', '012026');
  await enter(page, 'depMesFinal', '012026');
  await control(page, 'cbbVersao').selectOption({ index: 2 });
  await control(page, 'cbbFinalidade').selectOption({ index: 0 });
  await enter(page, 'edtNmArquivo', 'janeiro.txt');
  await control(page, 'sbtImportExport').click();

  await page.getByRole('button', { name: 'OK' }).waitFor();
  assert.equal(await page.locator('#mensagem-texto').textContent(), 'Exportação foi concluída com sucesso.  ');
  await page.keyboard.press('Enter');
  const verdict = page.locator('.veredito');
  await verdict.waitFor();
  assert.match(await verdict.textContent(), /Verificação: sem erros nem avisos em \d+ linhas/);

  // The user's files are listed, the new one among them.
  await page.locator('#arquivos-tabela').getByRole('link', { name: 'janeiro.txt' }).waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  const [download] = await Promise.all([page.waitForEvent('download'), page.getByText('Baixar janeiro.txt').click()]);
  const lines = readFileSync(await download.path(), 'latin1').split('\r\n');
  assert.match(lines[0], /^10/);
  assert.deepEqual(
    readFileSync(`${office.files}/ana/janeiro.txt`),
    readFileSync(await download.path()),
  );
  await page.context().close();
});

test('the script of steps shows the messages every host shows, in the same words and order', async () => {
  const script = JSON.parse(readFileSync(new URL('../data/web/steps.json', import.meta.url), 'utf8'));
  const page = await login(browser, office, 'bia');
  await control(page, 'medCdEmpresa').waitFor();
  await settle(page);
  const shown = [];
  for (const [field, text] of script.steps) {
    // As the headless host's steps: no typing when the focus could not reach
    // the field, no Tab when a key was refused.
    await control(page, field).click();
    await answerMessages(page, shown);
    if ((await page.evaluate(() => document.activeElement?.dataset.controle)) !== field) continue;
    await page.keyboard.press('Control+A');
    const before = shown.length;
    if (text) await page.keyboard.type(text);
    else await page.keyboard.press('Backspace');
    await answerMessages(page, shown);
    if (shown.length !== before) continue;
    await page.keyboard.press('Tab');
    await answerMessages(page, shown);
  }
  assert.deepEqual(shown, script.messages);
  await page.context().close();
});

test('the month editor and the arrows write a month field as the desktop does', async () => {
  const page = await login(browser, office, 'bia');
  await control(page, 'depMesInicial').waitFor();
  await settle(page);
  await control(page, 'depMesInicial').click();
  await page.keyboard.press('F4');
  const editor = page.getByRole('dialog', { name: 'Escolher mês e ano' });
  await editor.waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await editor.getByLabel('Ano').fill('2025');
  await editor.getByRole('button', { name: 'mar' }).click();
  await page.waitForFunction(() => document.querySelector('[data-controle="depMesInicial"]').value === '03/2025');
  await page.keyboard.press('ArrowUp');
  await page.waitForFunction(() => document.querySelector('[data-controle="depMesInicial"]').value === '04/2025');
  await page.context().close();
});

test('a dropped connection comes back to the same screen and nothing typed is lost', async () => {
  const page = await login(browser, office, 'bia');
  await control(page, 'medCdEmpresa').waitFor();
  await settle(page);
  await control(page, 'medCdEmpresa').click();
  await settle(page);
  await page.context().setOffline(true);
  await page.keyboard.type('01');
  await page.keyboard.press('Tab');
  await page.waitForTimeout(1500);
  await page.context().setOffline(false);
  await page.waitForFunction(
    () => document.querySelector('[data-controle="edtNmEmpresa"]').value === 'Comércio Paulista de Alimentos Ltda',
  );
  // A reload is a reconnection too: the same screen, in the same state.
  await page.reload();
  await page.waitForFunction(
    () =>
      document.querySelector('[data-controle="edtNmEmpresa"]')?.value === 'Comércio Paulista de Alimentos Ltda' &&
      document.activeElement?.dataset.controle === 'medCdImposto',
  );
  await page.context().close();
});

test('an export made in the browser is in the audit with the browser\'s user and address', async () => {
  const context = await browser.newContext({ extraHTTPHeaders: { 'X-Forwarded-For': '203.0.113.9' } });
  const page = await context.newPage();
  await page.goto(office.url + '/web/');
  await page.getByLabel('Usuário').fill('bia');
  await page.getByLabel('Senha').fill('segredo123');
  await page.getByRole('button', { name: 'Entrar' }).click();
  await control(page, 'medCdEmpresa').waitFor();
  await enter(page, 'medCdEmpresa', '02');
  await enter(page, 'edtNrInscricao', '0623079040081');
  await enter(page, 'depMesInicial', '012026');
  await enter(page, 'depMesFinal', '012026');
  await control(page, 'cbbVersao').selectOption({ index: 2 });
  await control(page, 'cbbFinalidade').selectOption({ index: 0 });
  await enter(page, 'edtNmArquivo', 'da-bia.txt');
  await control(page, 'sbtImportExport').click();
  await page.locator('.veredito').waitFor();
  const audit = execFileSync(`${process.env.MAG_BIN}/mag-server`, ['audit', '--database', office.database], {
    encoding: 'utf8',
  });
  assert.match(audit, /bia {2}203\.0\.113\.9 {2}login {2}navegador/);
  assert.match(audit, /bia {2}203\.0\.113\.9 {2}exportacao/);
  await context.close();
});

test('a killed screen tells its user the session ended, the other sessions go on, and the user logs in again', async () => {
  const other = await login(browser, office, 'ana');
  await control(other, 'medCdEmpresa').waitFor();
  const page = await login(browser, office, 'bia');
  await control(page, 'medCdEmpresa').waitFor();
  // The newest screen process is bia's.
  const newest = execFileSync('pgrep', ['-n', '-P', String(office.server.pid), '-f', 'mag-web-host'], {
    encoding: 'utf8',
  }).trim();
  process.kill(Number(newest), 'SIGKILL');
  await page.getByText('a sessão foi encerrada').waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await enter(other, 'medCdEmpresa', '01');
  await other.waitForFunction(
    () => document.querySelector('[data-controle="edtNmEmpresa"]').value === 'Comércio Paulista de Alimentos Ltda',
  );
  await page.getByRole('link', { name: 'Entrar de novo' }).click();
  await page.getByLabel('Usuário').fill('bia');
  await page.getByLabel('Senha').fill('segredo123');
  await page.getByRole('button', { name: 'Entrar' }).click();
  await control(page, 'medCdEmpresa').waitFor();
  await enter(page, 'medCdEmpresa', '01');
  await page.waitForFunction(
    () => document.querySelector('[data-controle="edtNmEmpresa"]').value === 'Comércio Paulista de Alimentos Ltda',
  );
  await page.context().close();
  await other.context().close();
});

test('the login page is accessible and a wrong password is refused with the reason', async () => {
  const page = await login(browser, office, 'ana', 'errada');
  await page.getByText('Usuário ou senha inválidos.').waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await page.context().close();
});

test('an export refused for a document\'s party offers its correction, and goes through once corrected', async () => {
  // A typed note of January whose customer registration fails its check digits.
  execFileSync('sqlite3', [office.database.slice('sqlite:'.length),
    "UPDATE NOTAFISCAL SET CDINSCPART = '115566770892' WHERE CDEMPRESA = '01' AND NRNOTA = '1001'"]);
  const page = await login(browser, office, 'ivo');
  await control(page, 'medCdEmpresa').waitFor();
  await enter(page, 'medCdEmpresa', '01');
  await enter(page, 'medCdImposto', '01');
  await enter(page, 'edtNrInscricao', '110042490114');
  await enter(page, 'depMesInicial', '012026');
  await enter(page, 'depMesFinal', '012026');
  await control(page, 'cbbVersao').selectOption({ index: 2 });
  await control(page, 'cbbFinalidade').selectOption({ index: 0 });
  await enter(page, 'edtNmArquivo', 'recusado.txt');
  await control(page, 'sbtImportExport').click();
  const shown = [];
  await answerMessages(page, shown);
  assert.match(shown[0], /a inscrição estadual da outra parte, '115566770892', não é válida em SP/);

  const offer = page.locator('#arquivo', { hasText: 'Arquivo recusado' });
  await offer.waitFor();
  assert.match(await offer.textContent(), /1 documento com a outra parte que o estado recusaria:.*número 1001 de 2026-01-02/);
  await offer.getByRole('button', { name: 'Corrigir…' }).click();
  const dialog = page.getByRole('dialog', { name: 'Corrigir a outra parte do documento' });
  await dialog.waitFor();
  assert.equal(await dialog.locator('#correcao-chave').textContent(), '55|1|1001|2026-01-02');
  await dialog.getByLabel('Motivo').fill('cadastro do cliente');
  await dialog.getByLabel('Valor corrigido').fill('115.566.770.891');
  await dialog.getByText('Valor válido.').waitFor();
  assert.deepEqual(await accessibilityViolations(page), []);
  await dialog.getByRole('button', { name: 'Gravar correção' }).click();
  await page.getByText('Correção gravada: gere o arquivo de novo.').waitFor();

  // The same export now goes through, the corrected registration in its file.
  await enter(page, 'edtNmArquivo', 'corrigido.txt');
  await control(page, 'sbtImportExport').click();
  await page.getByRole('button', { name: 'OK' }).waitFor();
  assert.equal(await page.locator('#mensagem-texto').textContent(), 'Exportação foi concluída com sucesso.  ');
  await page.keyboard.press('Enter');
  assert.match(readFileSync(`${office.files}/ivo/corrigido.txt`, 'latin1'), /^5055666777000181115566770891  20260102SP/m);
  const listed = spawnSync(`${process.env.MAG_BIN}/mag-server`, ['correcoes', '--database', office.database], { encoding: 'utf8' });
  assert.match(listed.stdout, /ivo .* inscricao-parte '115566770892' -> '115566770891'/);
  await page.context().close();
});
