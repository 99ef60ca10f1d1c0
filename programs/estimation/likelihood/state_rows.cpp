#include "programs/estimation/likelihood/state_rows.h"

#include <algorithm>
#include <cstddef>

#include "lib/model/tie_changes.h"
#include "programs/estimation/likelihood/change_chain.h"

namespace malvexa {

namespace {

// The time of element e as the walks order them: the start before all.
double TimeOf(const ChangeChain& c, int e) { return e == 0 ? -1.0 : c.timepoints[static_cast<std::size_t>(e)]; }

void Flip(uint64_t* row, int b) { row[b >> 6] ^= uint64_t{1} << (b & 63); }

}  // namespace

bool ChainStateRows::Open(const ModelSpecification& spec) {
  const ChangeChain& c = Chain;
  const TieBits& bits = c.StateBits;
  const int n = spec.NumberOfActors;
  const bool known = c.SetUp() && ChainStateKnown(spec) && c.State.Position <= c.Available &&
                     c.State.Position != 1 && c.State.ExtraCount == 0;
  if (!known || !TieBitsCurrent(spec, bits) || !bits.plain_values || !spec.TwoPathTablesWanted ||
      c.ActorElements.size() != static_cast<std::size_t>(n) + 1) {
    return false;
  }
  words_ = bits.words;
  actors_ = bits.actors;
  out_ = bits.out.data();
  in_ = bits.in.data();
  const auto W = static_cast<std::size_t>(words_);
  const std::size_t keys = 2 * (static_cast<std::size_t>(n) + 1);
  if (made_.size() != keys) {
    made_.assign(keys, Made{});
    walk_ = 0;
  }
  // Every row a walk can make has room of its own, so that the rows given
  // out stay where they are.
  if (rows_.size() < keys * W) rows_.resize(keys * W);
  if (onTopRows_.size() < kOnTopRows * W) onTopRows_.resize(kOnTopRows * W);
  ++walk_;
  rowsUsed_ = 0;
  kept_ = c.State.Position;
  keptTime_ = TimeOf(c, kept_);
  point_ = -1;
  pointTime_ = -2.0;
  ++at_;
  return true;
}

void ChainStateRows::At(int p, int count, const int* onI, const int* onJ) {
  const ChangeChain& c = Chain;
  onTopUsed_ = 0;
  failed_ = false;
  const double t = p >= 0 && p <= c.Available ? TimeOf(c, p) : -2.0;
  if (count > kMostOnTop || t < pointTime_ || (t == pointTime_ && p != point_)) {
    failed_ = true;
    return;
  }
  if (p != point_) ++at_;
  point_ = p;
  pointTime_ = t;
  onTop_ = count;
  std::copy_n(onI, count, onI_);
  std::copy_n(onJ, count, onJ_);
}

void ChainStateRows::Make(uint64_t* row, int actor, bool out, int32_t& next) {
  const ChangeChain& c = Chain;
  const auto W = static_cast<std::size_t>(words_);
  std::copy_n((out ? out_ : in_) + static_cast<std::size_t>(actor) * W, W, row);
  // The changes after the earlier of the kept state and the point, up to
  // the later, toggle the row; `next` is the first change after the point.
  // The lists are short: one pass over the whole list, without a branch on
  // which changes lie between.
  const bool keptFirst = keptTime_ < pointTime_;
  const double early = keptFirst ? keptTime_ : pointTime_;
  const double late = keptFirst ? pointTime_ : keptTime_;
  const int earlyElement = keptFirst ? kept_ : point_;
  const int lateElement = keptFirst ? point_ : kept_;
  const auto a = static_cast<std::size_t>(actor);
  const double* times = c.ActorTimes[a].data();
  const int32_t* ties = c.ActorTies[a].data();
  const auto size = static_cast<int32_t>(c.ActorTimes[a].size());
  int32_t upto = 0;
  for (int32_t x = 0; x < size; ++x) {
    const double t = times[x];
    // A time shared with an end cannot tell the side, but for that end.
    if (t == early || t == late) [[unlikely]] {
      const int e = c.ActorElements[a][static_cast<std::size_t>(x)];
      if ((t == early && e != earlyElement) || (t == late && e != lateElement)) {
        failed_ = true;
        return;
      }
    }
    const int32_t other = out ? ties[x] : -ties[x];
    const uint64_t flip = (t > early) & (t <= late) & (other > 0);
    const int32_t b = other > 0 ? other : 0;
    row[b >> 6] ^= flip << (b & 63);
    upto += t <= pointTime_ ? 1 : 0;
  }
  next = upto;
}

void ChainStateRows::Advance(uint64_t* row, int actor, bool out, int32_t& next) {
  const ChangeChain& c = Chain;
  const auto a = static_cast<std::size_t>(actor);
  const double* times = c.ActorTimes[a].data();
  const int32_t* ties = c.ActorTies[a].data();
  const auto size = static_cast<int32_t>(c.ActorTimes[a].size());
  for (; next < size; ++next) {
    const double t = times[next];
    if (t > pointTime_) return;
    if (t == pointTime_ && c.ActorElements[a][static_cast<std::size_t>(next)] != point_) [[unlikely]] {
      failed_ = true;
      return;
    }
    const int32_t other = out ? ties[next] : -ties[next];
    if (other > 0) Flip(row, other);
  }
}

const uint64_t* ChainStateRows::Row(int actor, bool out) {
  const auto W = static_cast<std::size_t>(words_);
  if (actor < 1 || actor > actors_ || point_ < 0) {
    failed_ = true;
    return onTopRows_.data();
  }
  Made& made = made_[2 * static_cast<std::size_t>(actor) + (out ? 1 : 0)];
  uint64_t* row;
  if (made.walk != walk_) {
    made.walk = walk_;
    made.slot = rowsUsed_++;
    made.at = at_;
    row = rows_.data() + static_cast<std::size_t>(made.slot) * W;
    Make(row, actor, out, made.next);
  } else {
    row = rows_.data() + static_cast<std::size_t>(made.slot) * W;
    // Mostly asked for again at the same point.
    if (made.at != at_) {
      made.at = at_;
      Advance(row, actor, out, made.next);
    }
  }
  // Ties on top that touch the row go onto a copy of it.
  bool touched = false;
  for (int x = 0; x < onTop_; ++x) touched = touched || (out ? onI_[x] : onJ_[x]) == actor;
  if (!touched) return row;
  if (onTopUsed_ == kOnTopRows) {
    failed_ = true;
    return row;
  }
  uint64_t* copy = onTopRows_.data() + static_cast<std::size_t>(onTopUsed_++) * W;
  std::copy_n(row, W, copy);
  for (int x = 0; x < onTop_; ++x) {
    if (onI_[x] == onJ_[x]) continue;
    if (out && onI_[x] == actor) Flip(copy, onJ_[x]);
    if (!out && onJ_[x] == actor) Flip(copy, onI_[x]);
  }
  return copy;
}

}  // namespace malvexa
