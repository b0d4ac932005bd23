#pragma once
// The options of mag-export: the values it types into the screen
// (ExportOptions) and those of the program around them (where the server,
// the settings and the package are; a batch's plan, month, report and
// parallel runs). One struct from the command line down to the batch.
#include <string>
#include <vector>

#include "host/cli/export_options.h"

namespace CLI {
class App;
}

namespace cli {

struct CommandOptions : ExportOptions {
  std::string server, database, settings, package;
  std::string lote;         // a batch's plan (CSV)
  std::string todas;        // a batch of every locked registration of a month, MM/AAAA
  std::string relatorio;    // the directory of a batch's report
  std::string written;      // where a batch's run tells the file it wrote
  int paralelo = 0;         // a batch's files made at once; 0: the server's free share
  bool refazer = false;     // a batch rewrites a file even when its lines are unchanged
  bool so_plano = false;    // a batch only names and judges its files, and says them
  bool acompanhar = false;  // a batch says each file as a line of JSON on standard output

  bool Batch() const { return !lote.empty() || !todas.empty(); }
  // What every run of a batch is given, as this run was: --settings, and
  // --server, --database and --package when given.
  std::vector<std::string> RunArguments() const;
};

// The options on the App, with their Portuguese help.
void AddCommandOptions(CLI::App& app, CommandOptions& o);

// A batch takes each file's values from its plan: an option naming one
// file's value is a UsageError.
void RefuseSingleFileOptions(const CommandOptions& o);

}  // namespace cli
