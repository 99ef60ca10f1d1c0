// The model pages' side of the main window: the model dialogs it opens,
// the runs of the model programs and the examination.
#include "shell/app/main_window_parts.h"

namespace malvexa::shell {
using namespace main_window_parts;

void TMainForm::SetBusy(bool busy) {
  if (busy) {
    run_busy_ = std::make_unique<BusyGuard>(this);
  } else {
    run_busy_.reset();
    // The window went back behind the running program whenever it was
    // clicked or activated; with the run over it comes to the front, with
    // the run's outcome.
    if (isVisible()) {
      raise();
      activateWindow();
    }
  }
}

void TMainForm::RunModel(int model_index) {
  switch (model_index) {
    case 0: BRun_MOPRALClick(*this, *this); break;
    case 1: BRun_Q7Click(*this, *this); break;
    case 2: BRunVARKELClick(*this, *this); break;
    case 3: BRun_TAVROClick(*this, *this); break;
    case 4: SRunButtonClick(*this, *this); break;
    case 5: BRun_XWClick(*this, *this); break;
    case 6: BRun_DrixClick(*this, *this); break;
    default: break;
  }
}

void TMainForm::OpenModelDialog(const std::string& dialog_name) {
  if (dialog_name == "TFTavro_dsp") {
    if (!tavro_data_dialog_) tavro_data_dialog_ = new TFTavro_dsp(*this, this);
    if (tavro_data_dialog_->exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
      Apply();
    }
  } else if (dialog_name == "TFtavro_msp") {
    if (!tavro_model_dialog_) tavro_model_dialog_ = new TFtavro_msp(*this, this);
    tavro_model_dialog_->ReloadRequested = true;
    tavro_model_dialog_->exec();
  } else if (dialog_name == "TFtavro_sim") {
    if (!tavro_simulation_dialog_) tavro_simulation_dialog_ = new TFtavro_sim(*this, this);
    tavro_simulation_dialog_->exec();
  } else if (dialog_name == "TFQ7_dsp") {
    TFQ7_dsp dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
      BuildCovItems(session_, true);
      Apply();
    }
  } else if (dialog_name == "TFQ7_msp") {
    TFQ7_msp dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      // The design file is written from the applied copy.
      model_page_->TakeEdits();
      EnableApply();
      Apply();
      q7WriteDesFile(session_);
    }
  } else if (dialog_name == "TMopralAdv") {
    TMopralAdv dialog(*this, this);
    if (dialog.exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
    }
  } else if (dialog_name == "TMopralIdf") {
    const auto [low, high] = model_page_->MopralVertexRange();
    mopral_idf_->SetVertexRange(low, high);
    if (mopral_idf_->exec() == QDialog::Accepted) {
      model_page_->TakeEdits();
      EnableApply();
    }
  } else if (dialog_name == "TXWSelectFile") {
    xw_select_->setMode(model_page_->XWFileMode());
    if (xw_select_->exec() == QDialog::Accepted) model_page_->XWFileChosen();
  } else if (dialog_name == "TXWSpecify") {
    TXWSpecify dialog(*this, this);
    dialog.exec();  // its OK enables Apply itself
  } else if (dialog_name == "TSSpecifyLE" || dialog_name == "TSSpecifyBI") {
    // Whatever the dialog's result, the page is taken and Apply enabled.
    if (dialog_name == "TSSpecifyLE") {
      TSSpecifyLE dialog(*this, this);
      dialog.exec();
    } else {
      TSSpecifyBI dialog(*this, this);
      dialog.exec();
    }
    model_page_->TakeEdits();
    EnableApply();
  }
}

void TMainForm::BExamineClick() {
  const ExaminationResult examination = RunExamination(*this, *this);
  if (examination.show) examination_form_->ShowExamination(examination);
}

}  // namespace malvexa::shell
