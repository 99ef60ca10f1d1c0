// The actor-oriented process of tie changes, written out for the statistical
// tests apart from the model core, so that the estimators are judged on
// panels they did not make themselves.
#pragma once

#include <cmath>
#include <random>
#include <vector>

namespace malvexa::testing {

// One period of length 1 from the network x (rows and columns 1..n):
// opportunities at rate `rate` per actor, the actor drawn uniformly, the
// choice among toggling each tie (i, h) and not changing with probabilities
// proportional to exp(gain), the gain of toggling (i, h) being the
// out-degree, reciprocity and transitive-triplets change statistics weighted
// by the parameters, actor i's out-degree weight shifted by offsets[i] (none
// when empty). The triplets that a tie (i, h) takes part in for ego i are
// those it closes (i -> k -> h) and those it opens (i -> k with h -> k).
inline void SimulatePeriod(int n, double rate, double outdegree, double reciprocity,
                           const std::vector<double>& offsets, std::vector<std::vector<int>>& x, std::mt19937& rng,
                           double transitiveTriplets = 0.0) {
  std::exponential_distribution<double> wait(n * rate);
  std::uniform_int_distribution<int> actor(1, n);
  std::uniform_real_distribution<double> uniform(0, 1);
  std::vector<double> weight(n + 1);
  for (double t = wait(rng); t < 1.0; t += wait(rng)) {
    const int i = actor(rng);
    const double weightOfOut = outdegree + (offsets.empty() ? 0.0 : offsets[i]);
    double total = 0;
    for (int h = 1; h <= n; ++h) {
      double gain = 0;
      if (h != i) {
        const double sign = x[i][h] ? -1.0 : 1.0;
        double triplets = 0;
        if (transitiveTriplets != 0) {
          for (int k = 1; k <= n; ++k) {
            if (k != i && k != h && x[i][k]) triplets += x[k][h] + x[h][k];
          }
        }
        gain = sign * (weightOfOut + reciprocity * x[h][i] + transitiveTriplets * triplets);
      }
      weight[h] = std::exp(gain);
      total += weight[h];
    }
    double u = uniform(rng) * total;
    int chosen = i;
    for (int h = 1; h <= n; ++h) {
      u -= weight[h];
      if (u < 0) {
        chosen = h;
        break;
      }
    }
    if (chosen != i) x[i][chosen] = 1 - x[i][chosen];
  }
}

}  // namespace malvexa::testing
