/*
 * Sets a CLI11 App to speak Portuguese. SpeakPortuguese relabels the help formatter's headings and
 * sends parser failures through PortugueseFailure, which picks the failure's kind by dynamic_cast
 * and rewrites the English message around fixed phrases found in it. The numeric validators share
 * one path: NumberCheck reads the whole input as a long double and hands the number to a judge,
 * which returns an empty string to accept or a Portuguese reason to refuse.
 */
#include "lib/console/portuguese_options.h"

#include <functional>

namespace console {
namespace {

// What follows the first `prefix` in `text`, or nothing.
bool After(const std::string& text, const std::string& prefix, std::string& rest) {
  const auto at = text.find(prefix);
  if (at == std::string::npos) return false;
  // The rest starts right after the first match, so "a: b: c" with prefix ": " leaves "b: c".
  rest = text.substr(at + prefix.size());
  return true;
}

bool ReadNumber(const std::string& text, long double& value) {
  try {
    std::size_t used = 0;
    value = std::stold(text, &used);
    // The whole text must be a number: "12abc" stops after 2 of its 5 characters and is refused;
    // stold's exceptions for no number or one out of range also give false.
    return used == text.size();
  } catch (const std::exception&) {
    return false;
  }
}

// A check without a description of its own: the parser would join it to the
// option's type name, which the help then shows untranslated.
CLI::Validator NumberCheck(std::function<std::string(long double)> judge) {
  return CLI::Validator(
      [judge](std::string& input) -> std::string {
        long double value = 0;
        if (!ReadNumber(input, value)) return "'" + input + "' não é um número";
        // An empty string from the judge accepts the value; anything else is the message shown.
        return judge(value);
      },
      std::string());
}

}  // namespace

void SpeakPortuguese(CLI::App& app, const std::string& program) {
  app.option_defaults()->group("Opções");
  app.set_help_flag("-h,--help", "mostra esta ajuda e sai");
  const auto formatter = app.get_formatter();
  for (const auto& [english, portuguese] : {std::pair{"Usage", "Uso"},
                                            {"OPTIONS", "OPÇÕES"},
                                            {"SUBCOMMAND", "COMANDO"},
                                            {"SUBCOMMANDS", "COMANDOS"},
                                            {"Positionals", "Argumentos"},
                                            {"REQUIRED", "OBRIGATÓRIA"},
                                            {"Needs", "Pede"},
                                            {"Excludes", "Exclui"},
                                            {"TEXT", "TEXTO"},
                                            {"INT", "INTEIRO"},
                                            {"UINT", "INTEIRO"},
                                            {"FLOAT", "NÚMERO"}}) {
    formatter->label(english, portuguese);
  }
  app.failure_message(
      [program](const CLI::App*, const CLI::Error& e) { return PortugueseFailure(program, e); });
}

void NameSubcommandsInPortuguese(CLI::App& app) {
  // Recurses, so subcommands of subcommands get the same heading and help group.
  for (CLI::App* command : app.get_subcommands({})) {
    command->group("Comandos");
    // A subcommand makes its own help flag, under the parser's own heading.
    if (CLI::Option* help = command->get_help_ptr()) help->group("Opções");
    NameSubcommandsInPortuguese(*command);
  }
}

CLI::Validator Between(long long low, long long high) {
  // The range text is built once: Between(1, 12) refuses 0 and 12.5 with "o valor deve ir de 1 a
  // 12". The bounds are compared as long double, so fractions inside the range pass.
  const std::string range = std::to_string(low) + " a " + std::to_string(high);
  return NumberCheck([low, high, range](long double value) -> std::string {
    if (value < low || value > high) return "o valor deve ir de " + range;
    return {};
  });
}

CLI::Validator Positive() {
  return NumberCheck([](long double value) -> std::string {
    return value > 0 ? std::string() : std::string("o valor deve ser maior que zero");
  });
}

CLI::Validator NotNegative() {
  return NumberCheck([](long double value) -> std::string {
    return value >= 0 ? std::string() : std::string("o valor não pode ser negativo");
  });
}

std::string PortugueseFailure(const std::string& program, const CLI::Error& e) {
  // Each branch finds a fixed English phrase in the message and reuses the text around it; when
  // the phrase is absent, the whole English message is kept in parentheses.
  const std::string what = e.what();
  std::string rest, said;
  if (dynamic_cast<const CLI::ExtrasError*>(&e)) {
    // Keeps what follows the first ": ", so "... not expected: foo bar" becomes "argumentos não
    // esperados: foo bar".
    const auto colon = what.find(": ");
    said = "argumentos não esperados: " + (colon == std::string::npos ? what : what.substr(colon + 2));
  } else if (dynamic_cast<const CLI::ArgumentMismatch*>(&e)) {
    said = "uma opção recebeu valores a mais ou a menos (cada opção aceita um valor, dado uma vez)";
  } else if (dynamic_cast<const CLI::RequiredError*>(&e)) {
    // A message ending in " is required" (12 characters) names the missing option, so "--input is
    // required" becomes "falta --input, que é obrigatório"; messages starting "A subcommand" or
    // "Requires at least" are told as a missing command.
    const auto required = what.rfind(" is required");
    if (what.starts_with("A subcommand") || what.starts_with("Requires at least"))
      said = "falta o comando";
    else if (required != std::string::npos && required + 12 == what.size())
      said = "falta " + what.substr(0, required) + ", que é obrigatório";
    else
      said = "faltam opções obrigatórias (" + what + ")";
  } else if (dynamic_cast<const CLI::ConversionError*>(&e)) {
    // For "Could not convert: --n = abc", the value is what follows the first " = " ("abc") and
    // the option is rest up to " = " ("--n").
    const auto equals = what.find(" = ");
    said =
        After(what, "Could not convert: ", rest) && equals != std::string::npos
            ? "o valor '" + what.substr(equals + 3) + "' não serve para " + rest.substr(0, rest.find(" = "))
            : "um valor não pôde ser lido (" + what + ")";
  } else if (dynamic_cast<const CLI::ValidationError*>(&e)) {
    said = what;  // the option's name and the words of our own checks
  } else if (dynamic_cast<const CLI::FileError*>(&e)) {
    const auto missing = what.find(" was not readable");
    said = missing == std::string::npos ? "arquivo ilegível: " + what
                                        : "o arquivo " + what.substr(0, missing) + " não pôde ser lido";
  } else if (dynamic_cast<const CLI::ConfigError*>(&e)) {
    said = After(what, "INI was not able to parse ", rest)
               ? "o arquivo de configuração tem uma linha que não se lê: " + rest
               : "o arquivo de configuração tem uma opção que não cabe nele (" + what + ")";
  } else if (dynamic_cast<const CLI::RequiresError*>(&e)) {
    // " requires " is 10 characters, so "--a requires --b" becomes "--a pede --b"; excludes is
    // handled the same way.
    const auto at = what.find(" requires ");
    said = at == std::string::npos ? "faltam opções (" + what + ")"
                                   : what.substr(0, at) + " pede " + what.substr(at + 10);
  } else if (dynamic_cast<const CLI::ExcludesError*>(&e)) {
    const auto at = what.find(" excludes ");
    said = at == std::string::npos ? "opções que se excluem (" + what + ")"
                                   : what.substr(0, at) + " não vai junto com " + what.substr(at + 10);
  } else {
    said = "opções inválidas (" + what + ")";
  }
  // With program "x" the result is "x: falta o comando\nVeja x --help.\n", ending in a newline.
  return program + ": " + said + "\nVeja " + program + " --help.\n";
}

}  // namespace console
