#include "lib/project/data_arrays.h"

namespace malvexa {

ProjectDataArrays DataArrays;

void ProjectDataArrays::reset() {
  FreeData();
  CompositionTimes.fill(CompositionTime{});
}

void AllocateData(int n, int nv, int nzc, int M) {
  ProjectDataArrays& d = DataArrays;
  const int actors = n + 1;
  const int variables = nv + 1;
  const int changing_dyads = nzc + 1;
  const int waves = M + 2;
  d.CurrentNet.Resize({actors, actors});
  d.CurrentBehaviors.Resize({actors, variables});
  d.ObservedNets.Resize({waves, actors, actors});
  d.TieMissingFlags.Resize({waves, actors, actors});
  d.TieStructuralFlags.Resize({waves, actors, actors});
  d.ConstCovars.Resize({actors, nzmax + 1});
  d.ConstCovarMissingFlags.Resize({actors, nzmax + 1});
  d.ChangingCovars.Resize({actors, variables, M + 3});
  d.ChangingCovarMissingFlags.Resize({actors, variables, M + 3});
  d.ChangingCovarMeans.Resize({variables, waves});
  d.ChangingCovarSimMeans.Resize({variables, waves});
  d.ConstDyads.Resize({actors, actors, nzzmax + 1});
  d.ConstDyadMissingFlags.Resize({actors, actors, nzzmax + 1});
  d.ChangingDyads.Resize({actors, actors, changing_dyads, waves});
  d.ChangingDyadMissingFlags.Resize({actors, actors, changing_dyads, waves});
  d.SavedNet.Resize({actors, actors});
  d.ActorValueTally.Resize({actors, actors});

  // Entries kept by the resize are cleared as far as the data readers fill
  // them; SavedNet and the two mean tables are refilled by their users.
  for (int i = 1; i <= n; ++i) {
    for (int k = 1; k <= nzmax; ++k) {
      d.ConstCovars(i, k) = 0;
      d.ConstCovarMissingFlags(i, k) = false;
    }
    for (int k = 1; k <= nv; ++k) {
      d.CurrentBehaviors(i, k) = 0;
      for (int m = 1; m <= M + 2; ++m) {
        d.ChangingCovars(i, k, m) = 0;
        d.ChangingCovarMissingFlags(i, k, m) = false;
      }
    }
    for (int v = 0; v <= n; ++v) d.ActorValueTally(i, v) = 0;
    for (int j = 1; j <= n; ++j) {
      d.CurrentNet(i, j) = 0;
      for (int k = 1; k <= nzzmax; ++k) {
        d.ConstDyads(i, j, k) = 0;
        d.ConstDyadMissingFlags(i, j, k) = false;
      }
      for (int k = 1; k <= nzc; ++k) {
        for (int m = 1; m <= M + 1; ++m) {
          d.ChangingDyads(i, j, k, m) = 0;
          d.ChangingDyadMissingFlags(i, j, k, m) = false;
        }
      }
      for (int m = 1; m <= M + 1; ++m) {
        d.ObservedNets(m, i, j) = 0;
        d.TieMissingFlags(m, i, j) = false;
        d.TieStructuralFlags(m, i, j) = false;
      }
    }
    for (int m = 1; m <= M + 1; ++m) d.TieStructuralFlags(m, i, i) = true;
  }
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
}

}  // namespace malvexa
