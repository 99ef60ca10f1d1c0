// A rectangular array of fixed rank in one flat block, indexed from 0 in
// every dimension. Resizing keeps the entries that the new shape still covers
// and zero-fills the new ones, so a project's arrays can be sized again
// without losing what the readers stored.
#pragma once

#include <sys/mman.h>

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace malvexa {

// The storage of the arrays. A large one (a project's data tables reach
// hundreds of megabytes) is asked for in large pages, which the system maps
// with a small fraction of the page faults that its first touch would cost
// in small ones.
template <typename T>
struct DataAllocator {
  using value_type = T;
  static constexpr std::size_t kLargePage = std::size_t{2} << 20;
  // Below this an array is left to the usual allocation.
  static constexpr std::size_t kLargeArray = 8 * kLargePage;

  DataAllocator() = default;
  template <typename U>
  explicit DataAllocator(const DataAllocator<U>&) {}

  T* allocate(std::size_t count) {
    const std::size_t bytes = count * sizeof(T);
    if (bytes < kLargeArray) return std::allocator<T>{}.allocate(count);
    const std::size_t rounded = (bytes + kLargePage - 1) / kLargePage * kLargePage;
    void* storage = std::aligned_alloc(kLargePage, rounded);
    if (storage == nullptr) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    ::madvise(storage, rounded, MADV_HUGEPAGE);  // a hint: its failure changes nothing
#endif
    return static_cast<T*>(storage);
  }
  void deallocate(T* storage, std::size_t count) {
    if (count * sizeof(T) < kLargeArray) return std::allocator<T>{}.deallocate(storage, count);
    std::free(storage);
  }
  friend bool operator==(const DataAllocator&, const DataAllocator&) { return true; }
};

template <typename T, std::size_t Rank>
class DenseArray {
 public:
  using Extents = std::array<int, Rank>;

  const Extents& extents() const { return extents_; }
  int extent(std::size_t dimension) const { return extents_[dimension]; }
  std::size_t size() const { return data_.size(); }
  bool empty() const { return data_.empty(); }
  T* data() { return data_.data(); }
  const T* data() const { return data_.data(); }

  template <typename... Index>
  T& operator()(Index... index) {
    static_assert(sizeof...(Index) == Rank);
    return data_[Offset({static_cast<std::size_t>(index)...})];
  }
  template <typename... Index>
  const T& operator()(Index... index) const {
    static_assert(sizeof...(Index) == Rank);
    return data_[Offset({static_cast<std::size_t>(index)...})];
  }

  void Resize(const Extents& new_extents) {
    if (new_extents == extents_ && !data_.empty()) return;
    std::size_t total = 1;
    for (int e : new_extents) total *= static_cast<std::size_t>(e > 0 ? e : 0);
    std::vector<T, DataAllocator<T>> resized(total, T{});
    Extents overlap{};
    bool any = total > 0 && !data_.empty();
    for (std::size_t d = 0; d < Rank; ++d) {
      overlap[d] = new_extents[d] < extents_[d] ? new_extents[d] : extents_[d];
      if (overlap[d] <= 0) any = false;
    }
    const std::array<std::size_t, Rank> old_strides = strides_;
    extents_ = new_extents;
    ComputeStrides();
    if (any) CopyOverlap(resized, old_strides, overlap);
    data_.swap(resized);
  }

  void Release() {
    data_.clear();
    data_.shrink_to_fit();
    extents_ = Extents{};
    strides_ = {};
  }

 private:
  // The last dimension is contiguous: no multiplication for it.
  std::size_t Offset(const std::array<std::size_t, Rank>& index) const {
    // An index past its extent would silently address another entry: the
    // test builds stop there.
    // Through the tables' own storage: a checked build does not inline the
    // tables' indexing, and this is every access to a project's data.
    const std::size_t* const at = index.data();
    for (std::size_t d = 0; d < Rank; ++d) assert(at[d] < static_cast<std::size_t>(extents_.data()[d]));
    const std::size_t* const strides = strides_.data();
    std::size_t offset = at[Rank - 1];
    for (std::size_t d = 0; d + 1 < Rank; ++d) offset += at[d] * strides[d];
    return offset;
  }

  void ComputeStrides() {
    std::size_t stride = 1;
    for (std::size_t d = Rank; d-- > 0;) {
      strides_[d] = stride;
      stride *= static_cast<std::size_t>(extents_[d] > 0 ? extents_[d] : 0);
    }
  }

  // Copies the overlapping box, one innermost run at a time.
  void CopyOverlap(std::vector<T, DataAllocator<T>>& target, const std::array<std::size_t, Rank>& old_strides,
                   const Extents& overlap) const {
    std::array<int, Rank> index{};
    const std::size_t run = static_cast<std::size_t>(overlap[Rank - 1]);
    while (true) {
      std::size_t from = 0;
      std::size_t to = 0;
      for (std::size_t d = 0; d + 1 < Rank; ++d) {
        from += static_cast<std::size_t>(index[d]) * old_strides[d];
        to += static_cast<std::size_t>(index[d]) * strides_[d];
      }
      for (std::size_t k = 0; k < run; ++k) target[to + k] = data_[from + k];
      std::size_t d = Rank - 1;
      while (true) {
        if (d == 0) return;
        --d;
        if (++index[d] < overlap[d]) break;
        index[d] = 0;
      }
    }
  }

  Extents extents_{};
  std::array<std::size_t, Rank> strides_{};
  std::vector<T, DataAllocator<T>> data_;
};

}  // namespace malvexa
