// The four dialogs of the Transformation page: network recodings (Tst2rec),
// actor attribute recodings (Tst2RecAct), network missing codes (TMissings)
// and the symmetry choice (Tst2SymmTr). Each is created once and reused:
// Activate loads it from the transformation step's edited copy, OK stores
// into it (for the rows the page has selected) and enables Apply. The
// handlers are public so that tests drive a dialog without its modal loop.
#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

#include <string>
#include <vector>

#include "shell/session/transformation_step.h"
#include "shell/session/window/shell_window.h"

class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace malvexa::shell {

// A recoding as the lists show it: two blanks, From padded to 9 characters,
// To padded to 13, then New; a long number keeps one blank after it so that
// the line still reads back word by word.
std::string RecodingLine(const TRecode& recode);
// A list line read back by its blank-separated words (From, To, New);
// throws ConversionError for a word that is no number.
TRecode ReadRecodingLine(const std::string& line);
// Whether a new recoding from..to overlaps a listed one f..t: shared bounds,
// or a listed bound strictly inside the new range. A range inside or equal
// to a listed one does not overlap.
bool RecodingOverlaps(double from, double to, double f, double t);

// What both recoding dialogs share: the sorted list of recodings, Add,
// Remove, the changed flag and OK.
class RecodingDialog : public QDialog {
 public:
  // Clears the changed flag, lists the stored recodings and resets the
  // entry fields to 0.
  void Activate();
  // Adds the entry fields' recoding unless To is below From, it overlaps a
  // listed one, or the list is full (messages through the prompt).
  void AddClick();
  // Deletes the selected lines.
  void RemoveClick();
  // A click in the list: Remove is enabled exactly when a line is selected.
  void ListClick();
  // Stores the list when something changed, then closes with OK; a list that
  // cannot be stored is told and the dialog stays open.
  void OkClick();
  void CancelClick();

  bool Changed() const { return changed_; }
  QStringList Lines() const;

 protected:
  RecodingDialog(ShellWindow& window, QWidget* parent);
  // Lays out the captions, the three entry fields, the list and the buttons.
  void BuildLayout(QWidget* from, QWidget* to, QWidget* new_value);

  virtual std::vector<TRecode> Stored() const = 0;
  virtual void Store(const std::vector<TRecode>& recodes) = 0;
  virtual void ResetEntries() = 0;
  // The entry fields as a recoding; throws ConversionError.
  virtual TRecode Entries() const = 0;

  ShellWindow& window_;

 private:
  QListWidget* list_ = nullptr;
  QPushButton* remove_ = nullptr;
  bool changed_ = false;
};

// Network recodings: whole numbers from spin edits (From and To 0-999,
// New 0-100), stored for every selected network row.
class Tst2rec : public RecodingDialog {
 public:
  explicit Tst2rec(ShellWindow& window, QWidget* parent = nullptr);

 protected:
  std::vector<TRecode> Stored() const override;
  void Store(const std::vector<TRecode>& recodes) override;
  void ResetEntries() override;
  TRecode Entries() const override;

 private:
  QSpinBox* from_;
  QSpinBox* to_;
  QSpinBox* new_value_;
};

// Actor attribute recodings: real numbers typed in edits ("," read as "."),
// stored for every selected attribute of the selected actor attribute file.
class Tst2RecAct : public RecodingDialog {
 public:
  explicit Tst2RecAct(ShellWindow& window, QWidget* parent = nullptr);

 protected:
  std::vector<TRecode> Stored() const override;
  void Store(const std::vector<TRecode>& recodes) override;
  void ResetEntries() override;
  TRecode Entries() const override;

 private:
  // One real-valued entry field with its last text that read as a number.
  struct RealField {
    QLineEdit* edit = nullptr;
    QString last_valid;
  };
  // After every change: commas become points; a text that is no number
  // gets back the last valid one, the caret one place to the left.
  void EditChange(RealField& field);

  RealField from_;
  RealField to_;
  RealField new_value_;
  bool correcting_ = false;
};

// Missing-value codes of networks (whole numbers 0-999), stored for every
// selected network row as one text, each code followed by a blank.
class TMissings : public QDialog {
 public:
  explicit TMissings(ShellWindow& window, QWidget* parent = nullptr);

  // Lists the codes of the first selected network row and offers 9.
  void Activate();
  void AddClick();
  void RemoveClick();
  void ListClick();
  void OkClick();
  void CancelClick();

  bool Changed() const { return changed_; }
  QStringList Lines() const;

 private:
  ShellWindow& window_;
  QListWidget* list_;
  QSpinBox* code_;
  QPushButton* remove_;
  bool changed_ = false;
};

// The symmetry choice of the first selected network row; OK always stores.
class Tst2SymmTr : public QDialog {
 public:
  explicit Tst2SymmTr(ShellWindow& window, QWidget* parent = nullptr);

  // Checks the radio button of the first selected network row's choice.
  void Activate();
  // A radio button's click: its code (0-3) becomes the pending one.
  void ChoiceClick(int symmetry);
  void OkClick();
  void CancelClick();

  int PendingSymmetry() const { return pending_; }

 private:
  ShellWindow& window_;
  std::vector<QRadioButton*> choices_;
  int pending_ = 0;
};

}  // namespace malvexa::shell
