#pragma once
// The corrections that come with an import: a CSV of the columns
// chave;campo;valor;motivo (campo inscricao-parte, cnpj-parte or uf-parte),
// one correction a line, for documents the import would refuse for their
// party.
#include <istream>
#include <stdexcept>
#include <string>
#include <vector>

#include "server/store/party_corrections.h"

namespace server::import {

// A corrections file that cannot be read, with the line and the reason.
class CorrectionFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A correction as given: the access key of its document, the field, the
// value as the file will write it, the reason, and its line.
struct GivenCorrection {
  int line = 0;
  std::string key;
  PartyField field = PartyField::Registration;
  std::string value, reason;
};

// The corrections of a file, the columns in any order (commas or
// semicolons, as the header is). `chave` is an access key of 44 digits, or
// with `any_name` also a document without a key named as a correction
// names it (model|series|number|date). Throws CorrectionFileError.
std::vector<GivenCorrection> ReadCorrections(std::istream& in, bool any_name = false);

// "correção não aplicada: correcoes.csv, linha 3: nenhum documento desta
// importação tem a chave …": a correction whose document did not come.
std::string UnmetWords(const std::string& file, const GivenCorrection& correction);

}  // namespace server::import
