// Metropolis-Hastings steps on the change chain: between two evaluations of
// the score function the chain moves through the chains that lead from the
// start to the end observation, with probability proportional to its
// likelihood (the elements' change probabilities and the time term).
//
// A step proposes one of seven modifications: two changes of one tie put in
// (the tie is toggled and toggled back, so the end state stays right), two
// changes of one tie taken out, the ties of two elements exchanged, one
// opportunity without change put in or taken out, or one change of a tie
// missing at the end of the period put in or taken out (its end value is
// not observed, so the chain may end with it either way). PR_step
// gives the log-probability ratio of the modified to the current chain
// without modifying it; the trials decide, apply an accepted modification
// and renew the probabilities; MH_Step draws the step type and the elements.
//
// Every draw comes from the main generator, in the order listed at MH_Step
// in mh_steps.cpp, so a seed fixes the sequence of chains. Nothing here
// allocates: the only storage touched is the chain's own.
#pragma once

#include "lib/project/model_specification.h"

namespace malvexa {

// Step types of PR_step.
inline constexpr int kInsertStep = 1;
inline constexpr int kCancelStep = 2;
inline constexpr int kSwapStep = 3;
inline constexpr int kNoChangeInsertStep = 4;
inline constexpr int kNoChangeCancelStep = 5;
inline constexpr int kEndFreeInsertStep = 6;
inline constexpr int kEndFreeCancelStep = 7;

// The log-probability ratio of the chain after the modification to the
// chain as it is. steptype 1: two changes of tie (i, j), the first just
// before element k1, the second just before element k2; 2: cancellation of
// change elements k1 and k2 (i, j their tie); 3: exchange of the ties of k1
// and k2 (i, j only tested for validity); 4: an opportunity without change
// of actor i (j = i) just before element k1 = k2; 5: cancellation of the
// opportunity without change k1 = k2 (i = j its actor); 6: one change of
// tie (i, j), missing at the end of the period, just before element k1 =
// k2, left in place up to the end; 7: cancellation of the change element
// k1 = k2 of such a tie (i, j). k1 must not be later than k2. A
// refusal returns 0 with spec.ChainErrorText set; the chain is never changed,
// the current network is left in the state reached.
double PR_step(ModelSpecification& spec, int steptype, int k1, int k2, int i, int j, TextFile& OutFile,
               TextFile& LogFile);
// Whether PR_step may pass a stretch by rows of its states instead of
// moving the network along it, where the model allows: the same ratio
// either way (tests compare the two).
bool& RowWalksAllowed();
// From how many actors on PR_step takes rows where they may: on fewer the
// walk through the network costs less (tests lower it to compare the two
// walks on small networks).
int& FewestActorsForRowWalks();

// The acceptance ratios of an insertion of two changes of tie (i, j) (at one
// place drawn twice, or at two places) and of the cancellation of change
// elements k1 and k2, L being the log-probability ratio of PR_step: the
// probability ratio times the ratio of the proposal probabilities of the
// step back and of the step itself.
double InsertionRatio(const ModelSpecification& spec, double L, int i, int j, bool one_place);
double CancellationRatio(const ModelSpecification& spec, double L, int k1, int k2);
// The same for one opportunity without change put in, and taken out.
double NoChangeInsertionRatio(const ModelSpecification& spec, double L);
double NoChangeCancellationRatio(const ModelSpecification& spec, double L);
// The same for one change of a tie missing at the end put in, and taken out.
double EndFreeInsertionRatio(const ModelSpecification& spec, double L);
double EndFreeCancellationRatio(const ModelSpecification& spec, double L);

// One trial each; ka and kb in either time order. A proposal that PR_step
// refuses is a refused trial.
void MH_TryInsert(ModelSpecification& spec, int i, int j, int ka, int kb, TextFile& OutFile, TextFile& LogFile);
void MH_TryCancel(ModelSpecification& spec, int ka, int kb, TextFile& OutFile, TextFile& LogFile);
void MH_TrySwap(ModelSpecification& spec, int ka, int kb, TextFile& OutFile, TextFile& LogFile);
// An opportunity without change of actor i just before element k; the
// cancellation of the opportunity without change k.
void MH_TryInsertNoChange(ModelSpecification& spec, int i, int k, TextFile& OutFile, TextFile& LogFile);
void MH_TryCancelNoChange(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile);
// One change of tie (i, j), missing at the end of the period, just before
// element k; the cancellation of the change k of such a tie.
void MH_TryInsertEndFree(ModelSpecification& spec, int i, int j, int k, TextFile& OutFile, TextFile& LogFile);
void MH_TryCancelEndFree(ModelSpecification& spec, int k, TextFile& OutFile, TextFile& LogFile);

// One step: counts it, draws the step type and its elements and runs the
// trial. The trial sets Chain.LastStepAccepted to its decision; a step that
// ends without a trial leaves it as it was.
void MH_Step(ModelSpecification& spec, TextFile& OutFile, TextFile& LogFile);

}  // namespace malvexa
