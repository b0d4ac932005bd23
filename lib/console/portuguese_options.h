#pragma once
// The command line of our programs in the fiscal user's language: the help
// screen's headings, the help flag, the failures of the option parser and
// the checks of numeric options, all in Portuguese. The parser's own words
// are English; a user who mistypes an option reads them here instead.
#include <CLI/CLI.hpp>
#include <string>

namespace console {

// Call right after making the App, before its options and subcommands:
// they take its headings, help flag and failure messages.
void SpeakPortuguese(CLI::App& app, const std::string& program);
// Gives the App's subcommands the Portuguese heading of their group; call
// once they are all added.
void NameSubcommandsInPortuguese(CLI::App& app);

// A number from `low` to `high`.
CLI::Validator Between(long long low, long long high);
// A number above zero.
CLI::Validator Positive();
// A number of zero or more.
CLI::Validator NotNegative();

// The parser's failure said in Portuguese, for the program named.
std::string PortugueseFailure(const std::string& program, const CLI::Error& e);

}  // namespace console
