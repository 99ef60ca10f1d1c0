#include "lib/project/data_arrays.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <type_traits>

namespace malvexa {

ProjectDataArrays DataArrays;

void ProjectDataArrays::reset() {
  FreeData();
  // All bits zero are times of 0: cleared in one go, not entry by entry.
  static_assert(std::is_trivially_copyable_v<CompositionTime>);
  std::memset(static_cast<void*>(CompositionTimes.data()), 0, sizeof CompositionTimes);
  AllocationLimit = std::numeric_limits<std::size_t>::max();
}

namespace {

template <typename T, std::size_t Rank>
std::size_t BytesFor(const DenseArray<T, Rank>&, const std::array<int, Rank>& extents) {
  std::size_t total = sizeof(T);
  for (int e : extents) total *= static_cast<std::size_t>(e > 0 ? e : 0);
  return total;
}

template <std::size_t Rank>
std::size_t BytesFor(const PackedFlags<Rank>&, const std::array<int, Rank>& extents) {
  return PackedFlags<Rank>::WordsFor(extents) * sizeof(std::uint64_t);
}

std::size_t BytesFor(const SparseFlagPlanes&, const SparseFlagPlanes::Extents& extents) {
  // The planes themselves come when a flag is set.
  return static_cast<std::size_t>(std::max(extents[0], 0)) * static_cast<std::size_t>(std::max(extents[1], 0)) *
         sizeof(PackedFlags<2>);
}

// "ChangingDyads (the changing dyadic covariates, 10 x 98 x 901 x 901
// entries, 796 MB)": what the report names when the array cannot be had.
template <std::size_t Rank>
std::string Description(const char* name, const char* meaning, const std::array<int, Rank>& extents,
                        std::size_t bytes) {
  std::string text = std::string(name) + " (" + meaning + ", ";
  for (std::size_t d = 0; d < Rank; ++d) text += (d > 0 ? " x " : "") + std::to_string(extents[d]);
  const std::size_t megabytes = (bytes + 999999) / 1000000;
  return text + " entries, " + std::to_string(megabytes) + " MB)";
}

// Sizes the arrays one after the other and notes the first one that cannot
// be had.
class DataSizer {
 public:
  explicit DataSizer(std::size_t limit) : limit_(limit) {}

  template <typename Array>
  void Size(Array& array, const typename Array::Extents& extents, const char* name, const char* meaning) {
    if (failed()) return;
    if (!array.empty()) any_held_ = true;
    const std::size_t bytes = BytesFor(array, extents);
    try {
      if (bytes > limit_ - held_) throw std::bad_alloc();
      array.Resize(extents);
      held_ += bytes;
    } catch (const std::bad_alloc&) {
      failure_ = Description(name, meaning, extents, bytes);
    }
  }

  bool failed() const { return !failure_.empty(); }
  const std::string& failure() const { return failure_; }
  // Whether any table held entries before it was sized; a resize keeps those
  // that the new shape covers.
  bool any_held() const { return any_held_; }

 private:
  std::size_t limit_;
  std::size_t held_ = 0;
  bool any_held_ = false;
  std::string failure_;
};

// Clears count entries from the given one on along the last dimension,
// which is contiguous: a whole run at once rather than entry by entry.
template <typename Array, typename... Index>
void ClearRun(Array& array, int count, Index... first) {
  if (count <= 0) return;
  auto* from = &array(first...);
  std::fill_n(from, count, std::remove_reference_t<decltype(*from)>{});
}

// An actor's tie to itself is structural in every wave.
void MarkSelfTies(int n, int M) {
  for (int m = 1; m <= M + 1; ++m) {
    for (int i = 1; i <= n; ++i) DataArrays.TieStructuralFlags.Put(true, m, i, i);
  }
}

// dyads_kept: the changing dyadic table kept its storage (else it is new,
// and so cleared already).
void ClearData(int n, int nv, int nzc, int M, int nzd, bool dyads_kept) {
  ProjectDataArrays& d = DataArrays;
  // Entries kept by the resize are cleared as far as the data readers fill
  // them; SavedNet and the two mean tables are refilled by their users.
  for (int i = 1; i <= n; ++i) {
    ClearRun(d.ConstCovars, nzmax, i, 1);
    ClearRun(d.ConstCovarMissingFlags, nzmax, i, 1);
    ClearRun(d.CurrentBehaviors, nv, i, 1);
    for (int k = 1; k <= nv; ++k) {
      ClearRun(d.ChangingCovars, M + 2, i, k, 1);
      ClearRun(d.ChangingCovarMissingFlags, M + 2, i, k, 1);
    }
    ClearRun(d.ActorValueTally, n + 1, i, 0);
    ClearRun(d.CurrentNet, n, i, 1);
    for (int j = 1; j <= n; ++j) {
      ClearRun(d.ConstDyads, nzd, i, j, 1);
      ClearRun(d.ConstDyadMissingFlags, nzd, i, j, 1);
    }
    for (int m = 1; m <= M + 1; ++m) ClearRun(d.ObservedNets, n, m, i, 1);
  }
  // The largest tables are cleared whole, index 0 with the rest (nothing
  // uses it), at the speed of a block fill rather than entry by entry.
  d.TieMissingFlags.Clear();
  d.TieStructuralFlags.Clear();
  MarkSelfTies(n, M);
  if (nzc > 0) {
    // The largest table of all: a new one is not filled a second time.
    if (dyads_kept) std::fill_n(d.ChangingDyads.data(), d.ChangingDyads.size(), uint8_t{0});
    d.ChangingDyadMissingFlags.Clear();
  }
}

// A row of pair flags padded to whole 64-bit words.
int PaddedRow(int actors) { return (actors + 63) / 64 * 64; }

}  // namespace

bool AllocateData(int n, int nv, int nzc, int M, std::string& failure, int nzd) {
  ProjectDataArrays& d = DataArrays;
  const int actors = n + 1;
  const int variables = nv + 1;
  const int waves = M + 2;
  const int periods = std::max(M - 1, 0);
  nzc = std::max(nzc, 0);
  nzd = std::clamp(nzd, 0, nzzmax);
  const DenseArray<uint8_t, 4>::Extents dyad_extents{nzc, periods, actors, actors};
  const bool dyads_kept = !d.ChangingDyads.empty() && d.ChangingDyads.extents() == dyad_extents;
  DataSizer sizer(d.AllocationLimit);
  // The largest first, so that a failure comes before the rest is sized.
  sizer.Size(d.ChangingDyads, dyad_extents, "ChangingDyads", "the changing dyadic covariates");
  sizer.Size(d.ChangingDyadMissingFlags, {nzc, periods, actors, actors}, "ChangingDyadMissingFlags",
             "the missing flags of the changing dyadic covariates");
  sizer.Size(d.ObservedNets, {waves, actors, actors}, "ObservedNets", "the observed networks");
  sizer.Size(d.TieMissingFlags, {waves, actors, PaddedRow(actors)}, "TieMissingFlags",
             "the missing flags of the observed ties");
  sizer.Size(d.TieStructuralFlags, {waves, actors, PaddedRow(actors)}, "TieStructuralFlags",
             "the structural flags of the observed ties");
  // Without constant dyadic covariates their table holds nothing.
  const std::array<int, 3> constant_dyads =
      nzd > 0 ? std::array<int, 3>{actors, actors, nzd + 1} : std::array<int, 3>{0, 0, 0};
  sizer.Size(d.ConstDyads, constant_dyads, "ConstDyads", "the constant dyadic covariates");
  sizer.Size(d.ConstDyadMissingFlags, constant_dyads, "ConstDyadMissingFlags",
             "the missing flags of the constant dyadic covariates");
  sizer.Size(d.CurrentNet, {actors, actors}, "CurrentNet", "the current network");
  sizer.Size(d.SavedNet, {actors, actors}, "SavedNet", "the saved network");
  sizer.Size(d.ActorValueTally, {actors, actors}, "ActorValueTally", "the tally of actor values");
  sizer.Size(d.CurrentBehaviors, {actors, variables}, "CurrentBehaviors", "the current behaviour");
  sizer.Size(d.ConstCovars, {actors, nzmax + 1}, "ConstCovars", "the constant actor covariates");
  sizer.Size(d.ConstCovarMissingFlags, {actors, nzmax + 1}, "ConstCovarMissingFlags",
             "the missing flags of the constant actor covariates");
  sizer.Size(d.ChangingCovars, {actors, variables, M + 3}, "ChangingCovars", "the changing actor variables");
  sizer.Size(d.ChangingCovarMissingFlags, {actors, variables, M + 3}, "ChangingCovarMissingFlags",
             "the missing flags of the changing actor variables");
  sizer.Size(d.ChangingCovarMeans, {variables, waves}, "ChangingCovarMeans", "the means of the changing variables");
  sizer.Size(d.ChangingCovarSimMeans, {variables, waves}, "ChangingCovarSimMeans",
             "the similarity means of the changing variables");
  if (sizer.failed()) {
    // Half-sized data would only fail later and less clearly.
    FreeData();
    failure = sizer.failure();
    return false;
  }
  if (sizer.any_held()) {
    ClearData(n, nv, nzc, M, nzd, dyads_kept);
  } else {
    // Every table is new, and so cleared already.
    MarkSelfTies(n, M);
  }
  d.DyadRowStride = static_cast<std::size_t>(actors);
  SelectDyadicPeriod(nzd, 1);
  failure.clear();
  return true;
}

void SelectDyadicPeriod(int constant, int m) {
  ProjectDataArrays& d = DataArrays;
  d.ConstantDyadCount = constant;
  d.SelectedDyadPeriod = m;
  d.PeriodDyads.fill(nullptr);
  d.PeriodDyadMissing.fill(nullptr);
  const int nzc = d.ChangingDyads.empty() ? 0 : d.ChangingDyads.extent(0);
  const bool held = m >= 1 && m <= d.ChangingDyads.extent(1);
  // A period without values of its own (none is read) gives zeros, none
  // missing.
  if (!held && nzc > 0) d.AbsentPeriodDyads.assign(d.DyadRowStride * d.DyadRowStride, 0);
  for (int k = 1; k <= nzc && constant + k <= nzzmax; ++k) {
    const auto c = static_cast<std::size_t>(constant + k);
    d.PeriodDyads[c] = held ? &d.ChangingDyads(k - 1, m - 1, 0, 0) : d.AbsentPeriodDyads.data();
    d.PeriodDyadMissing[c] = held ? d.ChangingDyadMissingFlags.PlaneWords(d.ChangingDyadMissingFlags.Plane(k - 1, m - 1))
                                  : nullptr;
  }
}

void AllocateData(int n, int nv, int nzc, int M, int nzd) {
  std::string failure;
  if (!AllocateData(n, nv, nzc, M, failure, nzd)) throw std::bad_alloc();
}

void FreeData() {
  ProjectDataArrays& d = DataArrays;
  d.CurrentNet.Release();
  d.CurrentBehaviors.Release();
  d.ObservedNets.Release();
  d.TieMissingFlags.Release();
  d.TieStructuralFlags.Release();
  d.ConstCovars.Release();
  d.ConstCovarMissingFlags.Release();
  d.ChangingCovars.Release();
  d.ChangingCovarMissingFlags.Release();
  d.ChangingCovarMeans.Release();
  d.ChangingCovarSimMeans.Release();
  d.ConstDyads.Release();
  d.ConstDyadMissingFlags.Release();
  d.ChangingDyads.Release();
  d.ChangingDyadMissingFlags.Release();
  d.SavedNet.Release();
  d.ActorValueTally.Release();
  d.ConstantDyadCount = 0;
  d.DyadRowStride = 0;
  d.PeriodDyads.fill(nullptr);
  d.PeriodDyadMissing.fill(nullptr);
  d.SelectedDyadPeriod = 0;
  d.AbsentPeriodDyads.clear();
  d.AbsentPeriodDyads.shrink_to_fit();
}

}  // namespace malvexa
