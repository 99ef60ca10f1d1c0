// The selection step: which actors take part in the analyses.
#pragma once

#include <string>

namespace malvexa::shell {

class Session;

struct SelectionCopy {
  int SelectionKind = 0;  // 0 all actors, 1 range, 2 calculated variable, 3 attribute
  std::string RangeText;
  std::string CalcNetwork;  // network title
  int CalcVariable = 0;     // 0 indegree, 1 outdegree
  std::string CalcCriterion;
  std::string AttribFileTitle;
  std::string AttribFileName;  // file name without directory
  int AttribIndex = 0;         // 1-based; -1 after a selection of another kind was applied
  std::string AttribCriterion;
};

class TStep3 {
 public:
  explicit TStep3(Session& session) : session_(session) {}

  SelectionCopy Applied;
  SelectionCopy Edited;

  void Initialise();
  // Checks the edited copy ("Range syntax error", ...) through the session's
  // prompt and applies it; returns whether the checks passed.
  bool Apply();
  void Revert();
  void BuildTree();
  void SyncWithData();

  void WriteSection(const std::string& file_name);  // appends
  void ReadSection(const std::string& file_name);

 private:
  Session& session_;
};

}  // namespace malvexa::shell
