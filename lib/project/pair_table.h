// A table of counts over ordered pairs of actors (a, b), both 1..n, in one
// flat block: the shared-partner and two-path tables of the model core.
// Entries [a][a] carry no meaning.
#pragma once

#include <cstdint>
#include <vector>

namespace malvexa {

class PairTable {
 public:
  bool empty() const { return counts_.empty(); }
  int actors() const { return stride_ - 1; }
  // Sized for n actors and zero-filled; kept as it is when already sized.
  void Allocate(int n) {
    if (!counts_.empty() && stride_ == n + 1) return;
    stride_ = n + 1;
    counts_.assign(static_cast<std::size_t>(stride_) * stride_, 0);
  }
  void Release() {
    counts_.clear();
    counts_.shrink_to_fit();
    stride_ = 0;
  }
  void Clear() { counts_.assign(counts_.size(), 0); }
  int32_t& operator()(int a, int b) { return counts_[static_cast<std::size_t>(a) * stride_ + b]; }
  int32_t operator()(int a, int b) const { return counts_[static_cast<std::size_t>(a) * stride_ + b]; }
  int32_t* Row(int a) { return &counts_[static_cast<std::size_t>(a) * stride_]; }
  const int32_t* Row(int a) const { return &counts_[static_cast<std::size_t>(a) * stride_]; }

 private:
  int stride_ = 0;
  std::vector<int32_t> counts_;
};

}  // namespace malvexa
