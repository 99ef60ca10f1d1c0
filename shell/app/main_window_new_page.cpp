// The New page of the main window: how a session starts.
#include "shell/app/main_window_parts.h"

namespace malvexa::shell {
using namespace main_window_parts;

// The first two choices enable Apply as soon as they are clicked, while the third goes through
// EStartfileExit, which asks for an existing file first. new_page_ is created without a parent
// here; the other widgets become its children through the layouts.
void TMainForm::BuildNewPage() {
  new_page_ = new QWidget;
  new_page_->setObjectName(QStringLiteral("TSNew"));
  auto* title = new QLabel(QStringLiteral("Welcome to Malvexa"));
  title->setObjectName(QStringLiteral("LWelcome"));
  QFont big = title->font();
  big.setPointSizeF(big.pointSizeF() * 1.8);
  big.setBold(true);
  title->setFont(big);
  auto* version = new QLabel(QString::fromLatin1(kProgramVersion));
  version->setObjectName(QStringLiteral("LVersion"));
  QFont bold = version->font();
  bold.setPointSizeF(bold.pointSizeF() * 1.4);
  bold.setBold(true);
  version->setFont(bold);
  auto* line1 = new QLabel(QStringLiteral("An open software system for"));
  auto* line2 = new QLabel(QStringLiteral("the advanced statistical analysis of social networks"));

  auto* group = new QGroupBox(QStringLiteral("Start Malvexa"));
  group->setObjectName(QStringLiteral("GBStart"));
  RNewsession = new QRadioButton(QStringLiteral("Start with &new session"));
  RNewsession->setObjectName(QStringLiteral("RNewsession"));
  RLastsession = new QRadioButton(QStringLiteral("&Open last used session: "));
  RLastsession->setObjectName(QStringLiteral("RLastsession"));
  ROpen = new QRadioButton(QStringLiteral("Open &previously used session:"));
  ROpen->setObjectName(QStringLiteral("ROpen"));
  EStartfile = new QLineEdit;
  EStartfile->setObjectName(QStringLiteral("EStartfile"));
  auto* browse = new QPushButton(QStringLiteral("..."));
  browse->setObjectName(QStringLiteral("BBrowse"));
  // The width of the three dots plus 24 pixels for the button's frame, fixed so that the spare
  // width of the row goes to the file name.
  browse->setFixedWidth(browse->fontMetrics().horizontalAdvance(QStringLiteral("...")) + 24);
  // clicked comes from the user only, not from setChecked, so BBrowseClick can check ROpen without
  // running EStartfileExit on the old name.
  connect(RNewsession, &QRadioButton::clicked, this, [this] { EnableApply(); });
  connect(RLastsession, &QRadioButton::clicked, this, [this] { EnableApply(); });
  connect(ROpen, &QRadioButton::clicked, this, [this] { Guarded([&] { EStartfileExit(); }); });
  // Emitted on Return and when the field loses the focus, so leaving it is enough to have a typed
  // name checked.
  connect(EStartfile, &QLineEdit::editingFinished, this, [this] { Guarded([&] { EStartfileExit(); }); });
  connect(browse, &QPushButton::clicked, this, [this] { Guarded([&] { BBrowseClick(); }); });
  auto* grid = new QGridLayout(group);
  grid->addWidget(RNewsession, 0, 0, 1, 3);
  grid->addWidget(RLastsession, 1, 0, 1, 3);
  grid->addWidget(ROpen, 2, 0, 1, 3);
  grid->addWidget(EStartfile, 3, 1);
  grid->addWidget(browse, 3, 2);
  // The radio buttons span all three columns; the empty first column indents the file row by 16
  // pixels.
  grid->setColumnMinimumWidth(0, 16);
  grid->setColumnStretch(1, 1);

  auto* layout = new QVBoxLayout(new_page_);
  // Spare height is shared 1 to 2 with the stretch at the end: of 300 pixels, 100 go above the
  // title and 200 below the group.
  layout->addStretch(1);
  layout->addWidget(title, 0, Qt::AlignHCenter);
  layout->addWidget(version, 0, Qt::AlignHCenter);
  layout->addSpacing(12);
  layout->addWidget(line1, 0, Qt::AlignHCenter);
  layout->addWidget(line2, 0, Qt::AlignHCenter);
  layout->addSpacing(24);
  auto* centred = new QHBoxLayout;
  centred->addStretch(1);
  centred->addWidget(group, 4);
  centred->addStretch(1);
  layout->addLayout(centred);
  layout->addStretch(2);
}

// Runs both when ROpen is clicked and when the name is finished, so the two may come in either
// order. It only ever enables Apply: a name that is not found leaves the button as it was.
void TMainForm::EStartfileExit() {
  if (ROpen->isChecked() && Exists(EStartfile->text().trimmed().toStdString())) EnableApply();
}

void TMainForm::BBrowseClick() {
  // Done before the dialog opens, so the choice stays on ROpen even when the dialog is cancelled.
  ROpen->setChecked(true);
  FileDialogOptions options = SessionDialog(session_.dirs, "Open session");
  options.must_exist = true;
  const std::optional<std::string> chosen = files_.OpenFileName(options);
  if (!chosen) return;
  EStartfile->setText(Q(*chosen));
  // With the cursor at the end, a long path shows its file name rather than its first directories.
  EStartfile->setCursorPosition(static_cast<int>(EStartfile->text().size()));
  EnableApply();
}

}  // namespace malvexa::shell
