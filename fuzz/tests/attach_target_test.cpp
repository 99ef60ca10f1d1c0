// The attach of the project-reading targets: an input that leaves the model
// definition file as the template has it starts from the template's
// definition read once, and must end where reading the file ends.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/attach_target.h"
#include "lib/project/simulation_specification.h"

namespace malvexa::fuzzing {
namespace {

// What an attach left: whether it succeeded, and the definition and
// simulation specification the record then writes.
struct Outcome {
  bool attached = false;
  std::string definition;
  std::string simulation;
  std::string data;  // the data files written back from the arrays, and summaries of the data
};

Outcome Attach(const FileSet& replacements, DefinitionSource source) {
  Outcome outcome;
  AttachWith(
      replacements,
      [&](ModelSpecification& spec, TextFile& OutFile) {
        outcome.attached = true;
        WriteModelDefinition(spec, OutFile);
        WriteSimulationSpecification(spec, OutFile);
        bool error = false;
        ReadPDefinition(spec, error, OutFile, OutFile);
        const std::string p = kProject;
        for (const char* name : {".d01", ".d02", ".d03", ".m02", ".s01", ".dac", ".z01"}) {
          std::string text;
          if (platform::ReadFileBytes(p + name, text) != platform::kIoOk) outcome.attached = false;
          outcome.data += text;
        }
        outcome.data += " max steps " + std::to_string(spec.MaxSteps) + " symmetric " +
                        std::to_string(spec.Symmetric) + " third party " + std::to_string(spec.ThirdPartyDifference) +
                        " signed " + std::to_string(spec.SignedNetwork) + " error " + std::to_string(error);
        if (platform::ReadFileBytes(p + ".MO", outcome.definition) != platform::kIoOk ||
            platform::ReadFileBytes(p + ".SI", outcome.simulation) != platform::kIoOk) {
          outcome.attached = false;
        }
      },
      source);
  return outcome;
}

TEST(AttachTarget, TheTemplatesDefinitionEndsWhereReadingItsFileEnds) {
  const std::string p = kProject;
  const std::string si = TemplateProject().at(p + ".SI");
  // Another number of simulations, so that the specification read differs
  // from the template's.
  std::string other_si = si;
  const std::size_t runs = other_si.find("100   [Default number of simulations");
  ASSERT_NE(runs, std::string::npos);
  other_si.replace(runs, 3, "250");
  // Another second wave: a tie more, from actor 1 to actor 3.
  std::string other_d02 = TemplateProject().at(p + ".d02");
  const std::size_t absent = other_d02.find(" 0 ", 3);  // past the diagonal
  ASSERT_NE(absent, std::string::npos);
  other_d02.replace(absent, 3, " 1 ");
  const FileSet inputs[] = {
      {},
      {{p + ".SI", other_si}},
      {{p + ".SI", si.substr(0, si.size() / 2)}},
      {{p + ".SI", "@1\n"}},
      {{p + ".d01", "0 1\n1 0\n"}},
      {{p + ".d02", other_d02}},
  };
  int k = 0;
  for (const FileSet& input : inputs) {
    const Outcome read = Attach(input, DefinitionSource::kFile);
    const Outcome taken = Attach(input, DefinitionSource::kTemplateWhenUnchanged);
    EXPECT_EQ(read.attached, taken.attached) << "input " << k;
    EXPECT_EQ(read.definition, taken.definition) << "input " << k;
    EXPECT_EQ(read.simulation, taken.simulation) << "input " << k;
    EXPECT_EQ(read.data, taken.data) << "input " << k;
    ++k;
  }
  // The template itself attaches, and the changed specification reads as
  // changed: the comparison above compared something.
  EXPECT_TRUE(Attach({}, DefinitionSource::kFile).attached);
  const Outcome changed = Attach({{p + ".SI", other_si}}, DefinitionSource::kFile);
  ASSERT_TRUE(changed.attached);
  EXPECT_NE(changed.simulation, Attach({}, DefinitionSource::kFile).simulation);
  const Outcome other_wave = Attach({{p + ".d02", other_d02}}, DefinitionSource::kTemplateWhenUnchanged);
  ASSERT_TRUE(other_wave.attached);
  EXPECT_NE(other_wave.data, Attach({}, DefinitionSource::kTemplateWhenUnchanged).data);
}

}  // namespace
}  // namespace malvexa::fuzzing
