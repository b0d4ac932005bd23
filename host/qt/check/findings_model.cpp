/*
 * Tree model over a shared CheckOutcome: top rows are its groups, and children are indices into
 * report.problems. An index's internalId tells its level: 0 for a group's row, group + 1 for a
 * child, so parent() needs nothing but the id. shown_ and has_more_ run parallel to the groups;
 * SetOutcome sets them and ShowMore grows them. A group's children are its shown findings plus one
 * "more" row while has_more_ holds. Rows change only inside reset, insert and remove signals, so a
 * view stays in step.
 */
#include "host/qt/check/findings_model.h"

#include <QBrush>
#include <QColor>
#include <algorithm>

#include "host/qt/check/check_words.h"
#include "lib/layout/field_labels.h"

namespace qtfront {

FindingsModel::FindingsModel(QObject* parent) : QAbstractItemModel(parent) {}

// Each rule starts with at most kBatch rows: 2,500 findings give shown 1000 with a "more" row
// (1001 children); 800 give 800 and no "more" row.
void FindingsModel::SetOutcome(std::shared_ptr<const checking::CheckOutcome> outcome) {
  beginResetModel();
  outcome_ = std::move(outcome);
  shown_.clear();
  has_more_.clear();
  if (outcome_) {
    for (const checking::FindingGroup& group : outcome_->groups) {
      const int size = static_cast<int>(group.problems.size());
      shown_.push_back(std::min(kBatch, size));
      has_more_.push_back(size > kBatch);
    }
  }
  endResetModel();
}

int FindingsModel::GroupSize(int group) const {
  return static_cast<int>(outcome_->groups[static_cast<std::size_t>(group)].problems.size());
}

const layout::Problem* FindingsModel::ProblemAt(const QModelIndex& index) const {
  // Group rows carry id 0; a child at or past Shown is the "more" row and has no finding.
  if (!index.isValid() || index.internalId() == 0) return nullptr;
  const int group = static_cast<int>(index.internalId()) - 1;
  if (index.row() >= Shown(group)) return nullptr;
  // A group holds indices into report.problems, not the problems themselves.
  const std::size_t problem =
      outcome_->groups[static_cast<std::size_t>(group)].problems[static_cast<std::size_t>(index.row())];
  return &outcome_->report.problems[problem];
}

bool FindingsModel::IsMoreRow(const QModelIndex& index) const {
  if (!index.isValid() || index.internalId() == 0) return false;
  const int group = static_cast<int>(index.internalId()) - 1;
  // The "more" row is the one just after the shown findings, and exists only while has_more_
  // holds.
  return has_more_[static_cast<std::size_t>(group)] && index.row() == Shown(group);
}

void FindingsModel::ShowMore(const QModelIndex& index) {
  if (!index.isValid()) return;
  // Takes a rule's row (id 0, its row is the group) or any of its children.
  const int group = index.internalId() == 0 ? index.row() : static_cast<int>(index.internalId()) - 1;
  const auto g = static_cast<std::size_t>(group);
  const int shown = shown_[g], size = GroupSize(group);
  if (shown >= size) return;
  const int more = std::min(kBatch, size - shown);
  const QModelIndex parent = this->index(group, 0);
  // The batch goes in before the "more" row, which leaves with the last batch.
  if (shown + more == size) {
    // Trace with 2,500 findings: the first call inserts rows 1000-1999 and the "more" row moves to
    // 2000; the second has 500 left, reaches the size, so the "more" row at 2000 is removed before
    // rows 2000-2499 are inserted.
    beginRemoveRows(parent, shown, shown);
    has_more_[g] = false;
    endRemoveRows();
  }
  beginInsertRows(parent, shown, shown + more - 1);
  shown_[g] += more;
  endInsertRows();
  // The "more" row now sits at the new shown count and its text counts fewer findings left, so its
  // cells are redrawn.
  if (has_more_[g]) {
    const QModelIndex row = this->index(shown_[g], 0, parent);
    emit dataChanged(row, row.siblingAtColumn(kColumns - 1));
  }
}

QModelIndex FindingsModel::index(int row, int column, const QModelIndex& parent) const {
  if (!outcome_ || row < 0 || column < 0 || column >= kColumns) return {};
  if (!parent.isValid()) {
    // A group's row is created with id 0.
    return row < static_cast<int>(outcome_->groups.size()) ? createIndex(row, column, quintptr{0})
                                                           : QModelIndex();
  }
  // Only a group's row has children, and rowCount bounds them, the "more" row included.
  if (parent.internalId() != 0 || row >= rowCount(parent)) return {};
  return createIndex(row, column, static_cast<quintptr>(parent.row()) + 1);
}

QModelIndex FindingsModel::parent(const QModelIndex& child) const {
  if (!child.isValid() || child.internalId() == 0) return {};
  return createIndex(static_cast<int>(child.internalId()) - 1, 0, quintptr{0});
}

int FindingsModel::rowCount(const QModelIndex& parent) const {
  if (!outcome_) return 0;
  if (!parent.isValid()) return static_cast<int>(outcome_->groups.size());
  // Children hang from column 0 of a group only; findings have none.
  if (parent.internalId() != 0 || parent.column() != 0) return 0;
  return Shown(parent.row()) + (has_more_[static_cast<std::size_t>(parent.row())] ? 1 : 0);
}

int FindingsModel::columnCount(const QModelIndex&) const { return kColumns; }

QVariant FindingsModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
  static const char* const kTitles[kColumns] = {"Gravidade / linha", "Regra", "Achados",   "Linhas",
                                                "Registro",          "Campo", "Documento", "Descrição"};
  return QString::fromUtf8(kTitles[section]);
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
  if (!outcome_ || !index.isValid()) return {};
  // Group rows, then finding rows; anything left under a group is the "more" row.
  if (index.internalId() == 0) return GroupData(index.row(), index.column(), role);
  if (const layout::Problem* problem = ProblemAt(index)) return FindingData(*problem, index.column(), role);
  // The "more" row.
  if (role != Qt::DisplayRole) return {};
  const int group = static_cast<int>(index.internalId()) - 1;
  const int left = GroupSize(group) - Shown(group);
  // Example with 1,500 left: "mais 1.500 achados: clique duplo para mostrar os próximos 1.000".
  if (index.column() == kWhat) return QString::fromUtf8("…");
  if (index.column() == kText) {
    return "mais " + Thousands(left) + (left == 1 ? " achado" : " achados") +
           QString::fromUtf8(": clique duplo para mostrar os próximos ") + Thousands(std::min(kBatch, left));
  }
  return {};
}

QVariant FindingsModel::GroupData(int group, int column, int role) const {
  const checking::FindingGroup& g = outcome_->groups[static_cast<std::size_t>(group)];
  const bool error = g.rule->severity == layout::Severity::Error;
  // Errors in dark red; any other severity is drawn as a warning in dark brown.
  if (role == Qt::ForegroundRole && column == kWhat)
    return QBrush(error ? QColor(0xB0, 0x00, 0x00) : QColor(0x80, 0x60, 0x00));
  if (role == Qt::TextAlignmentRole && (column == kFindings || column == kLines))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  // The tooltip repeats the rule's full words, which the column may not have room for.
  if (role == Qt::ToolTipRole && column == kText)
    return QString::fromUtf8(g.rule->words.data(), g.rule->words.size());
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    case kWhat: return SeverityWord(g.rule->severity);
    case kRule: return QString::fromUtf8(g.rule->name.data(), g.rule->name.size());
    case kFindings: return Thousands(static_cast<long long>(g.problems.size()));
    case kLines: return Thousands(g.lines);
    case kText: return QString::fromUtf8(g.rule->words.data(), g.rule->words.size());
    default: return {};
  }
}

QVariant FindingsModel::FindingData(const layout::Problem& p, int column, int role) const {
  if (role == Qt::TextAlignmentRole && (column == kWhat || column == kLines))
    return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
  if (role == Qt::ToolTipRole && (column == kText || column == kDocument))
    return FileText(column == kText ? p.words : p.document);
  if (role != Qt::DisplayRole) return {};
  switch (column) {
    // A line above 0 shows its number; otherwise the finding is of the file as a whole.
    case kWhat: return p.line > 0 ? "linha " + Thousands(p.line) : QString("arquivo");
    // A count shows only when the finding covers more than one line.
    case kLines: return p.count > 1 ? Thousands(p.count) : QString();
    case kRegister: return QString::fromStdString(p.register_type);
    case kField: return QString::fromStdString(layout::FieldLabel(p.field));
    case kDocument: return FileText(p.document);
    case kText: return FileText(p.words);
    default: return {};
  }
}

}  // namespace qtfront
