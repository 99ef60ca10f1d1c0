// What the window tests share: finding a control by its name, and a user
// interface whose answers the test scripts.
#pragma once

#include <gtest/gtest.h>

#include <QObject>
#include <QString>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/model/model_core_globals.h"
#include "platform/user_interface.h"
#include "programs/estimation/estimation_globals.h"

namespace malvexa::testing {

template <typename T>
T* Child(const QObject& parent, const char* name) {
  T* child = parent.findChild<T*>(QString::fromLatin1(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Answers every question with `answer` and keeps the questions; `on_process`,
// when set, is called at every ProcessMessages with the number of calls so
// far.
struct ScriptedAnswers : platform::UserInterface {
  bool answer = false;
  std::vector<std::string> questions;
  int process_calls = 0;
  std::function<void(int)> on_process;
  void ProcessMessages() override {
    ++process_calls;
    if (on_process) on_process(process_calls);
  }
  void ShowMessage(std::string_view) override {}
  bool AskYesNo(std::string_view question) override {
    questions.emplace_back(question);
    return answer;
  }
};

// The four request flags, for comparing them at once.
struct RequestFlags {
  bool stop, setN, endPhase2, changeTheta;
  bool operator==(const RequestFlags&) const = default;
};

inline RequestFlags CurrentRequests() {
  return {ModelCore.UserStop, Estimation.UserSetN, Estimation.UserEndPhase2, Estimation.UserChangeTheta};
}

inline void ResetRequests() {
  ModelCore.UserStop = false;
  Estimation.reset();
}

}  // namespace malvexa::testing
