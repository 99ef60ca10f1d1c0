/*
 * Builds the numbered labels of the statistics for one specification, and translates a statistic
 * number of a longer panel into its number in a two-wave one. StatisticNames resets the whole
 * table to the default label, Catalogue then writes block after block at offsets computed from the
 * numbers of waves, covariates and behaviour variables, and the labels up to the returned count
 * are padded last. A label is an optional text, so one piece without a name empties the whole join
 * and the position keeps its default. FirstPeriodStatistic relies on the same block order, so a
 * change of layout has to be made in both places.
 */
#include "lib/project/statistic_names.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "lib/project/report_files.h"

namespace malvexa {

namespace {

// A label, or no label when a name it needs lies outside the name tables;
// such a position keeps the default label. Joining passes "no label" on.
using Label = std::optional<std::string>;

// Joins onto a label that must survive, such as Z in WriteBehavior: the result is a new text and a
// stays as it was. The overloads below that take a temporary extend it in place instead.
Label operator+(const Label& a, const char* b) {
  if (!a) return std::nullopt;
  return *a + b;
}
// The label that a join starts gets room for the joins that follow it, so
// that extending it in place seldom needs new storage.
constexpr std::size_t kLabelRoom = 96;

// Storage for the joins: a label put into the catalogue hands over the
// storage of the one it replaces, and the next join starts in it. A run
// joins a label for most of its 500 positions.
constexpr std::size_t kMostSpares = 64;
// Each thread has its own pool, so joins need no locking. The pool outlives a Catalogue and serves
// the next one on the same thread.
thread_local std::vector<std::string> spares;

std::string SpareText() {
  std::string text;
  if (!spares.empty()) {
    // The swap takes the storage out before pop_back destroys the element; clear then drops the
    // old characters but keeps the capacity.
    text.swap(spares.back());
    spares.pop_back();
    text.clear();
  }
  // Has nothing to do for a reused text, since KeepSpare admits none below kLabelRoom.
  text.reserve(kLabelRoom);
  return text;
}

// Storage smaller than a join's room would only have to grow again.
void KeepSpare(std::string&& text) {
  // If the pool is full or the text is small, nothing is moved: the storage stays with the
  // caller's text and is freed with it.
  if (spares.size() < kMostSpares && text.capacity() >= kLabelRoom) spares.push_back(std::move(text));
}

Label operator+(const char* a, const Label& b) {
  if (!b) return std::nullopt;
  std::string text = SpareText();
  // Matters when the two pieces together exceed kLabelRoom; the appends then do not grow the text
  // step by step.
  text.reserve(std::strlen(a) + b->size());
  return std::move(text.append(a).append(*b));
}

// A label made by the join before is extended in place: a chain of joins
// makes one text, not one for every step.
Label operator+(Label&& a, const Label& b) {
  // A missing piece on either side ends the chain without a label, so a half-made text cannot
  // reach the catalogue.
  if (!a || !b) return std::nullopt;
  a->append(*b);
  return std::move(a);
}
Label operator+(Label&& a, const char* b) {
  // An absent label passes through unchanged, so a literal later in the chain cannot revive it.
  if (a) a->append(b);
  return std::move(a);
}
// Serves chains that begin as ordinary string joins and meet a label later, such as the period
// labels in WriteBehavior.
Label operator+(std::string&& a, const Label& b) {
  if (!b) return std::nullopt;
  return std::move(a.append(*b));
}

// Labels are single-byte Windows-1252 text: "\xD7" is the multiplication sign.
class Catalogue {
 public:
  // Counts are held as int64_t so that position formulas are worked out in 64 bits before Put
  // compares the result with ccmax. V counts constant covariates and changing variables together;
  // the behaviour variables are among them as numbers A + 1 to A + B.
  explicit Catalogue(ModelSpecification& spec)
      : spec_(spec),
        labels_(spec.StatisticLabels),
        M(spec.NumberOfWaves),
        A(spec.ConstantCovariates),
        V(int64_t{spec.ConstantCovariates} + spec.ChangingVariables),
        B(spec.BehaviorVariables),
        D1(spec.ConstantDyadicCovariates),
        D2(spec.ChangingDyadicCovariates),
        D(D1 + D2),
        symmetric_(spec.Symmetric) {}

  // Returns the number of statistics of the catalogue; labels 1..count get padded.
  int64_t Write() {
    // A single observation has a layout of its own, which takes precedence over the signed flag.
    // It has no periods, so its statistics start at 1 and not at M.
    if (M <= 1) {
      WriteOneObservation();
      // The position of the last label, 19 + D1 + 3 * V + D1; with V = 3 and D1 = 1 that is 30.
      return 19 + 3 * V + 2 * D1;
    }
    WritePeriodStatistics();
    if (spec_.SignedNetwork) {
      WriteSigned();
      // The last position WriteSigned fills, its R + 3 + V. With M = 3, D1 = 1 and V = 2, R is 33
      // and the count 38.
      return M + 16 + 5 * D1 + 7 * V;
    }
    WriteNetworkObjective();
    WriteNetworkEndowment();
    WriteNetworkRate();
    // The behaviour statistics start right after this count, so it has to agree with the last
    // position of WriteNetworkRate, M + 22 + 4 * D + D1 + 12 * V.
    const int64_t network_count = NetworkStatisticsCount(spec_);
    WriteBehavior(network_count);
    // Per behaviour variable: M - 1 periods, 22 own and network statistics, V - 1 products with
    // other variables, 2 * V + 6 for increase and decrease, and V + 3 for the amount of change.
    return network_count + B * (M + 29 + 4 * V);
  }

 private:
  // The catalogue has 500 positions; anything a larger project would put
  // beyond them is dropped.
  void Put(int64_t position, const Label& label) {
    // Copies, because the caller goes on using the label: Z, inc and dec in WriteBehavior are
    // prefixes of later joins.
    if (position < 1 || position > ccmax || !label) return;
    labels_[static_cast<std::size_t>(position)] = *label;
  }
  // A label made for the position takes its place; the storage it replaces
  // is kept for the next join.
  void Put(int64_t position, Label&& label) {
    if (position < 1 || position > ccmax || !label) return;
    std::string& slot = labels_[static_cast<std::size_t>(position)];
    // The position keeps the larger storage: its label is padded later.
    if (label->capacity() < slot.capacity()) {
      slot = *label;
      return;
    }
    // After the swap, label holds the replaced text. Its storage is what counts; SpareText clears
    // the characters on reuse.
    slot.swap(*label);
    KeepSpare(std::move(*label));
  }
  // A fixed label: assigned without a text of its own first.
  void Put(int64_t position, const char* label) {
    if (position < 1 || position > ccmax) return;
    labels_[static_cast<std::size_t>(position)] = label;
  }

  // The label prefix followed by the texts, made in the position's own
  // storage; a missing piece leaves the default label.
  template <typename... Texts>
  void PutJoined(int64_t position, const Label& prefix, const Texts&... texts) {
    // The pieces are checked before the slot is touched: assigning the prefix first and then
    // meeting a gap would leave a cut label instead of the default.
    if (position < 1 || position > ccmax || !prefix || !(Present(texts) && ...)) return;
    std::string& label = labels_[static_cast<std::size_t>(position)];
    label = *prefix;
    (Append(label, texts), ...);
  }
  static bool Present(const Label& text) { return text.has_value(); }
  static bool Present(const char*) { return true; }
  static bool Present(const std::string&) { return true; }
  static void Append(std::string& label, const Label& text) { label += *text; }
  static void Append(std::string& label, const char* text) { label += text; }
  static void Append(std::string& label, const std::string& text) { label += text; }

  Label Var(int64_t k) const {
    // Numbers run from 1, so a parameter of 0 or below gives no label here.
    if (k < 1 || k > nzmax) return std::nullopt;
    return spec_.VariableNames[static_cast<std::size_t>(k)];
  }
  Label Dyad(int64_t j) const {
    if (j < 1 || j > nzzmax) return std::nullopt;
    return spec_.DyadicNames[static_cast<std::size_t>(j)];
  }
  // Behaviour variables follow the constant covariates: with A = 1, behaviour variable 1 is actor
  // variable 2.
  Label Beh(int64_t h) const { return Var(A + h); }

  // The extra parameter of objective effect i, signed.
  std::optional<int> P(int64_t i) const {
    // Objective effect i belongs to statistic i + M - 1, as the period statistics come first; the
    // label at M + 7 therefore reads P(8). A number outside the table gives no value, which leaves
    // the default label.
    if (i < 1 || i > ccmax) return std::nullopt;
    return int{spec_.ObjectiveParameters[static_cast<std::size_t>(i)]};
  }
  static Label Num(std::optional<int> value) {
    if (!value) return std::nullopt;
    return IntToText(*value);
  }
  static Label NumPlusOne(std::optional<int> value) {
    if (!value) return std::nullopt;
    // Widened before the addition, so that the largest int does not overflow.
    return IntToText(int64_t{*value} + 1);
  }

  // The symmetric or the directed form of a text.
  const char* Pick(const char* symmetric_text, const char* directed_text) const {
    return symmetric_ ? symmetric_text : directed_text;
  }
  Label DirectedOnly(Label label) const {
    // In a symmetric network the position stays reserved with its default label, so the numbers
    // after it are the same in both forms.
    if (symmetric_) return std::nullopt;
    return label;
  }

  // Parameter values 1..V choose an actor variable, V+1..V+10 a dyadic covariate.
  Label ChosenName(int v) const {
    // With V = 3, v = 2 names actor variable 2 and v = 5 dyadic covariate 2. The callers handle
    // zero and negative values before they come here.
    if (v >= 1 && v <= V) return Var(v);
    if (v > V && v <= V + nzzmax) return Dyad(v - V);
    return std::nullopt;
  }

  // The k-th actor variable other than behaviour variable h, with "previous "
  // before the name of another behaviour variable (its value at the last step).
  Label OtherVariable(int64_t h, int64_t t) const {
    // Steps over the variable itself, number A + h. With A = 1, h = 1 and V = 3, t = 1 gives
    // variable 1 and t = 2 gives variable 3; t has to stay within 1 to V - 1.
    const int64_t k = t < A + h ? t : t + 1;
    if (k > A && k <= A + B) return "previous " + Var(k);
    return Var(k);
  }

  void WriteOneObservation();
  void WritePeriodStatistics();
  void WriteSigned();
  void WriteNetworkObjective();
  Label NetworkSlotLabel(int64_t k, int s, std::optional<int> v) const;
  void WriteNetworkEndowment();
  void WriteNetworkRate();
  void WriteBehavior(int64_t network_count);
  Label BehaviorSlotLabel(int64_t h, int s, std::optional<int> v) const;

  const ModelSpecification& spec_;
  EffectNameTable& labels_;
  // Members are initialised in this order, so D has to stay after D1 and D2, from which it is
  // computed.
  const int64_t M, A, V, B, D1, D2, D;
  const bool symmetric_;
};

void Catalogue::WriteOneObservation() {
  Put(1, Pick("Number of edges", "Number of arcs"));
  Put(2, "Number of mutual dyads");
  Put(3, "Number of out-2-stars");
  Put(4, "Number of in-2-stars");
  Put(5, "Number of 2-paths");
  Put(6, Pick("Number of triangles", "Number of transitive triplets"));
  Put(7, "Number of 3-cycles");
  Put(8, "Number of out-3-stars");
  Put(9, "Number of in-3-stars");
  Put(10, "Number of out-4-stars");
  Put(11, "Number of in-4-stars");
  Put(12, "Sum of 1/(outdegrees + " + Num(P(12)) + ")");
  // With one wave, effect and statistic numbers coincide, hence P(13) at position 13. A parameter
  // of 1 gives "Sum of 1/(out-deg. + 1)(out-deg. + 2)".
  Put(13, "Sum of 1/(out-deg. + " + Num(P(13)) + ")(out-deg. + " + NumPlusOne(P(13)) + ")");
  Put(14, "Number pairs dir. + indirectly connected");
  Put(15, "Number of pairs indirectly connected");
  Put(16, Pick("Linear combination k-stars, parameter ", "Linear combination k-out-stars, parameter ") +
              Num(P(16)));
  Put(17, Pick("Linear combination k-stars, parameter ", "Linear combination k-in-stars,  parameter ") +
              Num(P(17)));
  Put(18, "Linear combination k-triangles, parameter " + Num(P(18)));
  Put(19, "Linear combination indep. 2-paths, par. " + Num(P(19)));
  for (int64_t j = 1; j <= D1; ++j) Put(19 + j, "Sum of ties * " + Dyad(j));
  for (int64_t k = 1; k <= V; ++k) {
    // With D1 = 1, variable 2 has base 23 and fills 24 to 26. The reciprocated dyadic labels come
    // after this whole block, apart from the plain ones that start at 20.
    const int64_t base = 19 + D1 + 3 * (k - 1);
    Put(base + 1, "Sum indegrees  * " + Var(k));
    Put(base + 2, "Sum outdegrees * " + Var(k));
    Put(base + 3, "Similarity on " + Var(k));
  }
  for (int64_t j = 1; j <= D1; ++j) Put(19 + D1 + 3 * V + j, "Sum reciprocated ties * " + Dyad(j));
}

void Catalogue::WritePeriodStatistics() {
  if (M == 2) {
    Put(1, "Amount of network change");
    return;
  }
  for (int64_t p = 1; p <= M - 1; ++p) Put(p, "Amount of network change in period " + IntToText(p));
}

void Catalogue::WriteSigned() {
  static const char* const kFixed[13] = {
      "Number of positive ties", "Number of negative ties", "Number of P/P dyads",
      "Number of 0/0 dyads",     "Number of N/N dyads",     "Number of PPP triples",
      "Number of PNN triples",   "Number of NPN triples",   "Number of NNP triples",
      "Number of PPN triples",   "Number of PNP triples",   "Number of NPP triples",
      "Number of NNN triples"};
  // Positions 1 to M - 1 hold the periods, so the 13 labels run from M to M + 12, the base of the
  // next block.
  for (int i = 0; i < 13; ++i) Put(M + i, kFixed[i]);
  for (int64_t j = 1; j <= D1; ++j) {
    const int64_t base = M + 12 + 5 * (j - 1);
    Put(base + 1, "Sum of pos. ties \xD7 " + Dyad(j));
    Put(base + 2, "Sum of neg. ties \xD7 " + Dyad(j));
    Put(base + 3, "Sum of P/P dyads \xD7 " + Dyad(j));
    Put(base + 4, "Sum of 0/0 dyads \xD7 " + Dyad(j));
    Put(base + 5, "Sum of N/N dyads \xD7 " + Dyad(j));
  }
  for (int64_t k = 1; k <= V; ++k) {
    const int64_t base = M + 12 + 5 * D1 + 6 * (k - 1);
    Put(base + 1, "Sum of pos. outdegrees \xD7 " + Var(k));
    Put(base + 2, "Sum of pos. indegrees  \xD7 " + Var(k));
    Put(base + 3, "Sum of pos. ties \xD7 " + Var(k) + " similarity");
    Put(base + 4, "Sum of neg. outdegrees \xD7 " + Var(k));
    Put(base + 5, "Sum of neg. indegrees  \xD7 " + Var(k));
    Put(base + 6, "Sum of neg. ties \xD7 " + Var(k) + " similarity");
  }
  // R is a position in use, not a base: it follows the last of the 6 * V actor labels, and the
  // labels per variable run from R + 4 to R + 3 + V.
  const int64_t R = M + 13 + 5 * D1 + 6 * V;
  Put(R, "Amount of network change \xD7 outdegrees");
  Put(R + 1, "Amount of network change \xD7 transitive triplets");
  Put(R + 2, "Amount of network change \xD7 reciprocity");
  Put(R + 3, "Amount of network change \xD7 (1/(1+outdegrees))");
  for (int64_t k = 1; k <= V; ++k) Put(R + 3 + k, "Amount of network change \xD7 " + Var(k));
}

void Catalogue::WriteNetworkObjective() {
  Put(M, Pick("Number of edges", "Number of ties"));
  Put(M + 1, DirectedOnly("Number of reciprocated ties"));
  Put(M + 2, Pick("Number of transitive triads", "Number of transitive triplets"));
  Put(M + 3, "Amount of balance");
  Put(M + 4, Pick("Number of distances equal to 2", "Number of directed distances equal to 2"));
  Put(M + 5, Pick("Root of sum of squared degrees", "Root of sum of squared indegrees"));
  Put(M + 6, DirectedOnly("Root of sum of crossproducts indegree \xD7 outdegree"));
  // Symmetry is tested before the model type. Type 2 leaves M + 10 and M + 11 at the default; a
  // directed network of a type other than 1 or 2 leaves M + 7 to M + 11 there.
  if (symmetric_) {
    Put(M + 7, "Sum of degrees up to " + Num(P(8)));
    Put(M + 8, "Sum of square root degrees - " + Num(P(9)) + "*degree");
    Put(M + 9, "Sum of squared (degrees - " + Num(P(10)) + ")");
    Put(M + 10, "Sum of 1 / (degrees + " + Num(P(11)) + ")");
    Put(M + 11, "Sum of 1 /((degree + " + Num(P(12)) + ")*(degree + " + NumPlusOne(P(12)) + "))");
  } else if (spec_.ModelType == 1) {
    Put(M + 7, "Sum of outdegrees up to " + Num(P(8)));
    Put(M + 8, "Sum of square root outdegrees - " + Num(P(9)) + "*o.d.");
    Put(M + 9, "Sum of squared (outdegrees - " + Num(P(10)) + ")");
    Put(M + 10, "Sum of 1 / (outdegrees + " + Num(P(11)) + ")");
    Put(M + 11,
        "Sum of 1 /((out-deg. + " + Num(P(12)) + ")*(out-deg. + " + NumPlusOne(P(12)) + "))");
  } else if (spec_.ModelType == 2) {
    Put(M + 7, "Number of outdegrees up to " + Num(P(8)));
    Put(M + 8, "Sum of logarithm(o.d. + 1)");
    Put(M + 9, "Sum of (o.d.+0.5)*(log(o.d.+1)-1)");
  }
  Put(M + 12, DirectedOnly("Number of 3-cycles"));
  Put(M + 13, "Number of isolates (indegree up to " + Num(P(14)) + ")");
  Put(M + 14, DirectedOnly("Number of shortest reciprocal 2-paths"));
  Put(M + 15, "Sum of Burt-constraint");

  for (int64_t j = 1; j <= D; ++j) {
    // Constant and changing dyadic covariates are numbered through together. With M = 3 and j = 2
    // the base is 22 and the labels are 23 to 26.
    const int64_t base = M + 15 + 4 * (j - 1);
    Put(base + 1, "Sum of ties \xD7 " + Dyad(j));
    Put(base + 2, DirectedOnly("Sum reciprocated ties \xD7 " + Dyad(j)));
    Put(base + 3, "Sum of ties inherited through " + Dyad(j));
    Put(base + 4, "Sum of ties shifted with " + Dyad(j));
  }
  for (int64_t k = 1; k <= V; ++k) {
    for (int s = 1; s <= 10; ++s) {
      // With M = 3, D = 1, k = 2 and s = 3 this is effect 33, whose label goes to position 35.
      const int64_t effect = 16 + 4 * D + 10 * (k - 1) + s;
      Put(effect + M - 1, NetworkSlotLabel(k, s, P(effect)));
    }
  }
}

// Statistic of slot s of the covariate group of actor variable k, chosen by
// the slot's objective parameter v.
Label Catalogue::NetworkSlotLabel(int64_t k, int s, std::optional<int> parameter) const {
  if (!parameter) return std::nullopt;
  const int v = *parameter;
  const Label name = Var(k);
  // Made only where a slot's label starts with it.
  const auto X = [&name] { return "Sum of similarity on " + name; };
  // Slots 1-2, 3-4, 5-6 and 7-8 are pairs with the same cases; within a pair the parameter alone
  // makes the labels differ.
  switch (s) {
    case 1:
    case 2:
      switch (v) {
        case -1: return DirectedOnly(X() + " \xD7 rec \xD7 TIME");
        case 0: return X() + " \xD7 TIME";
        case 1: return "Amount of similarity on " + name;
        case 2: return DirectedOnly("Sum of reciprocated ties \xD7 similarity on " + name);
        case 3:
          return Pick("Sum of transitive triads \xD7 similarity on ",
                      "Sum of transitive triplets \xD7 similarity on ") +
                 name;
        case 4: return "Sum of balance \xD7 similarity on " + name;
        case 5: return "Sum of shortest 2-paths \xD7 similarity on " + name;
        case 6: return X() + Pick(" \xD7 degree", " \xD7 indegree");
        case 7: return DirectedOnly(X() + " \xD7 outdegree");
        case 16: return X() + " of peripherals to triads";
        default: return std::nullopt;
      }
    case 3:
    case 4:
      // Here a positive parameter is the number of a variable or dyadic covariate, not a code for
      // a kind of statistic, so 0 and negative values are taken out first.
      if (v == 0) return X() + " \xD7 TIME";
      if (v < 0) return DirectedOnly(X() + " \xD7 rec \xD7 TIME");
      return X() + " \xD7 " + ChosenName(v);
    case 5:
    case 6:
      switch (v) {
        case 1: return Pick("Sum of degrees \xD7 ", "Sum of outdegrees \xD7 ") + name;
        case 2: return DirectedOnly("Sum of reciprocated ties \xD7 " + name + "-ego");
        case 3:
          return Pick("Sum of transitive triads \xD7 ", "Sum of transitive triplets \xD7 ") + name +
                 "-ego";
        case 4: return "Sum of balance \xD7 " + name + "-ego";
        case 5:
          return Pick("Sum of distances-2 \xD7 ", "Sum of directed distances-2 \xD7 ") + name + "-ego";
        case 6:
          return Pick("Sum of squared degrees alter \xD7 ", "Sum of squared indegrees alter \xD7 ") +
                 name + "-ego";
        case 7: return DirectedOnly("Sum of (indeg.\xD7outdeg.) alter \xD7 " + name + "-ego");
        case 16: return "Sum of peripherals \xD7 " + name;
        default: return std::nullopt;
      }
    case 7:
    case 8:
      if (v == 0) return Pick("Sum of degrees \xD7 ", "Sum of outdegrees \xD7 ") + name;
      // With V = 3, v = 2 pairs this variable with variable 2, while v = 4 falls through to the
      // next line as dyadic covariate 1. Negative values reach the last return.
      if (v >= 1 && v <= V) return "Sum of crossproducts " + name + "-ego \xD7 " + Var(v) + "-alter";
      if (v > V && v <= V + nzzmax) return "Sum " + name + "-ego \xD7 " + Dyad(v - V);
      return std::nullopt;
    case 9: return Pick("Sum of degrees \xD7 ", "Sum of indegrees \xD7 ") + name;
    case 10: return "Amount of dissimilarity of bridged actors on " + name;
    default: return std::nullopt;
  }
}

void Catalogue::WriteNetworkEndowment() {
  // E is the last objective position, slot 10 of variable V, so labels start at E + 1. Changing
  // dyadic covariates get no label in this block, hence steps of D1 and not D.
  const int64_t E = M + 15 + 4 * D + 10 * V;
  Put(E + 1, "Broken ties");
  Put(E + 2, DirectedOnly("Broken reciprocated ties"));
  Put(E + 3, "Number of length-2 paths at t1 to new ties");
  for (int64_t j = 1; j <= D1; ++j) Put(E + 3 + j, "Broken relation \xD7 " + Dyad(j));
  for (int64_t k = 1; k <= V; ++k) Put(E + 3 + D1 + k, "Broken relation \xD7 similarity on " + Var(k));
}

void Catalogue::WriteNetworkRate() {
  // One past the endowment block's end, E + 3 + D1 + V; resizing that block means changing this
  // offset too.
  const int64_t R = M + 19 + 4 * D + D1 + 11 * V;
  Put(R, Pick("Amount of network change \xD7 degrees", "Amount of network change \xD7 outdegrees"));
  Put(R + 1, DirectedOnly("Amount of network change \xD7 indegrees"));
  Put(R + 2, DirectedOnly("Amount of network change \xD7 reciprocity"));
  Put(R + 3, Pick("Amount of network change \xD7 (1/degrees)",
                  "Amount of network change \xD7 (1/outdegrees)"));
  for (int64_t k = 1; k <= V; ++k) Put(R + 3 + k, "Amount of network change \xD7 " + Var(k));
}

void Catalogue::WriteBehavior(int64_t network_count) {
  const int64_t S_N = network_count;
  const int64_t N_O = NetworkObjectiveEffectCount(spec_);
  // Objective effects per behaviour variable. They follow the N_O network effects, so
  // behavior_effects below is the number just before a variable's first effect.
  const int64_t O_B = V + 11;
  for (int64_t h = 1; h <= B; ++h) {
    const Label beh = Beh(h);
    // The periods of all behaviour variables come before their other statistics: with M = 3,
    // variable 2 has S_N + 3 and S_N + 4. FirstPeriodStatistic inverts this formula.
    for (int64_t p = 1; p <= M - 1; ++p) {
      Put(S_N + (h - 1) * (M - 1) + p,
          "Amount of behavioral change in period " + IntToText(p) + " on " + beh);
    }

    const Label Z = "beh. " + beh;
    // Passes the period labels of all behaviour variables, then 22 numbers for each earlier
    // variable: 12 written here and 10 from BehaviorSlotLabel.
    const int64_t G = S_N + B * (M - 1) + 22 * (h - 1);
    const int64_t behavior_effects = N_O + (h - 1) * O_B;
    Put(G + 1, Z);
    PutJoined(G + 2, Z, " similarity");
    PutJoined(G + 3, Z, Pick(" degrees", " indegrees"));
    PutJoined(G + 4, Z, " outdegrees");
    PutJoined(G + 5, Z, " average alters");
    PutJoined(G + 6, Z, " similarity \xD7 reciprocity");
    // The parameter is the number of an actor variable; for 0, Var gives no label and the default
    // stays.
    const std::optional<int> similarity_variable = P(behavior_effects + 7);
    if (similarity_variable) Put(G + 7, Z + " similarity \xD7 " + Var(*similarity_variable));
    const std::optional<int> variance_variable = P(behavior_effects + 8);
    if (variance_variable) Put(G + 8, Z + " neighbourhood variance on " + Var(*variance_variable));
    PutJoined(G + 9, Z, " \xD7 directed betweenness");
    PutJoined(G + 10, Z, " identitical dyads");
    PutJoined(G + 11, Z, " \xD7 local density");
    PutJoined(G + 12, Z, " \xD7 ", beh);
    // The network statistics of the behaviour variable's own covariate group.
    for (int s = 1; s <= 10; ++s) {
      // The effect number is the one WriteNetworkObjective uses for k = A + h, so both labels
      // follow the same parameter. With D = 1, A = 1, h = 1 and s = 3 it is 33.
      Put(G + 12 + s, BehaviorSlotLabel(h, s, P(16 + 4 * D + 10 * (A + h - 1) + s)));
    }

    // The product with the variable itself is already at G + 12, which leaves V - 1 others.
    const int64_t I = S_N + B * (M - 1) + 22 * B + (V - 1) * (h - 1);
    for (int64_t t = 1; t <= V - 1; ++t) PutJoined(I + t, Z, " \xD7 ", OtherVariable(h, t));

    // M + V + 20 adds up the earlier blocks: M - 1, 22 and V - 1 per variable. V + 3 labels for
    // increases come first, then as many for decreases from N + V + 4.
    const int64_t N = S_N + B * (M + V + 20) + (h - 1) * (2 * V + 6);
    const Label inc = "inc.beh. " + beh;
    const Label dec = "dec.beh. " + beh;
    Put(N + 1, inc);
    PutJoined(N + 2, inc, " \xD7 similarity");
    PutJoined(N + 3, inc, " \xD7 indegrees");
    PutJoined(N + 4, inc, " \xD7 outdegrees");
    for (int64_t t = 1; t <= V - 1; ++t) PutJoined(N + 4 + t, inc, " \xD7 ", OtherVariable(h, t));
    Put(N + V + 4, dec);
    PutJoined(N + V + 5, dec, " \xD7 similarity");
    PutJoined(N + V + 6, dec, " \xD7 indegrees");
    PutJoined(N + V + 7, dec, " \xD7 outdegrees");
    for (int64_t t = 1; t <= V - 1; ++t) PutJoined(N + V + 7 + t, dec, " \xD7 ", OtherVariable(h, t));

    const int64_t Q = S_N + B * (M + 26 + 3 * V) + (h - 1) * (V + 3);
    const Label change = "Amount of change on " + beh;
    PutJoined(Q + 1, change, " \xD7 outdegree");
    PutJoined(Q + 2, change, " \xD7 indegree");
    PutJoined(Q + 3, change, " \xD7 reciprocity");
    // Runs over all V variables, the behaviour variable itself included, and without the "previous
    // " prefix.
    for (int64_t k = 1; k <= V; ++k) PutJoined(Q + 3 + k, change, " \xD7 ", Var(k));
  }
}

// Offsets 13..22 of the behaviour group: the network statistics of the
// covariate group of behaviour variable h, chosen by that slot's parameter.
Label Catalogue::BehaviorSlotLabel(int64_t h, int s, std::optional<int> parameter) const {
  if (!parameter) return std::nullopt;
  const int v = *parameter;
  const Label beh = Beh(h);
  // Made only where a slot's label starts with them.
  const auto Y = [&beh] { return "net. sum of similarity on " + beh; };
  const auto U = [&beh] { return "net. amount of similarity on " + beh; };
  // A case added here needs its counterpart in NetworkSlotLabel, because the same parameter
  // selects both labels.
  switch (s) {
    case 1:
    case 2:
      switch (v) {
        case -1: return U() + " \xD7 rec \xD7 TIME";
        case 0: return U() + " \xD7 TIME";
        case 1: return U();
        case 2: return DirectedOnly("net. sum of reciprocated ties \xD7 similarity on " + beh);
        case 3:
          return Pick("net. sum of transitive triads \xD7 similarity on ",
                      "net. sum of transitive triplets \xD7 similarity on ") +
                 beh;
        case 4: return "net. sum of balance \xD7 similarity on " + beh;
        case 5: return "net. sum of shortest 2-paths \xD7 similarity on " + beh;
        case 6: return Y() + Pick(" \xD7 degree", " \xD7 indegree");
        case 7: return DirectedOnly(Y() + " \xD7 outdegree");
        case 16: return Y() + " of peripherals to triads";
        default: return std::nullopt;
      }
    case 3:
    case 4:
      if (v == 0) return Y() + " \xD7 TIME";
      if (v < 0) return Y() + " \xD7 rec \xD7 TIME";
      return Y() + " \xD7 " + ChosenName(v);
    case 5:
    case 6:
      switch (v) {
        case 1: return Pick("net. sum of degrees \xD7 ", "net. sum of outdegrees \xD7 ") + beh;
        case 2: return DirectedOnly("net. sum of reciprocated ties \xD7 " + beh + "-ego");
        case 3:
          return Pick("net. sum of transitive triads \xD7 ", "net. sum of transitive triplets \xD7 ") +
                 beh + "-ego";
        case 4: return "net. sum of balance \xD7 " + beh + "-ego";
        case 5:
          return Pick("net. sum of distances-2 \xD7 ", "net. sum of directed distances-2 \xD7 ") + beh +
                 "-ego";
        case 6:
          return Pick("net. sum of squared degrees alter \xD7 ",
                      "net. sum of squared indegrees alter \xD7 ") +
                 beh + "-ego";
        case 7: return DirectedOnly("net. sum of (indeg.\xD7outdeg.) alter \xD7 " + beh + "-ego");
        case 16: return "net. sum of peripherals \xD7 " + beh;
        default: return std::nullopt;
      }
    case 7:
    case 8:
      if (v == 0) return Pick("net. sum of degrees \xD7 ", "net. sum of outdegrees \xD7 ") + beh;
      if (v >= 1 && v <= V) return "net. sum of crossproducts " + beh + "-ego \xD7 " + Var(v) + "-alter";
      if (v > V && v <= V + nzzmax) return "net. sum " + beh + "-ego \xD7 " + Dyad(v - V);
      return std::nullopt;
    case 9: return Pick("net. sum of degrees \xD7 ", "net. sum of indegrees \xD7 ") + beh;
    case 10: return "net. amount of dissimilarity of bridged actors on " + beh;
    default: return std::nullopt;
  }
}

}  // namespace

void StatisticNames(ModelSpecification& spec) {
  // Put skips positions it cannot label, so without this reset a text from an earlier call would
  // remain there.
  for (auto& label : spec.StatisticLabels) label = kDefaultStatisticLabel;
  const int64_t count = Catalogue(spec).Write();
  // The count of a large project can exceed the table, so both limits are needed. Default labels
  // within the count are padded as well.
  for (int64_t i = 1; i <= count && i <= ccmax; ++i) {
    // Padded in place: the label keeps its buffer.
    spec.StatisticLabels[static_cast<std::size_t>(i)].resize(kEffectLabelLength, ' ');
  }
}

// With M = 4, B = 2 and a network count of 50, code 4 becomes 2, code 54 (first period of
// behaviour variable 2) becomes 50, code 55 gives 0 and code 57 becomes 51. Codes above the
// catalogue's count are not checked for.
int FirstPeriodStatistic(const ModelSpecification& spec, int code) {
  const int64_t M = spec.NumberOfWaves;
  if (M <= 2 || code < 1) return code;
  // The network's statistics follow its M - 1 period statistics, the
  // behaviour's follow their B x (M - 1) period statistics: each group moves
  // down by the periods that go.
  const int64_t later_periods = M - 2;
  if (code <= M - 1) return code == 1 ? 1 : 0;
  // The signed layout has no behaviour block, so one shift is enough.
  if (spec.SignedNetwork) return static_cast<int>(code - later_periods);
  const int64_t S = NetworkStatisticsCount(spec);
  if (code <= S) return static_cast<int>(code - later_periods);
  const int64_t B = spec.BehaviorVariables;
  const int64_t behavior_periods = B * (M - 1);
  if (code <= S + behavior_periods) {
    const int64_t h = (code - S - 1) / (M - 1) + 1;
    const int64_t p = (code - S - 1) % (M - 1) + 1;
    // S - later_periods is the network count at two waves, where each behaviour variable has a
    // single period; h is then the offset.
    return p == 1 ? static_cast<int>(S - later_periods + h) : 0;
  }
  return static_cast<int>(code - later_periods - B * later_periods);
}

}  // namespace malvexa
