// The structural check of the change chain and its listing.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/format.h"
#include "programs/estimation/likelihood/change_chain.h"

namespace malvexa {

using platform::FixedText;
using platform::IntText;

namespace {

std::string I3(int64_t value) { return IntText(value, 3); }

// Collects the defects: one log line each, the summary of the last one.
struct Defects {
  ModelSpecification& spec;
  TextFile& log;
  // Stays true once set, so the verdict of CheckChain does not depend on ChainErrorText, which is
  // overwritten and restored along the way.
  bool found = false;

  void Add(const std::string& line, const char* summary) {
    log.WriteLn(line);
    spec.ChainErrorText = summary;
    found = true;
  }
};

std::string Pair(int i, int j) { return "(" + I3(i) + "," + I3(j) + ")"; }

// The lists of one tie's changes, in time order, from each First entry.
void CheckTieLists(const ChangeChain& c, int n, Defects& defects) {
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      if (i == j) continue;
      const int f = c.First(i, j);
      if (f == 1) {
        defects.Add("First[" + I3(i) + "," + I3(j) + "] = 1.", "Wrong first, see logfile ");
        continue;
      }
      // Element 1 ends the whole chain and cannot belong to a tie, hence the defect above; an
      // entry below 1 means there is no list to walk.
      if (f <= 1) continue;
      int count = 0;
      int e = f;
      while (true) {
        ++count;
        // A list linked back into itself would never end, so the walk stops once it has counted
        // more elements than the chain holds.
        if (count > c.TotNumber) {
          defects.Add("The changes of " + Pair(i, j) + " do not end within the chain's length.",
                      "Wrong sequence, see logfile ");
          break;
        }
        const int s = c.suchij[e];
        if (s <= 1) {
          // The first element's indexh holds the length of the list: a tie with three changes
          // carries 3 there. A mismatch here is logged a second time by the comparison after the
          // loop, whose summary then replaces this one.
          if (s == 0 && count != c.indexh[f]) {
            defects.Add("Wrong numbers for " + Pair(i, j) + ".", "Wrong numbers, see logfile ");
          }
          break;
        }
        if (c.indexh[e] != c.indexh[f]) {
          defects.Add("Not the same numbers for " + Pair(i, j) + ".", "Not same numbers, see logfile ");
        }
        // The links must agree in both directions: if suchij leads from e to s, predhij must lead
        // from s back to e.
        if (c.predhij[s] != e) defects.Add("Wrong sequence for " + Pair(i, j) + ".", "Wrong sequence, see logfile ");
        if (c.ih[s] != c.ih[e] || c.jh[s] != c.jh[e]) {
          defects.Add("Wrong indices for " + Pair(i, j) + " with " + I3(e) + "," + I3(s) + ".",
                      "Wrong indices, see logfile ");
        }
        e = s;
      }
      if (count != c.indexh[f]) {
        defects.Add("Not all numbers found for " + Pair(i, j) + ".", "Not all found, see logfile ");
      }
    }
  }
}

// The time order from the start to the end element, and the positions.
void CheckTimeOrder(const ChangeChain& c, Defects& defects) {
  int a = 0;
  for (int steps = 0;; ++steps) {
    if (steps >= c.TotNumber) {
      defects.Add("The chain does not reach its end element within its length.", "Wrong succesion, see logfile ");
      return;
    }
    // An index outside 0..Available ends the walk before it is used to read any array. The defects
    // further down leave the link usable, so the walk goes on and can log several of them.
    const int b = c.such[a];
    if (b < 0 || b > c.Available) {
      defects.Add("Index " + std::to_string(b) + " is used, but it is unavailable.",
                  "Unavailable index used, see logfile ");
      return;
    }
    if (c.predh[b] != a) {
      defects.Add("Wrong succession for " + I3(a) + " to " + I3(b) + ").", "Wrong succesion, see logfile ");
    }
    // Equal times pass; only a step back in time is a defect.
    if (c.timepoints[b] < c.timepoints[a]) {
      defects.Add("Wrong time order: " + FixedText(c.timepoints[a], 9, 6) + " for " + I3(a) + " to " +
                      FixedText(c.timepoints[b], 9, 6) + " for " + I3(b) + ".",
                  "Wrong time order, see logfile ");
    }
    // used and invused are each other's inverse, and an element on the chain must have its
    // position in invused within the first TotNumber. For example, if used[5] is 9, invused[9]
    // must be 5.
    if (c.invused[b] > c.TotNumber) {
      defects.Add("Too high inverseused for " + I3(b) + ".", "Too high inverseused, see logfile ");
    }
    if (c.invused[c.used[b]] != b) {
      defects.Add("Wrong inversion of used for " + I3(b) + ".", "Wrong inverison of used, see logfile ");
    }
    // Elements of ties with more than one change occupy the positions up to MultipleNumber, so an
    // indexh above 1 with a later position is inconsistent.
    if (c.indexh[b] > 1 && c.invused[b] > c.MultipleNumber) {
      defects.Add("Incorrect multiplicity indicator " + I3(c.indexh[b]) + " with " + I3(c.invused[b]) + " for " +
                      I3(b) + ".",
                  "Incorrect multiplicity indicator, see logfile ");
    }
    // An element without a change belongs to no tie list: it counts as single, lies beyond the
    // MultipleNumber positions and has no links to other changes of a tie.
    if (c.NoChange(b) &&
        (c.indexh[b] != 1 || c.invused[b] <= c.MultipleNumber || c.predhij[b] != 0 || c.suchij[b] != 0)) {
      defects.Add("Opportunity without change " + I3(b) + " counted as a tie change.",
                  "Incorrect multiplicity indicator, see logfile ");
    }
    // The test stands after the checks so that the end element is checked as well.
    if (b == 1) return;
    a = b;
  }
}

// Each actor's list of elements: the active elements whose tie has the
// actor at an end, in time order, as a walk along the chain finds them.
void CheckActorLists(const ChangeChain& c, int n, Defects& defects) {
  if (c.ActorElements.size() != static_cast<std::size_t>(n) + 1) {
    defects.Add("The actors' lists of elements are not sized for " + std::to_string(n) + " actors.",
                "Wrong actor lists, see logfile ");
    return;
  }
  std::vector<std::vector<int32_t>> lists(static_cast<std::size_t>(n) + 1);
  // The walk has its own limits because CheckTimeOrder may already have found broken links; it
  // then stops early, and the shortened lists show up as differences.
  for (int e = c.such[0], steps = 0; e > 1 && e <= c.Available && steps < c.TotNumber; e = c.such[e], ++steps) {
    for (const int a : {c.ih[e], c.jh[e]}) {
      if (a < 1 || a > n) continue;
      std::vector<int32_t>& list = lists[static_cast<std::size_t>(a)];
      // An element with equal ih and jh comes up twice in this inner loop but belongs in that
      // actor's list once; comparing with the last entry is enough, as both visits follow each
      // other.
      if (list.empty() || list.back() != e) list.push_back(e);
    }
  }
  for (int a = 1; a <= n; ++a) {
    const auto x = static_cast<std::size_t>(a);
    if (lists[x] != c.ActorElements[x]) {
      defects.Add("Wrong list of the elements of actor " + I3(a) + ".", "Wrong actor lists, see logfile ");
    }
  }
}

// The times and ties beside the actors' lists, entry by entry; before the
// time order, whose defect then stands last.
void CheckBesideActorLists(const ChangeChain& c, int n, Defects& defects) {
  // CheckActorLists logs a wrong size, so nothing is reported here.
  if (c.ActorElements.size() != static_cast<std::size_t>(n) + 1) return;
  for (int a = 1; a <= n; ++a) {
    const auto x = static_cast<std::size_t>(a);
    const std::vector<int32_t>& list = c.ActorElements[x];
    // The sizes are compared first, since the loop reads all three lists at the same position.
    bool beside = c.ActorTimes.size() == c.ActorElements.size() && c.ActorTies.size() == c.ActorElements.size() &&
                  c.ActorTimes[x].size() == list.size() && c.ActorTies[x].size() == list.size();
    for (std::size_t y = 0; beside && y < list.size(); ++y) {
      const int e = list[y];
      // An index out of range cannot be looked up; CheckActorLists reports it, because the lists
      // it rebuilds contain only indices from 2 to Available.
      if (e < 0 || e > c.Available) break;
      // The sign tells which end of the tie the actor is. For an element with ih 2 and jh 5, actor
      // 2 keeps 5 and actor 5 keeps -2; equal ends give 0.
      const int tie = c.ih[e] == c.jh[e] ? 0 : (c.ih[e] == a ? c.jh[e] : -c.ih[e]);
      beside = c.ActorTimes[x][y] == c.timepoints[e] && c.ActorTies[x][y] == tie;
    }
    if (!beside) {
      defects.Add("Wrong times or ties beside the list of actor " + I3(a) + ".", "Wrong actor lists, see logfile ");
    }
  }
}

// One row of the element table.
std::string ElementLine(const ChangeChain& c, int k) {
  return IntText(k, 5) + IntText(c.ih[k], 6) + IntText(c.jh[k], 6) + IntText(c.predh[k], 8) + IntText(c.such[k], 8) +
         IntText(c.predhij[k], 8) + IntText(c.suchij[k], 8) + IntText(c.used[k], 6) + IntText(c.invused[k], 12) +
         IntText(c.indexh[k], 8) + FixedText(c.timepoints[k], 8, 4) + FixedText(c.rates[k], 8, 4) +
         FixedText(c.lprobs[k], 8, 4);
}

// The part of the heading shared by both element listings in WriteChain; its widths follow those
// in ElementLine.
const char* const kElementHeader = "    k    ih    jh   predh    such predhij  suchij   used   ";

void WriteActorTable(const ChangeChain& c, int n, TextFile& file, bool counts) {
  std::string heading = "      ";
  for (int j = 1; j <= n; ++j) heading += IntText(j, 4);
  file.WriteLn(heading);
  for (int i = 1; i <= n; ++i) {
    std::string line = IntText(i, 6);
    for (int j = 1; j <= n; ++j) {
      // The number of changes needs no walk along the list, because the tie's first element
      // carries it in indexh.
      const int first = c.First(i, j);
      line += IntText(counts ? c.indexh[first] : first, 4);
    }
    file.WriteLn(line);
  }
  file.WriteLn();
}

}  // namespace

// Runs every check even after a defect, so the log shows them all, and returns true only if none
// was found. ChainErrorText ends up with the summary of the last defect, which makes the order of
// the calls matter. With endcheck the current state is also replaced by the one after the last
// change.
bool CheckChain(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile, bool endcheck) {
  (void)OutFile;
  const ChangeChain& c = Chain;
  spec.ChainErrorText.clear();
  if (!c.SetUp()) {
    LogFile.WriteLn(kChainNotSetUp);
    spec.ChainErrorText = kChainNotSetUp;
    return false;
  }
  Defects defects{spec, LogFile};
  CheckTieLists(c, spec.NumberOfActors, defects);
  CheckBesideActorLists(c, spec.NumberOfActors, defects);
  CheckTimeOrder(c, defects);
  CheckActorLists(c, spec.NumberOfActors, defects);
  if (endcheck) {
    // SetData reports its failure through ChainErrorText, so the summary of an earlier defect is
    // kept aside and put back when SetData succeeds. On failure the reason goes into the log line
    // before Add overwrites it.
    const std::string before = spec.ChainErrorText;
    const bool placed = SetData(spec, c.predh[1]);
    if (!placed) {
      defects.Add("The state after the last change cannot be set: " + spec.ChainErrorText,
                  "Chain does not lead to the correct end situation.");
    } else {
      spec.ChainErrorText = before;
      const int n = spec.NumberOfActors;
      // A period leads from one observation to the next, so the chain of period 2 must end in
      // observation 3.
      const int end = spec.CurrentPeriod + 1;
      bool differs = false;
      for (int i = 1; i <= n && !differs; ++i) {
        for (int j = 1; j <= n && !differs; ++j) {
          // The diagonal and the ties whose end value is free are left out. The loops stop at the
          // first difference, giving one log line for the whole comparison.
          differs = i != j && !c.EndFree(i, j) && CurrentTie(i, j) != ObservedTie(i, j, end);
        }
      }
      if (differs) {
        defects.Add("Wrong data for this chain at end of period " + std::to_string(spec.CurrentPeriod) + ".",
                    "Chain does not lead to the correct end situation.");
      }
    }
  }
  return !defects.found;
}

void WriteChain(const ModelSpecification& spec, TextFile& file, TextFile& other) {
  (void)other;
  const ChangeChain& c = Chain;
  if (!c.SetUp()) {
    file.WriteLn(kChainNotSetUp);
    return;
  }
  const int n = spec.NumberOfActors;
  file.WriteLn("TotNumber      = " + IntText(c.TotNumber, 6));
  file.WriteLn("MultipleNumber = " + IntText(c.MultipleNumber, 6));
  file.WriteLn("Available      = " + IntText(c.Available, 6));

  file.WriteLn("Chain in order of used indices:");
  file.WriteLn(std::string(kElementHeader) + " invused   indexh  timepoints  rates lprobs");
  file.WriteLn();
  // Runs by index, so it includes the start element 0, the end element 1 and elements that may not
  // be on the chain at present.
  for (int k = 0; k <= c.Available; ++k) file.WriteLn(ElementLine(c, k));

  file.WriteLn();
  file.WriteLn("First index of changes : ");
  WriteActorTable(c, n, file, false);
  file.WriteLn("Number of changes : ");
  WriteActorTable(c, n, file, true);

  file.WriteLn("Chain in order of occurrence.");
  file.WriteLn(std::string(kElementHeader) + " invused   indexh  timepoints rates lprobs");
  // Begins with element 0 and stops on reaching element 1, which is not printed. The limits on
  // index and steps let a damaged chain be listed too, without leaving the arrays or circling
  // forever.
  for (int k = 0, steps = 0; k != 1 && k >= 0 && k <= c.Available && steps < c.TotNumber; k = c.such[k], ++steps) {
    file.WriteLn(ElementLine(c, k));
  }

  file.WriteLn();
  file.WriteLn("  i  j    k    ih    jh predhij  suchij  indexh  time");
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) {
      const int first = c.First(i, j);
      if (first <= 1) continue;
      // One block per tie that has changes, followed by a blank line; the step limit ends a
      // circular list.
      for (int k = first, steps = 0; k > 1 && steps < c.TotNumber; k = c.suchij[k], ++steps) {
        file.WriteLn(I3(i) + I3(j) + IntText(k, 5) + IntText(c.ih[k], 6) + IntText(c.jh[k], 6) +
                     IntText(c.predhij[k], 8) + IntText(c.suchij[k], 8) + IntText(c.indexh[k], 8) +
                     FixedText(c.timepoints[k], 8, 4));
      }
      file.WriteLn();
    }
  }
  file.WriteLn();

  file.WriteLn("check of inverse permutation:");
  std::string line;
  for (int p = 1; p <= c.Available; ++p) {
    // With used and invused consistent, this prints 1, 2, 3 and so on up to Available; a number
    // out of sequence marks the position where they disagree.
    line += IntText(c.invused[c.used[p]], 4);
    if (p % 20 == 0) {
      file.WriteLn(line);
      line.clear();
    }
  }
  // Writes the rest of an incomplete row: with Available at 45, two rows of 20 are followed by one
  // of 5.
  if (!line.empty()) file.WriteLn(line);
}

}  // namespace malvexa
