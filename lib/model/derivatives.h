// Derivative bookkeeping of an estimation phase: the choice between
// differences of simulations ("crude Monte Carlo") and the score function;
// with the score function, the derivative of the log-probability of every
// simulated run with respect to each parameter, accumulated step by step,
// stored per run, and at the end of the phase turned into the derivative
// matrix of the expected statistics (covariance of statistics and scores),
// optionally with the scores as control variates.
//
// Parameter order everywhere: the included rate effects (network, then each
// behaviour variable), network objective, behaviour objective, network
// endowment, behaviour endowment effects, each in position order.
//
// ScoreMethod is switched on only by InitialisePhaseDerivatives, which sizes
// the work tables that the micro-step, the gains and the rates write while it
// is on; the per-step routines assume that sizing.
#pragma once

#include <span>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// At the start of estimation phase 1 and phase 3: chooses the method, writes
// it to text and, for the score function, sizes the run tables for runs runs
// of p parameters.
void InitialisePhaseDerivatives(ModelSpecification& spec, TextFile& text, int phase, int runs, int p, bool force_crude);

// Per micro-step, before the step's scores: the basic rate effect of the
// current period has value 1 for every actor, those of other periods 0.
void SetBasicRateStatistics(ModelSpecification& spec);
// After a network step of actor i that chose receiver j (j = i: kept its
// ties); probabilities[1..n] are the choice probabilities.
void NetworkStepScores(ModelSpecification& spec, std::span<const double> probabilities, int i, int j);
// After a step of behaviour variable v with change 1 (down), 2 or 3 (up);
// probabilities[1..3] are the choice probabilities.
void BehaviorStepScores(ModelSpecification& spec, std::span<const double> probabilities, int v, int change);
// After every step: v the variable that changed (0 the network; any other
// value: none of the rates), dt the waiting time, i the actor.
void NetworkRateScores(ModelSpecification& spec, int v, double dt, int i);
void BehaviorRateScores(ModelSpecification& spec, int v, double dt, int i);
// After each simulated period of a run: the time after the period's last
// change, in which no variable changed.
void EndOfPeriodRateScores(ModelSpecification& spec);
// At the start of each run.
void ResetScores(ModelSpecification& spec, int p);
// At the end of each run: row RunNumber of products, RunScores and
// RunStatistics. A RunNumber outside the rows the tables were sized for
// stores nothing, so that the tables are never written past their size.
void StoreRunScores(ModelSpecification& spec, int p, const TPVector& statistics, rrarray& products);
// At the end of phase 1 and phase 3: D[a][b], the derivative of the expected
// statistic a with respect to parameter b, from the runs 1..RunNumber that
// were stored. Reports into ChkFile (and a warning per neutralised diagonal
// into OutFile); switches ScoreMethod off. With DerivativeCode 3 the
// regression matrix is read from the project's "Min.in" file when it exists.
void EstimateDerivatives(ModelSpecification& spec, int p, TextFile& ChkFile, TextFile& OutFile, TPMatrix& D);

// The score hand-off of the micro-step. Before the change: the rate rows
// (rows[v][1..n], v = 0..B) are kept, and, when the step is carried out, its
// time as the last change of variable chosen in the current period.
void StoreStepRates(ModelSpecification& spec, const std::vector<std::vector<double>>& rows, int chosen,
                    bool carried_out);
// After a carried-out change of variable v (0 the network) by actor i with
// the chosen option (receiver or behaviour change 1..3): the basic rate
// values, the step's choice scores and the rate scores with waiting time dt.
// basicRatesSet: the basic rate values of the current period are in place
// from an earlier step of the same period simulation.
void StepScores(ModelSpecification& spec, std::span<const double> probabilities, int v, int i, int option, double dt,
                bool basicRatesSet = false);

// The rate routines keep the value of each included degree and covariate
// rate effect of actor i: the derivative of the actor's log rate with
// respect to the effect's parameter.
void StoreNetworkRateEffectValues(ModelSpecification& spec, int i);
void StoreBehaviorRateEffectValues(ModelSpecification& spec, int i, int k);

}  // namespace malvexa
