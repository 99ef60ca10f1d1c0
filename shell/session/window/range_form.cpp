/*
 * Turns a range text into a sorted list of actor numbers, lets the user change it by clicking
 * numbers beside a drawn network, and writes it back as text on OK. Activation reads the
 * selection, fills the network list and draws the first network; choosing another network replaces
 * only the grid. The grid's picture asks the form for cell texts and highlights through callbacks,
 * so a click changes the selection and requests a repaint. Networks and transformations come from
 * the applied copies of the steps, while the range text is read from and written to the edited
 * copy.
 */
#include "shell/session/window/range_form.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "shell/controls/dialog_caption.h"
#include "platform/qt/window_text.h"
#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/window/busy_guard.h"
#include "shell/session/window/network_view.h"

namespace malvexa::shell {
namespace {

// The largest actor number a session can have.
constexpr int kMaxActorNumber = 1000;

QString Q(const std::string& text) { return FromFileText(text); }

const SeparatorSet& WordSeparators() {
  static const SeparatorSet separators(" \t");
  return separators;
}

// A line beginning with "$" is a comment of the data file, never a row.
bool IsCommentLine(const std::string& line) { return !line.empty() && line[0] == '$'; }

// Recodings chain: each one tests the value the earlier ones left; the
// value is then rounded to a whole number, halves to the even neighbour.
double RoundedValue(const std::string& word, const TTransformation& transformation) {
  double x = StrToFloatAny(word);
  // With the recodes 1 to 2 into 3 and then 3 to 3 into 5, the word 2 ends as 5. Rounding comes
  // last, so 2.5 is tested as 2.5 and does not fall in 1 to 2.
  for (const TRecode& recode : transformation.Recodes) {
    if (recode.FromValue <= x && x <= recode.ToValue) x = recode.NewValue;
  }
  return std::nearbyint(x) + 0.0;  // + 0.0: no "-0" in a cell
}

std::vector<double> MissingCodes(const std::string& text) {
  std::vector<double> codes;
  const SeparatorSet blank(" ");
  const int count = WordCount(text, blank);
  for (int k = 1; k <= count; ++k) codes.push_back(StrToFloatAny(ExtractWord(k, text, blank)));
  return codes;
}

// The symmetry transformation of the transformed copies, on the first
// `size` rows and columns of a square matrix of side `side`: for every pair
// below (i, j) and above (j, i) the diagonal, the first test that holds
// decides.
void Symmetrise(std::vector<double>& m, int side, int size, int symmetry, const std::string& missings) {
  // Indexes count from 1 and the stride is side, not size: with side 5, at(2, 1) is element 5.
  auto at = [&](int i, int j) -> double& { return m[static_cast<std::size_t>(i - 1) * side + (j - 1)]; };
  if (symmetry == 3) {
    // Symmetry 3 transposes. Taking only j < i visits each pair once; a pass over all cells would
    // swap every pair back.
    for (int i = 2; i <= size; ++i) {
      for (int j = 1; j < i; ++j) std::swap(at(i, j), at(j, i));
    }
    return;
  }
  if (symmetry != 1 && symmetry != 2) return;
  const std::vector<double> codes = MissingCodes(missings);
  auto missing = [&](double x) { return std::find(codes.begin(), codes.end(), x) != codes.end(); };
  const bool to_maximum = symmetry == 1;
  for (int i = 2; i <= size; ++i) {
    for (int j = 1; j < i; ++j) {
      double& below = at(i, j);
      double& above = at(j, i);
      const bool below_wins = to_maximum ? below > above : below < above;
      const bool above_wins = to_maximum ? above > below : above < below;
      // The order of the tests matters. With symmetry 1, below 1 and above 9 both become 9, but
      // when 9 is a missing code the test on above comes first and both become 1.
      if (below_wins || missing(above)) {
        above = below;
      } else if (above_wins || missing(below)) {
        below = above;
      }
    }
  }
}

}  // namespace

std::vector<int> ReadRangeSelection(const std::string& range_text) {
  std::vector<int> selection;
  auto add = [&](int actor) {
    if (actor >= 1 && actor <= kMaxActorNumber) selection.push_back(actor);
  };
  std::size_t start = 0;
  // The test is <= because a text ending in a comma leaves start at its size; that last part is
  // empty and is skipped, and start then passes the end.
  while (start <= range_text.size()) {
    std::size_t end = range_text.find(',', start);
    if (end == std::string::npos) end = range_text.size();
    const std::string part = Trim(std::string_view(range_text).substr(start, end - start));
    start = end + 1;
    if (part.empty()) continue;
    const std::size_t dash = part.find('-');
    if (dash == std::string::npos) {
      add(StrToInt(part));
      continue;
    }
    // The first dash splits the part, so a leading minus is taken as the dash and never as a sign.
    const int first = StrToInt(Trim(std::string_view(part).substr(0, dash)));
    const int last = StrToInt(Trim(std::string_view(part).substr(dash + 1)));
    // The bounds are clamped before the loop, so 1-2000000000 takes 1000 steps, not two thousand
    // million.
    for (int actor = std::max(first, 1); actor <= std::min(last, kMaxActorNumber); ++actor) add(actor);
  }
  // The other methods search the selection by bisection and need it ascending without duplicates:
  // "5, 1-3, 2" is collected as 5, 1, 2, 3, 2 and becomes 1, 2, 3, 5.
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  return selection;
}

// Expects an ascending list without duplicates. The blanks around the dash are trimmed again by
// ReadRangeSelection, so the text reads back as the same selection.
std::string RangeTextOf(const std::vector<int>& selection) {
  std::string text;
  std::size_t k = 0;
  while (k < selection.size()) {
    std::size_t last = k;
    while (last + 1 < selection.size() && selection[last + 1] == selection[last] + 1) ++last;
    if (!text.empty()) text += ',';
    text += std::to_string(selection[k]);
    if (last > k) text += " - " + std::to_string(selection[last]);
    k = last + 1;
  }
  return text;
}

TRangeForm::TRangeForm(ShellWindow& window, QWidget* parent) : QDialog(parent), window_(window) {
  setObjectName("RangeForm");
  setWindowTitle("Select Range");
  networks_ = new QComboBox(this);
  networks_->setObjectName("selectNetwork");
  networks_->setMinimumWidth(220);
  auto* label = new QLabel("Select network:", this);
  label->setBuddy(networks_);
  scroll_ = new QScrollArea(this);
  scroll_->setObjectName("ScrollBox");
  scroll_->setBackgroundRole(QPalette::Base);
  auto* ok = new QPushButton("OK", this);
  ok->setObjectName("BOK");
  ok->setDefault(true);
  auto* cancel = new QPushButton("Cancel", this);
  cancel->setObjectName("BCancel");
  cancel->setAutoDefault(false);

  auto* top = new QHBoxLayout;
  top->addWidget(label);
  top->addWidget(networks_);
  top->addStretch(1);
  auto* bottom = new QHBoxLayout;
  bottom->addStretch(1);
  bottom->addWidget(ok);
  bottom->addWidget(cancel);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(scroll_, 1);
  layout->addLayout(bottom);

  // The activated signal comes only from a choice by the user, so filling the list in FormActivate
  // does not draw through here. Errors are caught because an exception must not pass through Qt's
  // event handling.
  connect(networks_, &QComboBox::activated, this, [this](int index) {
    try {
      selectNetworkChange(index);
    } catch (const std::exception& error) {
      window_.prompt().Warn(error.what());
    }
  });
  connect(ok, &QPushButton::clicked, this, [this] { BOKClick(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  resize(620, 560);
  KeepCaptionWhole(*this);
}

TRangeForm::~TRangeForm() = default;

// The result of exec is not needed, since BOKClick has already written the range text on OK. An
// exception from FormActivate leaves before exec, so no window appears.
void TRangeForm::Execute() {
  FormActivate();
  exec();
  Release();
}

void TRangeForm::FormActivate() {
  BusyGuard busy(this);
  Release();
  // The range text is read first: a text that does not read opens nothing.
  selection_ = ReadRangeSelection(window_.session().step3.Edited.RangeText);
  networks_->clear();
  for (const TDatafile& network : window_.session().step1.Applied.Networks) networks_->addItem(Q(network.Title));
  if (networks_->count() > 0) {
    networks_->setCurrentIndex(0);
    drawNetwork(1);
  }
}

void TRangeForm::selectNetworkChange(int index) {
  BusyGuard busy(this);
  // The old grid goes first, so a network that cannot be read leaves an empty box and not the
  // previous network under the new name. The selection is untouched.
  Release();
  drawNetwork(index + 1);
}

void TRangeForm::drawNetwork(int network) {
  const Session& session = window_.session();
  const DataStepCopy& data = session.step1.Applied;
  if (network < 1 || network > data.NetworkCount()) return;
  const std::string& file = data.Networks[network - 1].FileName;
  const TTransformation& transformation = session.step2.Applied.Network(network);

  std::vector<std::string> lines;
  platform::TextFile in(file);
  in.Reset();
  while (!in.Eof()) {
    std::string line = in.ReadLine();
    if (!IsCommentLine(line)) lines.push_back(std::move(line));
  }
  in.Close();
  // The first line that is not blank sets the size: "0 1 1" gives a 3 by 3 drawing, however many
  // lines follow. Without such a line n stays 0 and the grid is empty.
  int n = 0;
  for (const std::string& line : lines) {
    if (Trim(line).empty()) continue;
    n = WordCount(line, WordSeparators());
    break;
  }

  std::vector<double> values(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<char> filled(values.size(), 0);
  if (session.step2.GetSymmetry(network) == 0) {
    int r = 0;
    for (const std::string& line : lines) {
      if (Trim(line).empty()) continue;
      if (++r > n) break;  // the drawing is n by n
      const int words = std::min(n, WordCount(line, WordSeparators()));
      for (int c = 1; c <= words; ++c) {
        const std::size_t cell = static_cast<std::size_t>(r - 1) * n + (c - 1);
        values[cell] = RoundedValue(ExtractWord(c, line, WordSeparators()), transformation);
        filled[cell] = 1;
      }
    }
  } else {
    // Every line is a row, the empty ones too; a cell that no word filled
    // is 0, as in the transformed copies.
    const int rows = static_cast<int>(lines.size());
    // The working square must hold every line as well as n columns. Five lines whose first has
    // three words give side 5; the symmetry works on all five rows, and the first 3 by 3 cells are
    // drawn.
    const int side = std::max(rows, n);
    std::vector<double> m(static_cast<std::size_t>(side) * side, 0.0);
    for (int r = 1; r <= rows; ++r) {
      const std::string& line = lines[r - 1];
      const int words = std::min(side, WordCount(line, WordSeparators()));
      for (int c = 1; c <= words; ++c) {
        m[static_cast<std::size_t>(r - 1) * side + (c - 1)] =
            RoundedValue(ExtractWord(c, line, WordSeparators()), transformation);
      }
    }
    // Runs on values already recoded and rounded, so the missing codes are compared with the
    // results and not with the words in the file.
    Symmetrise(m, side, rows, transformation.Symmetry, transformation.Missings);
    for (int r = 1; r <= n; ++r) {
      for (int c = 1; c <= n; ++c) {
        values[static_cast<std::size_t>(r - 1) * n + (c - 1)] = m[static_cast<std::size_t>(r - 1) * side + (c - 1)];
      }
    }
    std::fill(filled.begin(), filled.end(), 1);
  }

  // The members are set only after reading and conversion have succeeded, so an exception above
  // leaves the released, empty state.
  network_ = network;
  n_ = n;
  values_ = std::move(values);
  filled_ = std::move(filled);

  auto* content = new QWidget;
  content->setObjectName("GridContent");
  constexpr int cell = MatrixPicture::kCell;
  buttons_ = NumberButtons(content, n, cell, 0, false);
  const std::vector<QPushButton*> rows = NumberButtons(content, n, 0, cell, true);
  buttons_.insert(buttons_.end(), rows.begin(), rows.end());
  for (std::size_t k = 0; k < buttons_.size(); ++k) {
    // The column buttons come first, then the row buttons, so the remainder gives the actor for
    // both: with n = 3, buttons 0 and 3 both stand for actor 1.
    const int actor = static_cast<int>(k % static_cast<std::size_t>(n)) + 1;
    connect(buttons_[k], &QPushButton::clicked, this, [this, actor] { buttonClick(actor); });
  }
  picture_ = new MatrixPicture(n, n, Qt::black, content);
  picture_->setObjectName("Picture");
  picture_->move(cell, cell);
  picture_->cell_text = [this](int r, int c) { return CellText(r, c); };
  picture_->highlighted = [this](int r, int c) { return Highlighted(r, c); };
  // The scroll area does not resize its widget by default, so the content needs its full size
  // here: the picture plus one cell for the buttons on each axis.
  content->resize(cell + picture_->width(), cell + picture_->height());
  scroll_->setWidget(content);
}

void TRangeForm::Release() {
  // The scroll box's widget owns the buttons and the picture; a new widget
  // starts at the origin.
  buttons_.clear();
  picture_ = nullptr;
  // takeWidget hands ownership back, so the content must be deleted here; with no widget it gives
  // null, which delete accepts.
  delete scroll_->takeWidget();
  values_.clear();
  filled_.clear();
  // With n_ at 0 every cell lies out of range, so CellText and Highlighted no longer index the
  // cleared vectors.
  n_ = 0;
  network_ = 0;
}

bool TRangeForm::isSelected(int actor) const {
  return std::binary_search(selection_.begin(), selection_.end(), actor);
}

// Selected actors beyond the drawn network have no button here; they stay selected and are written
// on OK.
void TRangeForm::buttonClick(int actor) {
  if (isSelected(actor)) {
    unselectValue(actor);
  } else {
    selectValue(actor);
  }
}

void TRangeForm::selectValue(int actor) {
  // Inserting at the upper bound keeps the order. The actor must not be selected yet, which
  // buttonClick checks, or it would be listed twice.
  selection_.insert(std::upper_bound(selection_.begin(), selection_.end(), actor), actor);
  Repaint();
}

void TRangeForm::unselectValue(int actor) {
  const auto found = std::lower_bound(selection_.begin(), selection_.end(), actor);
  if (found != selection_.end() && *found == actor) selection_.erase(found);
  Repaint();
}

void TRangeForm::Repaint() {
  if (picture_) picture_->update();
}

QString TRangeForm::CellText(int row, int column) const {
  if (row < 1 || row > n_ || column < 1 || column > n_) return {};
  const std::size_t cell = static_cast<std::size_t>(row - 1) * n_ + (column - 1);
  return filled_[cell] ? Q(FloatToStrPoint(values_[cell])) : QString();
}

bool TRangeForm::Highlighted(int row, int column) const {
  // Both actors must be selected, so choosing 2 and 4 marks (2, 2), (2, 4), (4, 2) and (4, 4).
  return row >= 1 && row <= n_ && column >= 1 && column <= n_ && isSelected(row) && isSelected(column);
}

void TRangeForm::BOKClick() {
  Session& session = window_.session();
  // The edited text must be set before ShowEdited, which would otherwise show the old range.
  session.step3.Edited.RangeText = RangeTextOf(selection_);
  window_.EnableApply();
  session.ShowEdited(3);  // the Selection page's range box follows
  accept();
}

}  // namespace malvexa::shell
