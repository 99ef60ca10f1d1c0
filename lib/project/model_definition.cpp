/*
 * Reads and writes the .MO text file of a project's model definition: counts and names in section
 * @1, the effects of network and behavior variables in @2 and @3, the estimation options in @4.
 * Reading must follow that order, since the counts of @1 fix how many effects come and where they
 * are stored, and the options of @4 turn testing flags of the effects into a test code. Writing
 * reverses the reader's conversions, so both sides must change together. ProjectGlobals carries
 * what the two share beyond the specification: the homogeneity test, the user's method code and
 * the file's bytes as read.
 */
#include "lib/project/model_definition.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <string>
#include <string_view>

#include "lib/project/definition_reader.h"
#include "lib/project/effect_names.h"
#include "lib/project/numerics.h"
#include "lib/project/parameter_tables.h"
#include "lib/project/project_attach.h"
#include "lib/project/report_files.h"
#include "lib/project/simulation_specification.h"
#include "platform/format.h"

namespace malvexa {

namespace {

using platform::FixedText;
using platform::IntText;

// A row of flags and a value, then the tail, written as one line: the model
// definition has rows like these for every effect of the project. The row is
// made in one kept storage and written at once: a write of its own for each
// piece cost more than the row.
void WriteFlagsAndValue(TextFile& f, std::initializer_list<bool> flags, double value, std::string_view tail = {}) {
  // Kept between calls so that its storage is reused. The function is therefore not reentrant, and
  // two threads must not write rows at the same time.
  static std::string row;
  row.clear();
  for (const bool flag : flags) row.append(flag ? "1 " : "0 ");
  row.append(FixedText(value, 10, 6)).append(tail);
  f.WriteLn(row);
}

// The order inclusion, random, fixing, testing is the one in which ReadObjectiveSegment and
// ReadEndowmentRow take the flags, so a change here needs the same change there.
void WriteEffectRow(TextFile& f, bool included, bool random, bool fixed, bool tested, double value,
                    std::string_view tail = {}) {
  WriteFlagsAndValue(f, {included, random, fixed, tested}, value, tail);
}

// Period rates are held as logarithms and written as rates, which undoes the SafeLn of
// ReadRateSegment: a rate of 5 is held as about 1.609 and written as 5.000000. A rate row has
// three flags, without one for random effects, and its closing 0 fills the column for extra
// parameters, which ReadRateSegment does not take.
void WriteRateRow(const ModelSpecification& spec, TextFile& f, int position, bool period_rate) {
  const double value = period_rate ? SafeExp(spec.RateValues[position]) : spec.RateValues[position];
  WriteFlagsAndValue(f, {spec.RateIncluded[position], spec.RateFixed[position], spec.RateTested[position]}, value,
                     " 0");
}

// period_tested: the position carries a pending period homogeneity test.
void WriteEndowmentRow(const ModelSpecification& spec, TextFile& f, int position, bool period_tested = false) {
  // A position outside 1..ccmax means that the effect has no endowment counterpart here. A row of
  // zeros is written all the same, because the reader expects three rows of values after each
  // objective label and ThirdRowMissing stops the reading when the last is absent.
  if (position <= 0 || position > ccmax) {
    WriteEffectRow(f, false, false, false, false, 0, " 0");
    return;
  }
  WriteEffectRow(f, spec.EndowmentIncluded[position], spec.EndowmentRandom[position], spec.EndowmentFixed[position],
                 spec.EndowmentTested[position] || period_tested, spec.EndowmentValues[position], " 0");
}

// ReadRateSegment passes over these lines with Skip(4), so their number is part of the file format
// while their wording is not.
const char* const kRateComments[] = {
    "[each effect is given in two rows]",
    "[first row contains label of the effect,]",
    "[second row contains flags for inclusion, fixing and testing,]",
    "[the starting value and potential extra parameters for effect calculation.]",
};

// Writes five lines for either kind of variable, to match the Skip(5) in ReadObjectiveSegment.
void WriteObjectiveComments(TextFile& f, bool behavior) {
  f.WriteLn("[first row contains label of the effect,]");
  f.WriteLn("[next three rows: functions in which effect can be included:]");
  f.WriteLn(behavior ? "[row 1: evaluation function, row 2: endowment increase, row 3: endowment decrease,]"
                     : "[row 1: evaluation function, row 2: endowment 1, row 3: endowment 2,]");
  f.WriteLn("[columns correspond to: (a) inclusion, (b) random effects, (c) fixing, (d) testing,]");
  f.WriteLn("[(e) starting value, (f) potential extra parameters for effect calculation.]");
}

// The first NumberOfWaves - 1 effects of a segment are the period rates: with 3 waves, effects 1
// and 2 are written as rates and the others as they are held. With one wave there are none. The
// bound by ccmax keeps the positions within the effect tables.
void WriteRateSegment(const ModelSpecification& spec, TextFile& f, int offset, int count) {
  f.Write(IntToText(count)).WriteLn(" [number of these effects :]");
  for (const char* line : kRateComments) f.WriteLn(line);
  for (int i = 1; i <= count && offset + i <= ccmax; ++i) {
    f.WriteLn(spec.RateEffectLabels[offset + i]);
    WriteRateRow(spec, f, offset + i, i < spec.NumberOfWaves);
  }
  f.WriteLn();
}

// The objective effect that a homogeneity test of parameter kind 20 + k
// names: the k-th included objective or endowment effect, in that order.
struct TestedEffect {
  // The default, a rate effect at position 0, stands for no tested effect. The writer asks about
  // objective and endowment effects alone, so the default matches none of them.
  EffectFunction function = EffectFunction::kRate;
  int position = 0;
};

TestedEffect PeriodTestedEffect(const ModelSpecification& spec) {
  TestedEffect tested;
  // Lower codes mean no test or an actor test (11 to 19), neither of which names an effect.
  if (ProjectGlobals.TestCode < 21) return tested;
  int remaining = ProjectGlobals.TestCode - 20;
  for (int i = 1; i <= ObjectiveEffectCount(spec) && i <= ccmax; ++i) {
    // The count falls at included effects alone, because the second condition is not evaluated for
    // the others. With test code 22 and objective effects 1 and 5 included, effect 1 lowers it
    // from 2 to 1 and effect 5 lowers it to 0, so effect 5 is returned. What remains after this
    // loop is counted on through the endowment effects.
    if (spec.ObjectiveIncluded[i] && --remaining == 0) return {EffectFunction::kObjective, i};
  }
  for (int i = 1; i <= EndowmentEffectCount(spec) && i <= ccmax; ++i) {
    if (spec.EndowmentIncluded[i] && --remaining == 0) return {EffectFunction::kEndowment, i};
  }
  return tested;
}

// Writes one option a line in the order in which ReadOptions takes them. The reader goes by
// position and not by the bracketed text, so a line added, dropped or moved here must be matched
// there.
void WriteOptions(ModelSpecification& spec, TextFile& f) {
  const int M = spec.NumberOfWaves;
  f.WriteLn("@4 [options : ]");
  std::string method = " " + IntText(MethodCode(spec), 3) + " [estimation method: 0 unconditional, 1 conditional;";
  if (M == 1) {
    method += " +10 for incid. vertex par.]";
  } else if (spec.BehaviorVariables > 0) {
    method += " 2 maximum likelihood, 3 Bayesian; >= 21 conditional MoM, diverse conditioners.]";
  } else {
    method += " 2 maximum likelihood, 3 Bayesian.]";
  }
  f.WriteLn(method);
  if (M == 1) {
    // The prefix and the Gibbs digit join into one number: Gibbs code 4 is written as 14 for a
    // continuous chain, as 24 for a chain from another start matrix and as 4 otherwise.
    // ReadOptions takes the flag from the tens and the step type from the last digit.
    const std::string prefix = spec.Continuous ? "  1" : spec.UseOtherStartMat ? "  2" : "  ";
    f.Write(prefix).Write(IntText(spec.Gibbs, 1)).WriteLn(" [Codes for Gibbs/MH steps]");
  } else {
    f.Write(IntText(ModelCode(spec), 4)).WriteLn(" [code for type of network evolution model]");
  }
  f.Write(IntText(spec.Subphases, 4)).WriteLn(" [Number of subphases in estimation algorithm]");
  f.Write(IntText(spec.Phase3Iterations, 4)).WriteLn(" [Number of phase 3 iterations for estimation algorithm]");
  f.Write(FixedText(spec.MultiplicationFactor, 6, 1))
      .WriteLn(" [multiplication factor for number of runs in 1-observation case and for ML estimation.]");
  f.Write(FixedText(spec.InitialGain, 10, 6)).WriteLn(" [Initial value of gain parameter in estimation algorithm ]");
  f.WriteLn(std::string(spec.InitialStandard ? "   1 " : "   0 ") +
            "[Initial value for estimation: 0 current value, 1 standard]");
  const int code = ProjectGlobals.TestCode;
  // The reader takes this line as the tested period: write the period, so
  // that a test survives a rewrite of the file.
  f.WriteLn(std::string(code < 21 ? "   0" : "   " + IntToText(ProjectGlobals.TestPeriod)) +
            " [period homogeneity test: 0 no test, m>0 period number]");
  // Actor test codes are the option's number plus 10, so code 11 is written as 1 for out-degree
  // and code 12 as 2 for reciprocity; ReadOptions adds the 10 again.
  const bool actor_test = code >= 11 && code <= 19;
  f.WriteLn(std::string(actor_test ? "   " + IntToText(code - 10) : "   0") +
            " [actor homogeneity test: 0 no test, 1 out-degree, 2 reciprocity]");
  // The list has a meaning with an actor test alone. Without one the option above is written as 0,
  // and the reader then skips this line without parsing the placeholder.
  std::string actors;
  if (actor_test) {
    for (int k = 1; k <= nmax; ++k) {
      if (ProjectGlobals.TestedActors[k]) actors += " " + IntToText(k);
    }
  } else {
    actors = "<empty>";
  }
  f.Write(actors).WriteLn(" [list of specified actors]");
  f.Write(IntText(spec.RandomSeed, 4)).WriteLn(" [random seed: 0 randomize seed, all other values are used as seed]");
  f.Write(IntText(ProjectGlobals.DerivativeCodeGiven ? ProjectGlobals.DerivativeCode : 0, 4))
      .WriteLn(" [derivative estimation: 0=crude Monte Carlo; 1,2=via score function]");
  // The first 19 characters of this heading, up to and including the colon, are what ReadOptions
  // compares to see whether the parameter block is there. Changing them makes the values that
  // follow go unread.
  if (spec.VertexPar) {
    const int n = spec.NumberOfActors;
    f.Write("[Method code >= 10: ").Write(IntToText(n)).Write(" + ").Write(IntToText(n))
        .WriteLn(" incidental vertex parameters :]");
    for (const auto* values : {&spec.OutVertexParameters, &spec.InVertexParameters}) {
      for (int a = 1; a <= n; ++a) {
        f.Write(FixedText((*values)[a], 7, 3)).Write(" ");
        // Ends a line after every tenth actor and after the last one: 23 actors give lines of 10,
        // 10 and 3 values. The in-parameters therefore begin on a line of their own, which the
        // reader's SkipLine between the two blocks relies on.
        if (a % 10 == 0 || a == n) f.WriteLn();
      }
    }
  }
}

bool ReadRateSegment(ReadContext& c, int offset, const std::string& section, const std::string& what) {
  DefinitionReader r(c.file);
  const int count = r.Int();
  r.Skip(4);
  // The count is checked before the first label is stored, because offset plus i indexes the
  // effect tables directly below.
  if (!c.GroupRead(what) || !c.CountFits(count, offset, section)) return false;
  ModelSpecification& spec = c.spec;
  for (int i = 1; i <= count; ++i) {
    const int position = offset + i;
    r.TextInto(spec.RateEffectLabels[position], kEffectLabelLength);
    // A flag is set by the number 1 alone; any other number reads as not set.
    spec.RateIncluded[position] = r.IntInRow() == 1;
    spec.RateFixed[position] = r.IntInRow() == 1;
    spec.RateTested[position] = r.IntInRow() == 1;
    const double value = r.RealInRow();
    r.EndRow();
    // The test uses the place i within the segment and not the position, so that the first rows of
    // a behavior variable count as period rates too. With 3 waves, rows 1 and 2 are turned into
    // logarithms; later rate effects are stored as read.
    spec.RateValues[position] = i < spec.NumberOfWaves ? SafeLn(value) : value;
  }
  return c.GroupRead(what);
}

// The whole row is read before the position is looked at. A row without an endowment effect still
// has to be consumed, or every later row would be read one off.
void ReadEndowmentRow(DefinitionReader& r, ModelSpecification& spec, int position) {
  const bool included = r.IntInRow() == 1;
  const bool random = r.IntInRow() == 1;
  const bool fixed = r.IntInRow() == 1;
  const bool tested = r.IntInRow() == 1;
  const double value = r.RealInRow();
  r.EndRow();
  if (position <= 0 || position > ccmax) return;
  spec.EndowmentIncluded[position] = included;
  spec.EndowmentRandom[position] = random;
  spec.EndowmentFixed[position] = fixed;
  spec.EndowmentTested[position] = tested;
  spec.EndowmentValues[position] = value;
}

// Whether the row that begins here holds values: an effect's rows begin with
// a number, its label does not. Blanks before it are passed over. After a
// failed read the file reads nothing more (its error is reported by the
// group's check), so the blanks are not passed over then.
bool RowHoldsValues(TextFile& file) {
  while (file.PeekChar() == ' ' || file.PeekChar() == '\t') {
    // Returning true keeps the caller from reporting a missing row when the real trouble is a
    // failed read. It also ends a loop in which the blank ahead would not go away.
    if (file.ReadChar() == '\0') return true;
  }
  const int next = file.PeekChar();
  return (next >= '0' && next <= '9') || next == '-' || next == '+' || next == '.';
}

// An effect has its label and three rows of values; a label where its third
// row should be means that a row is missing: every later effect would be
// read a row off, and the model check could not make such a definition
// whole. Stops the reading with the file, the line and the effect named. (A
// file that ends here is reported by the group's check.)
bool ThirdRowMissing(ReadContext& c, int position, const std::string& section) {
  if (c.file.Eof() || RowHoldsValues(c.file)) return false;
  // Taken before ReadLine moves on to the next line, so that the message names the line of the
  // offending text.
  const int line = c.file.line_number();
  std::string text = c.file.ReadLine();
  while (!text.empty() && (text.back() == '\r' || text.back() == ' ')) text.pop_back();
  std::string label = c.spec.ObjectiveEffectLabels[position];
  while (!label.empty() && label.back() == ' ') label.pop_back();
  c.Fatal(c.file_name + ", line " + IntToText(line) + ": a row of the effect \"" + label + "\" in section " + section +
          " is missing: " + (text.empty() ? std::string("an empty line") : "\"" + text + "\"") +
          " stands where its third row should be. Each effect of the section has its label and three rows of "
          "values.");
  return true;
}

// behavior_variable 0: the network variable.
bool ReadObjectiveSegment(ReadContext& c, int offset, int endowment_offset, int behavior_variable,
                          const std::string& section, const std::string& what) {
  DefinitionReader r(c.file);
  const int count = r.Int();
  r.Skip(5);
  if (!c.GroupRead(what) || !c.CountFits(count, offset, section)) return false;
  ModelSpecification& spec = c.spec;
  // The counts follow from the numbers of covariates in section @1, which is why that section has
  // to be stored before any effects are read.
  const int endowment_count =
      behavior_variable == 0 ? NetworkEndowmentEffectCount(spec) : BehaviorEndowmentEffectCount(spec);
  // Turns a place among one variable's endowment effects into a position in the tables of all
  // variables: with an offset of 8, place 3 becomes 11. Place 0, or one beyond the variable's
  // count, gives 0, and ReadEndowmentRow then drops the values.
  const auto mapped = [&](int within) {
    return within > 0 && within <= endowment_count ? endowment_offset + within : 0;
  };
  for (int i = 1; i <= count; ++i) {
    const int position = offset + i;
    r.TextInto(spec.ObjectiveEffectLabels[position], kEffectLabelLength);
    spec.ObjectiveIncluded[position] = r.IntInRow() == 1;
    spec.ObjectiveRandom[position] = r.IntInRow() == 1;
    spec.ObjectiveFixed[position] = r.IntInRow() == 1;
    spec.ObjectiveTested[position] = r.IntInRow() == 1;
    spec.ObjectiveValues[position] = r.RealInRow();
    // Kept as one signed byte: the low eight bits of the value read.
    spec.ObjectiveParameters[position] = static_cast<int8_t>(static_cast<uint8_t>(r.IntInRow() & 0xFF));
    r.EndRow();
    // A network effect has one endowment row, while a behavior effect has two, for increase and
    // for decrease. Both kinds keep three rows in the file, so the missing-row check is the same
    // for each.
    if (behavior_variable == 0) {
      ReadEndowmentRow(r, spec, mapped(NetworkEndowmentPosition(spec, i)));
      // The third row is not used.
      if (ThirdRowMissing(c, position, section)) return false;
      r.EndRow();
    } else {
      ReadEndowmentRow(r, spec, mapped(BehaviorEndowmentIncreasePosition(spec, i)));
      if (ThirdRowMissing(c, position, section)) return false;
      ReadEndowmentRow(r, spec, mapped(BehaviorEndowmentDecreasePosition(spec, i)));
    }
  }
  return c.GroupRead(what);
}

// Reads the actor list of an actor homogeneity test; returns how many actors
// were accepted.
int ReadActorList(TextFile& file, ModelSpecification& spec) {
  // Collects digits into a number and ends it at a blank, at an opening bracket or at the line
  // end. For \"3 12 [list\" with 10 actors, 3 is marked and 12 is dropped without a message. An
  // actor given twice is counted twice, which does not matter to the caller, as it tests for 0
  // alone.
  int accepted = 0;
  long number = 0;
  bool in_number = false;
  const auto finish = [&] {
    if (in_number && number >= 1 && number <= spec.NumberOfActors && number <= nmax) {
      ProjectGlobals.TestedActors[number] = true;
      ++accepted;
    }
    in_number = false;
    number = 0;
  };
  while (!file.Eoln()) {
    const char ch = file.ReadChar();
    if (std::isdigit(static_cast<unsigned char>(ch))) {
      // Digits stop being added once the number has reached a million, so it stays below ten
      // million and a long run of digits cannot overflow it.
      if (number < 1000000) number = number * 10 + (ch - '0');
      in_number = true;
    } else if (ch == '[') {
      break;
    } else if (ch == ' ') {
      finish();
    }
  }
  // The last number on the line may have no blank behind it, so it is still pending when the loop
  // ends.
  finish();
  file.SkipLine();
  return accepted;
}

void Warn(TextFile& OutFile, const std::string& text) {
  OutFile.WriteLn();
  OutFile.WriteLn(text);
  OutFile.WriteLn();
}

// The parameter of a pending period homogeneity test, from the testing flags.
void ChoosePeriodTestParameter(ModelSpecification& spec, TextFile& OutFile) {
  const int rates = std::min(RateEffectCount(spec), ccmax);
  const int objectives = std::min(ObjectiveEffectCount(spec), ccmax);
  const int endowments = std::min(EndowmentEffectCount(spec), ccmax);
  int s = 0;
  int counted = 0;  // included objective and endowment effects up to the first tested one
  bool found = false;
  // Goes through one group of effects. It clears every testing flag it meets, and counted stops at
  // the first tested effect. A later flag in the same group still moves s, but s is used below
  // just to tell rate effects from the rest.
  const auto walk = [&](EffectFlags& included, EffectFlags& tested, int count, int base, bool counts) {
    for (int i = 1; i <= count; ++i) {
      if (!found && counts && included[i]) ++counted;
      if (tested[i]) {
        s = base + i;
        found = true;
        tested[i] = false;
      }
    }
  };
  // Rate effects are walked without counting, since test codes from 21 on number the included
  // objective and endowment effects alone. Their positions come first in s, which is how a rate
  // choice is recognised below. A group is walked only when the earlier ones held no tested
  // effect.
  walk(spec.RateIncluded, spec.RateTested, rates, 0, false);
  if (!found) walk(spec.ObjectiveIncluded, spec.ObjectiveTested, objectives, rates, true);
  if (!found) walk(spec.EndowmentIncluded, spec.EndowmentTested, endowments, rates + objectives, true);
  if (!found) {
    Warn(OutFile, "W A R N I N G: homogeneous period test: no parameter selected...default parameter selected: "
                  "out-degree.");
    // Code 21 names the first included effect, as PeriodTestedEffect counts them.
    ProjectGlobals.TestCode = 21;
  } else if (s >= 1 && s <= rates) {
    // Not only the period rates: any rate effect would leave no objective or
    // endowment effect to count, and so a test code that names no parameter.
    Warn(OutFile, "W A R N I N G: homogeneous period test: rate parameters inadmissible...cancelled.");
    ProjectGlobals.TestPeriod = 0;
    ProjectGlobals.TestCode = 0;
  } else {
    // With objective effects 1, 2 and 5 included and effect 5 tested, counted is 3 and the code
    // becomes 23. PeriodTestedEffect goes the other way, from 23 back to effect 5, when the file
    // is written.
    ProjectGlobals.TestCode = static_cast<uint8_t>(20 + counted);
  }
}

bool ReadOptions(ReadContext& c) {
  ModelSpecification& spec = c.spec;
  TextFile& OutFile = c.OutFile;
  DefinitionReader r(c.file);
  const int M = spec.NumberOfWaves;
  const int N = spec.NetworkVariables;
  const int B = spec.BehaviorVariables;

  const int u = r.Int();
  // -1 means that no user's code is kept. The reset must come before KeepMethodCode is called
  // below, as that function leaves a code already kept unchanged.
  ProjectGlobals.KeptMethodCode = -1;
  ProjectGlobals.KeptMethodInstead = -1;
  // Codes 10 and 11, with incidental vertex parameters, are known for a single observation alone.
  // An unknown code needs no further handling after its message, since none of the method flags
  // set below match it and the unconditional method is what remains.
  const bool known = u == 0 || u == 1 || u == 2 || u == 3 || ((u == 10 || u == 11) && M == 1) || u > 20;
  if (!known) {
    // A code that names no method: the unconditional method of moments is
    // run and written, as the option's default.
    OutFile.WriteLn("Estimation method " + IntToText(u) + " is no estimation method; the unconditional method of "
                    "moments (0) is used.");
    ProjectGlobals.DefinitionChanges.push_back("estimation method " + IntToText(u) + " in " + spec.ProjectName +
                                               ".MO is no estimation method: the unconditional method of moments "
                                               "(0) is used and written instead.");
  }
  spec.Cconditional = u == 1 || u > 20;
  if (spec.CompositionChange && spec.Cconditional) {
    // Cleared before KeepMethodCode, which notes the method that the specification runs at that
    // moment. MethodCode then writes u to the file for as long as the run method stays the same.
    spec.Cconditional = false;
    KeepMethodCode(spec, u);
    OutFile.WriteLn();
    OutFile.WriteLn("Conditional moment estimation is requested for a network of changing composition.");
    OutFile.WriteLn("This is not possible and the unconditional moment estimation procedure will be used.");
    OutFile.WriteLn();
    ProjectGlobals.DefinitionChanges.push_back(
        "conditional estimation is not possible for a network of changing composition: the unconditional method "
        "of moments is used instead; the model definition keeps estimation method " + IntToText(u) + ".");
  }
  spec.ConditioningNetworkVariable = 0;
  spec.ConditioningActionVariable = 0;
  if (spec.Cconditional) {
    // Dependent variables are numbered networks first, then behavior variables, and code 1 is
    // short for 21. With one network and two behavior variables, 21 conditions on the network, 23
    // gives conditioner 3 and so behavior variable 2, and 24 gives 4, which is beyond the three
    // variables and is changed to the first network.
    const int conditioner = (u == 1 ? 21 : u) - 20;
    if (N + B < conditioner) {
      OutFile.WriteLn("Conditional estimation is requested for conditioning variable " + IntToText(conditioner) + ",");
      OutFile.WriteLn("which is higher than the total number of dependent variables.");
      OutFile.WriteLn("This is changed to 1, the first dependent network variable.");
      ProjectGlobals.DefinitionChanges.push_back(
          "estimation method " + IntToText(u) + " conditions on dependent variable " + IntToText(conditioner) +
          ", which the project does not have: the estimation conditions on the first network instead (method 1).");
      spec.ConditioningNetworkVariable = 1;
    } else if (N < conditioner) {
      spec.ConditioningActionVariable = conditioner - N;
    } else {
      spec.ConditioningNetworkVariable = conditioner;
    }
  }
  spec.Maxlike = u == 2 && M > 1;
  spec.Bayesian = u == 3 && M > 1;
  ProjectGlobals.LikelihoodMethodReplaced = 0;
  if ((u == 2 || u == 3) && M == 1) {
    // The user's method stays in the definition (its writer keeps the code).
    ProjectGlobals.LikelihoodMethodReplaced = static_cast<uint8_t>(u);
    OutFile.WriteLn();
    OutFile.WriteLn("The options <maximum likelihood> and <Bayesian> need two or more observations.");
    OutFile.WriteLn("Option <unconditional> will be used.");
    OutFile.WriteLn();
  }
  if (spec.Maxlike || spec.Bayesian) {
    spec.Cconditional = false;
    if (B > 0) {
      // Keeps the code the user asked for, so that MethodCode still writes 2 or 3 although both
      // method flags are cleared and the unconditional method is run.
      ProjectGlobals.LikelihoodMethodReplaced = static_cast<uint8_t>(u);
      spec.Maxlike = false;
      spec.Bayesian = false;
      OutFile.WriteLn();
      OutFile.WriteLn("The options <maximum likelihood> and <Bayesian> do not yet work properly");
      OutFile.WriteLn("for estimation of models with dependent behavior variables.");
      OutFile.WriteLn("Option <unconditional> will be used.");
      OutFile.WriteLn();
    }
  }
  spec.VertexPar = (u == 10 || u == 11) && M == 1;

  int g = spec.Gibbs;
  // The same line of the file holds the Gibbs code for one observation and the model code for
  // several. In the second case g keeps the value that the specification already had, and goes
  // through the checks below all the same.
  if (M == 1) {
    g = r.Int();
  } else {
    const int t = r.Int();
    // The sign, the tens and the last digit carry separate choices. For -13 the output type is 2,
    // the model type is -3 and the network is signed. A last digit of 0 gives model type 1 with
    // StaySameType 1, which ModelCode turns back into 0.
    spec.OutputType = std::abs(t) >= 10 ? 2 : 1;
    spec.ModelType = std::abs(t) % 10;
    if (t < 0) {
      spec.ModelType = -spec.ModelType;
      spec.SignedNetwork = true;
    }
    if (spec.ModelType == 0) {
      spec.ModelType = 1;
      spec.StaySameType = 1;
    } else {
      spec.StaySameType = 2;
    }
  }
  // Both flags must be taken from the full code before it is cut to its last digit. Code 14 gives
  // a continuous chain with step type 4, and code 24 gives another start matrix with step type 4.
  // Whatever then falls outside 1 to 6, such as 0 from code 20, becomes 4.
  spec.Continuous = (g >= 11 && g <= 19) || g == 6;
  spec.UseOtherStartMat = g >= 20 && g <= 29;
  if (g >= 11) g %= 10;
  if (g < 1 || g > 6) g = 4;
  spec.Gibbs = g;
  // Step type 6 overrides the method line read earlier, so this has to come after the conditional
  // flag has been set from the method code.
  if (g == 6) {
    OutFile.WriteLn();
    OutFile.WriteLn("Conditioning on marginals supersedes (un)conditional definition.");
    spec.Cconditional = true;
  }

  const int subphases = r.Int();
  // A number outside 0 to 20 is replaced by the default 4 and not by the nearest bound, so 25
  // gives 4. Phase 3 iterations and the gain are raised to their lower bounds instead, and a
  // multiplication factor of practically 0 becomes 1.
  spec.Subphases = subphases >= 0 && subphases <= 20 ? subphases : 4;
  spec.Phase3Iterations = std::max(r.Int(), 10);
  const double factor = std::fabs(r.Real());
  spec.MultiplicationFactor = factor < 1e-5 ? 1.0 : factor;
  const double gain = r.Real();
  spec.InitialGain = gain < 1e-9 ? 1e-9 : gain;
  // Any odd number means the standard start. Comparing with 0 rather than 1 covers negative odd
  // numbers too, whose remainder is -1.
  spec.InitialStandard = (r.Int() % 2) != 0;

  for (int k = 1; k <= spec.NumberOfActors && k <= nmax; ++k) ProjectGlobals.TestedActors[k] = false;
  ProjectGlobals.TestPeriod = r.Int();
  const int p = ProjectGlobals.TestPeriod;
  if (p > 0) {
    // Code 2 is a passing mark for a period test whose parameter is not chosen yet.
    // ChoosePeriodTestParameter replaces it by a final code once the actor option has been read.
    ProjectGlobals.TestCode = 2;
    if (M == 2) {
      Warn(OutFile, "W A R N I N G: homogeneous period test: a single period: test nonsensical...cancelled.");
      ProjectGlobals.TestCode = 0;
      ProjectGlobals.TestPeriod = 0;
    } else if (p > M - 1) {
      Warn(OutFile, "W A R N I N G: homogeneous period test: inadmissible period...cancelled.");
      ProjectGlobals.TestCode = 0;
      ProjectGlobals.TestPeriod = 0;
    }
  }
  int a = r.Int();
  // Each of the three branches consumes the line with the actor list exactly once, by Skip(1) or
  // inside ReadActorList. Otherwise the random seed would be read from the wrong line.
  if (a > 0 && ProjectGlobals.TestCode == 2) {
    Warn(OutFile, "W A R N I N G: simultaneous homogeneity tests (period and actor(s)) inadmissible...default: "
                  "homogeneous period test selected.");
    r.Skip(1);
  } else if (a > 0) {
    if (a != 1 && a != 2) {
      Warn(OutFile, "W A R N I N G: homogeneous actor(s) test: inadmissible parameter...default: out-degree selected.");
      a = 1;
    }
    ProjectGlobals.TestCode = static_cast<uint8_t>(a + 10);
    // An actor test without one admissible actor is cancelled as a whole.
    if (ReadActorList(c.file, spec) == 0) {
      ProjectGlobals.TestCode = 0;
      Warn(OutFile, "W A R N I N G: homogeneous actors test: no admissible outlier candidate...cancelled.");
    }
  } else {
    r.Skip(1);
  }
  // Uses the testing flags stored by the effect sections, so those must have been read first.
  if (ProjectGlobals.TestCode == 2) ChoosePeriodTestParameter(spec, OutFile);

  // Comes after the choice of the period test parameter, which clears the flags it has used. The
  // parameter of a period test is therefore not fixed by this loop, while one that is tested on
  // its own is.
  for (int i = 1; i <= ccmax; ++i) {
    if (spec.RateTested[i]) spec.RateFixed[i] = true;
    if (spec.ObjectiveTested[i]) spec.ObjectiveFixed[i] = true;
    if (spec.EndowmentTested[i]) spec.EndowmentFixed[i] = true;
  }

  spec.RandomSeed = r.Int();
  spec.SeedUsed = false;
  ProjectGlobals.DerivativeCode = static_cast<uint8_t>(r.Int());
  // A code of 0 counts as not given, and WriteOptions writes 0 again in that case.
  ProjectGlobals.DerivativeCodeGiven = ProjectGlobals.DerivativeCode > 0;
  if (!c.GroupRead("Error in reading model options (section @4. of " + c.file_name + " file).")) return false;

  spec.VertexParNew = false;
  if (spec.VertexPar) {
    const int n = spec.NumberOfActors;
    // Files without this block are accepted: another text, or none, marks the vertex parameters as
    // new and the reading still succeeds. The heading and its length must agree with what
    // WriteOptions writes.
    if (c.file.ReadString(19) != "[Method code >= 10:") {
      spec.VertexParNew = true;
    } else {
      c.file.SkipLine();
      for (auto* values : {&spec.OutVertexParameters, &spec.InVertexParameters}) {
        for (int k = 1; k <= n && !spec.VertexParNew; ++k) {
          const double value = c.file.ReadReal();
          // Checked after each value, so that a bad or missing number marks the parameters as new
          // rather than failing the definition. The mark also stops both loops; values stored
          // before it stay in place.
          if (c.file.IoResult() != platform::kIoOk) {
            spec.VertexParNew = true;
          } else {
            (*values)[k] = value;
          }
        }
        c.file.SkipLine();
      }
    }
    // The result is dropped on purpose, since a failure within this optional block is no error of
    // the definition.
    c.file.IoResult();
  }
  return true;
}

const char* GibbsDescription(int gibbs) {
  switch (gibbs) {
    case 1: return "Gibbs steps for single tie variables";
    case 2: return "Gibbs steps for dyads";
    case 3: return "Gibbs steps for triplets";
    case 4: return "M.H. steps for single tie variables";
    case 5: return "M.H. steps leaving dyad symmetry status unaffected";
    case 6: return "M.H. steps conditional on in- and out-degrees";
    default: return "";
  }
}

bool ReadGeneralInformation(ReadContext& c) {
  ModelSpecification& spec = c.spec;
  const std::string& P = spec.ProjectName;
  DefinitionReader r(c.file);
  // One value a line: the lines of the counts, to name the one refused.
  const int waves_line = c.file.line_number();
  const int actors_line = waves_line + 1;
  const int networks_line = waves_line + 2;
  const int waves = r.Int();
  const int actors = r.Int();
  const int networks = r.Int();
  const int behavior = r.Int();
  const int constant = r.Int();
  const int exogenous = r.Int();
  const int constant_dyadic = r.Int();
  const int changing_dyadic = r.Int();
  const int composition = r.Int();
  // Passes over the heading of the variable names, which WriteModelDefinition puts between the
  // counts and the names.
  r.Skip(1);
  // The counts are checked before they index the name tables; their sums
  // are taken in 64 bits, as counts near the largest integer would overflow.
  const int64_t individual = int64_t{behavior} + constant + exogenous;
  const int64_t dyadic = int64_t{constant_dyadic} + changing_dyadic;
  const bool counts_fit = waves >= 0 && actors >= 0 && networks >= 0 && behavior >= 0 && constant >= 0 &&
                          exogenous >= 0 && constant_dyadic >= 0 && changing_dyadic >= 0 && individual <= nzmax &&
                          dyadic <= nzzmax;
  // With counts that do not fit, the names are left unread, and the checks below report the count
  // at fault. The order of the names, constant covariates before the changing ones, is that of the
  // combined numbering used when they are written.
  if (counts_fit) {
    for (int k = 1; k <= constant + behavior + exogenous; ++k) r.TextInto(spec.VariableNames[k], kVariableNameLength);
    for (int k = 1; k <= constant_dyadic + changing_dyadic; ++k) {
      r.TextInto(spec.DyadicNames[k], kVariableNameLength);
    }
  }
  if (!c.GroupRead("Error in reading basic model codes (section @1 of " + c.file_name + " file).",
                   "Misspecification of basic model codes.")) {
    return false;
  }
  const auto negative = [&](int value, int line, const char* what) {
    if (value >= 0) return;
    c.Fatal("The " + std::string(what) + " in section @1 of " + c.file_name + ", line " + IntToText(line) + ", is " +
            IntToText(value) + "; it must not be negative.");
  };
  // The line numbers assume one count a line in the order read above, so the two must be changed
  // together.
  negative(actors, actors_line, "number of actors");
  negative(networks, networks_line, "number of dependent network variables");
  negative(behavior, waves_line + 3, "number of dependent behavioral variables");
  negative(constant, waves_line + 4, "number of constant actor covariates");
  negative(exogenous, waves_line + 5, "number of exogenous changing actor covariates");
  negative(constant_dyadic, waves_line + 6, "number of constant dyadic covariates");
  negative(changing_dyadic, waves_line + 7, "number of exogenous changing dyadic covariates");
  if (actors > nmax) {
    c.OutFile.WriteLn("The number of actors is " + IntToText(actors) +
                      ", larger than constant nmax defined in unit EIGHT.");
    c.Fatal("Too many actors.", actors_line);
  }
  spec.NumberOfActors = actors;
  if (waves < 1) {
    c.Fatal("Number of observations given as " + IntToText(waves) + "; this must be at least 1.", waves_line);
  }
  if (waves > kMaxWaves) {
    c.Fatal("Number of observations given as " + IntToText(waves) + "; this must be less than 100.", waves_line);
  }
  if (individual > nzmax) {
    c.OutFile.WriteLn("The total number of individual covariates is " + IntToText(behavior) + "+" +
                      IntToText(constant) + "+" + IntToText(exogenous) + " = " + std::to_string(individual) +
                      ", larger than constant nzmax defined in unit EIGHT.");
    c.Fatal("Too many individual covariates.");
  }
  if (dyadic > nzzmax) {
    c.OutFile.WriteLn("The total number of individual covariates is " + IntToText(constant_dyadic) + "+" +
                      IntToText(changing_dyadic) + " = " + std::to_string(dyadic) +
                      ", larger than constant nzzmax defined in unit EIGHT.");
    c.Fatal("Too many dyadic covariates.");
  }
  // The checks above do not return one by one, so several wrong counts can be reported before the
  // reading stops here. Nothing below may run with a refused count.
  if (c.error) return false;

  spec.NumberOfWaves = waves;
  spec.PanelWaves = 0;
  spec.NetworkVariables = networks;
  spec.BehaviorVariables = behavior;
  spec.ConstantCovariates = constant;
  // Behavior variables count among the changing variables as well. With 1 behavior variable and 2
  // exogenous covariates the field holds 3, and the writer subtracts the behavior variables again.
  spec.ChangingVariables = behavior + exogenous;
  spec.ConstantDyadicCovariates = constant_dyadic;
  spec.ChangingDyadicCovariates = changing_dyadic;
  spec.CompositionChangeCode = composition;
  if (composition > 0) spec.CompositionChange = true;
  // One network is required, so the loops over network variables elsewhere run once for a
  // definition that was read.
  if (networks != 1) {
    c.Fatal("Number of dependent network variables must be one!", networks_line);
    return false;
  }
  // Has to follow the assignments above, because the effect counts are computed from the
  // specification's fields.
  if (RateEffectCount(spec) > cmax || ObjectiveEffectCount(spec) > ccmax || EndowmentEffectCount(spec) > ccmax) {
    c.Fatal("The model of " + P + ".MO needs more than " + IntToText(ccmax) +
            " effects of one function; this is not possible.");
    return false;
  }
  return true;
}

// Sections are expected in a fixed order: rate, then objective effects for each network, then the
// same pair for each behavior variable. The first failure stops the reading, as nothing after it
// could be placed reliably.
bool ReadEffects(ReadContext& c) {
  ModelSpecification& spec = c.spec;
  const std::string& name = c.file_name;
  const int N = spec.NetworkVariables;
  for (int t = 1; t <= N; ++t) {
    const std::string v = IntToText(t);
    if (!c.ExpectSection(2, "@2." + v + "." + "1.")) return false;
    if (!ReadRateSegment(c, NetworkRateEffectCount(spec) * (t - 1), "@2." + v + ".1",
                         "Error in reading network rate function (section @2." + v + ".1 of " + name + " file).")) {
      return false;
    }
    if (!c.ExpectSection(2, "@2." + v + "." + "2.")) return false;
    if (!ReadObjectiveSegment(c, NetworkObjectiveEffectCount(spec) * (t - 1), NetworkEndowmentEffectCount(spec) * (t - 1),
                              0, "@2." + v + ".2",
                              "Error in reading network objective function (section @2." + v + ".2 of " + name +
                                  " file).")) {
      return false;
    }
  }
  for (int t = 1; t <= spec.BehaviorVariables; ++t) {
    const std::string b = IntToText(t);
    if (!c.ExpectSection(3, "@3." + b + "." + "1.")) return false;
    // Effects of all variables share one table, networks first. The second behavior variable's
    // rates thus start after the rates of all networks and those of the first behavior variable;
    // WriteModelDefinition must use the same offsets.
    if (!ReadRateSegment(c, NetworkRateEffectCount(spec) * N + BehaviorRateEffectCount(spec) * (t - 1),
                         "@3." + b + ".1",
                         "Error in reading behavioral rate function (section @3." + b + ".1 of " + name +
                             " file).")) {
      return false;
    }
    if (!c.ExpectSection(3, "@3." + b + "." + "2.")) return false;
    if (!ReadObjectiveSegment(
            c, NetworkObjectiveEffectCount(spec) * N + BehaviorObjectiveEffectCount(spec) * (t - 1),
            NetworkEndowmentEffectCount(spec) * N + BehaviorEndowmentEffectCount(spec) * (t - 1), t,
            "@3." + b + ".2",
            "Error in reading behavioral objective function (section @3." + b + ".2 of " + name + " file).")) {
      return false;
    }
  }
  return true;
}

}  // namespace

// The lines stand in square brackets, so ReadSectionHeader passes over them on its way to the
// first section. Text added here outside brackets must not contain an @.
void WriteDefinitionFileHeader(TextFile& file, const std::string& title) {
  file.Write("[TAVRO ").Write(ProjectGlobals.ProgramVersion).Write(" ").Write(title).WriteLn("]");
  file.WriteLn("[All information between square brackets]");
  file.WriteLn("[is intended only for the human reader or for other programs]");
  file.WriteLn("[and is not used by TAVRO.]");
  file.WriteLn();
}

// Looks for the next @ and returns the digit right after it, so @3.1.2 gives 3 and the subsection
// is not looked at. An @ without a digit gives 0 with error unchanged, whereas reaching the end of
// the file gives 0 with error set. On success the file stands at the line after the header.
int ReadSectionHeader(TextFile& file, TextFile& OutFile, bool& error, const char* file_kind, int& header_line) {
  while (!file.Eof()) {
    const char ch = file.ReadChar();
    if (ch == '[') {
      // Bracketed text is passed over as a whole, even across lines, so an @ within a comment is
      // not taken for a section. An unclosed bracket runs to the end of the file, and no section
      // is then found.
      while (!file.Eof() && file.ReadChar() != ']') {
      }
    } else if (ch == '@') {
      header_line = file.line_number();
      const char digit = file.Eof() ? '\0' : file.ReadChar();
      // If the character read was already the line end, skipping once more would lose the line
      // after the header.
      if (digit != '\n') file.SkipLine();
      return std::isdigit(static_cast<unsigned char>(digit)) ? digit - '0' : 0;
    }
  }
  OutFile.WriteLn(std::string("A TAVRO 2 section cannot be read from a ") + file_kind + ".");
  header_line = file.line_number();
  error = true;
  return 0;
}

// Gives the place of network effect i among the endowment effects of its variable, or 0 when it
// has none. The result depends on the fixed order of the effects: 16 general ones, 4 for each
// constant dyadic covariate, 4 for each changing one and 10 for each actor covariate. Reader and
// writer both go through this mapping, so a changed effect list must be followed here.
int NetworkEndowmentPosition(const ModelSpecification& spec, int i) {
  const int D = spec.ConstantDyadicCovariates;
  const int E = spec.ChangingDyadicCovariates;
  const int Z = spec.ConstantCovariates + spec.ChangingVariables;
  if (i == 1) return 1;
  if (i == 2) return 2;
  if (i == 5) return 3;
  if (i <= 16) return 0;
  const int o = i - 16;
  // The first of each four effects of a constant dyadic covariate has an endowment effect. With D
  // = 2, effect 17 has o = 1 and gets place 4, effect 21 has o = 5 and gets place 5, and effects
  // 18 to 20 get 0.
  if (o <= 4 * D) return o % 4 == 1 ? o / 4 + 4 : 0;
  if (o <= 4 * (D + E)) return 0;
  // The first of each ten effects of an actor covariate has an endowment effect, placed after
  // those of the constant dyadic ones. With D = 2 and E = 1, effect 29 has o = 13 and d = 1, which
  // gives place 6.
  const int d = o - 4 * (D + E);
  return d <= 10 * Z && d % 10 == 1 ? d / 10 + D + 4 : 0;
}

// Effects 1 to 4 keep their number, 5 to 12 have no endowment effect, and from 13 on there is one
// for each of Z - 1 covariates. With Z = 3, effects 13 and 14 get places 5 and 6, and effect 15
// gets 0.
int BehaviorEndowmentIncreasePosition(const ModelSpecification& spec, int i) {
  const int Z = spec.ConstantCovariates + spec.ChangingVariables;
  if (i >= 1 && i <= 4) return i;
  if (i <= 12) return 0;
  const int f = i - 12;
  return f <= Z - 1 ? f + 4 : 0;
}

// The places for decreases follow directly after the Z + 3 places for increases, in the same
// order. With Z = 3 the increases take 1 to 6, effects 1 to 4 get 7 to 10 here, and effects 13 and
// 14 get 11 and 12.
int BehaviorEndowmentDecreasePosition(const ModelSpecification& spec, int i) {
  const int Z = spec.ConstantCovariates + spec.ChangingVariables;
  if (i >= 1 && i <= 4) return Z + 3 + i;
  if (i <= 12) return 0;
  const int f = i - 12;
  return f <= Z - 1 ? Z + 7 + f : 0;
}

// The code of the method that the record runs.
int RunMethodCode(const ModelSpecification& spec) {
  int code = 0;
  if (spec.Cconditional) {
    // Conditioning on the first network is written as 1 and not as 21, though ReadOptions takes
    // both alike. Behavior variables are numbered after the networks: with one network,
    // conditioning on behavior variable 2 gives 23.
    if (spec.ConditioningNetworkVariable == 1) {
      code = 1;
    } else {
      if (spec.ConditioningNetworkVariable >= 1) code = spec.ConditioningNetworkVariable + 20;
      if (spec.ConditioningActionVariable >= 1) {
        code = spec.NetworkVariables + 20 + spec.ConditioningActionVariable;
      }
    }
  }
  // The likelihood methods come after the conditional codes and replace them, so a conditional
  // flag left set beside them has no effect on the code.
  if (spec.Maxlike) code = 2;
  if (spec.Bayesian) code = 3;
  if (spec.VertexPar) code += 10;
  return code;
}

// Call this after the specification has been switched to the replacing method, since that method
// is noted here. The user's code is kept the first time alone, so a second replacement does not
// overwrite it, while the replacing method is noted anew at each call.
void KeepMethodCode(const ModelSpecification& spec, int written) {
  if (ProjectGlobals.KeptMethodCode < 0) ProjectGlobals.KeptMethodCode = written;
  ProjectGlobals.KeptMethodInstead = RunMethodCode(spec);
}

// Gives the code for the file, which may differ from the method being run. If conditional method 1
// was replaced by 0 because of changing composition, 1 is returned while the run code is still 0;
// once the run code has become 2, the kept code no longer applies.
int MethodCode(const ModelSpecification& spec) {
  const int code = RunMethodCode(spec);
  // A method that the program runs instead of the user's stays the user's
  // choice, unless the method was chosen anew since.
  if (ProjectGlobals.KeptMethodCode >= 0 && code == ProjectGlobals.KeptMethodInstead) {
    return ProjectGlobals.KeptMethodCode;
  }
  // A likelihood method that the model cannot have is run as the method of
  // moments, but stays the user's choice.
  if (ProjectGlobals.LikelihoodMethodReplaced != 0) {
    return ProjectGlobals.LikelihoodMethodReplaced + (spec.VertexPar ? 10 : 0);
  }
  return code;
}

// Returns an unfinished sentence, without a full stop, or an empty text when nothing was replaced.
// The number of waves is enough to tell the two reasons apart, because ReadOptions looks at the
// behavior variables for a likelihood method with two or more observations alone.
std::string LikelihoodMethodReplacedText(const ModelSpecification& spec) {
  const int code = ProjectGlobals.LikelihoodMethodReplaced;
  if (code == 0) return "";
  return std::string(code == 2 ? "Maximum likelihood" : "Bayesian estimation") +
         (spec.NumberOfWaves <= 1 ? " needs two or more observations"
                                  : " does not work for models with dependent behaviour variables");
}

// Puts together what ReadOptions takes apart: model type 3 with output type 2 on a signed network
// gives -13. For networks that are not symmetric, StaySameType 1 writes the last digit as 0, so
// that the default type stays a default in the file.
int ModelCode(const ModelSpecification& spec) {
  int code = std::abs(spec.ModelType);
  if (spec.Symmetric) {
    if (spec.OutputType == 2) code += 10;
  } else {
    if (spec.StaySameType == 1) code = 0;
    if (spec.OutputType == 2) code += 10;
  }
  return spec.SignedNetwork ? -code : code;
}

namespace {

// Whether the file that a run read as `as_read` holds something else now.
bool ChangedSinceRead(const std::string& name, bool read, const std::string& as_read) {
  // Without bytes from an earlier read there is nothing to compare with, so the file counts as
  // unchanged. The same holds when it cannot be read now, for instance because it was removed; the
  // caller then writes under the original name.
  if (!read) return false;
  std::string now;
  return platform::ReadFileBytes(platform::ResolveFileName(name), now) == platform::kIoOk && now != as_read;
}

}  // namespace

std::string TargetUnlessEdited(const std::string& name, const std::string& what, bool read,
                               const std::string& as_read, std::string& written_aside) {
  // This text doubles as the signal to the caller: empty means that the name itself is the target,
  // and anything else has to be shown to the user. If x.MO was changed and x.MO.new exists
  // already, the target becomes x.MO.new.2.
  written_aside.clear();
  if (!ChangedSinceRead(name, read, as_read)) return name;
  const std::string current = platform::ResolveFileName(name);
  // A copy that an earlier run wrote aside is kept as well: the first free
  // of <name>.new, <name>.new.2, ... (a bounded number, the last then
  // replaced, as said).
  constexpr int kCopies = 99;
  std::string target = name + ".new";
  for (int k = 2; k <= kCopies && platform::FileExists(target); ++k) target = name + ".new." + IntToText(k);
  const bool replaces = platform::FileExists(target);
  // The last word of what is used alone the second time, so \"model definition\" becomes
  // \"definition\". A single word has no blank to find, and the search result plus 1 then wraps to
  // 0 and takes the whole word.
  written_aside = "The " + what + " " + current +
                  " was changed while this run went on: it is kept as it is, and the " +
                  what.substr(what.rfind(' ') + 1) + " this run would have written is in " + target +
                  (replaces ? ", which replaces the copy of that name an earlier run wrote." : ".");
  return target;
}

bool DefinitionChangedSinceRead(const ModelSpecification& spec) {
  return ChangedSinceRead(spec.ProjectName + ".MO", ProjectGlobals.DefinitionRead, ProjectGlobals.DefinitionAsRead);
}

// Leaves f open after the last option, so the caller has to close it, as the overload below does.
// The specification is not constant here: the effect labels are passed on to be filled, and the
// conditional flag is cleared for likelihood methods.
void WriteModelDefinition(ModelSpecification& spec, TextFile& LogFile, TextFile& f) {
  const std::string& P = spec.ProjectName;
  const int M = spec.NumberOfWaves;
  const int N = spec.NetworkVariables;
  const int B = spec.BehaviorVariables;
  LogFile.Write("Write definition file ").Write(P).WriteLn(".MO .");

  // The naming functions need these tables for their results; the writer itself takes nothing from
  // them.
  DefaultStatisticTable numbers{};
  RateEffectNames(spec, spec.RateEffectLabels, numbers);
  VertexUnidentifiedFlags unidentified{};
  ObjectiveEffectNames(spec, spec.ObjectiveEffectLabels, numbers, unidentified);
  if (spec.Maxlike || spec.Bayesian) spec.Cconditional = false;

  // A period homogeneity test is kept in the file through the testing flag
  // of its parameter, from which the reader finds it again.
  const TestedEffect period_tested = PeriodTestedEffect(spec);
  const auto tested = [&](EffectFunction function, int position, bool flag) {
    return flag || (period_tested.function == function && period_tested.position == position);
  };

  // A definition that changed since the run read it (edited by the user
  // meanwhile) is kept: this run's is written beside it.
  const std::string target = TargetUnlessEdited(P + ".MO", "model definition", ProjectGlobals.DefinitionRead,
                                                ProjectGlobals.DefinitionAsRead,
                                                ProjectGlobals.DefinitionWrittenAside);
  if (!ProjectGlobals.DefinitionWrittenAside.empty()) LogFile.WriteLn(ProjectGlobals.DefinitionWrittenAside);
  // What this run writes is the definition from now on.
  ProjectGlobals.DefinitionRead = false;
  f.Assign(target);
  f.RewriteAtomically();
  WriteDefinitionFileHeader(f, "model specification file " + P + ".MO");
  f.Write("@1 [general information about TAVRO project <").Write(P).WriteLn(">:]");
  f.Write(IntToText(M)).WriteLn(" [number of waves observed]");
  f.Write(IntToText(spec.NumberOfActors)).WriteLn(" [number of actors]");
  f.Write(IntToText(N)).WriteLn(" [number of dependent network variables]");
  f.Write(IntToText(B)).WriteLn(" [number of dependent behavioral variables]");
  f.Write(IntToText(spec.ConstantCovariates)).WriteLn(" [number of constant actor covariates]");
  // The field includes the behavior variables, which have a line of their own above, so they are
  // taken off to give back the number that was read.
  f.Write(IntToText(spec.ChangingVariables - B)).WriteLn(" [number of exogenous changing actor covariates]");
  f.Write(IntToText(spec.ConstantDyadicCovariates)).WriteLn(" [number of constant dyadic covariates]");
  f.Write(IntToText(spec.ChangingDyadicCovariates)).WriteLn(" [number of exogenous changing dyadic covariates]");
  f.Write(IntToText(spec.CompositionChangeCode))
      .WriteLn(" [flag indicating presence of file with composition change directives]");
  f.WriteLn("[Names of variables:]");
  for (int k = 1; k <= spec.ConstantCovariates + spec.ChangingVariables && k <= nzmax; ++k) {
    f.WriteLn(spec.VariableNames[k]);
  }
  for (int k = 1; k <= spec.ConstantDyadicCovariates + spec.ChangingDyadicCovariates && k <= nzzmax; ++k) {
    f.WriteLn(spec.DyadicNames[k]);
  }
  f.WriteLn();

  // An objective effect's label and its three rows; the second and third
  // rows are those of endowment positions, 0 for none.
  const auto write_objective = [&](int position, int second, int third) {
    // These four lines make up one effect as ReadObjectiveSegment expects it. The first row ends
    // in the effect's parameter, where the endowment rows have a fixed 0.
    f.WriteLn(spec.ObjectiveEffectLabels[position]);
    WriteEffectRow(f, spec.ObjectiveIncluded[position], spec.ObjectiveRandom[position], spec.ObjectiveFixed[position],
                   tested(EffectFunction::kObjective, position, spec.ObjectiveTested[position]),
                   spec.ObjectiveValues[position], " " + IntToText(spec.ObjectiveParameters[position]));
    // The effect's own testing flag is passed as false because WriteEndowmentRow adds it from the
    // specification. At position 0 nothing can match, since a pending endowment test has a
    // position of at least 1.
    WriteEndowmentRow(spec, f, second, tested(EffectFunction::kEndowment, second, false));
    WriteEndowmentRow(spec, f, third, tested(EffectFunction::kEndowment, third, false));
  };
  // Must agree with the mapping in ReadObjectiveSegment, or values would return to other effects
  // than those they were written for.
  const auto endowment_position = [](int offset, int within, int count) {
    return within > 0 && within <= count ? offset + within : 0;
  };

  for (int v = 1; v <= N; ++v) {
    const std::string t = IntToText(v);
    f.Write("@2.").Write(t).Write(".1 [rate function effects for dependent network variable <#").Write(t)
        .WriteLn(">:]");
    WriteRateSegment(spec, f, NetworkRateEffectCount(spec) * (v - 1), NetworkRateEffectCount(spec));
    f.Write("@2.").Write(t).Write(".2 [objective function effects for dependent network variable <#").Write(t)
        .WriteLn(">:]");
    const int count = NetworkObjectiveEffectCount(spec);
    f.Write(IntToText(count)).WriteLn(" [number of such effects :]");
    WriteObjectiveComments(f, false);
    const int offset = count * (v - 1);
    const int endowment_offset = NetworkEndowmentEffectCount(spec) * (v - 1);
    for (int i = 1; i <= count && offset + i <= ccmax; ++i) {
      // A network effect has no third row of its own, so position 0 is passed and a row of zeros
      // fills the place.
      write_objective(offset + i,
                      endowment_position(endowment_offset, NetworkEndowmentPosition(spec, i),
                                         NetworkEndowmentEffectCount(spec)),
                      0);
    }
    f.WriteLn();
  }
  for (int b = 1; b <= B; ++b) {
    const std::string t = IntToText(b);
    f.Write("@3.").Write(t).Write(".1 [rate function effects for dependent behavioral variable <#").Write(t)
        .WriteLn(">:]");
    WriteRateSegment(spec, f, NetworkRateEffectCount(spec) * N + BehaviorRateEffectCount(spec) * (b - 1),
                     BehaviorRateEffectCount(spec));
    f.Write("@3.").Write(t).Write(".2 [objective function effects for dependent behavioral variable <#").Write(t)
        .WriteLn(">:]");
    const int count = BehaviorObjectiveEffectCount(spec);
    f.Write(IntToText(count)).WriteLn(" [number of such effects :]");
    WriteObjectiveComments(f, true);
    // Behavior effects start after those of all networks, and each variable takes a block of equal
    // size. ReadEffects computes the same offsets when it stores the rows.
    const int offset = NetworkObjectiveEffectCount(spec) * N + count * (b - 1);
    const int endowment_offset = NetworkEndowmentEffectCount(spec) * N + BehaviorEndowmentEffectCount(spec) * (b - 1);
    const int endowments = BehaviorEndowmentEffectCount(spec);
    for (int i = 1; i <= count && offset + i <= ccmax; ++i) {
      write_objective(offset + i,
                      endowment_position(endowment_offset, BehaviorEndowmentIncreasePosition(spec, i), endowments),
                      endowment_position(endowment_offset, BehaviorEndowmentDecreasePosition(spec, i), endowments));
    }
    f.WriteLn();
  }
  WriteOptions(spec, f);
}

void WriteModelDefinition(ModelSpecification& spec, TextFile& LogFile) {
  TextFile f;
  WriteModelDefinition(spec, LogFile, f);
  f.Close();
}

bool ReadModelDefinitionFile(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  error = false;
  // Everything from an earlier definition is reset before the sections are read, since several
  // options are stored only when the file asks for them. ProjectName is used right after this call
  // and has to be set by then.
  InitialiseSpecification(spec);
  WriteHeading(2, LogFile, "Read model definition.");
  const std::string name = spec.ProjectName + ".MO";
  TextFile file(name);
  ReadContext c{spec, error, OutFile, LogFile, file, name, "model definition file"};
  if (!platform::FileExists(name)) {
    c.FileFatal("Model definition file not found: <" + name + "> does not exist.");
    return false;
  }
  file.Reset();
  // From here on a bad value does not throw at once. The reads of a section go on and the group's
  // check reports the failure, so each section must end with such a check before its values are
  // relied on.
  file.SetIoChecks(false);
  if (!c.ExpectSection(1, "@1 (general information).")) return false;
  if (!ReadGeneralInformation(c)) return false;
  if (!ReadEffects(c)) return false;
  if (!c.ExpectSection(4, "@4.")) return false;
  if (!ReadOptions(c)) return false;
  file.Close();
  // Keeps the file's bytes for the comparison made when the definition is written again. If they
  // cannot be read, DefinitionRead is false and later writes go to the file without that
  // comparison.
  ProjectGlobals.DefinitionRead =
      platform::ReadFileBytes(file.name(), ProjectGlobals.DefinitionAsRead) == platform::kIoOk;
  LogFile.WriteLn("File " + name + " was read.");
  return true;
}

void CompleteModelDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  if (spec.NumberOfWaves == 1) {
    // Objective effect 2 is the reciprocity effect. Its inclusion flag alone is cleared, so its
    // value and its other flags stay in the specification.
    if (spec.Cconditional && (spec.Gibbs == 2 || spec.Gibbs == 5) && spec.ObjectiveIncluded[2]) {
      OutFile.WriteLn("With the chosen Gibbs sampling code and conditional estimation, ");
      OutFile.WriteLn("the reciprocity effect is not identified, and therefore deleted from the model.");
      spec.ObjectiveIncluded[2] = false;
    }
    spec.GibbsText = GibbsDescription(spec.Gibbs);
    // Inversion steps are named for unconditional estimation alone. One of the three endings below
    // is added in every case, and a continuous chain takes precedence over another start matrix.
    spec.ChainText = spec.InversionSteps && !spec.Cconditional ? " + inversion steps" : "";
    if (spec.Continuous) {
      spec.ChainText += ", continuous chain";
    } else if (spec.UseOtherStartMat) {
      spec.ChainText += ", start chain from " + spec.ProjectName + ".sid";
    } else {
      spec.ChainText += ", independent restarts";
    }
  }

  // The sizes come from the definition just read, so this cannot run before the reading has
  // succeeded. After a failed allocation the simulation specification is not read.
  AllocateProjectData(spec, spec.NumberOfActors, spec.ChangingVariables, spec.ChangingDyadicCovariates,
                      spec.NumberOfWaves, error, OutFile, LogFile);
  if (error) return;
  // The data summaries are made once the data are read (ReadProjectData):
  // made here they would describe the empty arrays.
  ReadSimulationSpecification(spec, error, OutFile, LogFile);
}

// The list of changes is emptied first, because ReadOptions adds to it while reading and notes of
// an earlier project would otherwise remain. Completion runs only after a full read; on a failure
// the specification may be partly filled, and the caller has to look at error.
void ReadModelDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile) {
  ProjectGlobals.DefinitionChanges.clear();
  if (ReadModelDefinitionFile(spec, error, OutFile, LogFile)) CompleteModelDefinition(spec, error, OutFile, LogFile);
}

}  // namespace malvexa
