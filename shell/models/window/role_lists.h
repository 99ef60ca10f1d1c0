// The parts of a data specification dialog: lists of titles with multiple
// selection, each under its caption, and ">>" above "<<" between an
// available list and a role list.
#pragma once

#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QString>
#include <QVBoxLayout>

#include <tuple>

namespace malvexa::shell {

// The owner filters the list's events (entering a list clears the
// selections of its family).
inline QListWidget* RoleList(QObject* owner, const char* name) {
  auto* box = new QListWidget;
  box->setObjectName(QString::fromLatin1(name));
  box->setSelectionMode(QAbstractItemView::ExtendedSelection);
  box->installEventFilter(owner);
  return box;
}

inline QVBoxLayout* Labelled(const char* caption, QWidget* control) {
  auto* column = new QVBoxLayout;
  auto* label = new QLabel(QString::fromLatin1(caption));
  label->setBuddy(control);
  column->addWidget(label);
  column->addWidget(control, 1);
  return column;
}

template <typename Dialog>
QVBoxLayout* MoveButtons(Dialog* dialog, const char* add_name, const char* remove_name, void (Dialog::*add)(),
                         void (Dialog::*remove)()) {
  auto* column = new QVBoxLayout;
  column->addStretch(1);
  for (auto [name, caption, handler] : {std::tuple{add_name, ">>", add}, std::tuple{remove_name, "<<", remove}}) {
    auto* button = new QPushButton(QString::fromLatin1(caption));
    button->setObjectName(QString::fromLatin1(name));
    button->setFixedWidth(36);
    // A copy: clang 14 does not capture a structured binding.
    QObject::connect(button, &QPushButton::clicked, dialog, [dialog, slot = handler] { (dialog->*slot)(); });
    column->addWidget(button);
  }
  column->addStretch(1);
  return column;
}

}  // namespace malvexa::shell
