#pragma once
// The rows the dialogs of the separate programs end with: a line for what went wrong, and the
// buttons. Only Qt is needed here, as in title_bar.h.
#include <QBoxLayout>
#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include <initializer_list>

namespace vivuz::gui {

// A dark red, wrapped line, empty until something goes wrong.
inline QLabel* messageLine(QWidget* owner) {
  auto* message = new QLabel(owner);
  message->setStyleSheet("color: #a00000");
  message->setWordWrap(true);
  return message;
}

// The message line at the end of the layout (its text is short: notice_line.h keeps a long one
// readable).
inline QLabel* addMessageLine(QWidget* owner, QBoxLayout* layout) {
  QLabel* message = messageLine(owner);
  layout->addWidget(message);
  return message;
}

// The dialog's own buttons `left` on the left; on the right its default button `okCaption`
// (returned) and "Odustani", which rejects the dialog.
inline QPushButton* addButtonRow(QDialog* dialog, QBoxLayout* layout, const QString& okCaption,
                                 std::initializer_list<QPushButton*> left = {}) {
  auto* buttons = new QHBoxLayout;
  for (QPushButton* b : left) buttons->addWidget(b);
  auto* ok = new QPushButton(okCaption, dialog);
  ok->setDefault(true);
  auto* cancel = new QPushButton("Odustani", dialog);
  buttons->addStretch();
  buttons->addWidget(ok);
  buttons->addWidget(cancel);
  layout->addLayout(buttons);
  QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
  return ok;
}

}  // namespace vivuz::gui
