// Which estimation method takes which model: every rule "this method does
// not fit this model" is a row of one table, checked once the definition is
// revised and before anything is estimated.
#pragma once

#include <string>
#include <vector>

#include "lib/project/model_specification.h"

namespace malvexa {

// The estimation methods, as bits, so that a rule names all it refuses.
enum MethodBits : unsigned {
  kMethodOfMoments = 1u,
  kMaximumLikelihood = 2u,
  kBayesLaw = 4u,
};

// Whether some effect of the model carries the random-coefficient flag.
bool RandomCoefficientsFlagged(const ModelSpecification& spec);

// The method that a run of the definition uses: Bayes' law also when random
// coefficients turn a method-of-moments definition into a Bayesian run.
unsigned MethodOf(const ModelSpecification& spec, bool randomCoefficients);

struct MethodRule {
  unsigned methods;  // the methods that do not fit such a model
  bool (*applies)(const ModelSpecification& spec);
  // Why, after the method's name (which ends in a blank); the definition's
  // file name is at hand for the advice.
  std::string (*why)(const ModelSpecification& spec, const std::string& definition);
};

// In the order in which they are checked: the first that applies is the one
// said.
const std::vector<MethodRule>& MethodRules();

// Empty when the method of the definition fits its model; else the reason
// of the first rule that refuses it, with the method named.
std::string MethodRefusal(const ModelSpecification& spec, bool randomCoefficients);

}  // namespace malvexa
