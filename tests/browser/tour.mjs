// Walks through the screen in the browser as a user would and saves a
// picture of each step into the folder given (scripts/web-screenshots).
import { mkdirSync } from 'node:fs';
import path from 'node:path';

import { control, launch, login, magneticFiles, startOffice } from '../../support/browser/office.mjs';

const out = process.argv[2];
if (!out) {
  console.error('uso: node tour.mjs PASTA');
  process.exit(2);
}
mkdirSync(out, { recursive: true });

const office = await startOffice([], [], [
  ['ana', 'consulta'],
  ['caio', 'administracao'],
]);
const browser = await launch();
try {
  const shot = async (page, name) => {
    await page.screenshot({ path: path.join(out, name) });
    console.log(path.join(out, name));
  };
  const enter = async (page, name, text) => {
    await control(page, name).click();
    await page.keyboard.press('Control+A');
    await page.keyboard.type(text);
    await page.keyboard.press('Tab');
  };
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 } });
  const first = await context.newPage();
  await first.goto(office.url + '/web/');
  await shot(first, '01-entrar.png');
  await context.close();

  const page = await login(browser, office);
  await control(page, 'medCdEmpresa').waitFor();
  await shot(page, '02-tela.png');
  await enter(page, 'medCdEmpresa', '77');
  await page.getByRole('alertdialog').waitFor();
  await shot(page, '03-mensagem.png');
  await page.keyboard.press('Enter');
  await enter(page, 'medCdEmpresa', '01');
  await page.waitForFunction(() => document.querySelector('[data-controle="edtNmEmpresa"]').value !== '');
  await control(page, 'btpImposto').click();
  await page.locator('#lista').waitFor();
  await shot(page, '04-lista.png');
  await page.keyboard.type('01');
  await page.keyboard.press('Enter');
  await page.waitForFunction(() => document.querySelector('[data-controle="medCdImposto"]').value === '01');
  await enter(page, 'edtNrInscricao', '110042490114');
  await enter(page, 'depMesInicial', '012026');
  await enter(page, 'depMesFinal', '012026');
  await control(page, 'depMesFinal').click();
  await page.keyboard.press('F4');
  await page.getByRole('dialog', { name: 'Escolher mês e ano' }).waitFor();
  await shot(page, '05-mes.png');
  await page.keyboard.press('Escape');
  await control(page, 'cbbVersao').selectOption({ index: 2 });
  await control(page, 'cbbFinalidade').selectOption({ index: 0 });
  await enter(page, 'edtNmArquivo', 'janeiro.txt');
  await page.waitForFunction(
    () => document.querySelector('[data-controle="edtNmArquivo"]').value === 'janeiro.txt' &&
      document.activeElement?.dataset.controle !== 'edtNmArquivo',
  );
  await shot(page, '06-preenchida.png');
  await control(page, 'sbtImportExport').click();
  await page.getByRole('button', { name: 'OK' }).waitFor();
  await page.keyboard.press('Enter');
  await page.locator('.veredito').waitFor();
  await shot(page, '07-exportado.png');

  // A file with findings on the check page, and one finding's line.
  await page.getByRole('link', { name: 'Verificar arquivo' }).click();
  await page.getByLabel('Arquivo magnético').setInputFiles(magneticFiles(office.dir).wrong);
  await page.getByRole('button', { name: 'Verificar', exact: true }).click();
  await page.getByText('8 achados.').waitFor();
  await shot(page, '08-verificar.png');
  await page.locator('details.grupo-achados', { hasText: 'date-field' }).locator('summary').click();
  await page.getByRole('button', { name: 'Linha 3' }).click();
  await page.getByRole('dialog').locator('mark').waitFor();
  await shot(page, '09-linha.png');

  // The workplace's pages of the role administracao.
  const admin = await login(browser, office, 'caio');
  await admin.getByRole('link', { name: 'Auditoria' }).click();
  await admin.getByRole('heading', { name: 'Auditoria' }).waitFor();
  await shot(admin, '10-auditoria.png');
  await admin.getByRole('link', { name: 'Usuários' }).click();
  await admin.getByRole('heading', { name: 'Usuários' }).waitFor();
  await shot(admin, '11-usuarios.png');
  await admin.getByRole('link', { name: 'Importar documentos' }).click();
  await admin.getByLabel('Inscrição estadual').selectOption('244005621111');
  await admin.getByLabel('Uma pasta').setInputFiles(new URL('../data/import-shapes', import.meta.url).pathname);
  await admin.getByRole('button', { name: 'Importar' }).click();
  await admin.locator('#resumo', { hasText: 'arquivos: 12' }).waitFor();
  await shot(admin, '12-importar.png');
  await admin.getByRole('link', { name: 'O mês do escritório' }).click();
  await admin.getByLabel('Mês (MM/AAAA)').fill('01/2026');
  await admin.getByRole('button', { name: 'Ver o plano' }).click();
  await admin.getByRole('button', { name: 'Fazer os arquivos' }).click();
  await admin.getByText(/^Terminado: /).waitFor({ timeout: 120000 });
  await shot(admin, '13-mes.png');
} finally {
  await browser.close();
  await office.stop();
}
