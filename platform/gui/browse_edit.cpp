// Editing a cell: its editor takes what the column's field takes, a value that does not fit the
// field is never stored, an open editor is stored or dropped before the rows are read again, and
// an editor the window opened by itself gives way to the cell the user chooses (browse.h).
#include <QCoreApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTableView>

#include "platform/gui/browse.h"
#include "platform/gui/browse_internal.h"
#include "platform/gui/fields.h"

namespace vivuz::gui {

// ---- Cell editor: the rules of the column's field. ----

CellDelegate::CellDelegate(Browse* b, QObject* parent) : QStyledItemDelegate(parent), b_(b) {
  QObject::connect(this, &QAbstractItemDelegate::closeEditor, this, [this] { open_ = nullptr; });
}

QWidget* CellDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&, const QModelIndex& i) const {
  auto* e = new QLineEdit(parent);
  const BrowseColumn& col = b_->columnAt(i.column());
  if (col.fieldType_) guardEntry(e, {.type = col.fieldType_, .len = col.fieldLen_, .dec = col.fieldDec_});
  e->setProperty(kColumn, i.column());
  open_ = e;
  return e;
}

void CellDelegate::setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& i) const {
  auto* e = qobject_cast<QLineEdit*>(editor);
  if (!e) return QStyledItemDelegate::setModelData(editor, model, i);
  model->setData(i, typed(e), Qt::EditRole);
}

void CellDelegate::destroyEditor(QWidget* editor, const QModelIndex& i) const {
  if (editor == open_) open_ = nullptr;
  QStyledItemDelegate::destroyEditor(editor, i);
}

void CellDelegate::finish(bool keep) {
  QPointer<QWidget> e = open_;
  if (!e) return;
  if (keep) emit commitData(e);
  if (e) emit closeEditor(e, keep ? NoHint : RevertModelCache);
}

bool CellDelegate::offeredEvent(QEvent* ev) {
  switch (ev->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
      // A click on the cell chooses it: the editor nobody asked for closes, nothing stored.
      offered_ = nullptr;
      finish(false);
      return true;
    case QEvent::KeyPress: {
      const auto* k = static_cast<QKeyEvent*>(ev);
      offered_ = nullptr;
      switch (k->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return true;  // the user opens the cell: it is his now
        case Qt::Key_Left:
        case Qt::Key_Right: {
          // The cell beside is chosen, as on a closed cell.
          QPointer<QWidget> view = qobject_cast<QWidget*>(parent());
          finish(false);
          if (view) {
            QKeyEvent again(QEvent::KeyPress, k->key(), k->modifiers(), k->text());
            QCoreApplication::sendEvent(view, &again);
          }
          return true;
        }
        default: return false;  // typed into, or moved in: an editor as any other
      }
    }
    default: return false;
  }
}

bool CellDelegate::eventFilter(QObject* o, QEvent* ev) {
  auto* e = qobject_cast<QLineEdit*>(o);
  if (e && e == offered_ && offeredEvent(ev)) return true;
  if (e && e == open_ && ev->type() == QEvent::KeyPress) {
    const int k = static_cast<QKeyEvent*>(ev)->key();
    if (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Tab || k == Qt::Key_Backtab) {
      // A value the field cannot hold: the user stays in the cell, told why.
      if (b_->refused(e->property(kColumn).toInt(), us(typed(e)), e)) return true;
      finish(true);
      return true;
    }
  }
  // Leaving the cell for another control of the window stores it as Enter would, or keeps
  // the user in it.
  if (e && e == open_ && ev->type() == QEvent::FocusOut) {
    const auto reason = static_cast<QFocusEvent*>(ev)->reason();
    if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
        b_->refused(e->property(kColumn).toInt(), us(typed(e)), e)) {
      backInto(e);
      return true;
    }
  }
  return QStyledItemDelegate::eventFilter(o, ev);
}

QString CellDelegate::typed(const QLineEdit* e) { return e->inputMask().isEmpty() ? e->text() : e->displayText(); }

// ---- Browse ----

bool Browse::editCell(const std::string& text) {
  if (!editable_ || rows_.empty()) return false;
  if (preEdit_) preEdit_();
  if (rows_.empty()) return false;
  const auto& col = *columns_[static_cast<size_t>(curCol_)];
  if (!col.set_ || (col.protect_ && col.protect_())) return false;
  if (refused(curCol_, text, view_)) return false;
  writeCell(cur_, curCol_, text);
  if (postEdit_) postEdit_();
  return true;
}

bool Browse::fits(int col, const std::string& text) const {
  if (col < 0 || col >= columnCount()) return false;
  const BrowseColumn& c = *columns_[static_cast<size_t>(col)];
  return !c.fieldType_ || fieldValue(c.fieldType_, c.fieldLen_, c.fieldDec_, text).has_value();
}

bool Browse::refused(int col, const std::string& text, QWidget* at) const {
  if (fits(col, text)) return false;
  const BrowseColumn* c = col >= 0 && col < columnCount() ? columns_[static_cast<size_t>(col)].get() : nullptr;
  std::optional<std::string> why;
  if (c && c->fieldType_) why = entryProblem(c->fieldType_, c->fieldLen_, c->fieldDec_, text);
  refuse(at, why.value_or(refusal::kNumberTooWide));
  return true;
}

bool Browse::keepEdit() {
  auto* e = qobject_cast<QLineEdit*>(cellEditor());
  if (!e) return true;
  const QString shown = e->inputMask().isEmpty() ? e->text() : e->displayText();
  if (refused(e->property("vivuzColumn").toInt(), us(shown), e)) {
    e->setFocus(Qt::OtherFocusReason);
    return false;
  }
  endEdit(true);
  return true;
}

QWidget* Browse::cellEditor() const {
  auto* d = static_cast<CellDelegate*>(delegate_.data());
  return d ? d->openEditor() : nullptr;
}

void Browse::endEdit(bool keep) {
  if (auto* d = static_cast<CellDelegate*>(delegate_.data())) d->finish(keep);
}

void Browse::offerCell() {
  if (auto* d = static_cast<CellDelegate*>(delegate_.data())) d->offer();
}

void Browse::enter() {
  if (rows_.empty()) return;
  if (!editable_) {
    if (onSelect_) onSelect_();
    return;
  }
  if (preEdit_) preEdit_();
  if (rows_.empty()) return;
  const auto& col = *columns_[static_cast<size_t>(curCol_)];
  if (!col.set_ || (col.protect_ && col.protect_())) return;
  auto* view = static_cast<QTableView*>(view_.data());
  auto* model = static_cast<BrowseModel*>(model_.data());
  if (view && model) view->edit(model->index(cur_, curCol_));
}

void Browse::writeCell(int row, int col, const std::string& text) {
  if (row < 0 || row >= rowCount() || col < 0 || col >= columnCount()) return;
  const auto& c = *columns_[static_cast<size_t>(col)];
  if (!c.set_) return;
  area_->goTo(rows_[static_cast<size_t>(row)].rec);
  c.set_(text);
  rows_[static_cast<size_t>(row)] = readRow();
  area_->goTo(rows_[static_cast<size_t>(cur_)].rec);
  if (auto* model = static_cast<BrowseModel*>(model_.data())) model->rowChanged(row);
}

}  // namespace vivuz::gui
