// The model definition file (project name + ".MO"): sizes of the data,
// variable names, every effect of the rate, objective and endowment functions
// with its flags and starting value, and the estimation options. Written by
// the set-up programs and the estimation, read by every model program, which
// then also reads the simulation specification and prepares the data.
#pragma once

#include <string>

#include "lib/project/model_specification.h"

namespace malvexa {

// Reads up to the next "@" (skipping "[...]" comments) and returns the digit
// after it (0 when it is not a digit); the rest of the tag line is skipped.
// At the end of the file: a message in OutFile, naming the file_kind
// ("model definition file"), and error set. header_line: the tag's line, or
// the last line at the end of the file.
int ReadSectionHeader(TextFile& file, TextFile& OutFile, bool& error, const char* file_kind, int& header_line);

// The opening lines of the model definition and the simulation
// specification: the program version with the title, the note on bracketed
// text, an empty line.
void WriteDefinitionFileHeader(TextFile& file, const std::string& title);

// The file a run writes in the place of `name` (a model definition or
// simulation specification that the run read, `read`, as `as_read`): `name`
// itself, or where the user changed it meanwhile, a copy beside it
// (<name>.new, or <name>.new.2 ... when earlier copies are there), with
// what was done in `written_aside` (empty otherwise).
std::string TargetUnlessEdited(const std::string& name, const std::string& what, bool read,
                               const std::string& as_read, std::string& written_aside);

void WriteModelDefinition(ModelSpecification& spec, TextFile& LogFile);
// The same, written beside the definition and left open: the caller's
// Close() puts it in the definition's place, once the files that must be
// complete before it are; destroyed unclosed, it leaves the old definition.
void WriteModelDefinition(ModelSpecification& spec, TextFile& LogFile, TextFile& f);
// Whether the definition file differs from what the last read of it found
// (the user edited it since); false when it was not read.
bool DefinitionChangedSinceRead(const ModelSpecification& spec);
void ReadModelDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
// ReadModelDefinition in its two steps: the file <project>.MO alone (false
// when it failed, with error set), then what follows from it (the data
// arrays sized and the simulation specification read).
bool ReadModelDefinitionFile(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);
void CompleteModelDefinition(ModelSpecification& spec, bool& error, TextFile& OutFile, TextFile& LogFile);

// Position within the variable's endowment segment that objective effect i
// of the network, or of a behaviour variable (its increase and decrease
// rows), maps to; 0 when none.
int NetworkEndowmentPosition(const ModelSpecification& spec, int i);
int BehaviorEndowmentIncreasePosition(const ModelSpecification& spec, int i);
int BehaviorEndowmentDecreasePosition(const ModelSpecification& spec, int i);

// Estimation method and model type codes of the options section.
int MethodCode(const ModelSpecification& spec);
// The program runs another method than the definition's `written` one (the
// record holds it now): the definition written keeps `written`, as long as
// the record's method stays the one run.
void KeepMethodCode(const ModelSpecification& spec, int written);
int ModelCode(const ModelSpecification& spec);

// The likelihood method that the reader replaced by the unconditional
// method of moments, with its reason ("Maximum likelihood needs two or more
// observations"); empty when it replaced none.
std::string LikelihoodMethodReplacedText(const ModelSpecification& spec);

}  // namespace malvexa
