/*
 * Runs a whole batch of export files from the command line, without a window. RunBatchMode opens
 * the export form through a package host with headless dialogs, and builds the plan either from a
 * plan file (ReadPlanFile) or for a month (PlanForMonth). Judge then names each line and checks it
 * as the screen would, all before the host is unloaded. What survives is handed to RunBatch, which
 * makes the files in parallel while ProgressLine counts every outcome on stderr. Afterwards the
 * summary, the optional report and the exit status are produced from the same outcome list.
 */
#include "host/cli/batch_mode.h"

#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <set>

#include "host/cli/batch_report.h"
#include "host/cli/batch_run.h"
#include "host/cli/export_screen.h"
#include "host/cli/month_plan.h"
#include "host/net/http_transport.h"
#include "host/net/server_capacity.h"
#include "host/toolkit/headless_dialogs.h"

namespace cli {
namespace {

// Reads and completes a plan file. A line's own tipo column wins over --tipo, and finalidade falls
// back to --finalidade, then to "1". Lookup failures from Complete are left for the screen to
// report.
std::vector<PlannedFile> ReadPlanFile(const CommandOptions& o, Lookups& lookups) {
  std::ifstream in(o.lote);
  if (!in) throw PlanError("não foi possível ler o plano " + o.lote);
  // The name pattern is --nome when given, otherwise kNamePattern; ReadPlan puts it on every line
  // that has no nome column value.
  std::vector<PlannedFile> plan = ReadPlan(in, o.nome.empty() ? kNamePattern : o.nome);
  for (PlannedFile& file : plan) {
    if (file.options.tipo.empty()) file.options.tipo = o.tipo;
    if (file.options.finalidade.empty()) file.options.finalidade = o.finalidade.empty() ? "1" : o.finalidade;
    try {
      Complete(lookups, file);
    } catch (const std::exception&) {
      // An unknown company or registration: the screen says so when the
      // line runs.
    }
  }
  return plan;
}

// Names every line and judges it as the screen would before anything is
// typed; a line it would refuse is reported as refused and not run.
std::vector<FileOutcome> Judge(std::vector<PlannedFile> plan, const ExportScreen& screen) {
  // Names taken so far: a second line producing the same name is refused and the first keeps it.
  // For example, two lines both naming "01.txt" leave the first to run and refuse the second.
  std::vector<FileOutcome> outcomes;
  std::set<std::string> names;
  for (PlannedFile& file : plan) {
    FileOutcome outcome;
    // Starts as the unexpanded pattern, so a line whose pattern cannot be expanded is reported
    // under the pattern itself.
    outcome.name = file.options.nome;
    try {
      outcome.name = NameFromPattern(file);
      ExportOptions typed = file.options;
      typed.nome = outcome.name;
      RefuseBeforeTyping(typed, screen);
      if (!names.insert(outcome.name).second) {
        throw UsageError("--nome: o nome " + outcome.name + " já é de outro arquivo do plano");
      }
    } catch (const UsageError& e) {
      // Only UsageError is turned into a refusal; any other exception leaves Judge and reaches the
      // caller.
      outcome.status = FileStatus::RefusedByScreen;
      outcome.message = e.what();
    }
    // The file is moved only after its name is worked out, since NameFromPattern reads it.
    outcome.file = std::move(file);
    outcomes.push_back(std::move(outcome));
  }
  return outcomes;
}

// The progress of the whole batch on one line of the terminal.
class ProgressLine {
 public:
  // The bar is drawn only when stderr is a terminal; the counts are kept either way.
  explicit ProgressLine(std::size_t total) : total_(total), shown_(isatty(STDERR_FILENO) != 0) {}
  void Add(const FileOutcome& outcome) {
    ++done_;
    if (outcome.status == FileStatus::Made || outcome.status == FileStatus::Kept) {
      ++made_;
    } else {
      ++not_made_;
    }
    if (!shown_) return;
    constexpr int kWidth = 30;
    // The bar has done_ * 30 / total_ marks: 7 of 20 done gives 210 / 20 = 10 '#' and 20 '-'. An
    // empty batch shows a full bar.
    const int filled = total_ == 0 ? kWidth : static_cast<int>(done_ * kWidth / total_);
    std::cerr << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
              << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] " << done_ << "/" << total_
              << "  prontos " << made_ << ", não feitos " << not_made_ << std::flush;
    // After the last file, a newline ends the carriage-return line so later output starts on its
    // own line.
    if (done_ == total_) std::cerr << "\n";
  }

 private:
  std::size_t total_;
  bool shown_;
  std::size_t done_ = 0;
  std::size_t made_ = 0;
  std::size_t not_made_ = 0;
};

}  // namespace

int RunBatchMode(const CommandOptions& o, const std::atomic<int>& stop) {
  // Exactly one of the two must be given: both empty or both set is an error.
  if (o.lote.empty() == o.todas.empty()) throw UsageError("--lote e --todas: informe um dos dois");
  std::vector<FileOutcome> outcomes;
  {
    // The dialogs, host, form and screen live only in this block. They are used for planning and
    // judging and are gone before any file is made.
    tk::HeadlessDialogs dialogs;
    host::PackageHost host(dialogs, net::HttpTransportFactory());
    tk::TForm* form = OpenExportForm(host, o.package);
    // Exit status 2 without a message of its own, because the package has already reported the
    // reason.
    if (!form) return 2;  // the package said why
    const ExportScreen screen(*form);
    Lookups lookups;
    std::vector<PlannedFile> plan;
    try {
      if (!o.lote.empty()) {
        plan = ReadPlanFile(o, lookups);
      } else {
        // For a month plan, --tipo replaces every line's tipo even when it is empty, and
        // finalidade changes only when --finalidade is given. A plan file, by contrast, lets its
        // own columns win.
        plan = PlanForMonth(lookups, o.todas, o.nome.empty() ? kNamePattern : o.nome);
        for (PlannedFile& file : plan) {
          file.options.tipo = o.tipo;
          if (!o.finalidade.empty()) file.options.finalidade = o.finalidade;
        }
      }
    } catch (const PlanError& e) {
      std::cerr << "mag-export: --lote: " << e.what() << "\n";
      return 2;
    }
    outcomes = Judge(std::move(plan), screen);
    // The package is unloaded explicitly before the host leaves scope.
    host.Unload();
  }
  if (outcomes.empty()) {
    std::cerr << "mag-export: o plano não tem arquivos"
              << (o.todas.empty() ? "" : " (nenhum mapa fiscal bloqueado no mês)") << "\n";
    return 2;
  }

  // The plan as it will run: a program that follows the batch shows it
  // before any file is made.
  if (o.acompanhar || o.so_plano) {
    // With --acompanhar, stdout carries one JSON line per file with phase "plano", and later
    // "feito" lines as files finish.
    for (const FileOutcome& outcome : outcomes) std::cout << OutcomeJson(outcome, "plano");
    std::cout << std::flush;
  }
  if (o.so_plano) return 0;

  // The value of --paralelo when it is positive; otherwise the server's count of free builds, or 1
  // if it gives none. The result is never below 1, so a server reporting 0 still runs one at a
  // time.
  const int parallel = o.paralelo > 0 ? o.paralelo : std::max(1, net::ServerFreeBuilds().value_or(1));
  ProgressLine progress(outcomes.size());
  for (const FileOutcome& outcome : outcomes) {
    // Only outcomes already decided, those refused by Judge, are counted now; the callback counts
    // the rest as RunBatch reports them.
    if (outcome.status != FileStatus::Failed) progress.Add(outcome);
  }
  RunBatch(
      outcomes, o, parallel,
      [&](const FileOutcome& outcome) {
        progress.Add(outcome);
        if (o.acompanhar) std::cout << OutcomeJson(outcome, "feito") << std::flush;
      },
      stop);
  for (FileOutcome& outcome : outcomes) {
    // A file still Failed with no message is one the batch never started, for example because a
    // stop signal came first.
    if (outcome.status == FileStatus::Failed && outcome.message.empty())
      outcome.message = "interrompido antes de começar";
  }

  (o.acompanhar ? std::cerr : std::cout) << TerminalSummary(outcomes) << std::flush;
  if (!o.relatorio.empty()) {
    const std::string title = o.todas.empty() ? "Lote " + o.lote : "Arquivos magnéticos de " + o.todas;
    WriteReport(o.relatorio, title, outcomes);
    (o.acompanhar ? std::cerr : std::cout) << "relatório: " << o.relatorio << "/relatorio.html\n";
  }
  // A stop signal decides the exit status whatever the files' outcomes: SIGINT (2) gives 130.
  if (const int signal = stop.load()) return 128 + signal;
  const bool clean =
      std::all_of(outcomes.begin(), outcomes.end(), [](const FileOutcome& f) { return Clean(f); });
  return clean ? 0 : 1;
}

}  // namespace cli
