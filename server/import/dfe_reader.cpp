/*
 * Turns the bytes of one file into UTF-8 text, parses it as XML and hands the root element to a
 * reader chosen by the root's local name. Documents go to ReadNfe or ReadCte. Events and old-style
 * cancellations go to their readers with a flag that is true for CT-e. A parse error or an
 * unrecognised root becomes ImportRefused.
 */
#include "server/import/dfe_reader.h"

#include "server/import/readers.h"
#include "server/import/xml_paths.h"
#include "server/import/xml_text.h"

namespace server::import {

DfeContent ReadDfe(std::string_view bytes, const Establishment& informant) {
  const std::string text = Utf8Text(bytes);
  pugi::xml_document document;
  const pugi::xml_parse_result parsed =
      document.load_buffer(text.data(), text.size(), pugi::parse_default, pugi::encoding_utf8);
  // The message carries the parser's description and the offset where parsing failed.
  if (!parsed)
    throw ImportRefused(std::string("XML malformado: ") + parsed.description() + " (posição " +
                        std::to_string(parsed.offset) + ")");
  const pugi::xml_node root = document.document_element();
  const std::string_view name = xml::LocalName(root);
  if (name == "nfeProc") return ReadNfe(root, informant);
  if (name == "cteProc") return ReadCte(root, informant);
  if (name == "procEventoNFe") return ReadEvent(root, false);
  if (name == "procEventoCTe") return ReadEvent(root, true);
  if (name == "procCancNFe") return ReadOldCancellation(root, false);
  if (name == "procCancCTe") return ReadOldCancellation(root, true);
  // A bare NFe or CTe lacks the authorisation protocol, so the message points to the wrapped file
  // to import instead.
  if (name == "NFe" || name == "CTe")
    throw ImportRefused("o documento está sem o protocolo de autorização: importe o arquivo autorizado (" +
                        std::string(name == "NFe" ? "nfeProc, com o protNFe" : "cteProc, com o protCTe") +
                        ")");
  throw ImportRefused("o arquivo não é NF-e, NFC-e ou CT-e autorizado nem evento de documento (elemento <" +
                      std::string(name) + ">)");
}

}  // namespace server::import
