#include "lib/project/project_attach.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "lib/project/numerics.h"
#include "lib/project/report_files.h"
#include "platform/user_interface.h"

namespace malvexa {

namespace {

// Zero when nothing qualifies, instead of an undefined quotient.
double MeanOrZero(double sum, int64_t count) { return count > 0 ? sum / static_cast<double>(count) : 0.0; }

void ResizePerWave(PerWaveCounts& table, int variables, int waves) {
  table.resize(static_cast<std::size_t>(variables) + 1);
  for (auto& row : table) row.resize(static_cast<std::size_t>(waves) + 1, 0);
}

struct TripleCounts {
  int64_t triples = 0;
  int64_t differing = 0;
};

// Triples (c, d, e), e other than c and d, with (c,e) and (d,e) observed at
// the wave; differing when exactly one of the two is a tie. Counted per
// third actor e: of the a actors whose pair with e is observed, t with a
// tie, a(a - 1) ordered pairs form a triple and 2t(a - t) of them differ.
TripleCounts CountThirdPartyTriples(int n, int k) {
  std::vector<int64_t> observed(static_cast<std::size_t>(n) + 1, 0);
  std::vector<int64_t> ties(static_cast<std::size_t>(n) + 1, 0);
  for (int c = 1; c <= n; ++c) {
    for (int e = 1; e <= n; ++e) {
      if (e == c || TieMissing(c, e, k)) continue;
      ++observed[static_cast<std::size_t>(e)];
      if (ObservedTie(c, e, k)) ++ties[static_cast<std::size_t>(e)];
    }
  }
  TripleCounts counts;
  for (int e = 1; e <= n; ++e) {
    const int64_t a = observed[static_cast<std::size_t>(e)];
    const int64_t t = ties[static_cast<std::size_t>(e)];
    counts.triples += a * (a - 1);
    counts.differing += 2 * t * (a - t);
  }
  return counts;
}

bool AsymmetricAt(int c, int d, int k) {
  return TieMissing(c, d, k) != TieMissing(d, c, k) || ObservedTie(c, d, k) != ObservedTie(d, c, k);
}

void PrepareNetworkSummaries(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  TripleCounts all_triples;
  if (M >= 2) {
    spec.Symmetric = true;
    for (int k = 1; k <= M - 1; ++k) {
      int64_t distance = 0;
      int64_t observed_pairs = 0;
      int64_t missing_changes = 0;
      for (int c = 1; c <= n; ++c) {
        for (int d = 1; d <= n; ++d) {
          // One asymmetric pair decides it: the rest are not looked at.
          if (spec.Symmetric && AsymmetricAt(c, d, k)) spec.Symmetric = false;
          if (c == d) continue;
          if (!TieMissing(c, d, k) && !TieMissing(c, d, k + 1)) {
            distance += std::abs(ObservedTieValue(c, d, k) - ObservedTieValue(c, d, k + 1));
            ++observed_pairs;
          } else {
            ++missing_changes;
          }
        }
      }
      const TripleCounts period_triples = CountThirdPartyTriples(n, k);
      all_triples.triples += period_triples.triples;
      all_triples.differing += period_triples.differing;
      spec.MaxSteps = static_cast<int32_t>(std::max<int64_t>(spec.MaxSteps, distance + missing_changes));
      spec.NetworkDistances[1][k] = static_cast<int32_t>(distance);
      spec.PairsObserved[1][k] = static_cast<int32_t>(observed_pairs);
    }
    for (int c = 1; c <= n && spec.Symmetric; ++c) {
      for (int d = 1; d <= n; ++d) {
        if (AsymmetricAt(c, d, M)) spec.Symmetric = false;
      }
    }
  } else if (M == 1) {
    int64_t ties = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (ObservedTie(i, j, 1)) ++ties;
      }
    }
    spec.ObservedDensity = MeanOrZero(static_cast<double>(ties), int64_t{n} * (n - 1));
    spec.Symmetric = true;
    spec.Tournament = true;
    for (int i = 1; i <= n; ++i) {
      for (int j = i + 1; j <= n; ++j) {
        if (ObservedTie(i, j, 1) != ObservedTie(j, i, 1)) {
          spec.Symmetric = false;
        } else {
          spec.Tournament = false;
        }
        if (TieStructural(i, j, 1) != TieStructural(j, i, 1)) {
          spec.Symmetric = false;
          spec.Tournament = false;
        }
      }
    }
  }

  for (int k = 1; k <= M; ++k) {
    bool structural = false;
    for (int i = 1; i <= n && !structural; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j && TieStructural(i, j, k)) {
          structural = true;
          break;
        }
      }
    }
    spec.StructuralWave[k] = structural;
  }

  if (M != 1) {
    spec.MaxSteps = static_cast<int32_t>(20 * int64_t{spec.MaxSteps});
    spec.ThirdPartyDifference = MeanOrZero(static_cast<double>(all_triples.differing), all_triples.triples);
  } else {
    spec.MaxSteps = static_cast<int32_t>(50 * int64_t{n} * (n + 1));
    spec.ThirdPartyDifference = 0;
  }
}

void PrepareDyadicMeans(ModelSpecification& spec) {
  // Values not read leave the means as they are.
  if (!spec.DyadicCovariatesWanted) return;
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  for (int k = 1; k <= spec.ConstantDyadicCovariates; ++k) {
    double sum = 0;
    int64_t count = 0;
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        if (i != j && !ConstDyadMissing(i, j, k)) {
          sum += DataArrays.ConstDyads(i, j, k);
          ++count;
        }
      }
    }
    spec.DyadicMeans[k] = MeanOrZero(sum, count);
  }
  for (int k = 1; k <= spec.ChangingDyadicCovariates; ++k) {
    double sum = 0;
    int64_t count = 0;
    for (int m = 1; m <= M - 1; ++m) {
      for (int i = 1; i <= n; ++i) {
        for (int j = 1; j <= n; ++j) {
          if (i != j && !ChangingDyadMissing(i, j, k, m)) {
            sum += ChangingDyad(i, j, k, m);
            ++count;
          }
        }
      }
    }
    spec.DyadicMeans[spec.ConstantDyadicCovariates + k] = MeanOrZero(sum, count);
  }
}

void PrepareConstantCovariates(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  for (int k = 1; k <= spec.ConstantCovariates; ++k) {
    bool any = false;
    double smallest = 0;
    double largest = 0;
    for (int i = 1; i <= n; ++i) {
      if (ConstCovarMissing(i, k)) continue;
      const double v = DataArrays.ConstCovars(i, k);
      if (!any || v < smallest) smallest = v;
      if (!any || v > largest) largest = v;
      any = true;
    }
    spec.VariableRanges[k] = std::max(largest - smallest, 1e-40);
    spec.SimilarityMeans[k] = 0;
    double sum = 0;
    int64_t pairs = 0;
    for (int i = 1; i <= n; ++i) {
      if (ConstCovarMissing(i, k)) continue;
      for (int j = 1; j <= n; ++j) {
        if (i == j || ConstCovarMissing(j, k)) continue;
        sum += CovarSimilarity(spec, k, DataArrays.ConstCovars(i, k), DataArrays.ConstCovars(j, k));
        ++pairs;
      }
    }
    spec.SimilarityMeans[k] = MeanOrZero(sum, pairs);
  }
}

// Median of the observed values of one behaviour variable over the given
// waves, on the integer scale. An actor whose value is missing is left out
// of the counts as well as of the number they are held against: what is
// stored for it is no observation (a raw code, or in an attached project the
// median imputed earlier), and counting it would move the median away from
// that of the observed values.
// The search steps a whole unit at a time over the range of the values; the
// counts of each step come from the observed values sorted once, by
// bisection, rather than from a pass over every actor and wave. `sorted` is
// the caller's storage, kept from one call to the next.
double BehaviorMedian(int n, int k, int first_wave, int last_wave, double maximum, double minimum,
                      std::vector<double>& sorted) {
  sorted.clear();
  int64_t observed = 0;
  for (int h = first_wave; h <= last_wave; ++h) {
    for (int i = 1; i <= n; ++i) {
      if (ChangingCovarMissing(i, k, h)) continue;
      ++observed;
      // A value that is no number is counted by no comparison.
      const double v = DataArrays.ChangingCovars(i, k, h);
      if (!std::isnan(v)) sorted.push_back(v);
    }
  }
  if (observed == 0) return 0;
  std::sort(sorted.begin(), sorted.end());
  const double half = observed / 2.0;
  const auto at_least = [&](double x) {
    return static_cast<int64_t>(sorted.end() - std::lower_bound(sorted.begin(), sorted.end(), x));
  };
  const auto at_most = [&](double x) {
    return static_cast<int64_t>(std::upper_bound(sorted.begin(), sorted.end(), x) - sorted.begin());
  };
  double upper = std::nearbyint(maximum);
  while (at_least(upper) < half) upper -= 1;
  double lower = std::nearbyint(minimum);
  while (at_most(lower) < half) lower += 1;
  return std::nearbyint((upper + lower) / 2);
}

void PrepareChangingVariables(ModelSpecification& spec) {
  const int n = spec.NumberOfActors;
  const int M = spec.NumberOfWaves;
  const int A = spec.ConstantCovariates;
  std::vector<double> sorted;  // the medians' storage
  if (spec.BehaviorVariables > 0) {
    sorted.reserve(static_cast<std::size_t>(std::max(n, 0)) * static_cast<std::size_t>(std::max(M, 0)));
  }
  for (int k = 1; k <= spec.ChangingVariables; ++k) {
    const bool behavior = k <= spec.BehaviorVariables;
    const int last_wave = behavior ? M : M - 1;
    const int variable = A + k;

    bool any = false;
    double smallest = 0;
    double largest = 0;
    for (int h = 1; h <= last_wave; ++h) {
      for (int i = 1; i <= n; ++i) {
        if (ChangingCovarMissing(i, k, h)) continue;
        const double v = DataArrays.ChangingCovars(i, k, h);
        if (!any || v < smallest) smallest = v;
        if (!any || v > largest) largest = v;
        any = true;
      }
    }
    if (behavior) {
      smallest = std::nearbyint(smallest);
      largest = std::nearbyint(largest);
    }
    spec.ChangingMinima[k] = smallest;
    spec.ChangingMaxima[k] = largest;
    spec.VariableRanges[variable] = std::max(largest - smallest, 1e-40);

    if (behavior) {
      // The centre is the mean of the first observation, on which every
      // estimation conditions; a mean over all waves moves with the outcomes
      // being estimated and biases the average-alters effect. A first wave
      // without observed values gives way to the next one that has some.
      double sum = 0;
      int64_t count = 0;
      for (int h = 1; h <= M && count == 0; ++h) {
        for (int i = 1; i <= n; ++i) {
          if (ChangingCovarMissing(i, k, h)) continue;
          sum += DataArrays.ChangingCovars(i, k, h);
          ++count;
        }
      }
      spec.BehaviorMeans[k] = MeanOrZero(sum, count);
      for (int e = 1; e <= M - 1; ++e) {
        int64_t distance = 0;
        int32_t actors = 0;
        for (int i = 1; i <= n; ++i) {
          if (ChangingCovarMissing(i, k, e) || ChangingCovarMissing(i, k, e + 1)) continue;
          distance += static_cast<int64_t>(std::fabs(std::nearbyint(DataArrays.ChangingCovars(i, k, e)) -
                                                     std::nearbyint(DataArrays.ChangingCovars(i, k, e + 1))));
          ++actors;
        }
        spec.BehaviorDistances[k][e] = static_cast<int32_t>(distance);
        spec.ActorsObserved[k][e] = actors;
      }
    }

    double all_similarity = 0;
    int64_t all_pairs = 0;
    for (int h = 1; h <= last_wave; ++h) {
      double similarity = 0;
      int64_t pairs = 0;
      for (int u = 1; u <= n; ++u) {
        if (ChangingCovarMissing(u, k, h)) continue;
        for (int v = 1; v <= n; ++v) {
          if (ChangingCovarMissing(v, k, h)) continue;
          similarity += CovarSimilarity(spec, variable, DataArrays.ChangingCovars(u, k, h),
                                        DataArrays.ChangingCovars(v, k, h));
          ++pairs;
        }
      }
      DataArrays.ChangingCovarSimMeans(k, h) = MeanOrZero(similarity, pairs);
      all_similarity += similarity;
      all_pairs += pairs;
    }
    DataArrays.ChangingCovarSimMeans(k, 0) = MeanOrZero(all_similarity, all_pairs);

    if (behavior) {
      for (int h = 1; h <= M; ++h) {
        DataArrays.ChangingCovarMeans(k, h) = BehaviorMedian(n, k, h, h, largest, smallest, sorted);
      }
      DataArrays.ChangingCovarMeans(k, 0) = BehaviorMedian(n, k, 1, M, largest, smallest, sorted);
    } else {
      double total = 0;
      int64_t total_count = 0;
      for (int h = 1; h <= M - 1; ++h) {
        double sum = 0;
        int64_t count = 0;
        for (int i = 1; i <= n; ++i) {
          if (ChangingCovarMissing(i, k, h)) continue;
          sum += DataArrays.ChangingCovars(i, k, h);
          ++count;
        }
        DataArrays.ChangingCovarMeans(k, h) = MeanOrZero(sum, count);
        total += sum;
        total_count += count;
      }
      DataArrays.ChangingCovarMeans(k, 0) = MeanOrZero(total, total_count);
    }
  }
}

}  // namespace

void OpenProject(ModelSpecification& spec, const std::string& name, TextFile& OutFile, TextFile& LogFile,
                 bool append_if_exists, bool new_analysis) {
  spec.ProjectName = name.empty() ? std::string("tavro") : name;
  if (!ProjectGlobals.ProjectFilesOpened) {
    OpenOutputFiles(append_if_exists, new_analysis, spec.ProjectName, OutFile, LogFile);
    ProjectGlobals.ProjectFilesOpened = true;
  }
  LogFile.Write("Project ").Write(spec.ProjectName).WriteLn(" attached.");
  if (name.empty()) {
    OutFile.WriteLn("The project name for attaching a TAVRO project was empty.");
    OutFile.Write("Therefore, the default name <<").Write(spec.ProjectName).WriteLn(">> was chosen.");
    OutFile.Write("If there is no basic information file <<").Write(spec.ProjectName).WriteLn(".IN>>,");
    OutFile.WriteLn("this will lead to an error.");
    LogFile.Write("Empty project name; default name <<").Write(spec.ProjectName).WriteLn(">> used.");
  }
}

namespace {

void SizePerWaveSummaries(ModelSpecification& spec, int waves) {
  ResizePerWave(spec.NetworkDistances, spec.NetworkVariables, waves);
  ResizePerWave(spec.PairsObserved, spec.NetworkVariables, waves);
  ResizePerWave(spec.BehaviorDistances, spec.BehaviorVariables, waves);
  ResizePerWave(spec.ActorsObserved, spec.BehaviorVariables, waves);
  spec.StructuralWave.resize(static_cast<std::size_t>(waves) + 1, false);
}

}  // namespace

void AllocateProjectData(ModelSpecification& spec, int actors, int changing_variables,
                         int changing_dyadic_covariates, int waves) {
  AllocateData(actors, changing_variables, changing_dyadic_covariates, waves);
  SizePerWaveSummaries(spec, waves);
}

void AllocateProjectData(ModelSpecification& spec, int actors, int changing_variables,
                         int changing_dyadic_covariates, int waves, bool& error, TextFile& OutFile,
                         TextFile& LogFile) {
  std::string failure;
  // The constant dyadic covariate table holds the project's own: a table for
  // ten would cost ten times the memory of one, and as much time to clear.
  // The changing ones are read where they are kept.
  int dyadic_held = std::clamp(spec.ConstantDyadicCovariates, 0, nzzmax);
  if (!spec.DyadicCovariatesWanted) {
    dyadic_held = 0;
    changing_dyadic_covariates = 0;
  }
  bool allocated = AllocateData(actors, changing_variables, changing_dyadic_covariates, waves, failure, dyadic_held);
  if (allocated) {
    try {
      SizePerWaveSummaries(spec, waves);
    } catch (const std::bad_alloc&) {
      allocated = false;
      failure = "the per-wave summaries of the project";
    }
  }
  if (!allocated) {
    ErrorStop(spec, "Not enough memory for the project's data: " + failure + " could not be allocated.", OutFile,
              LogFile);
    error = true;
  }
}

void FreeProjectData(ModelSpecification& spec) {
  FreeData();
  spec.ComponentLists.clear();
  spec.ComponentLists.shrink_to_fit();
}

void PrepareData(ModelSpecification& spec, [[maybe_unused]] TextFile& OutFile) {
  spec.MaxSteps = 0;
  PrepareNetworkSummaries(spec);
  PrepareDyadicMeans(spec);
  PrepareConstantCovariates(spec);
  PrepareChangingVariables(spec);

  // The likelihood methods leave the user's model as it is read: an
  // estimation revises a copy for its method (ReviseForLikelihood), so
  // that the definition it writes back is still the user's.

  const std::size_t size = static_cast<std::size_t>(spec.NumberOfActors) + 1;
  spec.ComponentLists.assign(size, std::vector<int32_t>(size, 0));
}

void ErrorStop(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile) {
  // The report files may not be open yet (a failure before the project was
  // attached); the message still reaches the user.
  if (LogFile.mode() == TextFile::Mode::kWrite) {
    LogFile.WriteLn();
    LogFile.WriteLn(message);
    LogFile.WriteLn();
    LogFile.WriteLn("This is an error. Program stops.");
    LogFile.Flush();
  }
  if (OutFile.mode() == TextFile::Mode::kWrite) {
    OutFile.WriteLn();
    OutFile.WriteLn(message);
    OutFile.WriteLn("This is an error.");
    OutFile.WriteLn("Program terminated.");
    OutFile.WriteLn();
    OutFile.WriteLn("Depending on the type of error, the file " + spec.ProjectName + ".log");
    OutFile.WriteLn("may contain some extra information for error diagnosis.");
    OutFile.WriteLn();
    OutFile.Flush();
  }
  ProjectGlobals.LastErrorMessage = message;
  ProjectGlobals.FatalErrorOccurred = true;
  FreeProjectData(spec);
  platform::CurrentUserInterface().ShowMessage("An error occurred: " + message +
                                               " The program stops. Look in the output file.");
}

void FileErrorStop(ModelSpecification& spec, const std::string& message, TextFile& OutFile, TextFile& LogFile) {
  ProjectGlobals.FileNotRead = true;
  ErrorStop(spec, message, OutFile, LogFile);
}

std::string ErrorInFile(const std::string& file, int line, const std::string& message) {
  if (file.empty() || message.find(file) != std::string::npos) return message;
  std::string text = "Error in " + file;
  if (line > 0) text += ", line " + IntToText(line);
  return text + ": " + message;
}

int FatalErrorExitCode() { return ProjectGlobals.FileNotRead ? 2 : 1; }

void StructuralComponents(ModelSpecification& spec, int& count, std::vector<int>& component, int w) {
  const int n = spec.NumberOfActors;
  component.assign(static_cast<std::size_t>(n) + 1, 0);
  const std::size_t size = static_cast<std::size_t>(n) + 1;
  if (spec.ComponentLists.size() != size) spec.ComponentLists.assign(size, std::vector<int32_t>(size, 0));
  for (auto& list : spec.ComponentLists) std::fill(list.begin(), list.end(), 0);

  // Actors are linked unless the pair is fixed in both directions. Breadth
  // first over the unvisited actors, kept in increasing order: every test
  // either visits an actor or meets a doubly fixed pair, so the work is
  // linear in n plus the fixed pairs, not cubic.
  std::vector<int> unvisited;
  unvisited.reserve(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) unvisited.push_back(i);
  std::vector<int> queue;
  queue.reserve(static_cast<std::size_t>(n));
  std::vector<int> still_unvisited;
  still_unvisited.reserve(static_cast<std::size_t>(n));
  count = 0;
  while (!unvisited.empty()) {
    ++count;
    queue.clear();
    const int start = unvisited.front();
    unvisited.erase(unvisited.begin());
    queue.push_back(start);
    for (std::size_t head = 0; head < queue.size(); ++head) {
      const int u = queue[head];
      still_unvisited.clear();
      for (int v : unvisited) {
        if (TieStructural(u, v, w) && TieStructural(v, u, w)) {
          still_unvisited.push_back(v);
        } else {
          queue.push_back(v);
        }
      }
      unvisited.swap(still_unvisited);
    }
    std::sort(queue.begin(), queue.end());
    auto& list = spec.ComponentLists[static_cast<std::size_t>(count)];
    list[0] = static_cast<int32_t>(queue.size());
    for (std::size_t m = 0; m < queue.size(); ++m) {
      list[m + 1] = queue[m];
      component[static_cast<std::size_t>(queue[m])] = count;
    }
  }
  if (!spec.ComponentLists.empty()) spec.ComponentLists[0][0] = count;
}

void ClampProportion(double& x) {
  if (x < 0.02) x = 0.02;
  if (x > 0.98) x = 0.98;
}

DyadMoments MutualDyadMoments(int dyads, int mutual, int asymmetric, double x) {
  // The weights are formed as logarithms relative to the largest one: the
  // moments are the same, and a large network cannot overflow them.
  const int64_t a = dyads;
  const int64_t T = 2 * int64_t{mutual} + asymmetric;
  const double log_step = std::log(SafeExp(x));
  std::vector<double> log_weights;
  const int64_t first = std::max<int64_t>(0, T - a);
  double log_w = std::log(1e-20);
  for (int64_t i = first; 2 * i <= T; ++i) {
    log_weights.push_back(log_w);
    const double numerator = static_cast<double>(T - 2 * i) * static_cast<double>(T - 2 * i - 1);
    const double denominator = 4.0 * static_cast<double>(i + 1) * static_cast<double>(a - T + i + 1);
    log_w = (numerator > 0 && denominator > 0) ? log_w + log_step + std::log(numerator / denominator)
                                               : -INFINITY;
  }
  DyadMoments moments;
  if (log_weights.empty()) return moments;
  const double top = *std::max_element(log_weights.begin(), log_weights.end());
  long double sum_w = 0, sum_wi = 0, sum_wii = 0;
  for (std::size_t k = 0; k < log_weights.size(); ++k) {
    const long double w = std::exp(static_cast<long double>(log_weights[k] - top));
    const long double i = static_cast<long double>(first + static_cast<int64_t>(k));
    sum_w += w;
    sum_wi += w * i;
    sum_wii += w * i * i;
  }
  moments.mean = static_cast<double>(sum_wi / sum_w);
  moments.variance = static_cast<double>(sum_wii / sum_w - (sum_wi / sum_w) * (sum_wi / sum_w));
  return moments;
}

double ReciprocityParameter(int dyads, int mutual, int asymmetric, int count, double x0) {
  if (asymmetric == 0) return 50;
  if (mutual == 0 || count == 0) return -50;
  double x = x0;
  // Newton steps. The mean grows with x, so the root is unique; steps are
  // limited in length because a full step from far away (a large, sparse
  // network) overshoots into the region where the weights vanish.
  const double kLongestStep = 2.0;
  for (int iteration = 0; iteration < 1000; ++iteration) {
    const DyadMoments moments = MutualDyadMoments(dyads, mutual, asymmetric, x);
    if (!(moments.variance > 1e-300)) break;
    const double step = std::clamp((mutual - moments.mean) / moments.variance, -kLongestStep, kLongestStep);
    x += step;
    if (!std::isfinite(x)) return x > 0 ? 50 : -50;
    if (std::fabs(step) < 1e-10) break;
  }
  return x;
}

}  // namespace malvexa
