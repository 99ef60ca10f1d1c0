/*
 * Fills the label and default-statistic tables of the rate, endowment and objective functions from
 * a project's counts, names and parameters. Each entry point builds an EffectTable, which resets
 * both tables, and a ProjectCounts, then computes for its rows a position, a label joined from
 * Pieces and a statistic number. EffectTable drops positions outside the table and turns a label
 * with an unknown name back into the default. With several waves the three functions share one
 * numbering of statistics: a formula in one place continues where another stops, so adding a row
 * shifts the constants elsewhere.
 */
#include "lib/project/effect_names.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <type_traits>

#include "lib/project/report_files.h"

namespace malvexa {
namespace {

// A label, or a piece of one, that may be missing: a name whose index lies
// outside the stored name tables has no text, and neither has any label that
// would insert it. Such a position keeps the default label.
// A table keeps the first kEffectLabelLength characters of a label, and a
// label begins with its pieces in order, so a piece keeps no more either:
// held in place, the pieces of a table's labels cost no storage of their own.
struct Piece {
  static constexpr std::size_t kLength = kEffectLabelLength;
  Piece(const char* piece) { Append(piece); }
  Piece(std::string_view piece) { Append(piece); }
  // Not the same as an empty Piece: the false found flag is what makes EffectTable::Label fall
  // back to the default label.
  static Piece Missing() {
    Piece piece("");
    piece.found = false;
    return piece;
  }
  void Append(std::string_view part) {
    // size starts at 0 before a constructor's body runs and grows by no more than the room left,
    // so the subtraction cannot wrap. Text that does not fit is cut off silently.
    const std::size_t kept = std::min(part.size(), kLength - size);
    std::memcpy(text + size, part.data(), kept);
    size += kept;
  }
  // The text has no terminating zero and the bytes past size are not set, so it can be read only
  // together with its size. The view points into this Piece and must not outlive it.
  std::string_view view() const { return {text, size}; }
  char text[kLength];
  std::size_t size = 0;
  bool found = true;
};

// Appends the parts from left to right. One part without a name marks the whole result:
// Join("effect ", Var(spec, 0), " on rate") still holds text, but found is false and the table
// shows the default label.
template <typename... Parts>
Piece Join(const Parts&... parts) {
  Piece label("");
  const auto append = [&label](const auto& part) {
    if constexpr (std::is_same_v<std::decay_t<decltype(part)>, Piece>) {
      label.Append(part.view());
      label.found = label.found && part.found;
    } else {
      label.Append(part);
    }
  };
  (append(parts), ...);
  return label;
}

// Names are inserted as stored, up to 12 characters, never trimmed.
Piece Var(const ModelSpecification& spec, int64_t k) {
  // The bound is that of the name table, not the project's number of variables: an index past that
  // number but within nzmax yields whatever is stored there.
  if (k < 1 || k > nzmax) return Piece::Missing();
  return Piece(std::string_view(spec.VariableNames[k]).substr(0, kVariableNameLength));
}

Piece Dyad(const ModelSpecification& spec, int64_t j) {
  if (j < 1 || j > nzzmax) return Piece::Missing();
  return Piece(std::string_view(spec.DyadicNames[j]).substr(0, kVariableNameLength));
}

// As IntToText writes it.
Piece Int(int64_t value) {
  // 24 characters hold any 64-bit integer, at most 19 digits and a sign, so the error code is not
  // examined. to_chars writes no terminating zero; the length comes from the returned pointer.
  char digits[24];
  const auto written = std::to_chars(digits, digits + sizeof digits, value);
  return Piece(std::string_view(digits, static_cast<std::size_t>(written.ptr - digits)));
}

// Every position index of the loops below is at least the loop counter, so a
// counter past 500 can only name positions past the table.
int64_t Clip(int64_t count) { return std::min<int64_t>(count, ccmax); }

// The i-th actor variable other than `own`, in increasing order.
int64_t OtherVariable(int64_t i, int64_t own) { return i < own ? i : i + 1; }

// Writes into positions 1..500 only; whatever a count would place beyond the
// table is dropped.
class EffectTable {
 public:
  // Because the reset happens here, an entry point that returns early still leaves defaults in
  // both tables and not the rows of an earlier run.
  EffectTable(EffectNameTable& labels, DefaultStatisticTable& numbers) : labels_(labels), numbers_(numbers) {
    // Through the tables' storage, the label's length known: 500 entries
    // of each of three tables for every run.
    std::string* const label = labels.data();
    for (int i = 1; i <= ccmax; ++i) label[i].assign(DefaultEffectLabel, sizeof DefaultEffectLabel - 1);
    std::fill(numbers.begin() + 1, numbers.end(), 0);
  }

  static bool Holds(int64_t position) { return position >= 1 && position <= ccmax; }

  void Label(int64_t position, const Piece& label) {
    if (!Holds(position)) return;
    // Assigned in place: the table's label keeps its buffer.
    if (label.found) {
      labels_[position].assign(label.view());
    } else {
      // Written out and not skipped, since the position may already hold a label: StandardRows
      // writes some positions twice.
      labels_[position] = DefaultEffectLabel;
    }
  }

  // A fixed label: assigned without a text of its own first.
  void Label(int64_t position, const char* label) {
    // String literals reach this overload and not the one for Piece, as an array becomes a pointer
    // without a user-defined conversion. No Piece has shortened the text, so the cut is made here.
    if (Holds(position)) labels_[position].assign(std::string_view(label).substr(0, kEffectLabelLength));
  }

  void Number(int64_t position, int64_t number) {
    if (Holds(position)) numbers_[position] = static_cast<int32_t>(number);
  }

  // Label and number are independent: a row whose label falls back to the default still gets its
  // statistic number.
  void Put(int64_t position, const Piece& label, int64_t number) {
    Label(position, label);
    Number(position, number);
  }
  void Put(int64_t position, const char* label, int64_t number) {
    Label(position, label);
    Number(position, number);
  }

 private:
  EffectNameTable& labels_;
  DefaultStatisticTable& numbers_;
};

// The symbols shared by the three tables.
struct ProjectCounts {
  // Counts are widened to 64 bits before they are added, so a large count leads to a position past
  // the table, which is dropped, and not to an overflowing int.
  explicit ProjectCounts(const ModelSpecification& spec)
      : M(spec.NumberOfWaves),
        A(spec.ConstantCovariates),
        V(int64_t{spec.ConstantCovariates} + spec.ChangingVariables),
        B(spec.BehaviorVariables),
        D1(spec.ConstantDyadicCovariates),
        D2(spec.ChangingDyadicCovariates),
        D(D1 + D2) {}
  // Members are initialised in the order of this declaration. D is the sum of D1 and D2 and must
  // stay behind them.
  int64_t M, A, V, B, D1, D2, D;
};

// ---------------------------------------------------------------- rate

void NetworkRateRows(const ModelSpecification& spec, const ProjectCounts& c, EffectTable& table) {
  const int64_t M = c.M;
  const int64_t V = c.V;
  // The last number that EndowmentEffectNames gives to the network, L + 18 + D1 + V, equals K +
  // 18, so the rate effects go on at K + 19. With M = 3, D1 = 1, D2 = 0 and V = 2, K is 30 and
  // position 3 gets statistic 49.
  const int64_t K = M + 5 * c.D1 + 4 * c.D2 + 11 * V;
  // SignedRows ends at position 13 + 5 * D1 + 6 * V, which ObjectiveEffectNames numbers position +
  // M - 1, that is G + 12. The rows that use G continue at G + 13.
  const int64_t G = M + 5 * c.D1 + 6 * V;
  if (spec.Symmetric) {
    // Positions 1..M-1 hold the period rates, so the other effects begin at M. Symmetry is decided
    // before ModelType; for a directed network, a type other than -1, 1 and 2 leaves these
    // positions at their defaults.
    table.Put(M, "degree effect on rate   ", K + 19);
    // This position and the next keep the default label but carry numbers, so that K + 22 has the
    // same place as in model types 1 and 2.
    table.Number(M + 1, K + 20);
    table.Number(M + 2, K + 21);
    table.Put(M + 3, "effect 1/degree on rate   ", K + 22);
    for (int64_t k = 1; k <= Clip(V); ++k) table.Put(M + 3 + k, Join("effect ", Var(spec, k), " on rate"), K + 22 + k);
    for (int64_t k = 1; k <= Clip(V); ++k) table.Put(M + 3 + V + k, "  (not implemented)", 0);
  } else if (spec.ModelType == -1) {
    table.Put(M, "outdegree effect on network rate", G + 13);
    table.Put(M + 1, "indegree effect on network rate", G + 14);
    table.Put(M + 2, "recipr. degree effect on network rate", G + 15);
    table.Put(M + 3, "effect 1/(outdegree+1) on network rate", G + 16);
    for (int64_t k = 1; k <= Clip(V); ++k) {
      table.Put(M + 3 + k, Join("effect ", Var(spec, k), " on network rate"), G + 16 + k);
    }
  } else if (spec.ModelType == 1) {
    table.Put(M, "outdegree effect on network rate", K + 19);
    table.Put(M + 1, "transitive triplets effect on network rate", K + 20);
    table.Put(M + 2, "reciprocity effect on network rate", K + 21);
    table.Put(M + 3, "effect 1/outdegree on network rate", K + 22);
    for (int64_t k = 1; k <= Clip(V); ++k) table.Put(M + 3 + k, Join("effect ", Var(spec, k), " on rate"), K + 22 + k);
    for (int64_t k = 1; k <= Clip(V); ++k) table.Put(M + 3 + V + k, "  (not implemented)", 0);
  } else if (spec.ModelType == 2) {
    // The three (xi) rows up to M + 2 take the numbers M, M + 8 and M + 9. These are the
    // statistics of objective positions 1, 9 and 10, which StandardRows blanks for this model
    // type.
    table.Put(M, "outdegree effect            (xi)", M);
    table.Put(M + 1, "logarithmic outdegree effect (xi)", M + 8);
    table.Put(M + 2, "factorial outdegree effect   (xi)", M + 9);
    table.Put(M + 3, "effect 1/outdegree on rate   (nu)", K + 22);
    // Estimated by the statistic of block position 3 of the variable's
    // covariate group, which the model deletes from the objective function;
    // the groups start after the four positions of every dyadic covariate.
    for (int64_t k = 1; k <= Clip(V); ++k) {
      // For a variable that is not a behaviour variable, slot 3 sits at i = 16 + 4 * D + 10 * (k -
      // 1) + 3, and StandardRows numbers it i + M - 1 = M + 8 + 4 * D + 10 * k.
      table.Put(M + 3 + k, Join("effect ", Var(spec, k), " on o.d. (xi)"), M + 8 + 4 * c.D + 10 * k);
    }
    for (int64_t k = 1; k <= Clip(V); ++k) {
      table.Put(M + 3 + V + k, Join("effect ", Var(spec, k), " on rate (nu)"), K + 22 + k);
    }
  }
}

// Behind the RN network positions each behaviour variable has a group of M - 1 period rates, three
// degree effects and V covariate effects. The period rates are numbered directly after SN, the
// rest from Q, which lies behind the behaviour statistics of the other two functions.
void BehaviorRateRows(const ModelSpecification& spec, const ProjectCounts& c, EffectTable& table) {
  const int64_t M = c.M;
  const int64_t V = c.V;
  const int64_t RN = NetworkRateEffectCount(spec);
  const int64_t RB = BehaviorRateEffectCount(spec);
  const int64_t OB = BehaviorObjectiveEffectCount(spec);
  const int64_t EB = BehaviorEndowmentEffectCount(spec);
  const int64_t SN = NetworkStatisticsCount(spec);
  for (int64_t h = 1; h <= Clip(c.B); ++h) {
    const int64_t base = RN + (h - 1) * RB;
    const int64_t Q = SN + c.B * (M + 9 + OB + EB) + (h - 1) * (V + 3);
    // Behaviour variables follow the constant covariates in the variable list: with A = 2 the
    // first one is variable 3.
    const Piece beh = Var(spec, c.A + h);
    for (int64_t p = 1; p <= Clip(M - 1); ++p) {
      table.Put(base + p, Join("rate ", beh, " period ", Int(p)), SN + (h - 1) * (M - 1) + p);
    }
    if (spec.Symmetric) {
      table.Put(base + M, Join("degree effect on rate ", beh), Q + 1);
      table.Number(base + M + 1, Q + 2);
      table.Number(base + M + 2, Q + 3);
    } else {
      table.Put(base + M, Join("outdegree effect on rate ", beh), Q + 1);
      table.Put(base + M + 1, Join("indegree effect on rate ", beh), Q + 2);
      table.Put(base + M + 2, Join("reciprocity effect on rate ", beh), Q + 3);
    }
    for (int64_t k = 1; k <= Clip(V); ++k) {
      table.Put(base + M + 2 + k, Join("effect ", Var(spec, k), " on rate ", beh), Q + 3 + k);
    }
  }
}

// ---------------------------------------------------------------- objective

void OneObservationRows(const ModelSpecification& spec, const ProjectCounts& c, EffectTable& table,
                        VertexUnidentifiedFlags& unidentified) {
  // Only labels and flags are written here; the caller sets the numbers afterwards, each equal to
  // its position.
  const bool sym = spec.Symmetric;
  const auto pick = [sym](const char* symmetric, const char* directed) { return sym ? symmetric : directed; };
  const auto P = [&spec](int i) { return int64_t{spec.ObjectiveParameters[i]}; };
  const auto flag = [&unidentified](int i) { unidentified[i] = true; };

  table.Label(1, pick("number of edges", "number of arcs"));
  flag(1);
  table.Label(2, "reciprocity");
  if (sym) flag(2);
  table.Label(3, pick("2-stars", "out-2-stars"));
  flag(3);
  table.Label(4, "in-2-stars");
  flag(4);
  table.Label(5, "2-paths");
  flag(5);
  table.Label(6, pick("transitive triangles", "transitive triplets"));
  table.Label(7, "3-cycles");
  table.Label(8, pick("3-stars", "out-3-stars"));
  flag(8);
  table.Label(9, "in-3-stars");
  flag(9);
  table.Label(10, pick("4-stars", "out-4-stars"));
  flag(10);
  table.Label(11, "in-4-stars");
  flag(11);
  table.Label(12, Join(pick("sum 1/(degrees + ", "sum 1/(outdegrees + "), Int(P(12)), ")"));
  flag(12);
  if (sym) {
    table.Label(13, Join("sum 1/(degrees + ", Int(P(13)), ")(degree + ", Int(P(13) + 1), ")"));
  } else {
    // The parameter appears twice, the second time plus one: 1 gives "sum 1/(o.deg. + 1)(o.deg. +
    // 2)".
    table.Label(13, Join("sum 1/(o.deg. + ", Int(P(13)), ")(o.deg. + ", Int(P(13) + 1), ")"));
  }
  flag(13);
  table.Label(14, pick("# pairs direct + indir. connected", "# ord. pairs direct + ind. connectd"));
  table.Label(15, pick("# pairs indirectly connected", "# ordered pairs indirectly connectd"));
  table.Label(16, Join(pick("alternating k-stars, parameter ", "alternating out-k-stars, parameter "), Int(P(16))));
  flag(16);
  table.Label(17, Join(pick("alternating k-stars, parameter ", "alternating in-k-stars,  parameter "), Int(P(17))));
  flag(17);
  table.Label(18, Join("alternating k-triangles, parameter ", Int(P(18))));
  table.Label(19, Join("alternating independent 2-paths, par. ", Int(P(19))));

  // Behind the 19 fixed positions come D1 covariates, three positions per variable and D1 products
  // with reciprocity. With D1 = 2 and V = 1 these are 20 and 21, 22 to 24, and 25 and 26.
  for (int64_t j = 1; j <= Clip(c.D1); ++j) table.Label(19 + j, Join(Dyad(spec, j), " (centered)"));
  for (int64_t k = 1; k <= Clip(c.V); ++k) {
    const int64_t base = 19 + c.D1 + 3 * (k - 1);
    table.Label(base + 1, Join(Var(spec, k), " popularity"));
    table.Label(base + 2, Join(Var(spec, k), " activity"));
    table.Label(base + 3, Join(Var(spec, k), " similarity (centered)"));
  }
  for (int64_t j = 1; j <= Clip(c.D1); ++j) {
    table.Label(19 + c.D1 + 3 * c.V + j, Join(Dyad(spec, j), " (centrd) * reciprocity"));
  }
}

// Thirteen fixed positions, five per constant dyadic covariate, six per variable: with D1 = 1 and
// V = 1 the covariate takes 14 to 18 and the variable 19 to 24. The caller adds the numbers.
void SignedRows(const ModelSpecification& spec, const ProjectCounts& c, EffectTable& table) {
  static const char* const kFixed[] = {
      "outdegree positive ", "outdegree negative ", "reciprocity P/P",  "reciprocity 0/0",  "reciprocity N/N",
      "balance PPP",         "balance PNN",         "balance NPN",      "balance NNP",      "anti-balance PPN",
      "anti-balance PNP",    "anti-balance NPP",    "anti-balance NNN"};
  for (int i = 1; i <= 13; ++i) table.Label(i, kFixed[i - 1]);
  static const char* const kDyadic[] = {" pos. ties", " neg. ties", " P/P dyads", " 0/0 dyads", " N/N dyads"};
  for (int64_t j = 1; j <= Clip(c.D1); ++j) {
    for (int s = 1; s <= 5; ++s) table.Label(13 + 5 * (j - 1) + s, Join(Dyad(spec, j), kDyadic[s - 1]));
  }
  static const char* const kActor[] = {" pos. ties ego", " pos. ties alter", " pos. ties similarity",
                                       " neg. ties ego", " neg. ties alter", " neg. ties similarity"};
  for (int64_t k = 1; k <= Clip(c.V); ++k) {
    for (int s = 1; s <= 6; ++s) table.Label(13 + 5 * c.D1 + 6 * (k - 1) + s, Join(Var(spec, k), kActor[s - 1]));
  }
}

// Slots 1 and 2 of a covariate group: the similarity of variable k, combined
// with the network effect that the parameter v chooses.
Piece SimilaritySlotLabel(const Piece& name, int64_t v, bool sym) {
  // The values 2 to 7 match the positions of the plain network effects in StandardRows; 4 is
  // balance in both. As there, 2 and 7 have no label in a symmetric network and 6 speaks of
  // degree.
  switch (v) {
    case -1: return Join(name, " sim \xD7 rec \xD7 TIME");
    case 0: return Join(name, " similarity \xD7 TIME");
    case 1: return Join(name, " similarity (centered)");
    case 2: return sym ? Piece::Missing() : Join(name, " similarity \xD7 reciprocity");
    case 3: return Join(name, " similarity \xD7 trans.trip.");
    // The blank after the escape is needed: a hexadecimal escape takes in every hexadecimal digit
    // that follows, here the first letters of the next word.
    case 4: return Join(name, " similarity \xD7 balance");
    case 5: return Join(name, " similarity \xD7 distance-2");
    case 6: return Join(name, sym ? " similarity \xD7 deg. alter" : " similarity \xD7 pop. alter");
    case 7: return sym ? Piece::Missing() : Join(name, " similarity \xD7 act. alter");
    case 16: return Join(name, " similarity \xD7 peripheral");
    default: return Piece::Missing();
  }
}

// Slots 5 and 6: the variable's value at the ego, alone or combined.
Piece EgoSlotLabel(const Piece& name, int64_t v, bool sym) {
  // Zero and negative values have no label here, unlike in SimilaritySlotLabel.
  switch (v) {
    case 1: return Join(name, " ego");
    case 2: return sym ? Piece::Missing() : Join(name, " ego \xD7 reciprocity");
    case 3: return Join(name, " ego \xD7 trans.trip.");
    case 4: return Join(name, " ego \xD7 balance");
    case 5: return Join(name, " ego \xD7 distance-2");
    case 6: return Join(name, sym ? " ego \xD7 deg. alter" : " ego \xD7 pop. alter");
    case 7: return sym ? Piece::Missing() : Join(name, " ego \xD7 act. alter");
    case 16: return Join(name, " ego \xD7 peripheral");
    default: return Piece::Missing();
  }
}

// Slots 3, 4, 7 and 8 name a second variable through the parameter: an actor
// variable for 1..V, a dyadic covariate for V+1..V+10.
Piece PartnerName(const ModelSpecification& spec, int64_t v, int64_t V) {
  // With V = 3, a parameter of 2 names variable 2 and a parameter of 5 names dyadic covariate 2.
  if (v >= 1 && v <= V) return Join(Var(spec, v), " alter");
  if (v > V && v <= V + nzzmax) return Dyad(spec, v - V);
  return Piece::Missing();
}

Piece CovariateSlotLabel(const ModelSpecification& spec, int64_t V, int64_t k, int s, int64_t v) {
  const Piece name = Var(spec, k);
  switch (s) {
    case 1:
    case 2: return SimilaritySlotLabel(name, v, spec.Symmetric);
    case 3:
    case 4:
      if (v < 0) return Join(name, " sim \xD7 rec \xD7 TIME");
      if (v == 0) return Join(name, " similarity \xD7 TIME");
      return Join(name, " sim \xD7 ", PartnerName(spec, v, V));
    case 5:
    case 6: return EgoSlotLabel(name, v, spec.Symmetric);
    case 7:
    case 8:
      if (v == 0) return Join(name, " ego");
      // Negative values come here too and PartnerName rejects them, so the slot shows the default
      // label; slots 3 and 4 have a label of their own for them.
      return Join(name, " ego \xD7 ", PartnerName(spec, v, V));
    case 9: return Join(name, " alter");
    // Reached for slot 10, which like slot 9 ignores the parameter.
    default: return Join("between ", name, "-dissimilars");
  }
}

// The positions are 16 network effects, four per dyadic covariate and ten per variable, then from
// NO + 1 a group of OB per behaviour variable. Model type 2 overwrites some of the general rows,
// so its block must stay behind them.
void StandardRows(const ModelSpecification& spec, const ProjectCounts& c, int64_t NO, EffectTable& table) {
  const int64_t M = c.M;
  const int64_t V = c.V;
  const int64_t D = c.D;
  const bool sym = spec.Symmetric;
  const auto pick = [sym](const char* symmetric, const char* directed) { return sym ? symmetric : directed; };
  // Positions past the table are never labelled, so their parameter is not read.
  const auto P = [&spec](int64_t i) { return EffectTable::Holds(i) ? int64_t{spec.ObjectiveParameters[i]} : 0; };
  // Effects that a symmetric network does not have keep the default label
  // but still carry their statistic.
  const auto directed_only = [&](int64_t i, const auto& label, int64_t number) {
    if (sym) {
      table.Number(i, number);
    } else {
      table.Put(i, label, number);
    }
  };

  table.Put(1, pick("degree (density)", "outdegree (density)"), M);
  directed_only(2, "reciprocity", M + 1);
  table.Put(3, pick("transitive triads", "transitive triplets"), M + 2);
  table.Put(4, "balance", M + 3);
  table.Put(5, "number of actors at distance 2", M + 4);
  table.Put(6, pick("degree of alter", "popularity of alter"), M + 5);
  directed_only(7, "activity of alter", M + 6);
  table.Put(8, Join(pick("degree up to ", "outdegree up to "), Int(P(8))), M + 7);
  if (sym) {
    table.Put(9, Join("square root degree - ", Int(P(9)), "*degree "), M + 8);
  } else {
    table.Put(9, Join("square root outdegree - ", Int(P(9)), "*o.d."), M + 8);
  }
  table.Put(10, Join(pick("squared (degree - ", "squared (outdegree - "), Int(P(10)), ")"), M + 9);
  table.Put(11, Join(pick("sum 1/(degrees + ", "sum 1/(outdegrees + "), Int(P(11)), ")"), M + 10);
  if (sym) {
    table.Put(12, Join("sum 1/(degree + ", Int(P(12)), ")(degree + ", Int(P(12) + 1), ")"), M + 11);
  } else {
    table.Put(12, Join("sum 1/(o.deg. + ", Int(P(12)), ")(o.deg. + ", Int(P(12) + 1), ")"), M + 11);
  }
  directed_only(13, "3-cycles", M + 12);
  // Betweenness is estimated by the statistic of the distance-2 effect.
  table.Put(14, pick("betweenness", "directed betweenness"), M + 4);
  // The number follows the position again, 15 giving M + 14; M + 13 is not handed out in these
  // rows.
  directed_only(15, "reciprocal betweenness", M + 14);
  table.Put(16, "Burt-constraint", M + 15);

  for (int64_t j = 1; j <= Clip(D); ++j) {
    // The first covariate takes positions 17 to 20 with numbers M + 16 to M + 19, so number =
    // position + M - 1 still holds.
    const int64_t base = 16 + 4 * (j - 1);
    const Piece dyad = Dyad(spec, j);
    table.Put(base + 1, Join(dyad, " (centered)"), base + M);
    directed_only(base + 2, Join(dyad, " (centrd) \xD7 reciprocity"), base + 1 + M);
    table.Put(base + 3, Join("inherit-ties-via ", dyad), base + 2 + M);
    table.Put(base + 4, Join("shift-ties-with ", dyad), base + 3 + M);
  }

  const bool model_type_2 = spec.ModelType == 2 && !sym;
  const char* const kNotUsed = "(not used for Model Type 2 )";
  for (int64_t k = 1; k <= Clip(V); ++k) {
    // h is zero or less for a constant covariate and above B for a changing variable that is no
    // behaviour variable; both take the ordinary numbering.
    const int64_t h = k - c.A;
    const bool behavior = h >= 1 && h <= c.B;
    for (int s = 1; s <= 10; ++s) {
      const int64_t i = 16 + 4 * D + 10 * (k - 1) + s;
      if (!EffectTable::Holds(i)) continue;
      const int64_t v = P(i);
      Piece label = CovariateSlotLabel(spec, V, k, s, v);
      // A behaviour variable's own group is estimated by statistics kept
      // inside that variable's statistic group.
      int64_t number = behavior ? (M - 1) * (c.B + 1) + 35 + 5 * c.D1 + 4 * c.D2 + 12 * V + 22 * (h - 1) + s
                                : i + M - 1;
      // The test reads the slot's parameter and not its label, and it replaces both values
      // computed above, so the row ends with statistic 0.
      if (model_type_2 && ((s <= 6 && v == 1) || (s >= 7 && s <= 8 && v == 0))) {
        label = kNotUsed;
        number = 0;
      }
      table.Put(i, label, number);
    }
  }

  if (model_type_2) {
    table.Put(1, kNotUsed, 0);
    for (int i = 9; i <= 13; ++i) table.Put(i, kNotUsed, 0);
    // The 3-cycles effect moves here from position 13, which the loop above has just blanked, and
    // keeps its statistic M + 12.
    table.Put(8, "3-cycles", M + 12);
  }

  // A cross-check of this layout against NetworkObjectiveEffectCount: if they disagree, the last
  // network position shows it in its label, while the number there is left as it is.
  if (16 + 4 * D + 10 * V != NO) table.Label(NO, "********* error **********");

  const int64_t OB = BehaviorObjectiveEffectCount(spec);
  // (M - 1) + 23 + 5 * D1 + 4 * D2 + 12 * V equals K + 22 + V, the last number in NetworkRateRows;
  // the remaining B * (M - 1) leaves room for the behaviour period rates.
  const int64_t W = (c.B + 1) * (M - 1) + 23 + 5 * c.D1 + 4 * c.D2 + 12 * V;
  static const char* const kBehavior[] = {" tendency",        " similarity",   " indegree ",
                                          " outdegree ",      " average alters", " similarity \xD7 reciprocity "};
  for (int64_t h = 1; h <= Clip(c.B); ++h) {
    const int64_t base = NO + (h - 1) * OB;
    // Of the 22 numbers in a group, the first 12 go to the rows below and the last 10 to the
    // variable's own covariate slots above. With M = 3, B = 1, V = 1 and no dyadic covariates, W
    // is 39, the rows take 40 to 51 and the slots 52 to 61.
    const int64_t group = W + 22 * (h - 1);
    const Piece beh = Var(spec, c.A + h);
    for (int offset = 1; offset <= 6; ++offset) {
      table.Put(base + offset, Join("behavior ", beh, kBehavior[offset - 1]), group + offset);
    }
    // The parameter is an index into the variable list. Zero, which P also returns past the table,
    // names no variable and leaves the default label.
    table.Put(base + 7, Join("behavior ", beh, " similarity \xD7 ", Var(spec, P(base + 7))), group + 7);
    table.Put(base + 8, Join("behavior ", beh, " neighb.variance on ", Var(spec, P(base + 8))), group + 8);
    table.Put(base + 9, Join("behavior ", beh, " dir.betweenness"), group + 9);
    table.Put(base + 10, Join("behavior ", beh, " identity"), group + 10);
    table.Put(base + 11, Join("behavior ", beh, " local density"), group + 11);
    table.Put(base + 12, Join("behavior ", beh, ": effect from ", beh), group + 12);
    for (int64_t t = 1; t <= Clip(V - 1); ++t) {
      // Skips the behaviour variable itself: with V = 3 and own variable 2, t = 1 and 2 give
      // variables 1 and 3.
      const int64_t k = OtherVariable(t, c.A + h);
      table.Put(base + 12 + t, Join("behavior ", beh, ": effect from ", Var(spec, k)),
                W + 22 * c.B + (V - 1) * (h - 1) + t);
    }
  }
}

}  // namespace

void RateEffectNames(const ModelSpecification& spec, EffectNameTable& labels, DefaultStatisticTable& numbers) {
  EffectTable table(labels, numbers);
  const ProjectCounts c(spec);
  if (c.M <= 1) return;
  if (c.M == 2) {
    // A single period needs no index in its label; position and number are what the loop below
    // would give.
    table.Put(1, "basic network rate parameter", 1);
  } else {
    for (int64_t p = 1; p <= Clip(c.M - 1); ++p) table.Put(p, Join("constant network rate (period ", Int(p), ")"), p);
  }
  NetworkRateRows(spec, c, table);
  BehaviorRateRows(spec, c, table);
}

void EndowmentEffectNames(const ModelSpecification& spec, EffectNameTable& labels, DefaultStatisticTable& numbers) {
  EffectTable table(labels, numbers);
  const ProjectCounts c(spec);
  if (c.M <= 1 || spec.SignedNetwork) return;
  const int64_t V = c.V;
  // L + 15 is the last number of the network rows in StandardRows, 16 + 4 * D + 10 * V + M - 1, so
  // the endowment statistics start at L + 16.
  const int64_t L = c.M + 4 * c.D + 10 * V;
  table.Put(1, "breaking tie", L + 16);
  if (spec.Symmetric) {
    table.Number(2, L + 17);
  } else {
    table.Put(2, "breaking reciprocated tie", L + 17);
  }
  table.Put(3, "starting tie \xD7 distance-2", L + 18);
  // Only the constant dyadic covariates have an endowment effect.
  for (int64_t j = 1; j <= Clip(c.D1); ++j) table.Put(3 + j, Join(Dyad(spec, j), " \xD7 breaking tie"), L + 18 + j);
  for (int64_t k = 1; k <= Clip(V); ++k) {
    table.Put(3 + c.D1 + k, Join("similarity ", Var(spec, k), " \xD7 breaking tie"), L + 18 + c.D1 + k);
  }

  const int64_t EN = 3 + c.D1 + V;
  const int64_t EB = BehaviorEndowmentEffectCount(spec);
  const int64_t SN = NetworkStatisticsCount(spec);
  for (int64_t h = 1; h <= Clip(c.B); ++h) {
    const int64_t base = EN + (h - 1) * EB;
    // Skips, for each behaviour variable, M - 1 period rates, 22 group numbers and V - 1 effects
    // of other variables, together M + V + 20.
    const int64_t T = SN + c.B * (c.M + V + 20) + (h - 1) * EB;
    const Piece beh = Var(spec, c.A + h);
    // Increases at offsets 1.., decreases at V+4..: the same rows twice.
    const struct {
      const char* prefix;
      int64_t first;
    } kinds[] = {{"inc.beh. ", 1}, {"dec.beh. ", V + 4}};
    for (const auto& kind : kinds) {
      // Each kind fills V + 3 rows. With V = 3 the increases take offsets 1 to 6 and the decreases
      // 7 to 12.
      const int64_t at = kind.first - 1;
      table.Put(base + at + 1, Join(kind.prefix, beh), T + at + 1);
      table.Put(base + at + 2, Join(kind.prefix, beh, " \xD7 similarity"), T + at + 2);
      table.Put(base + at + 3, Join(kind.prefix, beh, " \xD7 indegree eff."), T + at + 3);
      table.Put(base + at + 4, Join(kind.prefix, beh, " \xD7 outdegree eff."), T + at + 4);
      for (int64_t i = 1; i <= Clip(V - 1); ++i) {
        const int64_t k = OtherVariable(i, c.A + h);
        table.Put(base + at + 4 + i, Join(kind.prefix, beh, ": effect from ", Var(spec, k)), T + at + 4 + i);
      }
    }
  }
}

void ObjectiveEffectNames(const ModelSpecification& spec, EffectNameTable& labels, DefaultStatisticTable& numbers,
                          VertexUnidentifiedFlags& unidentified) {
  EffectTable table(labels, numbers);
  // Cleared before the layout is chosen, since only OneObservationRows sets flags; the other
  // layouts leave them all false.
  for (int i = 1; i <= ccmax; ++i) unidentified[i] = false;
  const ProjectCounts c(spec);
  const int64_t NO = NetworkObjectiveEffectCount(spec);
  if (c.M <= 1) {
    OneObservationRows(spec, c, table, unidentified);
    for (int64_t i = 1; i <= Clip(NO); ++i) table.Number(i, i);
    return;
  }
  if (spec.SignedNetwork) {
    SignedRows(spec, c, table);
    // The first M - 1 numbers belong to the period rates, so position 1 gets statistic M.
    for (int64_t i = 1; i <= Clip(NO); ++i) table.Number(i, i + c.M - 1);
    return;
  }
  StandardRows(spec, c, NO, table);
}

}  // namespace malvexa
