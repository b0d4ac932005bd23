// An office's server with the browsers' workplace turned on, for the browser
// tests and benchmarks: a demo database, two users (ana and bia, role
// consulta), mag-server on a free loopback port (MAG_BIN names the folder of
// the programs), and Debian's Chromium driven by Playwright.
import { execFileSync, spawn } from 'node:child_process';
import { once } from 'node:events';
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const bin = process.env.MAG_BIN;
if (!bin) throw new Error('MAG_BIN must name the folder of mag-server');
export const password = 'segredo123';

// `options` go to the server; `prepare` to the database's set-up; `users`
// are [name, role] pairs, all with the same password; `byHand` rewrites the
// users file's text before the server starts, as an editor would.
export async function startOffice(
  options = [],
  prepare = [],
  users = [
    ['ana', 'consulta'],
    ['bia', 'consulta'],
  ],
  byHand = (text) => text,
) {
  const dir = mkdtempSync(path.join(tmpdir(), 'mag-web-'));
  const usersFile = path.join(dir, 'usuarios');
  for (const [name, role] of users) {
    execFileSync(`${bin}/mag-server`, ['user', 'add', '--users', usersFile, name, role], {
      input: password + '\n',
      stdio: ['pipe', 'ignore', 'inherit'],
    });
  }
  writeFileSync(usersFile, byHand(readFileSync(usersFile, 'utf8')), { mode: 0o600 });
  const database = `sqlite:${dir}/mag.db`;
  execFileSync(`${bin}/mag-server`, ['--migrate-only', '--init-demo', ...prepare, '--database', database], {
    stdio: 'ignore',
  });
  const files = path.join(dir, 'arquivos');
  // Where mag-export, beside the browsers, writes its files.
  const output = path.join(dir, 'saida');
  mkdirSync(output);
  const server = spawn(
    `${bin}/mag-server`,
    ['--database', database, '--port', '0', '--users', usersFile, '--web', '--web-files', files, '--output-dir', output,
     ...options],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  const port = await new Promise((resolve, reject) => {
    let out = '';
    server.stdout.on('data', (chunk) => {
      out += chunk;
      const found = out.match(/listening on http:\/\/[^:]+:(\d+)/);
      if (found) resolve(Number(found[1]));
    });
    server.on('exit', (code) => reject(new Error(`mag-server ended (${code}) before it listened`)));
  });
  return {
    dir,
    files,
    users: usersFile,
    database,
    port,
    url: `http://127.0.0.1:${port}`,
    server,
    async stop() {
      server.kill('SIGTERM');
      await once(server, 'exit');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

export function launch() {
  return chromium.launch({
    executablePath: process.env.MAG_CHROMIUM || '/usr/bin/chromium',
    // Root in a container has no user namespaces for Chromium's sandbox.
    args: process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [],
  });
}

export async function login(browser, office, user = 'ana', secret = password) {
  const context = await browser.newContext({ viewport: { width: 1366, height: 768 }, acceptDownloads: true });
  const page = await context.newPage();
  await page.goto(office.url + '/web/');
  await page.getByLabel('Usuário').fill(user);
  await page.getByLabel('Senha').fill(secret);
  await page.getByRole('button', { name: 'Entrar' }).click();
  return page;
}

// A control of the screen, by its name in the form.
export function control(page, name) {
  return page.locator(`[data-controle="${name}"]`);
}

// The WCAG A and AA rules of axe-core on the page as it stands.
const axeSource = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
export async function accessibilityViolations(page) {
  await page.evaluate(axeSource);
  const result = await page.evaluate(() =>
    // eslint-disable-next-line no-undef
    axe.run(document, { runOnly: { type: 'tag', values: ['wcag2a', 'wcag2aa', 'wcag21a', 'wcag21aa'] } }),
  );
  return result.violations.map((v) => `${v.id}: ${v.nodes.map((n) => n.target.join(' ')).join(', ')}`);
}

// A clean magnetic file of eight registers (`right`) and the same with a
// broken CNPJ, a date that is none and a short line (`wrong`), written into
// `dir`: 7 errors and 1 warning for the checker.
export function magneticFiles(dir) {
  const clean = readFileSync(new URL('../../tests/data/peer-stoq-sintegra-expected.txt', import.meta.url));
  const right = path.join(dir, 'certo.txt');
  writeFileSync(right, clean);
  const lines = clean.toString('latin1').split('\r\n').slice(0, -1);
  lines[0] = lines[0].slice(0, 2) + '99' + lines[0].slice(4);
  lines[2] = lines[2].slice(0, 3) + '20071301' + lines[2].slice(11);
  lines.splice(4, 0, lines[4].slice(0, 100));
  const wrong = path.join(dir, 'errado.txt');
  writeFileSync(wrong, Buffer.from(lines.join('\r\n') + '\r\n', 'latin1'));
  return { right, wrong };
}
