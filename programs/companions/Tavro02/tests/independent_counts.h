// Counts of observed networks for the tests, computed straight from their
// definitions and in other ways than the program computes them (union-find
// components, two-path matrices, triad types by isomorphism), and the data
// description they should give, written line by line.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "lib/project/data_arrays.h"
#include "platform/format.h"

namespace malvexa::testing {

// Ties and missing flags of waves 1..M among actors 1..n.
struct ObservedWaves {
  int n = 0;
  int M = 0;
  // Row, column and wave 0 exist but stay unused, so the indices are the actor and wave numbers
  // themselves.
  std::vector<std::vector<std::vector<char>>> ties;     // [w][i][j]
  std::vector<std::vector<std::vector<char>>> missing;  // [w][i][j]

  ObservedWaves(int actors, int waves) : n(actors), M(waves) {
    const auto square = std::vector<std::vector<char>>(n + 1, std::vector<char>(n + 1, 0));
    ties.assign(M + 1, square);
    missing.assign(M + 1, square);
  }
  // Gives the stored flag whether or not the pair is missing. Arcs, Degrees and the component
  // counts rely on missing pairs holding no tie; the other counts look at Missing where it
  // matters.
  bool Tie(int w, int i, int j) const { return ties[w][i][j] != 0; }
  bool Missing(int w, int i, int j) const { return missing[w][i][j] != 0; }
};

// The observed arrays as they stand.
inline ObservedWaves FromDataArrays(int n, int M) {
  ObservedWaves data(n, M);
  for (int w = 1; w <= M; ++w) {
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // Ties and missing flags are copied independently, so a tie stored on a missing pair is
        // carried over as well.
        data.ties[w][i][j] = ObservedTie(i, j, w);
        data.missing[w][i][j] = TieMissing(i, j, w);
      }
    }
  }
  return data;
}

// Raw network files whose codes 1..max_code are ties; the project
// initialisation marks every diagonal pair missing.
inline ObservedWaves FromRawFiles(const std::vector<std::string>& files, int n, int max_code) {
  // The wave number is the position in the list: files[0] holds wave 1. Each file is read row by
  // row, the sender's row first.
  ObservedWaves data(n, static_cast<int>(files.size()));
  for (int w = 1; w <= data.M; ++w) {
    std::ifstream in(files[w - 1]);
    for (int i = 1; i <= n; ++i) {
      for (int j = 1; j <= n; ++j) {
        // A read that fails leaves 0, so a file that is too short or absent gives pairs without
        // ties.
        int x = 0;
        in >> x;
        // The diagonal never becomes a tie, whatever code the file has there.
        data.ties[w][i][j] = i != j && x >= 1 && x <= max_code;
      }
      data.missing[w][i][i] = 1;
    }
  }
  return data;
}

struct Dyads {
  // complete is the sum of the other three.
  int64_t complete = 0, mutual = 0, asymmetric = 0, null = 0;
};

inline int64_t Arcs(const ObservedWaves& d, int w) {
  int64_t arcs = 0;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) arcs += d.Tie(w, i, j);
  }
  return arcs;
}

// Counts ordered pairs, so a dyad with one missing direction still adds one here, while CountDyads
// leaves it out altogether. This is the denominator of the density.
inline int64_t ObservedPairs(const ObservedWaves& d, int w) {
  int64_t pairs = 0;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) pairs += i != j && !d.Missing(w, i, j);
  }
  return pairs;
}

inline Dyads CountDyads(const ObservedWaves& d, int w) {
  Dyads dyads;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = i + 1; j <= d.n; ++j) {
      // Both directions must be observed, since otherwise it is open whether the dyad is mutual,
      // asymmetric or null.
      if (d.Missing(w, i, j) || d.Missing(w, j, i)) continue;
      ++dyads.complete;
      const int ties = d.Tie(w, i, j) + d.Tie(w, j, i);
      (ties == 2 ? dyads.mutual : ties == 1 ? dyads.asymmetric : dyads.null) += 1;
    }
  }
  return dyads;
}

// Missing flags are not consulted: an unobserved tie counts as absent, as the report says for
// isolates, components and degree variances.
inline std::vector<int> Degrees(const ObservedWaves& d, int w, bool outgoing) {
  std::vector<int> degrees(d.n + 1, 0);
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) {
      if (d.Tie(w, i, j)) ++degrees[outgoing ? i : j];
    }
  }
  return degrees;
}

// Population variance of the degrees.
inline double DegreeVariance(const ObservedWaves& d, int w, bool outgoing) {
  const std::vector<int> degrees = Degrees(d, w, outgoing);
  // Entry 0 belongs to no actor and is skipped. The mean and the variance divide by n, so at least
  // one actor is needed.
  const double mean = std::accumulate(degrees.begin() + 1, degrees.end(), 0.0) / d.n;
  double sum = 0;
  for (int i = 1; i <= d.n; ++i) sum += (degrees[i] - mean) * (degrees[i] - mean);
  return sum / d.n;
}

// The normalized degree variance H, by its formula, with the guarded square
// root and quotient.
inline double ScaledDegreeVariance(int n, double arcs, double variance) {
  // Needs two actors or more, because the density divides by n * (n - 1).
  const double e = n - 1;
  const double f = arcs / (n * e);  // density
  // The whole part of the mean degree n * f.
  const double g = std::trunc(n * f);
  // With n = 4 and 4 arcs, f = 1/3, n * f = 4/3 and g = 1, so C = 9 * (1 + 1/9 - 4/9) / 4 = 1.5
  // and D = 3 * 4 * 8 / (16 * 11) = 96/176. H is 0 when the variance equals D and 1 when it equals
  // C.
  const double C = e * e * (g + (n * f - g) * (n * f - g) - n * f * f) / n;
  const double D = e * arcs * (n * e - arcs) / (n * n * (n * e - 1));
  // Rounding can turn a zero slightly negative; the absolute value keeps the square root defined.
  const auto root = [](double x) { return std::fabs(x) <= 1e-36 ? 1e-18 : std::sqrt(std::fabs(x)); };
  const double denominator = root(C) - root(D);
  // In an empty or a full network C and D are both 0, so the quotient has no meaning and H is set
  // to 0.
  return std::fabs(denominator) <= 1e-12 ? 0 : (root(variance) - root(D)) / denominator;
}

inline int Isolates(const ObservedWaves& d, int w) {
  const std::vector<int> out = Degrees(d, w, true);
  const std::vector<int> in = Degrees(d, w, false);
  int isolates = 0;
  // The comparison is made last, so each actor adds 1 when it neither sends nor receives a tie.
  for (int i = 1; i <= d.n; ++i) isolates += out[i] + in[i] == 0;
  return isolates;
}

// Weak components of two or more actors, by union-find.
inline int ComponentsOfTwoOrMore(const ObservedWaves& d, int w) {
  // At first every actor is the root of its own set. Entry 0 is never joined and never counted.
  std::vector<int> parent(d.n + 1);
  std::iota(parent.begin(), parent.end(), 0);
  // Climbs to the root and on the way points each visited actor at its grandparent, which keeps
  // later searches short.
  const auto find = [&](int a) {
    while (parent[a] != a) a = parent[a] = parent[parent[a]];
    return a;
  };
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) {
      // Joins the two ends whatever the direction of the tie, which is what makes the components
      // weak.
      if (d.Tie(w, i, j)) parent[find(i)] = find(j);
    }
  }
  std::map<int, int> sizes;
  for (int i = 1; i <= d.n; ++i) ++sizes[find(i)];
  // An isolate is a set of size 1 and is left out here; Isolates counts it.
  return static_cast<int>(std::count_if(sizes.begin(), sizes.end(), [](const auto& s) { return s.second >= 2; }));
}

struct Triplets {
  int64_t total = 0, transitive = 0;
};

// Through the two-path matrix: (A^2)[i][h] paths i -> j -> h.
inline Triplets CountTriplets(const ObservedWaves& d, int w) {
  Triplets t;
  for (int i = 1; i <= d.n; ++i) {
    for (int h = 1; h <= d.n; ++h) {
      int64_t paths = 0;
      for (int j = 1; j <= d.n; ++j) paths += d.Tie(w, i, j) && d.Tie(w, j, h);
      // Skips pairs whose closing tie is unobserved. It also drops h = i, because the diagonal is
      // marked missing: a mutual dyad 1 <-> 2 has the path 1 -> 2 -> 1, which is no triplet.
      if (d.Missing(w, i, h)) continue;
      t.total += paths;
      // The closing tie is shared by all paths from i to h, so they are transitive together or not
      // at all.
      if (d.Tie(w, i, h)) t.transitive += paths;
    }
  }
  return t;
}

// Triad types by isomorphism: the smallest six-bit code of the triad's ties
// over the six orderings of its actors, matched with a drawing of each type.
inline int TriadCode(bool tie[3][3]) {
  // Larger than any six-bit code, whose maximum is 63.
  int best = 64;
  int order[3] = {0, 1, 2};
  do {
    int code = 0;
    for (int a = 0; a < 3; ++a) {
      for (int b = 0; b < 3; ++b) {
        // The bits stand, from high to low, for the ties 0-1, 0-2, 1-0, 1-2, 2-0 and 2-1 of the
        // reordered actors. A mutual dyad gives 32 + 8 = 40, 16 + 2 = 18 or 4 + 1 = 5 depending on
        // where it is placed, so its code is 5. Two triads share the smallest code exactly when
        // renumbering turns one into the other.
        if (a != b) code = 2 * code + (tie[order[a]][order[b]] ? 1 : 0);
      }
    }
    best = std::min(best, code);
  } while (std::next_permutation(order, order + 3));
  return best;
}

// Gives the label and code of each type, type k at position k - 1. The labels also head the rows
// of the expected census, so the order must match the report's.
inline const std::vector<std::pair<std::string, int>>& TriadDrawings() {
  // Ties among actors A = 0, B = 1, C = 2 of one triad of each type.
  static const std::vector<std::pair<std::string, std::vector<std::pair<int, int>>>> drawings = {
      {"003 ", {}},
      {"012 ", {{0, 1}}},
      {"102 ", {{0, 1}, {1, 0}}},
      {"021D", {{1, 0}, {1, 2}}},
      {"021U", {{0, 1}, {2, 1}}},
      {"021C", {{0, 1}, {1, 2}}},
      {"111D", {{0, 1}, {1, 0}, {2, 1}}},
      {"111U", {{0, 1}, {1, 0}, {1, 2}}},
      {"030T", {{0, 1}, {2, 1}, {0, 2}}},
      {"030C", {{1, 0}, {2, 1}, {0, 2}}},
      {"201 ", {{0, 1}, {1, 0}, {1, 2}, {2, 1}}},
      {"120D", {{1, 0}, {1, 2}, {0, 2}, {2, 0}}},
      {"120U", {{0, 1}, {2, 1}, {0, 2}, {2, 0}}},
      {"120C", {{0, 1}, {1, 2}, {0, 2}, {2, 0}}},
      {"210 ", {{0, 1}, {1, 2}, {2, 1}, {0, 2}, {2, 0}}},
      {"300 ", {{0, 1}, {1, 0}, {1, 2}, {2, 1}, {0, 2}, {2, 0}}},
  };
  // The codes are derived from the drawings on the first call and kept, so no code has to be
  // written by hand.
  static const std::vector<std::pair<std::string, int>> codes = [] {
    std::vector<std::pair<std::string, int>> result;
    for (const auto& [label, ties] : drawings) {
      bool tie[3][3] = {};
      for (const auto& [a, b] : ties) tie[a][b] = true;
      result.emplace_back(label, TriadCode(tie));
    }
    return result;
  }();
  return codes;
}

struct Census {
  // Entry 0 is unused.
  std::array<int64_t, 17> counts{};  // in the order of TriadDrawings, 1..16
  int64_t total = 0;
};

inline Census CountTriads(const ObservedWaves& d, int w) {
  Census census;
  const auto& drawings = TriadDrawings();
  std::map<int, int> type_of_code;
  // Turns the list around, from code to type number 1..16, so a triad is classified by one lookup.
  for (std::size_t k = 0; k < drawings.size(); ++k) type_of_code[drawings[k].second] = static_cast<int>(k) + 1;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = i + 1; j <= d.n; ++j) {
      for (int h = j + 1; h <= d.n; ++h) {
        const int actors[3] = {i, j, h};
        bool tie[3][3] = {};
        bool complete = true;
        for (int a = 0; a < 3; ++a) {
          for (int b = 0; b < 3; ++b) {
            if (a == b) continue;
            // One unobserved direction among the six is enough to leave the triad out of both the
            // total and the counts.
            if (d.Missing(w, actors[a], actors[b])) complete = false;
            tie[a][b] = d.Tie(w, actors[a], actors[b]);
          }
        }
        if (!complete) continue;
        ++census.total;
        // at() throws on a code without a type, where operator[] would quietly count it as type 0.
        ++census.counts[type_of_code.at(TriadCode(tie))];
      }
    }
  }
  return census;
}

// Pairs of period t observed at both ends by their tie at t and t + 1
// ([before][after]).
struct ArcChanges {
  // The four cells and missing together make up all n * (n - 1) ordered pairs.
  int64_t table[2][2] = {};
  int64_t missing = 0;
};

// Reads waves t and t + 1, so t has to lie in 1..M - 1; the same holds for the dyad and triplet
// changes below.
inline ArcChanges CountArcChanges(const ObservedWaves& d, int t) {
  ArcChanges c;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) {
      if (i == j) continue;
      // A pair missing at both ends is counted as missing once.
      if (d.Missing(t, i, j) || d.Missing(t + 1, i, j)) {
        ++c.missing;
      } else {
        ++c.table[d.Tie(t, i, j)][d.Tie(t + 1, i, j)];
      }
    }
  }
  return c;
}

// Dyads observed at both ends: [before][after] with 0 mutual, 1 asymmetric,
// 2 null; asymmetric dyads that stay asymmetric by direction.
struct DyadChangeCounts {
  int64_t table[3][3] = {};
  // The two add up to table[1][1].
  int64_t same_direction = 0, reversed = 0;
};

inline DyadChangeCounts CountDyadChanges(const ObservedWaves& d, int t) {
  DyadChangeCounts c;
  // Two ties give 0 (mutual), one gives 1 (asymmetric) and none gives 2 (null).
  const auto kind = [&](int w, int i, int j) { return 2 - d.Tie(w, i, j) - d.Tie(w, j, i); };
  for (int i = 1; i <= d.n; ++i) {
    for (int j = i + 1; j <= d.n; ++j) {
      // All four flags must be clear: both directions at both observations.
      if (d.Missing(t, i, j) || d.Missing(t, j, i) || d.Missing(t + 1, i, j) || d.Missing(t + 1, j, i)) continue;
      const int before = kind(t, i, j);
      const int after = kind(t + 1, i, j);
      ++c.table[before][after];
      // Such a dyad holds one tie at each end of the period, so comparing i -> j alone shows
      // whether the direction was kept.
      if (before == 1 && after == 1) {
        (d.Tie(t, i, j) == d.Tie(t + 1, i, j) ? c.same_direction : c.reversed) += 1;
      }
    }
  }
  return c;
}

// Triplets i -> j -> h at t without (resp. with) i -> h, observed at t + 1:
// [0] transitive then, [1] intransitive then, [2] vanished.
struct TripletChangeCounts {
  // The path 1 -> 2 -> 3 without 1 -> 3 at t adds to entry 0 if 1 -> 3 has appeared at t + 1 and
  // the path still stands, and to entry 2 if either step of the path is gone.
  int64_t from_intransitive[3] = {};
  int64_t from_transitive[3] = {};
};

inline TripletChangeCounts CountTripletChanges(const ObservedWaves& d, int t) {
  TripletChangeCounts c;
  for (int i = 1; i <= d.n; ++i) {
    for (int j = 1; j <= d.n; ++j) {
      for (int h = 1; h <= d.n; ++h) {
        // As in CountTriplets, the missing diagonal removes the case h = i. The closing pair has
        // to be observed at t for the triplet to have a starting state.
        if (!(d.Tie(t, i, j) && d.Tie(t, j, h)) || d.Missing(t, i, h)) continue;
        if (d.Missing(t + 1, i, j) || d.Missing(t + 1, j, h) || d.Missing(t + 1, i, h)) continue;
        const bool path = d.Tie(t + 1, i, j) && d.Tie(t + 1, j, h);
        // A broken path counts as vanished even when i -> h is present, so the closing tie is
        // looked at only while the path lasts.
        const int outcome = !path ? 2 : d.Tie(t + 1, i, h) ? 0 : 1;
        ++(d.Tie(t, i, h) ? c.from_transitive : c.from_intransitive)[outcome];
      }
    }
  }
  return c;
}

// ---- The data description as it should read. ----

inline std::string Fixed(double x, int w, int d) { return platform::FixedText(x, w, d); }
inline std::string Int(int64_t v, int w = 0) { return platform::IntText(v, w); }

// A blank line, the level mark, the title, an underline of the title's length for levels 1 and 2,
// and a blank line. Report lines end in CR LF on every platform.
inline void Heading(std::string& text, int level, const std::string& title) {
  text += "\r\n@" + std::to_string(level) + "\r\n" + title + "\r\n";
  if (level == 1) text += std::string(title.size(), '=') + "\r\n";
  if (level == 2) text += std::string(title.size(), '-') + "\r\n";
  text += "\r\n";
}

inline void Line(std::string& text, const std::string& line = "") { text += line + "\r\n"; }

// The whole "Data description." section for several observations.
inline std::string ExpectedDescription(const ObservedWaves& d) {
  // The layout is the one for several observations. Counts are printed as plain numbers with no
  // placeholder, so the data should have observed pairs in each wave.
  const int n = d.n;
  const int M = d.M;
  // Widened before multiplying, so the product is formed in 64 bits.
  const int64_t pairs = int64_t{n} * (n - 1);
  bool missing = false;
  // One missing pair in any wave changes the wording and adds rows for all waves. The diagonal
  // does not count as missing.
  for (int w = 1; w <= M; ++w) missing = missing || ObservedPairs(d, w) < pairs;
  std::string text;
  Heading(text, 1, "Data description.");
  Line(text, Int(n) + " actors in the network.");
  if (!missing) Line(text, "No missing data in this data set.");
  if (missing) {
    Line(text, "For the numbers of isolates and of components,");
    Line(text, "and the degree s.d.s and variances, ");
    Line(text, "missing values in the digraphs are considered as absent arcs.");
    Line(text, "For the counts of arcs, dyads, triplets, and triads,");
    Line(text, "the missings are not counted.");
  }
  Heading(text, 2, "Descriptives per observed network.");
  std::string times = "Observation time ";
  for (int w = 1; w <= M; ++w) times += Int(w, 4) + "   ";
  Line(text, times);
  Line(text);
  // Writes one line: the label, then the cell computed for each wave in turn.
  const auto row = [&](const std::string& label, auto cell) {
    std::string line = label;
    for (int w = 1; w <= M; ++w) line += cell(w);
    Line(text, line);
  };
  // Six characters and a blank match the seven that each observation number takes in the heading
  // line.
  const auto real = [](double x, int decimals = 3) { return Fixed(x, 6, decimals) + " "; };
  const auto integer = [](int64_t v) { return Int(v, 6) + " "; };
  row("Density         ", [&](int w) { return real(double(Arcs(d, w)) / double(ObservedPairs(d, w))); });
  // The density times n - 1, so missing pairs do not lower it: 5 ties on 11 observed pairs among 4
  // actors give 3 * 5 / 11 = 1.364, not 5 / 4.
  row("Average degree  ", [&](int w) { return real(double((n - 1) * Arcs(d, w)) / double(ObservedPairs(d, w))); });
  if (missing) row("Missing fraction", [&](int w) { return real(1 - double(ObservedPairs(d, w)) / double(pairs)); });
  Heading(text, 3, "Dyad count");
  row(missing ? "Complete dyads  " : "Dyads           ", [&](int w) { return integer(CountDyads(d, w).complete); });
  row("Mutual          ", [&](int w) { return integer(CountDyads(d, w).mutual); });
  row("Asymmetric      ", [&](int w) { return integer(CountDyads(d, w).asymmetric); });
  row("Null            ", [&](int w) { return integer(CountDyads(d, w).null); });
  Line(text, "Fraction reciprocated [i.e. 2M/(2M+A) ]            ");
  row("                ", [&](int w) {
    const Dyads y = CountDyads(d, w);
    // Each mutual dyad holds two ties, so this is the share of ties that are returned, with dyads
    // of unknown state left out.
    return real(2.0 * y.mutual / (2.0 * y.mutual + y.asymmetric));
  });
  Heading(text, 3, "Components");
  Line(text, "Numbers of isolated vertices, and of weak components of 2 or more vertices :");
  row("Number isolates ", [&](int w) { return integer(Isolates(d, w)); });
  row("Number componts.", [&](int w) { return integer(ComponentsOfTwoOrMore(d, w)); });
  Heading(text, 3, "Degree variances / standard deviations");
  Line(text, "Degree standard deviations and normalized variances (H):");
  for (bool outgoing : {true, false}) {
    // Printed with one decimal in place of three. The label is two characters shorter than the
    // others, which keeps the decimal points in line.
    row(outgoing ? "Row D.S.D.    " : "Column D.S.D. ",
        [&](int w) { return real(std::sqrt(DegreeVariance(d, w, outgoing)), 1); });
    row(outgoing ? "Row H           " : "Column H        ", [&](int w) {
      return real(ScaledDegreeVariance(n, double(Arcs(d, w)), DegreeVariance(d, w, outgoing)));
    });
  }
  Heading(text, 3, "Triplets and triads");
  Line(text, std::string("Triplets with (i -> j), (j -> h)") + (missing ? " and (i,h) non-missing:" : ":"));
  row("Total           ", [&](int w) { return integer(CountTriplets(d, w).total); });
  row("Transitive      ", [&](int w) { return integer(CountTriplets(d, w).transitive); });
  row("Trans. index    ", [&](int w) {
    const Triplets t = CountTriplets(d, w);
    return real(double(t.transitive) / double(t.total));
  });
  Line(text);
  Line(text);

  Line(text, "Triad census");
  Line(text);
  // The logarithm is cut to a whole number first: 5 actors give 3 * 1 + 1 = 4, and 130 actors 3 *
  // 4 + 1 = 13.
  const int width = 3 * static_cast<int>(std::log(n)) + 1;
  for (int w = 1; w <= M; ++w) {
    Line(text, "Observation " + Int(w));
    const Census census = CountTriads(d, w);
    Line(text, "Triad" + std::string(width, ' ') + "Number      Proportion ");
    for (int k = 1; k <= 16; ++k) {
      // The proportion is taken of the complete triads, not of all possible ones.
      Line(text, TriadDrawings()[k - 1].first + "      " + Int(census.counts[k], width) + "        " +
                     Fixed(double(census.counts[k]) / double(census.total), 8, 6));
    }
    Line(text, (missing ? "Total non-missing  " : "Total     ") + Int(census.total, width));
    Line(text);
  }

  Heading(text, 2, "Descriptives for changes between networks.");
  if (missing) {
    Line(text, "For the following statistics, missing values in the digraphs");
    Line(text, " for the observations at the start or end of each period are not counted.");
  }
  const auto period = [](int t) { return Int(t, 2) + " to " + Int(t + 1, 2); };
  Heading(text, 3, "Arcs");
  Line(text, "Numbers of changes between subsequent observations");
  Line(text, std::string("obs. times   0 -> 0    0 -> 1    1 -> 0    1 -> 1   Distance") + (missing ? "     Missing" : ""));
  // M observations make M - 1 periods.
  for (int t = 1; t < M; ++t) {
    const ArcChanges c = CountArcChanges(d, t);
    std::string line = period(t) + Int(c.table[0][0], 10) + Int(c.table[0][1], 10) + Int(c.table[1][0], 10) +
                       Int(c.table[1][1], 10) + Int(c.table[0][1] + c.table[1][0], 10);
    // The percentage is of all n * (n - 1) ordered pairs and is rounded to a whole number.
    if (missing) line += Int(c.missing, 10) + " (" + Fixed(100.0 * double(c.missing) / double(pairs), 2, 0) + "%)";
    Line(text, line);
  }
  Heading(text, 3, "Dyads");
  Line(text, "Number of dyad changes between subsequent observations");
  const auto sum = [](const int64_t (&r)[3]) { return r[0] + r[1] + r[2]; };
  Line(text, "obs. times   M -> M    M -> A    M -> N      M -> any");
  for (int t = 1; t < M; ++t) {
    const auto& r = CountDyadChanges(d, t).table[0];
    Line(text, period(t) + Int(r[0], 10) + Int(r[1], 10) + Int(r[2], 10) + "  " + Int(sum(r), 10));
  }
  Line(text);
  Line(text, "obs. times   A -> M    A -> A (=)   A -> A (/=)   A -> N      A -> any");
  for (int t = 1; t < M; ++t) {
    const DyadChangeCounts c = CountDyadChanges(d, t);
    const auto& r = c.table[1];
    // Asymmetric dyads that stay asymmetric are split by direction, so r[1] is not shown itself;
    // the total at the end still includes it.
    Line(text, period(t) + Int(r[0], 10) + Int(c.same_direction, 10) + Int(c.reversed, 13) + Int(r[2], 14) + "  " +
                   Int(sum(r), 10));
  }
  Line(text);
  Line(text, "obs. times   N -> M    N -> A    N -> N      N -> any");
  for (int t = 1; t < M; ++t) {
    const auto& r = CountDyadChanges(d, t).table[2];
    Line(text, period(t) + Int(r[0], 10) + Int(r[1], 10) + Int(r[2], 10) + "  " + Int(sum(r), 10));
  }
  Heading(text, 3, "Triplets");
  Line(text, "Changes from intransitive triplets:");
  Line(text, "Changes for triplets starting with (i -> j), (j -> h), not (i -> h) :");
  Line(text, "obs. times   i -> t    i -> i    i -> v      i -> any");
  for (int t = 1; t < M; ++t) {
    // Binding the member to a reference keeps the temporary result alive until the end of the loop
    // body.
    const auto& r = CountTripletChanges(d, t).from_intransitive;
    Line(text, period(t) + Int(r[0], 10) + Int(r[1], 10) + Int(r[2], 10) + "  " + Int(sum(r), 10));
  }
  Line(text);
  Line(text, "Changes from transitive triplets:");
  Line(text, "Changes for triplets starting with (i -> j), (j -> h), (i -> h) :");
  Line(text, "obs. times   t -> t    t -> i    t -> v      t -> any");
  for (int t = 1; t < M; ++t) {
    const auto& r = CountTripletChanges(d, t).from_transitive;
    Line(text, period(t) + Int(r[0], 10) + Int(r[1], 10) + Int(r[2], 10) + "  " + Int(sum(r), 10));
  }
  // The section ends in three blank lines; the comparison covers the end of the report, so they
  // count too.
  Line(text);
  Line(text);
  Line(text);
  return text;
}

}  // namespace malvexa::testing
