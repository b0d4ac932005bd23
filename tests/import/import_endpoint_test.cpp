// Documents brought in through the server (POST /v1/import): the same
// outcomes as `mag-server import`, a line per file as it is done, then the
// summary.
#include <gtest/gtest.h>
#include <httplib.h>
#include <unistd.h>
#include <zip.h>

#include <filesystem>

#include "support/server_process.h"
#include "tests/import/import_support.h"

namespace {

// Every request adds its own parameters with &, so this fixed part carries the company and
// registration the endpoint requires.
const std::string kTarget = "/v1/import?company=01&registration=244005621111";

// Each test gets a freshly prepared demo database and a scratch directory, both removed in
// TearDown, and starts its own ServerProcess with the options it needs.
class ImportEndpoint : public ::testing::Test {
 protected:
  void SetUp() override {
    database_ = TestDatabase("endpoint");
    PrepareDatabase(database_, {"--init-demo"});
    scratch_ = std::filesystem::temp_directory_path() / ("mag_endpoint_" + std::to_string(getpid()));
    std::filesystem::create_directories(scratch_);
  }
  void TearDown() override {
    DropTestDatabase(database_);
    std::filesystem::remove_all(scratch_);
  }
  // The shapes of documents real folders hold, in one archive.
  std::string ShapesArchive() const {
    // ZIP_TRUNCATE rebuilds the archive on every call, so the second POST below sends the same
    // entries as the first.
    const std::string archive = (scratch_ / "notas.zip").string();
    int error = 0;
    zip_t* zip = zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    // Only .xml files are added, under their bare file names; the server reports each one as
    // notas.zip:name.
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(MAG_TEST_DATA) + "/import-shapes")) {
      if (entry.path().extension() != ".xml") continue;
      zip_file_add(zip, entry.path().filename().c_str(), zip_source_file(zip, entry.path().c_str(), 0, -1),
                   0);
    }
    zip_close(zip);
    // The archive's bytes become the request body.
    return ReadText(archive);
  }
  std::string database_;
  std::filesystem::path scratch_;
};

TEST_F(ImportEndpoint, AnArchiveGetsALinePerFileThenTheSummary) {
  ServerProcess server(database_, {});
  httplib::Client http("127.0.0.1", server.port());
  http.set_read_timeout(60);
  const auto reply = http.Post(kTarget + "&file=notas.zip", ShapesArchive(), "application/zip");
  ASSERT_TRUE(reply);
  EXPECT_EQ(reply->status, 200);
  EXPECT_EQ(reply->get_header_value("Content-Type"), "application/x-ndjson");
  const std::string& body = reply->body;
  // Each expected line is searched on its own with its newline, so the order files finish in is
  // not checked, but the reason text must match exactly.
  const char* const lines[] = {
      R"j({"file":"notas.zip:nfe-conjugada.xml","outcome":"imported","reason":"1 item(ns) de serviço (ISSQN) deixado(s) de fora"})j",
      R"j({"file":"notas.zip:cte-cancelado-101.xml","outcome":"imported","reason":"cancelado pelo próprio arquivo"})j",
      R"j({"file":"notas.zip:nfe-latin1.xml","outcome":"imported","reason":""})j",
      R"j({"file":"notas.zip:nfe-utf8-invalido.xml","outcome":"refused","reason":"o byte 0xE9 na posição 1841 não é UTF-8 válido (o arquivo se declara UTF-8)"})j",
      R"j({"file":"notas.zip:cancelamento-nfe-antigo.xml","outcome":"cancelled","reason":"cancelamento da chave 35260411222333000262550010000002031102030407"})j",
  };
  for (const char* line : lines)
    EXPECT_NE(body.find(std::string(line) + "\n"), std::string::npos) << line << "\n" << body;
  // JSON escapes line breaks, so the \n sequences inside the summary's text field are two
  // characters each and add nothing to this count.
  EXPECT_EQ(std::count(body.begin(), body.end(), '\n'), 13) << body;  // 12 files and the summary
  // Only a prefix of the summary object is matched, with its keys in alphabetical order; the
  // fields after refused are left unchecked.
  EXPECT_NE(body.find(R"j({"summary":{"cancelled":5,"files":12,"ignored":0,"imported":8,"refused":1,)j"),
            std::string::npos)
      << body;
  EXPECT_NE(body.find(R"j("text":"arquivos: 12\nimportados: 8\natualizados: 0\ncancelados: 5\n)j"),
            std::string::npos)
      << body;
  // The same archive again changes nothing.
  const auto again = http.Post(kTarget + "&file=notas.zip", ShapesArchive(), "application/zip");
  ASSERT_TRUE(again);
  // On the repeat the eleven files already stored count as unchanged, while the one refused file
  // is refused again.
  EXPECT_NE(again->body.find(R"("imported":0,"refused":1,"service_items":1,"stopped":"","unchanged":11)"),
            std::string::npos)
      << again->body;
}

TEST_F(ImportEndpoint, OneDocumentAMagneticFileAndWrongRequests) {
  // The limit of 100000 bytes lets the last wrong case exceed it by exactly one byte.
  ServerProcess server(database_, {"--max-import-body", "100000"});
  httplib::Client http("127.0.0.1", server.port());
  const std::string xml = ReadText(Fixture("nfe-saida-dois-itens-frete.xml"));
  // The name with an accent and a space is percent-encoded in the query, and the reply's line must
  // give it back decoded.
  const auto one = http.Post(kTarget + "&file=" + httplib::detail::encode_query_param("saída 101.xml"), xml,
                             "application/xml");
  ASSERT_TRUE(one);
  EXPECT_EQ(one->status, 200);
  EXPECT_EQ(one->body.substr(0, one->body.find('\n')),
            R"({"file":"saída 101.xml","outcome":"imported","reason":""})");
  // A magnetic file to merge that the checker refuses.
  const auto merge = http.Post(kTarget + "&kind=magnetic&file=pdv.txt", "10 not a file\r\n", "text/plain");
  ASSERT_TRUE(merge);
  EXPECT_EQ(merge->status, 200);
  EXPECT_NE(merge->body.find(
                R"({"file":"pdv.txt","outcome":"refused","reason":"o arquivo não tem o registro 90"})"),
            std::string::npos)
      << merge->body;
  const struct {
    const char* name;
    std::string target;
    std::string body;
    int status;
    const char* says;
  } wrong[] = {
      {"no registration", "/v1/import?company=01", xml, 400, "pede a empresa e a inscrição"},
      {"unknown registration", "/v1/import?company=01&registration=999", xml, 400, "999"},
      {"no body", kTarget, "", 400, "recebe o arquivo no corpo do pedido"},
      {"unknown kind", kTarget + "&kind=photos", xml, 400,
       "o tipo (kind) 'photos' não é documents nem magnetic"},
      {"larger than --max-import-body", kTarget, std::string(100001, 'x'), 413, "larger than 100000 bytes"},
  };
  // Every wrong case is sent as application/octet-stream; each reply must carry its status and a
  // fragment of the reason.
  for (const auto& c : wrong) {
    const auto reply = http.Post(c.target, c.body, "application/octet-stream");
    ASSERT_TRUE(reply) << c.name;
    EXPECT_EQ(reply->status, c.status) << c.name << ": " << reply->body;
    EXPECT_NE(reply->body.find(c.says), std::string::npos) << c.name << ": " << reply->body;
  }
  // The endpoint only takes POST; a GET on the same target is answered 405.
  const auto get = http.Get(kTarget);
  ASSERT_TRUE(get);
  EXPECT_EQ(get->status, 405);
}

}  // namespace

namespace {

// Keeps what std::isalnum accepts and the bytes - . _, and writes every other byte as % with two
// uppercase hex digits, byte by byte, so a multibyte UTF-8 character becomes several escapes: ";"
// gives %3B and a newline %0A.
std::string PercentEncoded(const std::string& text) {
  static const char* const hex = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : text) {
    if (std::isalnum(c) || c == '-' || c == '.' || c == '_') {
      out += static_cast<char>(c);
    } else {
      out += '%';
      // High nibble first, then low: 0x3B gives '3' then 'B'.
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

TEST_F(ImportEndpoint, ANoteComesInWithTheCorrectionsSentBesideIt) {
  ServerProcess server(database_, {});
  httplib::Client http("127.0.0.1", server.port());
  http.set_read_timeout(60);
  const std::string note = ReadText(std::string(MAG_TEST_DATA) + "/correcoes/nfe-saida-ie-mg-invalida.xml");
  const std::string key = "35260411222333000262550010000001021102030404";
  // Each call posts the same note, with the CSV of corrections in the correcoes parameter.
  const auto send = [&](const std::string& csv) {
    return http.Post(kTarget + "&file=nota.xml&correcoes=" + PercentEncoded(csv), note, "application/xml");
  };
  // Refused, the line says what a correction needs.
  const auto refused = http.Post(kTarget + "&file=nota.xml", note, "application/xml");
  ASSERT_TRUE(refused);
  EXPECT_NE(
      refused->body.find(
          R"j({"file":"nota.xml","outcome":"refused","party":{"cnpj":"55666777000181","date":"2026-04-06","field":"inscricao-parte","ie":"0623079040018","key":")j" +
          key +
          R"j(","model":"55","name":"Mercado Bom Preco Ltda","number":"102","series":"1","uf":"MG"},"reason":"a inscrição estadual da outra parte, '0623079040018', não é válida em MG)j"),
      std::string::npos)
      << refused->body;
  // An unknown field name refuses the whole request with 400 and imports nothing, not even the
  // note.
  const auto faulty = send("chave;campo;valor;motivo\n" + key + ";telefone;1;x\n");
  ASSERT_TRUE(faulty);
  EXPECT_EQ(faulty->status, 400);
  EXPECT_NE(faulty->body.find("as correções (correcoes): linha 2: o campo 'telefone' não é inscricao-parte, "
                              "cnpj-parte ou uf-parte; nada foi importado"),
            std::string::npos)
      << faulty->body;
  const auto corrected =
      send("chave;campo;valor;motivo\n" + key + ";inscricao-parte;0623079040081;cadastro\n" +
           std::string(44, '9') + ";uf-parte;SP;engano\n");
  ASSERT_TRUE(corrected);
  EXPECT_NE(corrected->body.find(R"("file":"nota.xml","outcome":"imported")"), std::string::npos)
      << corrected->body;
  EXPECT_NE(
      corrected->body.find("correção não aplicada: correcoes, linha 3: nenhum documento desta importação "
                           "tem a chave " +
                           std::string(44, '9')),
      std::string::npos)
      << corrected->body;
  // The correction that was applied is stored against the note's key with its new registration.
  EXPECT_EQ(*sql::OpenSession(database_)
                 ->Query("SELECT DSVALOR FROM CORRECAOPARTE WHERE DSDOCUMENTO = '" + key + "'", {})
                 .rows.at(0)
                 .at(0),
            "0623079040081");
}

}  // namespace
