#pragma once
// Authorised NF-e made from one fixture, as many as a measure or a test
// under load needs: each with its own number, access key (with its check
// digit), day of April 2026 and products (200 codes shared by all, so that
// most items match a product).
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace generated {

// The 44-digit access key of the informant's exit number `n`.
inline std::string Key(long n) {
  char digits[64];
  std::snprintf(digits, sizeof digits, "3526041122233300026255001%09ld1%08ld", n % 1000000000,
                10000000 + n % 90000000);
  int sum = 0, weight = 2;
  for (int k = 42; k >= 0; --k) {
    sum += (digits[k] - '0') * weight;
    weight = weight == 9 ? 2 : weight + 1;
  }
  const int rest = sum % 11;
  return std::string(digits) + std::to_string(rest < 2 ? 0 : 11 - rest);
}

inline void ReplaceAll(std::string& text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size())
    text.replace(at, from.size(), to);
}

// Document n from the fixture exit (tests/data/import/nfe-saida-dois-itens-frete.xml).
inline std::string Document(const std::string& exit, long n) {
  static const std::string kTemplateKey = "35260411222333000262550010000001011102030407";
  std::string text = exit;
  ReplaceAll(text, kTemplateKey, Key(n));
  ReplaceAll(text, "<nNF>101</nNF>", "<nNF>" + std::to_string(n) + "</nNF>");
  char day[8];
  std::snprintf(day, sizeof day, "-04-%02ld", 1 + n % 28);
  ReplaceAll(text, "-04-06T", day + std::string("T"));
  char product[16];
  std::snprintf(product, sizeof product, "PROD%04ld", n % 200);
  ReplaceAll(text, "<cProd>ARROZ5KG</cProd>", std::string("<cProd>") + product + "</cProd>");
  std::snprintf(product, sizeof product, "PROD%04ld", (n + 77) % 200);
  ReplaceAll(text, "<cProd>CAFE1KG-ESP</cProd>", std::string("<cProd>") + product + "</cProd>");
  return text;
}

// Documents 1 to `count` as files of `folder`, 1,000 to a subfolder.
inline void WriteDocuments(const std::string& exit, const std::filesystem::path& folder, long count) {
  for (long n = 1; n <= count; ++n) {
    const std::filesystem::path dir = folder / std::to_string((n - 1) / 1000);
    if ((n - 1) % 1000 == 0) std::filesystem::create_directories(dir);
    std::ofstream(dir / ("nfe-" + std::to_string(n) + ".xml"), std::ios::binary) << Document(exit, n);
  }
}

}  // namespace generated
