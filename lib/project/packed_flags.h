// A rectangular array of flags of fixed rank, one bit per flag, indexed from 0
// in every dimension. For the large flag tables of a project (a flag per pair
// and wave), where a byte per flag would cost eight times the memory. Resizing keeps the flags that the new shape still covers and
// clears the new ones, as DenseArray does.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace malvexa {

template <std::size_t Rank>
class PackedFlags {
 public:
  using Extents = std::array<int, Rank>;

  const Extents& extents() const { return extents_; }
  int extent(std::size_t dimension) const { return extents_[dimension]; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  // Bytes held by the flags.
  std::size_t bytes() const { return words_.size() * sizeof(std::uint64_t); }
  // A number that differs after every change of the flags, from every
  // other table's too: what was found in the flags holds while it stays.
  std::uint64_t version() const { return version_; }

  template <typename... Index>
  bool Get(Index... index) const {
    static_assert(sizeof...(Index) == Rank);
    const std::size_t bit = Offset({static_cast<std::size_t>(index)...});
    return ((words_[bit >> 6] >> (bit & 63)) & 1u) != 0;
  }

  template <typename... Index>
  void Put(bool flag, Index... index) {
    static_assert(sizeof...(Index) == Rank);
    const std::size_t bit = Offset({static_cast<std::size_t>(index)...});
    const std::uint64_t mask = std::uint64_t{1} << (bit & 63);
    Changed();
    if (flag) {
      words_[bit >> 6] |= mask;
    } else {
      words_[bit >> 6] &= ~mask;
    }
  }

  // Number of 64-bit words a shape needs.
  static std::size_t WordsFor(const Extents& extents) {
    std::size_t total = 1;
    for (int e : extents) total *= static_cast<std::size_t>(e > 0 ? e : 0);
    return (total + 63) / 64;
  }

  void Resize(const Extents& new_extents) {
    if (new_extents == extents_ && size_ > 0) return;
    PackedFlags resized;
    resized.extents_ = new_extents;
    resized.ComputeStrides();
    resized.words_.assign(WordsFor(new_extents), 0);
    Extents overlap{};
    bool any = resized.size_ > 0 && size_ > 0;
    for (std::size_t d = 0; d < Rank; ++d) {
      overlap[d] = new_extents[d] < extents_[d] ? new_extents[d] : extents_[d];
      if (overlap[d] <= 0) any = false;
    }
    if (any) CopyOverlap(resized, overlap);
    *this = std::move(resized);
    Changed();
  }

  // The word that holds a flag. When the last extent is a multiple of 64,
  // every row along it starts a word of its own and can be read a word
  // (64 flags) at a time.
  template <typename... Index>
  const std::uint64_t* Word(Index... index) const {
    static_assert(sizeof...(Index) == Rank);
    return &words_[Offset({static_cast<std::size_t>(index)...}) >> 6];
  }

  // All words, flag k at bit k % 64 of word k / 64 in the order of the
  // indices.
  const std::uint64_t* Words() const { return words_.data(); }

  // Every flag false, the shape kept.
  void Clear() {
    std::fill(words_.begin(), words_.end(), std::uint64_t{0});
    Changed();
  }

  void Release() {
    words_.clear();
    words_.shrink_to_fit();
    extents_ = Extents{};
    strides_ = {};
    size_ = 0;
    Changed();
  }

 private:
  void Changed() {
    static std::uint64_t changes = 0;
    version_ = ++changes;
  }
  std::size_t Offset(const std::array<std::size_t, Rank>& index) const {
    // Through the tables' own storage, as DenseArray does.
    const std::size_t* const at = index.data();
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
    size_ = stride;
  }

  // Flag by flag: a resize with a new shape is rare (a project's data are
  // sized once), so simplicity wins over speed here.
  void CopyOverlap(PackedFlags& target, const Extents& overlap) const {
    std::array<std::size_t, Rank> index{};
    while (true) {
      const std::size_t from = Offset(index);
      if ((words_[from >> 6] >> (from & 63)) & 1u) {
        const std::size_t to = target.Offset(index);
        target.words_[to >> 6] |= std::uint64_t{1} << (to & 63);
      }
      std::size_t d = Rank;
      while (true) {
        if (d == 0) return;
        --d;
        if (++index[d] < static_cast<std::size_t>(overlap[d])) break;
        index[d] = 0;
      }
    }
  }

  Extents extents_{};
  std::array<std::size_t, Rank> strides_{};
  std::size_t size_ = 0;
  std::vector<std::uint64_t> words_;
  std::uint64_t version_ = 0;
};

// Flags in planes of pairs [a][b][i][j], where a plane takes memory only once
// one of its flags is set: for flags that most planes lack, such as the
// missing values of a dyadic covariate in a period.
class SparseFlagPlanes {
 public:
  using Extents = std::array<int, 4>;

  const Extents& extents() const { return extents_; }
  bool empty() const { return planes_.empty(); }
  // Bytes held by the planes that hold a flag.
  std::size_t bytes() const {
    std::size_t total = 0;
    for (const PackedFlags<2>& plane : planes_) total += plane.bytes();
    return total;
  }
  // Index of plane [a][b].
  std::size_t Plane(int a, int b) const { return static_cast<std::size_t>(a) * extents_[1] + b; }

  bool Get(int a, int b, int i, int j) const {
    const PackedFlags<2>& flags = planes_[Plane(a, b)];
    return !flags.empty() && flags.Get(i, j);
  }
  // The words of a plane's flags (PackedFlags::Words), or none when the
  // plane holds no flag.
  const std::uint64_t* PlaneWords(std::size_t plane) const {
    const PackedFlags<2>& flags = planes_[plane];
    return flags.empty() ? nullptr : flags.Words();
  }
  // Setting the first flag of a plane allocates it (and gives true);
  // clearing a flag of a plane not held changes nothing.
  bool Put(bool flag, int a, int b, int i, int j) {
    PackedFlags<2>& flags = planes_[Plane(a, b)];
    bool allocated = false;
    if (flags.empty()) {
      if (!flag) return false;
      flags.Resize({extents_[2], extents_[3]});
      allocated = true;
    }
    flags.Put(flag, i, j);
    return allocated;
  }

  // Every flag false: the planes are released, the shape is kept.
  void Resize(const Extents& extents) {
    Release();
    std::size_t planes = 1;
    for (int e : {extents[0], extents[1]}) planes *= static_cast<std::size_t>(e > 0 ? e : 0);
    planes_.resize(planes);
    extents_ = extents;
  }
  void Clear() {
    for (PackedFlags<2>& plane : planes_) plane.Release();
  }
  void Release() {
    planes_.clear();
    planes_.shrink_to_fit();
    extents_ = Extents{};
  }

 private:
  Extents extents_{};
  std::vector<PackedFlags<2>> planes_;
};

}  // namespace malvexa
