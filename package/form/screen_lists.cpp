/*
 * Supplies the fixed option lists a form screen shows. Each function returns a reference to a
 * vector built once, on its first call, and kept for the life of the program. Every entry starts
 * with its code, then a dash and its label.
 */
#include "package/form/screen_lists.h"

#include "lib/wire/registro_call.h"

// The file types come from the wire library, so this screen shows the same list that library
// holds.
const std::vector<std::string>& FileTypes() { return wire::FileTypes(); }

const std::vector<std::string>& ConventionVersions() {
  static const std::vector<std::string> items = {"1 - Convênio ICMS 31/99", "2 - Convênio ICMS xx/02 ",
                                                 "3 - Convênio ICMS xx/04"};
  return items;
}

const std::vector<std::string>& FilePurposes() {
  // There is no purpose with the code 4.
  static const std::vector<std::string> items = {"1 - Normal", "2 - Retificação total de arquivo",
                                                 "3 - Retificação aditiva de arquivo", "5 - Desfazimento"};
  return items;
}

const std::vector<std::string>& RegisterItems() {
  // Two entries share the code 88, so the leading number alone does not tell an entry apart; its
  // position in the list does.
  static const std::vector<std::string> items = {
      "50 - NF(Md1 e 1-A), Conta Energia Elét.(Md6), Comunicação(Md21), Telecomunicação(Md22)",
      "51 - Total de NF quanto ao IPI",
      "53 - Substituição Tributária",
      "54 - Produto(Classificação Fiscal)",
      "55 - Recolhimento de Tributos",
      "60 - Doc. Fiscais emitidos por ECF (60M; 60A; 60D; 60I; 60R)",
      "61 - Doc. Fiscais não emitidos por equipamento emissor de cupom fiscal",
      "70 - NF de Serviço de Transporte",
      "74 - Registro de Inventário",
      "75 - Código de Produto ou Serviço ",
      "88 - Informações - Substituição Tributária",
      "88 - Registros Sem Movimento",
  };
  return items;
}
