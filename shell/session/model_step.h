// The model step: the model chosen for a session and the settings of every
// model program, in an applied and an edited copy.
#pragma once

#include <string>

#include "shell/session/model_settings.h"

namespace malvexa::shell {

class Session;

class TStep4 {
 public:
  explicit TStep4(Session& session) : session_(session) {}

  TModelSettings Applied;
  TModelSettings Edited;

  void Initialise();  // defaults into Applied, then Revert
  void Revert();      // Edited := Applied; the page follows; BuildTree
  void Apply();       // Applied := Edited; BuildTree
  void BuildTree();   // the "Model" node from Applied
  // Drops titles that the data step no longer has (applied copy), then Revert.
  void SyncWithData();

  // The XW settings that the Model page and the XW file dialog set on the
  // edited copy.
  void SetXWGraphMode(int mode);
  void SetXWEnumerate(bool enumerate);
  void SetXWDatafile(const std::string& text, bool from_session);
  void SetXWStructzeroFile(const std::string& text, bool from_session);
  // Rows, columns and kind of the edited XW data file (a session network is
  // read from its transformed copy, written for the purpose and removed).
  void ReadXWDimensions();

  void WriteSection(const std::string& file_name);  // appends "[STEP4]"
  void ReadSection(const std::string& file_name);

 private:
  Session& session_;
};

}  // namespace malvexa::shell
