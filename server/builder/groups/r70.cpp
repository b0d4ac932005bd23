// Register 70: the transport documents, by date and number as written.
#include "lib/layout/document_rules.h"
#include "server/builder/document_rows.h"
#include "server/builder/register_groups.h"
#include "server/builder/register_models.h"

namespace server {

// Transport documents come from `g.sources.bills`, not the notes. `g.where` is not used, and its
// filters are rebuilt here in SQL.
void Build70(const GroupContext& g) {
  // Only the informant's own rows; the book, the states and, for a file that
  // undoes operations, the documents of operations that did not take place.
  std::vector<sql::Param> params = PeriodParams(g);
  // The parameters are copied by name from the documents' parameters, next to the period ones.
  for (const sql::Param& p : g.params)
    if (p.name == "LIVRO" || p.name == "UFS" || p.name == "SOCANC") params.push_back(p);
  // The number is sorted by its last six digits (1234567 sorts as 234567), then by NRSEQCONHEC to
  // settle ties within a day.
  g.session.QueryEach(
      "SELECT c.NRCNPJPART, c.CDINSCPART, c.DTDOCUMENTO, c.SGESTADOPART, c.CDMODELO, c.CDSERIE, c.NRCONHEC,"
      " c.IDENTSAI, c.IDSITUACAO, c.CDSUBSERIE, c.CDCFOP, c.VRTOTAL, c.VRBASEICMS, c.VRICMS, c.VRISENTAS,"
      " c.VROUTRAS, c.IDFRETE FROM " +
          g.sources.bills +
          " c WHERE c.CDEMPRESA = :EMP AND c.CDINSCESTA = :IE AND c.DTDOCUMENTO BETWEEN :INI AND :FIM"
          " AND (CAST(:LIVRO AS VARCHAR(10)) IS NULL OR c.CDLIVROMAG = :LIVRO)" +
          StatesFilter("c.SGESTADOPART") +
          " AND (CAST(:SOCANC AS VARCHAR(1)) IS NULL OR c.IDSITUACAO IN ('S', 'X'))"
          " ORDER BY c.DTDOCUMENTO, CAST(c.NRCONHEC AS BIGINT) % 1000000, c.NRSEQCONHEC",
      params, [&](const sql::Row& row) {
        // The head is filled by hand because these columns are not kDocumentColumns, so Head(row)
        // cannot read them.
        DocumentHead doc;
        doc.cnpj = sql::Str(row[0]);
        doc.ie = sql::Str(row[1]);
        doc.date = sql::Str(row[2]);
        doc.uf = sql::Str(row[3]);
        doc.model = sql::Str(row[4]);
        doc.series = sql::Str(row[5]);
        doc.number = sql::Str(row[6]);
        // Any direction other than "E", empty included, is taken as an exit.
        doc.direction = sql::Str(row[7]) == "E" ? 'E' : 'S';
        // An empty situation becomes a space.
        doc.situation = sql::Str(row[8]).empty() ? ' ' : sql::Str(row[8])[0];
        // Exits are issued by the informant ('P'), entries by a third party ('T').
        doc.issuer = doc.direction == 'S' ? 'P' : 'T';
        bool known = false;
        // The model must be one of kModels70. Otherwise the file is refused, naming the document.
        for (const auto& m : kModels70) known = known || m == doc.model;
        if (!known) throw FileRefused(Describe(doc) + ": o registro 70 não leva o modelo " + doc.model + ".");
        const std::string freight = sql::Str(row[16]);
        if (!layout::ValidFreight(freight))
          throw FileRefused(Describe(doc) + ": o frete '" + freight +
                            "' não é 1 (CIF), 2 (FOB) ou 0 (outros).");
        Reg70Values v{sql::Str(row[9]),  sql::Str(row[10]), sql::Int(row[11]), sql::Int(row[12]),
                      sql::Int(row[13]), sql::Int(row[14]), sql::Int(row[15]), freight[0]};
        // The document's party and CFOP are checked against the informant's state. A non-empty
        // text is the reason for the refusal.
        if (const std::string problem = DocumentProblem(doc, v.cfop, g.informant.uf); !problem.empty())
          throw FileRefused(Describe(doc) + ": " + problem + ".");
        // A document without values keeps its subseries, CFOP and freight, and every amount
        // becomes zero.
        if (WithoutValues(doc)) v = Reg70Values{v.subseries, v.cfop, 0, 0, 0, 0, 0, v.freight};
        g.put(LineOf(doc, "70", [&] { return g.lines.R70(doc, v); }));
      });
}

}  // namespace server
