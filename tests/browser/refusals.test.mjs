// The requests the browsers' door refuses, sent as a hostile page or client
// would send them.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { after, before, test } from 'node:test';

import { password, startOffice } from '../../support/browser/office.mjs';

let office;
before(async () => {
  office = await startOffice();
});
after(async () => {
  await office?.stop();
});

async function session(user) {
  const answer = await fetch(office.url + '/web/entrar', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `usuario=${user}&senha=${password}`,
    redirect: 'manual',
  });
  assert.equal(answer.status, 303);
  const cookie = answer.headers.get('set-cookie').split(';')[0];
  const page = await (await fetch(office.url + '/web/', { headers: { Cookie: cookie } })).text();
  const csrf = page.match(/name="csrf" content="([0-9a-f]+)"/)[1];
  return { cookie, csrf };
}

test('requests without a session, without the CSRF token, from another origin or for what is not theirs are refused', async () => {
  const ana = await session('ana');
  mkdirSync(`${office.files}/bia`, { recursive: true });
  writeFileSync(`${office.files}/bia/dela.txt`, 'of bia');
  const event = JSON.stringify({ type: 'tab' });
  const cases = [
    ['no session: the screen', '/web/', {}, 303],
    ['no session: an event', '/web/evento', { method: 'POST', body: event }, 401],
    ['no session: a file', '/web/arquivos/dela.txt', {}, 401],
    ['no CSRF token', '/web/evento', { method: 'POST', body: event, cookie: true }, 403],
    ['a wrong CSRF token', '/web/evento', { method: 'POST', body: event, cookie: true, csrf: '0'.repeat(64) }, 403],
    ['another origin', '/web/evento', { method: 'POST', body: event, cookie: true, csrf: true, origin: 'http://evil.example' }, 403],
    ['two events in one', '/web/evento', { method: 'POST', body: event + '\n' + event, cookie: true, csrf: true }, 400],
    ["another user's file", '/web/arquivos/dela.txt', { cookie: true }, 404],
    ['a path that climbs out', '/web/arquivos/..%2Fbia%2Fdela.txt', { cookie: true }, 404],
    ['a path that climbs out, raw', '/web/arquivos/../bia/dela.txt', { cookie: true }, 404],
    ['a page outside the static files', '/web/static/..%2F..%2F..%2Fetc%2Fpasswd', {}, 404],
    ['a wrong password', '/web/entrar', { method: 'POST', body: `usuario=ana&senha=errada`, form: true }, 401],
  ];
  for (const [what, target, o, status] of cases) {
    const headers = {};
    if (o.cookie) headers.Cookie = ana.cookie;
    if (o.csrf) headers['X-CSRF-Token'] = o.csrf === true ? ana.csrf : o.csrf;
    if (o.origin) headers.Origin = o.origin;
    headers['Content-Type'] = o.form ? 'application/x-www-form-urlencoded' : 'application/json';
    const answer = await fetch(office.url + target, { method: o.method || 'GET', headers, body: o.body, redirect: 'manual' });
    assert.equal(answer.status, status, what);
  }
  // A user's list of files holds their own files only.
  mkdirSync(`${office.files}/ana`, { recursive: true });
  writeFileSync(`${office.files}/ana/minha.txt`, 'of ana');
  const list = await fetch(office.url + '/web/arquivos', { headers: { Cookie: ana.cookie } });
  assert.deepEqual(
    (await list.json()).map((f) => f.name),
    ['minha.txt'],
  );
  // The session's cookie is for this site's pages only, and never for scripts.
  const login = await fetch(office.url + '/web/entrar', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `usuario=bia&senha=${password}`,
    redirect: 'manual',
  });
  assert.match(login.headers.get('set-cookie'), /; Path=\/web; HttpOnly; SameSite=Strict$/);
  const screen = await fetch(office.url + '/web/', { headers: { Cookie: ana.cookie } });
  assert.match(screen.headers.get('content-security-policy'), /script-src 'self'/);
});

test('the screens are bounded and the one beyond the bound is told why', async () => {
  await office.stop();
  office = await startOffice(['--web-sessions', '2']);
  await session('ana');
  await session('ana');
  const third = await fetch(office.url + '/web/entrar', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `usuario=bia&senha=${password}`,
    redirect: 'manual',
  });
  const cookie = third.headers.get('set-cookie').split(';')[0];
  const page = await fetch(office.url + '/web/', { headers: { Cookie: cookie } });
  assert.equal(page.status, 503);
  assert.match(await page.text(), /o servidor já atende o número máximo de telas \(2\)/);
});

test('a session left idle ends with its screen, and is in the audit', async () => {
  await office.stop();
  office = await startOffice(['--test-web-idle-seconds', '2']);
  const ana = await session('ana');
  const hosts = () => {
    try {
      return execFileSync('pgrep', ['-P', String(office.server.pid), '-f', 'mag-web-host'], { encoding: 'utf8' }).trim();
    } catch {
      return '';
    }
  };
  assert.notEqual(hosts(), '');
  await new Promise((resolve) => setTimeout(resolve, 4500));
  const event = await fetch(office.url + '/web/evento', {
    method: 'POST',
    headers: { Cookie: ana.cookie, 'X-CSRF-Token': ana.csrf, 'Content-Type': 'application/json' },
    body: JSON.stringify({ type: 'tab' }),
  });
  assert.equal(event.status, 401);
  assert.equal(hosts(), '');
  const audit = execFileSync(`${process.env.MAG_BIN}/mag-server`, ['audit', '--database', office.database], {
    encoding: 'utf8',
  });
  assert.match(audit, /ana {2}127\.0\.0\.1 {2}logout {2}navegador: tempo de inatividade esgotado/);
});

test('a user whose name is no plain folder name is refused at the login, before any folder is made', async () => {
  await office.stop();
  // The command refuses such a name; a users file written by hand may hold one.
  office = await startOffice([], [], [['pontos', 'consulta']], (text) => text.replace(/^pontos:/m, '..:'));
  const answer = await fetch(office.url + '/web/entrar', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `usuario=..&senha=${password}`,
    redirect: 'manual',
  });
  assert.equal(answer.status, 403);
  assert.match(await answer.text(), /O nome deste usuário não serve de nome de pasta/);
});
