/*
 * Reads at most the first 64 KiB of a file and returns a Portuguese reason it cannot be a magnetic
 * file: it is empty, or it holds a control byte other than CR, LF or TAB. An empty result means it
 * may be one.
 */
#include "lib/checking/file_sniff.h"

#include <fstream>
#include <stdexcept>

namespace checking {

std::string NotMagneticFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("o arquivo não pode ser lido");
  std::string head(64 * 1024, '\0');
  in.read(head.data(), static_cast<std::streamsize>(head.size()));
  head.resize(static_cast<std::size_t>(in.gcount()));
  if (head.empty()) return "o arquivo está vazio";
  for (const char c : head) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 && c != '\r' && c != '\n' && c != '\t')
      return "o arquivo não é texto, e um arquivo magnético é texto (não seria um .zip, um .pdf ou uma "
             "planilha?)";
  }
  return {};
}

}  // namespace checking
