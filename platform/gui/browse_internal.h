#pragma once
// Internal: the Qt model and the cell editor behind a browse, shared by its files. Not for the
// windows' code.
#include <QAbstractTableModel>
#include <QPointer>
#include <QStyledItemDelegate>

#include "platform/base/text.h"
#include "platform/gui/browse.h"

class QLineEdit;

namespace vivuz::gui {

// The scroll bar's positions: the thumb at 0 stands on the first row of the order, at
// kThumbRange on the last.
inline constexpr int kThumbRange = 1000;

// ---- Model: the rows on screen. ----

class BrowseModel : public QAbstractTableModel {
 public:
  BrowseModel(Browse* b, QObject* parent) : QAbstractTableModel(parent), b_(b) {}
  int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->rowCount(); }
  int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : b_->columnCount(); }

  QVariant data(const QModelIndex& i, int role) const override {
    if (!i.isValid() || i.row() >= b_->rowCount() || i.column() >= b_->columnCount()) return {};
    const auto& row = b_->rows_[static_cast<size_t>(i.row())];
    const auto& col = *b_->columns_[static_cast<size_t>(i.column())];
    switch (role) {
      // A number shows its digits, right-aligned, without the blanks that pad it to its width; a
      // text without the blanks that pad it to its field's length.
      case Qt::DisplayRole: {
        const std::string& cell = row.cells[static_cast<size_t>(i.column())];
        return qs(col.isNumber() ? allTrim(cell) : col.fieldType_ == 'C' ? trim(cell) : cell);
      }
      case Qt::EditRole: {
        const std::string& cell = row.cells[static_cast<size_t>(i.column())];
        return qs(col.isNumber() ? allTrim(cell) : trim(cell));
      }
      case Qt::ForegroundRole: {
        QColor c = paletteColor(row.colors[static_cast<size_t>(i.column())].fg);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      case Qt::BackgroundRole: {
        QColor c = paletteColor(row.colors[static_cast<size_t>(i.column())].bg);
        return c.isValid() ? QVariant(QBrush(c)) : QVariant();
      }
      case Qt::TextAlignmentRole: return static_cast<int>(col.align_);
      default: return {};
    }
  }

  QVariant headerData(int section, Qt::Orientation o, int role) const override {
    if (o != Qt::Horizontal || section < 0 || section >= b_->columnCount()) return {};
    const auto& col = *b_->columns_[static_cast<size_t>(section)];
    if (role == Qt::DisplayRole) return qs(col.heading_);
    if (role == Qt::ToolTipRole && !col.tooltip_.empty()) return qtLines(col.tooltip_);
    return {};
  }

  Qt::ItemFlags flags(const QModelIndex& i) const override {
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (!i.isValid() || !b_->editable_) return f;
    const auto& col = *b_->columns_[static_cast<size_t>(i.column())];
    if (col.set_ && !(col.protect_ && col.protect_())) f |= Qt::ItemIsEditable;
    return f;
  }

  bool setData(const QModelIndex& i, const QVariant& v, int role) override {
    if (role != Qt::EditRole || !i.isValid()) return false;
    b_->writeCell(i.row(), i.column(), us(v.toString()));
    return true;
  }

  void reset() {
    beginResetModel();
    endResetModel();
  }
  void rowChanged(int row) { emit dataChanged(index(row, 0), index(row, columnCount() - 1)); }

 private:
  Browse* b_;
};

// ---- Cell editor: the rules of the column's field. ----

class CellDelegate : public QStyledItemDelegate {
 public:
  CellDelegate(Browse* b, QObject* parent);

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& i) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& i) const override;
  void destroyEditor(QWidget* editor, const QModelIndex& i) const override;

  QWidget* openEditor() const { return open_; }
  // The open editor is offered (browse.h): the user has not opened it himself.
  void offer() { offered_ = open_; }

  // Stores what the open editor holds (keep) or drops it, and closes the editor.
  void finish(bool keep);

 protected:
  bool eventFilter(QObject* o, QEvent* ev) override;

 private:
  static constexpr const char* kColumn = "vivuzColumn";
  // A date's text with the blanks of its mask, as an entry field reads it.
  static QString typed(const QLineEdit* e);
  // An event of the offered editor: true when it chose a cell or opened this one.
  bool offeredEvent(QEvent* ev);
  Browse* b_;
  mutable QPointer<QWidget> open_;
  QPointer<QWidget> offered_;
};

}  // namespace vivuz::gui
