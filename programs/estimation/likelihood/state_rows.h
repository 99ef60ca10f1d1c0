// Rows of the ties of the change chain's states, each made from the kept
// network (the state just after Chain.State.Position) and the changes in
// between, which the actors' lists of elements give: a trial that computes
// a few elements of a long stretch reads the rows that those need, and the
// network stays where it is.
#pragma once

#include <cstdint>
#include <vector>

#include "lib/model/gains.h"
#include "lib/project/model_specification.h"

namespace malvexa {

class ChainStateRows final : public TieRowSource {
 public:
  static constexpr int kMostOnTop = 2;
  // Starts a walk along the chain: whether rows can be made, the kept state
  // known, without ties on top of it, with bits that hold it and every tie
  // value 0 or 1. The rows made in an earlier walk are forgotten.
  bool Open(const ModelSpecification& spec);
  // The state just after chain element p, with `count` ties (onI[x], onJ[x])
  // toggled on top of it (at most kMostOnTop). Each call's p lies no
  // earlier than the last one's in the walk; the rows asked for after it
  // hold until the next call.
  void At(int p, int count, const int* onI, const int* onJ);
  const uint64_t* Out(int actor) override { return Row(actor, true); }
  const uint64_t* In(int actor) override { return Row(actor, false); }
  // A row asked for since At could not be made (an actor out of range, more
  // rows than room, time points that do not tell which changes lie between,
  // a point earlier than the one before): what was read from the rows is
  // not to be used.
  bool failed() const { return failed_; }
  int words() const { return words_; }

 private:
  // A row made in this walk: at the walk's last point but for the ties on
  // top, with the place in its actor's list of the first change after it.
  struct Made {
    uint64_t walk = 0;
    int32_t slot = 0;
    int32_t next = 0;
    // The call of At it was last moved to.
    int32_t at = 0;
  };
  const uint64_t* Row(int actor, bool out);
  // The row at the point from the kept state; its `next`.
  void Make(uint64_t* row, int actor, bool out, int32_t& next);
  // The row moved on from an earlier point of the walk to this one.
  void Advance(uint64_t* row, int actor, bool out, int32_t& next);

  const uint64_t* out_ = nullptr;
  const uint64_t* in_ = nullptr;
  int words_ = 0;
  int actors_ = 0;
  int kept_ = 0;
  double keptTime_ = 0;
  int point_ = 0;
  double pointTime_ = 0;
  int32_t at_ = 0;
  int onTop_ = 0;
  int onI_[kMostOnTop] = {};
  int onJ_[kMostOnTop] = {};
  bool failed_ = false;
  uint64_t walk_ = 0;
  std::vector<Made> made_;
  std::vector<uint64_t> rows_;
  int32_t rowsUsed_ = 0;
  // Rows with the ties on top, for one choice: the actor's two and two per
  // partner, as many partners as the weights from rows take.
  static constexpr int kOnTopRows = 2 + 2 * 32;
  std::vector<uint64_t> onTopRows_;
  int onTopUsed_ = 0;
};

}  // namespace malvexa
