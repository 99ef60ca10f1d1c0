#include "programs/estimation/method_rules.h"

#include "lib/project/parameter_tables.h"
#include "lib/project/report_files.h"

namespace malvexa {

namespace {

// The likelihood methods sample chains of the tie changes of one model: the
// actor-oriented model (Model Type 1) of a directed network whose ties are
// present or absent, among actors that are there all through the period. For a model
// outside it they would estimate another model or diverge.
constexpr unsigned kLikelihood = kMaximumLikelihood | kBayesLaw;

bool ChangingComposition(const ModelSpecification& spec) { return spec.CompositionChange; }

std::string ChangingCompositionWhy(const ModelSpecification&, const std::string& definition) {
  return "is not available for a network of changing composition: its chains of tie changes need the same "
         "actors all through the period. Estimate the model by the method of moments (estimation method 0 in " +
         definition + ").";
}

bool Signed(const ModelSpecification& spec) { return spec.SignedNetwork || spec.ModelType < 0; }

std::string SignedWhy(const ModelSpecification&, const std::string& definition) {
  return "is not available for a signed network: its chains of tie changes know a tie as present or absent, not "
         "as negative, absent or positive, and do not reach the observed signed ties. Estimate the model by the "
         "method of moments (estimation method 0 or 1 in " + definition + ", without random coefficients).";
}

// The chains hold one tie change per element, in one direction; the forcing
// model of an undirected network changes both directions at once, so the
// chains would count every change twice and estimate about twice the rate.
bool Undirected(const ModelSpecification& spec) { return spec.Symmetric; }

std::string UndirectedWhy(const ModelSpecification& spec, const std::string& definition) {
  // Random coefficients ask for Bayes' law whatever the method: the model
  // must lose them to be estimated at all.
  const std::string without = RandomCoefficientsFlagged(spec) ? " without random coefficients" : "";
  return "is not available for an undirected network: its chains of tie changes change one direction of a tie at "
         "a time, while an undirected tie changes in both directions at once, so the rate and the standard errors "
         "would be those of another model. Estimate the model" + without +
         " by the method of moments (estimation method 0 or 1 in " + definition + ").";
}

bool OtherModelType(const ModelSpecification& spec) { return spec.ModelType >= 2; }

std::string OtherModelTypeWhy(const ModelSpecification& spec, const std::string& definition) {
  const std::string type = "Model Type " + IntToText(spec.ModelType);
  const std::string without =
      !spec.Symmetric && spec.ModelType == 2
          ? " (its actors choose their out-degree in a step of their own, so that its definition has no "
            "out-degree effect, which Model Type 1 needs)"
          : "";
  return "estimates Model Type 1 only, and " + definition + " asks for " + type + " (" + spec.ModelTypeText +
         "). Model Type 1 fitted to this definition would be another model" + without + ". Estimate " + type +
         " by the method of moments (estimation method 0 or 1), or define a Model Type 1 model for this method.";
}

}  // namespace

bool RandomCoefficientsFlagged(const ModelSpecification& spec) {
  bool any = false;
  ForEachParameter(spec, [&](int, const ParameterRef& ref) {
    if (ref.function == EffectFunction::kObjective && spec.ObjectiveRandom[ref.position]) any = true;
    if (ref.function == EffectFunction::kEndowment && spec.EndowmentRandom[ref.position]) any = true;
  });
  return any;
}

unsigned MethodOf(const ModelSpecification& spec, bool randomCoefficients) {
  if (spec.Maxlike) return kMaximumLikelihood;
  if (spec.Bayesian || randomCoefficients) return kBayesLaw;
  return kMethodOfMoments;
}

const std::vector<MethodRule>& MethodRules() {
  static const std::vector<MethodRule> rules = {
      {kLikelihood, ChangingComposition, ChangingCompositionWhy},
      {kLikelihood, Signed, SignedWhy},
      {kLikelihood, Undirected, UndirectedWhy},
      {kLikelihood, OtherModelType, OtherModelTypeWhy},
  };
  return rules;
}

std::string MethodRefusal(const ModelSpecification& spec, bool randomCoefficients) {
  const unsigned method = MethodOf(spec, randomCoefficients);
  for (const MethodRule& rule : MethodRules()) {
    if ((rule.methods & method) == 0 || !rule.applies(spec)) continue;
    const std::string name = method == kMaximumLikelihood ? "Maximum likelihood"
                             : method == kBayesLaw && randomCoefficients
                                 ? "Bayesian estimation, which random coefficients need,"
                             : method == kBayesLaw ? "Bayesian estimation"
                                                   : "The method of moments";
    return name + " " + rule.why(spec, spec.ProjectName + ".MO");
  }
  return "";
}

}  // namespace malvexa
