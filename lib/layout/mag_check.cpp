// mag-check: checks magnetic files as the state validators do, before a
// fiscal user delivers them. Exit status: 0 clean, 1 warnings only, 2 errors
// (or a file that cannot be read, or options it does not take).
//
// It speaks Portuguese; `--idioma en` gives the English report that scripts
// were written against, byte for byte.
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "lib/layout/layout_check.h"

namespace {

constexpr const char* kUsagePt = "uso: mag-check [--json | --todos] [--idioma pt|en] ARQUIVO...\n";
constexpr const char* kUsageEn = "usage: mag-check [--json | --all] FILE...\n";

constexpr const char* kHelpPt =
    "Aponta o que os validadores dos estados recusariam (erros) ou questionariam (avisos) em\n"
    "arquivos magnéticos: cada linha, dígitos verificadores, vínculos entre registros, ordem e totais.\n"
    "Os achados vêm agrupados por regra, com o primeiro de cada uma; --todos lista todos os\n"
    "achados, --json todos os achados com as suas linhas, para programas.\n"
    "--idioma en dá o relatório em inglês.\n"
    "Código de saída: 0 sem achados, 1 só avisos, 2 erros.\n";
constexpr const char* kHelpEn =
    "Reports what the state validators would refuse (errors) or question (warnings) in\n"
    "magnetic files: each line, check digits, ties between registers, order and totals.\n"
    "The findings are grouped by rule, with the first of each; --all lists every\n"
    "finding, --json every finding with its lines, for machines.\n"
    "Exit status: 0 clean, 1 warnings only, 2 errors.\n";

// Parse keeps going after a bad option, so `error` holds only the last one found; `files` keeps
// the order given, which is the order of the reports.
struct Options {
  bool json = false, all = false, help = false;
  layout::Language language = layout::Language::Portuguese;
  std::vector<std::string> files;
  std::string error;  // in Portuguese; empty when the options are good
};

Options Parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h" || arg == "--ajuda") {
      o.help = true;
    } else if (arg == "--json") {
      o.json = true;
    } else if (arg == "--all" || arg == "--todos") {
      o.all = true;
    } else if (arg == "--idioma" || arg.starts_with("--idioma=")) {
      // "--idioma=en" is longer than 8 characters, so substr(9) gives "en". A bare "--idioma"
      // (exactly 8) takes the next argument and advances i so it is not also read as a file. With
      // nothing after it the value is empty and is refused.
      std::string value = arg.size() > 8 ? arg.substr(9) : (i + 1 < argc ? argv[++i] : "");
      if (value == "en") {
        o.language = layout::Language::English;
      } else if (value == "pt") {
        o.language = layout::Language::Portuguese;
      } else {
        o.error = "--idioma aceita pt ou en, não '" + value + "'";
      }
    } else if (arg == "--") {
      // Everything after "--" is a file, even a name that begins with '-'.
      for (++i; i < argc; ++i) o.files.emplace_back(argv[i]);
    } else if (arg.size() > 1 && arg[0] == '-') {
      o.error = "opção desconhecida: " + arg;
    } else {
      o.files.push_back(arg);
    }
  }
  return o;
}

}  // namespace

int main(int argc, char** argv) {
  const Options o = Parse(argc, argv);
  const bool english = o.language == layout::Language::English;
  // Option errors are checked before help, so "--ajuda --xyz" exits 2 without printing the help.
  if (!o.error.empty()) {
    std::cerr << "mag-check: " << o.error << "\n" << kUsagePt << "Veja mag-check --ajuda.\n";
    return 2;
  }
  if (o.help) {
    std::cout << (english ? kUsageEn : kUsagePt) << (english ? kHelpEn : kHelpPt);
    return 0;
  }
  if (o.files.empty()) {
    std::cerr << (english ? kUsageEn : kUsagePt);
    return 2;
  }
  // The worst status over all files: errors or an unreadable file set 2, and warnings raise only a
  // 0 to 1. A later warnings-only file never lowers a 2.
  int status = 0;
  // Unreadable files print only to stderr and add no object, so the comma goes before every object
  // but the first one written. The brackets are printed even when no file could be read.
  bool first = true;  // of the JSON array's objects
  if (o.json) std::cout << "[";
  for (const std::string& file : o.files) {
    // Binary mode keeps CR LF as they are on platforms that translate line endings, so the
    // line-ending and line-width checks see the bytes as written.
    std::ifstream in(file, std::ios::binary);
    if (!in) {
      std::cerr << "mag-check: " << (english ? "cannot read " : "não foi possível ler o arquivo ") << file
                << "\n";
      status = 2;
      continue;
    }
    const layout::Report report = layout::CheckStream(in);
    if (o.json) {
      std::cout << (first ? "" : ",") << layout::DescribeJson(report, file);
      first = false;
    } else {
      std::cout << file << ": " << layout::Describe(report, o.all, o.language);
    }
    if (report.Errors() > 0) {
      status = 2;
    } else if (report.Warnings() > 0 && status == 0) {
      status = 1;
    }
  }
  if (o.json) std::cout << "]\n";
  return status;
}
