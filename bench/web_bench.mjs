// The screen in the browser, measured beside its anchors in the same run:
//  1. a whole export of the volume company (about 1,000,000 lines with the
//     default NOTES) started in Chromium, from the click on Exportar to the
//     success message, beside mag-export making the same file against the
//     same server (its whole run: start, screen, export), as a ratio; and the
//     server's private memory at its peak while each side exports;
//  2. the check page on the browser's file of (1): from the click on
//     Verificar (the file sent from the browser) to the findings shown,
//     beside mag-check reading the same file, as a ratio; with how far the
//     page's own timers fell behind meanwhile (the page stays responsive)
//     and the progress values the page showed;
//  3. an import of DOCUMENTS generated NF-e (default 100,000) in zip
//     archives of 1,000 through the import page, from the click on Importar
//     to the summary, beside the same archives sent one after the other to
//     POST /v1/import by curl, each into a fresh demo database, as a ratio;
//  4. an event (a field left: the company's lookup) answered to each of
//     SESSIONS sessions open at once, beside the same event of one session
//     alone, as a ratio of medians; and the session beyond the bound,
//     refused with its page.
// Usage: node bench/web_bench.mjs NOTES RUNS SESSIONS DOCUMENTS (MAG_BIN: the programs;
// MAG_BENCH_ONLY=exports, import or sessions runs one part)
import { spawn, spawnSync } from 'node:child_process';
import { once } from 'node:events';
import { readdirSync, readFileSync, statSync, writeFileSync } from 'node:fs';
import path from 'node:path';

import { control, launch, login, password, startOffice } from '../support/browser/office.mjs';

const [notes = '200000', runs = '3', sessions = '50', documents = '100000'] = process.argv.slice(2);
const bin = process.env.MAG_BIN;
const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const seconds = (ms) => (ms / 1000).toFixed(2);

// Private memory (MiB): the anonymous pages, without the pages of the
// database file the server maps (they count in its resident size), as the
// other benchmarks measure it (support/process_memory.h).
function privateMiB(pid) {
  const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
  return Number(rollup.match(/Anonymous:\s+(\d+)/)[1]) / 1024;
}

async function exportCommand(office, name) {
  const settings = path.join(office.dir, 'export.conf');
  writeFileSync(settings, 'server.user = ana\n');
  const started = performance.now();
  const child = spawn(
    `${bin}/mag-export`,
    [
      '--settings', settings, '--server', `127.0.0.1:${office.port}`, '--database', office.database,
      '--empresa', '90', '--inscricao', '900000009008', '--de', '01/2026', '--ate', '01/2026',
      '--versao', '3', '--finalidade', '1', '--nome', name,
    ],
    { env: { ...process.env, MAG_PASSWORD: password }, stdio: ['ignore', 'ignore', 'inherit'] },
  );
  const [code] = await once(child, 'exit');
  if (code !== 0) throw new Error(`mag-export ended with ${code}`);
  return performance.now() - started;
}

async function enter(page, name, text) {
  await control(page, name).click();
  await page.keyboard.press('Control+A');
  await page.keyboard.type(text);
  await page.keyboard.press('Tab');
}

async function browserExport(browser, office, name) {
  const page = await login(browser, office);
  await control(page, 'medCdEmpresa').waitFor();
  await enter(page, 'medCdEmpresa', '90');
  await enter(page, 'edtNrInscricao', '900000009008');
  await enter(page, 'depMesInicial', '012026');
  await enter(page, 'depMesFinal', '012026');
  await control(page, 'cbbVersao').selectOption({ index: 2 });
  await control(page, 'cbbFinalidade').selectOption({ index: 0 });
  await enter(page, 'edtNmArquivo', name);
  await page.waitForFunction(() => document.body.dataset.pendentes === '0');
  const started = performance.now();
  await control(page, 'sbtImportExport').click();
  await page.locator('#mensagem-texto', { hasText: 'Exportação foi concluída com sucesso.' }).waitFor({ timeout: 600000 });
  const took = performance.now() - started;
  await page.context().close();
  return took;
}

async function measureExports() {
  const office = await startOffice([], ['--demo-volume', notes]);
  const browser = await launch();
  try {
    const command = [];
    const web = [];
    const before = privateMiB(office.server.pid);
    // The server's memory at its peak while each side exports.
    const peaks = { command: before, web: before };
    let phase = 'command';
    const sampler = setInterval(() => {
      peaks[phase] = Math.max(peaks[phase], privateMiB(office.server.pid));
    }, 50);
    for (let run = 0; run < Number(runs); ++run) {
      phase = 'command';
      command.push(await exportCommand(office, `cmd-${run}.txt`));
      phase = 'web';
      web.push(await browserExport(browser, office, `web-${run}.txt`));
    }
    clearInterval(sampler);
    const lines = readFileSync(path.join(office.files, 'ana', 'web-0.txt'), 'latin1').split('\r\n').length - 1;
    const bytes = statSync(path.join(office.files, 'ana', 'web-0.txt')).size;
    console.log(`export of ${lines} lines (${(bytes / 1e6).toFixed(1)} MB), ${runs} paired runs:`);
    console.log(`  mag-export (anchor), whole run:      median ${seconds(median(command))} s  [${command.map(seconds).join(' ')}]`);
    console.log(`  browser, Exportar to its message:    median ${seconds(median(web))} s  [${web.map(seconds).join(' ')}]`);
    console.log(`  ratio browser / mag-export: ${(median(web) / median(command)).toFixed(2)}`);
    console.log(
      `  mag-server private memory: ${before.toFixed(0)} MiB before; at its peak ${peaks.command.toFixed(0)} MiB ` +
        `while mag-export's files were made, ${peaks.web.toFixed(0)} MiB while the browser's were; ` +
        `${privateMiB(office.server.pid).toFixed(0)} MiB after`,
    );
    await measureCheck(browser, office, path.join(office.files, 'ana', 'web-0.txt'), lines);
  } finally {
    await browser.close();
    await office.stop();
  }
}

async function measureCheck(browser, office, file, lines) {
  const anchor = [];
  const web = [];
  let behind = 0;
  const shown = new Set();
  for (let run = 0; run < Number(runs); ++run) {
    let started = performance.now();
    const checked = spawnSync(`${bin}/mag-check`, [file], { stdio: 'ignore' });
    if (checked.status === null || checked.status > 2) throw new Error('mag-check failed');
    anchor.push(performance.now() - started);

    const page = await login(browser, office);
    await page.goto(office.url + '/web/verificar');
    // The page's own clock: how late a 50 ms timer fires at worst.
    await page.evaluate(() => {
      window.atraso = 0;
      let last = performance.now();
      setInterval(() => {
        const now = performance.now();
        window.atraso = Math.max(window.atraso, now - last - 50);
        last = now;
      }, 50);
    });
    await page.getByLabel('Arquivo magnético').setInputFiles(file);
    started = performance.now();
    await page.getByRole('button', { name: 'Verificar', exact: true }).click();
    for (;;) {
      const state = await page.evaluate(() => ({
        running: !document.getElementById('andamento').hidden,
        value: document.getElementById('progresso').value,
        label: document.getElementById('progresso-rotulo').textContent.split(' ')[0],
        done: /achados?\.$/.test(document.getElementById('carregando').textContent),
      }));
      if (state.running) shown.add(`${state.label} ${state.value}%`);
      if (state.done) break;
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
    web.push(performance.now() - started);
    behind = Math.max(behind, await page.evaluate(() => window.atraso));
    if (run === 0) console.log(`check of the same file: ${await page.locator('#resumo').textContent()}`);
    await page.context().close();
  }
  console.log(`check of ${lines} lines, ${runs} paired runs:`);
  console.log(`  mag-check (anchor), whole run:             median ${seconds(median(anchor))} s  [${anchor.map(seconds).join(' ')}]`);
  console.log(`  browser, Verificar to the findings shown:  median ${seconds(median(web))} s  [${web.map(seconds).join(' ')}]`);
  console.log(`  ratio browser / mag-check: ${(median(web) / median(anchor)).toFixed(2)}`);
  const steps = (label) => [...shown].filter((value) => value.startsWith(label)).length;
  console.log(
    `  the page's timers at worst ${behind.toFixed(0)} ms late; the progress bar showed ` +
      `${steps('Enviando')} values while the file went up and ${steps('Verificando')} while it was checked`,
  );
}

// A browser's session over HTTP, as the page speaks to the server: the
// login, the screen's page, its stream, its events.
async function openSession(office, user) {
  const answer = await fetch(office.url + '/web/entrar', {
    method: 'POST',
    headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
    body: `usuario=${user}&senha=${password}`,
    redirect: 'manual',
  });
  const cookie = answer.headers.get('set-cookie').split(';')[0];
  const page = await fetch(office.url + '/web/', { headers: { Cookie: cookie } });
  const text = await page.text();
  if (page.status !== 200) return { status: page.status, text };
  const csrf = text.match(/name="csrf" content="([0-9a-f]+)"/)[1];
  const session = { url: office.url, cookie, csrf, status: 200, waiting: new Map(), id: 0, ready: null };
  const stream = await fetch(office.url + '/web/eventos', { headers: { Cookie: cookie } });
  const reader = stream.body.getReader();
  const decoder = new TextDecoder();
  let ready;
  session.ready = new Promise((resolve) => {
    ready = resolve;
  });
  (async () => {
    let buffer = '';
    for (;;) {
      let chunk;
      try {
        chunk = await reader.read();
      } catch {
        return; // the server stopped or the stream was replaced
      }
      const { value, done } = chunk;
      if (done) return;
      buffer += decoder.decode(value, { stream: true });
      for (let end; (end = buffer.indexOf('\n\n')) >= 0; ) {
        const event = buffer.slice(0, end);
        buffer = buffer.slice(end + 2);
        if (!event.startsWith('data: ')) continue;
        const line = JSON.parse(event.slice(6));
        if (line.type === 'ended' || line.type === 'replaced') console.error(`session ended: ${line.type}`);
        if (line.type === 'form') ready();
        if (line.type === 'message') post(session, { type: 'answer' });
        const done = session.waiting.get(line.answers);
        if (done) done(performance.now());
      }
    }
  })();
  session.cancel = () => reader.cancel();
  await session.ready;
  return session;
}

function post(session, event) {
  return fetch(session.url + '/web/evento', {
    method: 'POST',
    headers: { Cookie: session.cookie, 'X-CSRF-Token': session.csrf, 'Content-Type': 'application/json' },
    body: JSON.stringify(event),
  });
}

// The time from sending the event to its answer on the stream.
async function say(session, event) {
  event.id = ++session.id;
  const answered = new Promise((resolve) => session.waiting.set(event.id, resolve));
  const started = performance.now();
  await post(session, event);
  return (await answered) - started;
}

// A field left: the company's code typed, then Tab (its lookup).
async function leaveField(session) {
  await say(session, { type: 'focus', control: 'medCdEmpresa' });
  await say(session, { type: 'select', control: 'medCdEmpresa', start: 0, length: 2 });
  await say(session, { type: 'type', text: '01' });
  return say(session, { type: 'tab' });
}

async function measureSessions() {
  const count = Number(sessions);
  // The sessions stand for browsers of many computers: here they all come
  // from one address, beyond the server's bound of connections per address.
  const office = await startOffice([
    '--web-sessions', String(count), '--web-sessions-per-user', String(count),
    '--max-connections-per-address', '2000',
  ]);
  try {
    const alone = await openSession(office, 'ana');
    const single = [];
    for (let i = 0; i < 20; ++i) single.push(await leaveField(alone));
    const open = [alone];
    for (let i = 1; i < count; ++i) open.push(await openSession(office, i % 2 ? 'bia' : 'ana'));
    const hosts = open.length;
    // Each session in turn while all are open, then all of them at once.
    const inTurn = [];
    for (const session of open) inTurn.push(await leaveField(session));
    const together = await Promise.all(open.map((session) => leaveField(session)));
    const beyond = await openSession(office, 'bia');
    console.log(`a field left (company lookup), ${hosts} sessions open at once:`);
    console.log(`  one session alone (anchor):  median ${median(single).toFixed(1)} ms`);
    console.log(`  each in turn, all open:      median ${median(inTurn).toFixed(1)} ms (ratio ${(median(inTurn) / median(single)).toFixed(2)})`);
    console.log(
      `  all ${hosts} at the same moment: median ${median(together).toFixed(1)} ms, ` +
        `slowest ${Math.max(...together).toFixed(1)} ms (ratio ${(median(together) / median(single)).toFixed(2)})`,
    );
    console.log(`  session ${hosts + 1}: HTTP ${beyond.status}: ${(beyond.text || '').match(/role="alert">([^<]*)/)?.[1] ?? ''}`);
    for (const session of open) session.cancel();
  } finally {
    await office.stop();
  }
}

async function measureImport() {
  const work = path.join(process.env.TMPDIR || '/tmp', `mag-web-import-${process.pid}`);
  const exit = new URL('../tests/data/import/nfe-saida-dois-itens-frete.xml', import.meta.url).pathname;
  spawnSync(`${bin}/import_bench`, ['--archives', exit, work, documents], { stdio: 'ignore' });
  const zips = readdirSync(path.join(work, 'zips')).sort().map((name) => path.join(work, 'zips', name));
  const users = [['ivo', 'importacao']];
  const summaries = [];
  try {
    // curl, one archive after the other, as a script of the office would send them.
    let office = await startOffice([], [], users);
    let started = performance.now();
    for (const zip of zips) {
      const sent = spawnSync('curl', [
        '-sS', '--fail-with-body', '-u', `ivo:${password}`, '-H', 'Content-Type: application/zip', '--data-binary', `@${zip}`,
        `${office.url}/v1/import?company=01&registration=244005621111&file=${path.basename(zip)}`,
      ], { encoding: 'utf8', maxBuffer: 1 << 28 });
      if (sent.status !== 0) throw new Error(`curl: ${sent.stderr}${sent.stdout}`);
      summaries.push(JSON.parse(sent.stdout.trim().split('\n').pop()).summary.imported);
    }
    const anchor = performance.now() - started;
    await office.stop();

    office = await startOffice([], [], users);
    const browser = await launch();
    const page = await login(browser, office, 'ivo');
    await page.goto(office.url + '/web/importar');
    await page.getByLabel('Inscrição estadual').selectOption('244005621111');
    await page.getByLabel('Documentos ou arquivos zip').setInputFiles(zips);
    started = performance.now();
    await page.getByRole('button', { name: 'Importar' }).click();
    await page.locator('#resumo', { hasText: 'arquivos:' }).waitFor({ timeout: 3600000 });
    const web = performance.now() - started;
    const said = await page.locator('#resumo').textContent();
    await browser.close();
    await office.stop();
    const imported = summaries.reduce((sum, n) => sum + n, 0);
    console.log(`import of ${documents} NF-e in ${zips.length} zip archives, each side into a fresh database:`);
    console.log(`  curl to POST /v1/import (anchor): ${seconds(anchor)} s, ${imported} imported`);
    console.log(`  browser, Importar to its summary: ${seconds(web)} s: ${said}`);
    console.log(`  ratio browser / curl: ${(web / anchor).toFixed(2)}`);
  } finally {
    spawnSync('rm', ['-rf', work]);
  }
}

const only = process.env.MAG_BENCH_ONLY;
if (!only || only === 'exports') await measureExports();
if (!only || only === 'import') await measureImport();
if (!only || only === 'sessions') await measureSessions();
