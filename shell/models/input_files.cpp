/*
 * Turns the applied session settings into the text input files of the programs that the shell
 * starts. An entry point that writes a file calls changeInput first, then opens the file, resolves
 * titles to one-based positions, writes the lines and closes it. saveinput picks a model's writer
 * by ModelIndex, while the Q7 design, the Varkel data and the Examine input have entry points of
 * their own. The order of lines, the blank lines and the counts make up each format, so a change
 * in one place usually needs a matching change in a count elsewhere.
 */
#include "shell/models/input_files.h"

#include <string>
#include <vector>

#include "platform/text_file.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {
namespace {

using platform::TextFile;

std::string IntText(int value) { return std::to_string(value); }
// XW's lines carry flags as 1 or 0 and Tuskel's as y or n, so this helper and YesNo are not
// interchangeable.
std::string FlagText(bool value) { return value ? "1" : "0"; }
std::string YesNo(bool value) { return value ? "y" : "n"; }

// The session's data, found by the titles that the model settings keep; a
// title that the data step no longer has ends the writer.
int NetworkPosition(const Session& session, const std::string& title) {
  // The result is one-based, and the same position indexes the networks and their transformations.
  // With duplicate titles the first match wins. There is no "not found" value: callers may use the
  // result without a check because a miss throws.
  const auto& networks = session.step1.Applied.Networks;
  for (std::size_t k = 0; k < networks.size(); ++k) {
    if (networks[k].Title == title) return static_cast<int>(k) + 1;
  }
  throw ShellError("The network \"" + title + "\" of the model settings is not in the session.");
}

// Works as NetworkPosition does, but over the actor attribute files. The two numberings are
// separate, so a position from one must not be passed to helpers of the other.
int ActorfilePosition(const Session& session, const std::string& title) {
  const auto& files = session.step1.Applied.Actorfiles;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (files[k].Title == title) return static_cast<int>(k) + 1;
  }
  throw ShellError("The actor attribute file \"" + title + "\" of the model settings is not in the session.");
}

// The position is not checked here. It must come from NetworkPosition or from a loop over 1 to
// NetworkCount(); 0 would index before the first element.
const TDatafile& Network(const Session& session, int position) {
  return session.step1.Applied.Networks[position - 1];
}
const TActorfile& Actorfile(const Session& session, int position) {
  return session.step1.Applied.Actorfiles[position - 1];
}

// The missing codes as the input files carry them: the applied
// transformation's text without its trailing blanks; no transformation, no
// codes.
std::string NetworkMissings(const Session& session, int position) {
  // The transformation list may be shorter than the network list, so the range is tested here and
  // a network without an entry yields an empty text. Callers still write the line, which keeps the
  // lines after it in place.
  const auto& entries = session.step2.Applied.NetworkTransformations;
  if (position < 1 || position > static_cast<int>(entries.size())) return {};
  return TrimRight(entries[position - 1].Missings);
}

// Two lookups are nested here, the file first and then the attribute within it, both one-based. A
// miss at either level gives an empty text, as for networks.
std::string AttributeMissings(const Session& session, int file_position, int attribute_position) {
  const auto& files = session.step2.Applied.AttributeTransformations;
  if (file_position < 1 || file_position > static_cast<int>(files.size())) return {};
  const auto& attributes = files[file_position - 1];
  if (attribute_position < 1 || attribute_position > static_cast<int>(attributes.size())) return {};
  return TrimRight(attributes[attribute_position - 1].Missings);
}

// An AttributeCount larger than the stored list gives empty names and no exception, so a loop up
// to the count still writes as many lines as the count announced.
std::string AttributeName(const TActorfile& file, int attribute_position) {
  if (attribute_position < 1 || attribute_position > static_cast<int>(file.Attributes.size())) return {};
  return file.Attributes[attribute_position - 1].Name;
}

// Input files name the copy and not the user's own file. This is why changeInput has to run before
// a writer: some writers also open the copy to count rows or columns.
std::string NetworkCopy(const Session& session, int position) {
  return CopyPath(session.dirs, Network(session, position).FileName);
}
std::string ActorfileCopy(const Session& session, int position) {
  return CopyPath(session.dirs, Actorfile(session, position).FileName);
}

// Every line of a text file, line ends (CR LF, LF) removed.
std::vector<std::string> ReadLines(const std::string& file_name) {
  // An empty file gives an empty vector, so callers that index the lines have to test the size
  // first, as WriteXWInput does.
  TextFile in(file_name);
  in.Reset();
  std::vector<std::string> lines;
  while (!in.Eof()) lines.push_back(in.ReadLine());
  in.Close();
  return lines;
}

std::string ProjectOf(const Session& session) { return ProjectName(session.SessionFile); }

// The session file's name with its extension replaced (or, without one,
// added), as the prior-probability file beside it is named.
std::string ChangeFileExt(const std::string& path, const std::string& extension) {
  const std::size_t name_start = path.find_last_of("\\/:");
  const std::size_t dot = path.find_last_of('.');
  // A dot counts only when it lies after the last separator. "C:\data\s50.ses" with ".pb" becomes
  // "C:\data\s50.pb", but "C:\data.v2\s50" has its last dot in the folder name and becomes
  // "C:\data.v2\s50.pb".
  if (dot == std::string::npos || (name_start != std::string::npos && dot < name_start)) return path + extension;
  return path.substr(0, dot) + extension;
}

// ---- Tavro -----------------------------------------------------------------

void WriteTavroInput(const Session& session, TextFile& out) {
  // The file consists of numbered sections. @1 is always written and holds the counts; @2 to @8
  // are left out when their list or file is empty. A count in @1 must therefore agree with what
  // its section lists further down.
  const TModelSettings& m = session.step4.Applied;
  const int waves = static_cast<int>(m.TavroDigraphs.size());

  std::vector<int> digraphs;
  for (const auto& title : m.TavroDigraphs) digraphs.push_back(NetworkPosition(session, title));
  // The number of actors is the number of rows that the copy of the first
  // observation holds after the selection.
  int actors = session.SelectedActorCount;
  // The session's own count is used only when no observation is chosen.
  if (!digraphs.empty()) actors = static_cast<int>(ReadLines(NetworkCopy(session, digraphs[0])).size());

  out.WriteLn("@1[general information about TAVRO project <" + ProjectOf(session) + ">:]");
  out.WriteLn(IntText(waves) + " [number of waves]");
  out.WriteLn(IntText(actors) + " [number of actors]");
  out.WriteLn("1 [number of dependent network variables]");
  out.WriteLn(IntText(static_cast<int>(m.TavroDependentFiles.size())) + " [number of dependent actor variables]");
  out.WriteLn(IntText(static_cast<int>(m.TavroConstantFiles.size())) +
              " [number of files with constant actor covariates]");
  out.WriteLn(IntText(static_cast<int>(m.TavroChangingFiles.size())) +
              " [number of exogenous changing actor covariates]");
  out.WriteLn(IntText(static_cast<int>(m.TavroDyadicCovariates.size())) +
              " [number of constant dyadic covariates]");
  // This counts the names and not the files, because a changing covariate takes several files.
  // With 4 waves, 6 files and 2 names the line says 2, and @7 lists all 6 files.
  out.WriteLn(IntText(static_cast<int>(m.TavroCovariateNames.size())) +
              " [number of exogenous changing dyadic covariates]");
  out.WriteLn(std::string(m.TavroCompositionFile.empty() ? "0" : "1") +
              " [indicator for file with composition change directives]");
  out.WriteLn();

  if (!digraphs.empty()) {
    out.WriteLn("@2[network files in temporal order; names follow:]");
    for (int position : digraphs) {
      out.WriteLn(NetworkCopy(session, position));
      out.WriteLn("1 [code for tie]");
      out.WriteLn(NetworkMissings(session, position) + " [code for missing]");
    }
    // The name is written once, after the last observation, since the observations are waves of
    // the single dependent network that @1 announces.
    out.WriteLn(m.TavroDigraphName);
    out.WriteLn();
  }
  // Dependent and changing actor variables take the codes of the file's
  // first attribute and are named by the file's title.
  const auto write_single_variable_files = [&](const TitleList& titles, const char* tag) {
    // The tag must not be written for an empty list, as the section is then absent. @3 and @5
    // share this layout: copy, code, title for each file.
    if (titles.empty()) return;
    out.WriteLn(tag);
    for (const auto& title : titles) {
      const int position = ActorfilePosition(session, title);
      out.WriteLn(ActorfileCopy(session, position));
      out.WriteLn(AttributeMissings(session, position, 1) + " [code for missing]");
      out.WriteLn(Actorfile(session, position).Title);
    }
    out.WriteLn();
  };
  write_single_variable_files(m.TavroDependentFiles, "@3[files with dependent actor variables, and their names:]");
  if (!m.TavroConstantFiles.empty()) {
    out.WriteLn("@4[files with constant actor covariates:]");
    for (const auto& title : m.TavroConstantFiles) {
      const int position = ActorfilePosition(session, title);
      const TActorfile& file = Actorfile(session, position);
      out.WriteLn(ActorfileCopy(session, position));
      // Unlike the files of @3 and @5, a constant file may hold several covariates. It therefore
      // carries its own count, followed by a code and a name for each attribute.
      out.WriteLn(IntText(file.AttributeCount) + " [number of covariates in this file; names follow:]");
      for (int k = 1; k <= file.AttributeCount; ++k) {
        out.WriteLn(AttributeMissings(session, position, k) + " [code for missing]");
        out.WriteLn(AttributeName(file, k));
      }
    }
    out.WriteLn();
  }
  write_single_variable_files(m.TavroChangingFiles,
                              "@5[files with exogenous changing actor covariates, and their names:]");
  if (!m.TavroDyadicCovariates.empty()) {
    out.WriteLn("@6[files with constant dyadic covariates, and their names:]");
    for (const auto& title : m.TavroDyadicCovariates) {
      const int position = NetworkPosition(session, title);
      out.WriteLn(NetworkCopy(session, position));
      out.WriteLn(NetworkMissings(session, position) + " [code for missing]");
      out.WriteLn(Network(session, position).Title);
    }
    out.WriteLn();
  }
  if (!m.TavroChangingCovariates.empty()) {
    // A changing dyadic covariate is one file per period, its name after
    // the last of them.
    out.WriteLn("@7[files with exogenous changing dyadic covariates, and their names:]");
    const int periods = waves - 1;
    for (int i = 1; i <= static_cast<int>(m.TavroChangingCovariates.size()); ++i) {
      const int position = NetworkPosition(session, m.TavroChangingCovariates[i - 1]);
      out.WriteLn(NetworkCopy(session, position));
      out.WriteLn("1 [code for tie]");
      out.WriteLn(NetworkMissings(session, position) + " [code for missing]");
      // The first test also protects the division: one wave gives 0 periods, and the remainder by
      // 0 must not be evaluated. With 4 waves there are 3 periods, so the name of covariate 1
      // follows file 3 and that of covariate 2 follows file 6.
      if (waves >= 2 && i % periods == 0) {
        const int name_index = i / periods;
        // The names are a separate list from the files and may be shorter. With 3 periods, 9 files
        // and 2 names, file 9 asks for name 3 and the writer stops here instead of reading past
        // the list.
        if (name_index > static_cast<int>(m.TavroCovariateNames.size())) {
          throw ShellError("The changing dyadic covariate " + IntText(name_index) + " has no name");
        }
        out.WriteLn(m.TavroCovariateNames[name_index - 1]);
      }
    }
    out.WriteLn();
  }
  if (!m.TavroCompositionFile.empty()) {
    out.WriteLn("@8[file with network composition change directives:]");
    // The composition file is looked up among the actor attribute files, so it has to be one of
    // the session's. No code or name follows it.
    out.WriteLn(ActorfileCopy(session, ActorfilePosition(session, m.TavroCompositionFile)));
  }
}

// ---- Tuskel ----------------------------------------------------------------

void WriteTuskelInput(const Session& session, TextFile& out) {
  // These lines carry no labels, so only their order tells them apart. A letter comes before
  // optional parts, such as "y" before a file name, to announce what follows. The network is
  // resolved first, so an unknown title throws before a line is written.
  const TModelSettings& m = session.step4.Applied;
  const int network = NetworkPosition(session, m.TuskelNetwork);

  out.WriteLn(IntText(session.SelectedActorCount));
  out.WriteLn(IntText(m.TuskelMaxLevels));
  if (m.TuskelLabelsFile.empty()) {
    out.WriteLn("n");
  } else {
    out.WriteLn("y");
    out.WriteLn(m.TuskelLabelsFile);
  }
  out.WriteLn(IntText(m.TuskelSequences));
  // 0 gives "b", 1 gives "p" and any other value gives "g".
  out.WriteLn(m.TuskelProbability == 0 ? "b" : m.TuskelProbability == 1 ? "p" : "g");
  out.WriteLn(IntText(m.TuskelMinLevels));
  if (m.TuskelBayes) {
    out.WriteLn("b");
    // The flags are tested in a fixed order and the first one set decides, so at most one starting
    // letter is written even if several are set.
    if (m.TuskelInitHcs) {
      out.WriteLn("h");
    } else if (m.TuskelInitMle) {
      out.WriteLn("m");
    } else if (m.TuskelInitRandom) {
      out.WriteLn("r");
    }
    out.WriteLn(YesNo(m.TuskelUseOrder));
    out.WriteLn(IntText(m.TuskelBurnIn));
    out.WriteLn(IntText(m.TuskelChainLength));
    out.WriteLn(YesNo(m.TuskelHeat));
    out.WriteLn("n");
  } else {
    out.WriteLn("m");
    out.WriteLn(IntText(m.TuskelUltrametrics));
    out.WriteLn(IntText(m.TuskelIterations));
    out.WriteLn(FloatToStrPoint(m.TuskelTemperature));
  }
  out.WriteLn(YesNo(m.TuskelDirected));
  // The codes of the chosen network itself, one blank between them.
  const std::string missings = NetworkMissings(session, network);
  const SeparatorSet blanks(" \t");
  // The codes are split and joined again so that tabs and repeated blanks do not reach the file.
  // "9 \t8" counts as 2 codes and is written as "y" and then "9 8"; no codes give a single "n".
  const int code_count = WordCount(missings, blanks);
  if (code_count == 0) {
    out.WriteLn("n");
  } else {
    out.WriteLn("y");
    std::string codes;
    for (int k = 1; k <= code_count; ++k) {
      if (k > 1) codes += ' ';
      codes += ExtractWord(k, missings, blanks);
    }
    out.WriteLn(codes);
  }
  out.WriteLn(NetworkCopy(session, network));
}

// ---- Q7 --------------------------------------------------------------------

void WriteQ7Input(const Session& session, TextFile& out) {
  const TModelSettings& m = session.step4.Applied;
  // The loop below indexes Q7Groups up to the stored count, so a count larger than the list has to
  // be refused before the first group is written.
  if (m.Q7GroupCount > static_cast<int>(m.Q7Groups.size())) {
    throw ShellError("The Q7 settings name " + IntText(m.Q7GroupCount) + " groups but hold " +
                     IntText(static_cast<int>(m.Q7Groups.size())));
  }
  // This attribute file applies to all groups, but its names are listed once, in the first group.
  // Without it the position and the count are 0, so the sums and loops below need no special case.
  const bool extra = !m.Q7ExtraAttributeFile.empty();
  const int extra_position = extra ? ActorfilePosition(session, m.Q7ExtraAttributeFile) : 0;
  const int extra_count = extra ? Actorfile(session, extra_position).AttributeCount : 0;

  for (int g = 1; g <= m.Q7GroupCount; ++g) {
    const TQ7Group& group = m.Q7Groups[g - 1];
    std::vector<int> digraphs;
    for (const auto& title : group.Digraphs) digraphs.push_back(NetworkPosition(session, title));
    // Counted on the transformed copy: q7 reads the copies, so the group line
    // must count the actors the selection keeps, not the source file's columns.
    const int columns = digraphs.empty() ? 0 : CountDataColumns(NetworkCopy(session, digraphs[0]), '$');

    if (g > 1) out.WriteLn();
    // The third number counts the titled networks that follow. The first digraph is left out,
    // hence the minus 1. With 2 covariates, 3 digraphs and 1 extra attribute it is 2 + 3 - 1 + 1 =
    // 5, matching 2 covariates, 2 further digraphs and 1 dyadic form.
    std::string group_line = IntText(columns) + " " + IntText(group.AttributeFileCount()) + " " +
                             IntText(group.CovariateCount() + group.DigraphCount() - 1 + extra_count);
    // Only the first group's line goes on with the number of groups and, if there is an extra
    // file, a 1. Thus "30 1 5" becomes "30 1 5 2 1" for two groups with an extra file.
    if (g == 1) {
      group_line += " " + IntText(m.Q7GroupCount);
      if (extra) group_line += " 1";
    }
    out.WriteLn(group_line);
    if (g == 1 && extra) {
      const TActorfile& file = Actorfile(session, extra_position);
      out.WriteLn(ActorfileCopy(session, extra_position));
      out.WriteLn(IntText(extra_count));
      for (int k = 1; k <= extra_count; ++k) out.WriteLn(AttributeName(file, k));
      out.WriteLn();
    }
    // The first digraph stands apart from the others: it comes before the attribute files and gets
    // no title line.
    if (!digraphs.empty()) {
      out.WriteLn(NetworkCopy(session, digraphs[0]));
      out.WriteLn(NetworkMissings(session, digraphs[0]));
    }
    for (const auto& title : group.AttributeFiles) {
      const int position = ActorfilePosition(session, title);
      const TActorfile& file = Actorfile(session, position);
      out.WriteLn(ActorfileCopy(session, position));
      out.WriteLn(IntText(file.AttributeCount));
      for (int k = 1; k <= file.AttributeCount; ++k) {
        out.WriteLn(AttributeName(file, k));
        out.WriteLn(AttributeMissings(session, position, k));
      }
    }
    for (const auto& title : group.Covariates) {
      const int position = NetworkPosition(session, title);
      out.WriteLn(NetworkCopy(session, position));
      out.WriteLn(NetworkMissings(session, position));
      out.WriteLn(Network(session, position).Title);
    }
    // Starts at the second digraph, since the first is already written above. These have the same
    // three lines as a covariate: copy, codes, title.
    for (std::size_t k = 1; k < digraphs.size(); ++k) {
      out.WriteLn(NetworkCopy(session, digraphs[k]));
      out.WriteLn(NetworkMissings(session, digraphs[k]));
      out.WriteLn(Network(session, digraphs[k]).Title);
    }
    if (extra) {
      // The dyadic form of each all-groups attribute, which q7 writes itself.
      const TActorfile& file = Actorfile(session, extra_position);
      for (int k = 1; k <= extra_count; ++k) {
        // The group number keeps the names of different groups apart: attribute "age" gives
        // "age_1.net" in group 1 and "age_2.net" in group 2. Tmpdir must end in a separator. The
        // empty line after it takes the place of the missing codes, so the entry keeps its three
        // lines.
        out.WriteLn(session.dirs.Tmpdir + AttributeName(file, k) + "_" + IntText(g) + ".net");
        out.WriteLn();
        out.WriteLn(AttributeName(file, k));
      }
    }
  }
}

// ---- XW --------------------------------------------------------------------

std::string XWFile(const Session& session, const std::string& file, bool from_session) {
  // A file chosen from the session is replaced by its copy; a file chosen elsewhere is named
  // exactly as given.
  return from_session ? CopyPath(session.dirs, file) : file;
}

void WriteXWInput(const Session& session, TextFile& out) {
  const TModelSettings& m = session.step4.Applied;
  const std::string data_file = XWFile(session, m.XWDataFile, m.XWDataFromSession);
  // Here the sizes come from the data and XWColumns is not used. The lines "3 1 2" and "2 2 1 1"
  // give the sizes 3 and 4, and a line that is absent counts as 0.
  if (m.XWRows == 2) {
    // Two lines are two marginal sequences: their lengths are the sizes.
    const std::vector<std::string> lines = ReadLines(data_file);
    const SeparatorSet separators(" \t");
    out.WriteLn(IntText(lines.empty() ? 0 : WordCount(lines[0], separators)));
    out.WriteLn(IntText(lines.size() < 2 ? 0 : WordCount(lines[1], separators)));
  } else {
    out.WriteLn(IntText(m.XWRows));
    out.WriteLn(IntText(m.XWColumns));
  }
  out.WriteLn(IntText(m.XWGraphMode));
  out.WriteLn(FlagText(m.XWWriteMatrices));
  out.WriteLn(IntText(m.XWMatrixData));
  out.WriteLn(data_file);
  out.WriteLn(FlagText(m.XWConnected));
  // Some lines exist only for certain graph modes, and the number of mutuals only when it is
  // prescribed. A new mode has to be added to the right tests, or the lines after it shift.
  if (m.XWGraphMode == 2 || m.XWGraphMode == 12) {
    out.WriteLn(FlagText(m.XWPrescribeMutuals));
    if (m.XWPrescribeMutuals) out.WriteLn(IntText(m.XWMutuals));
  }
  if (m.XWGraphMode == 4 || m.XWGraphMode == 14) {
    out.WriteLn(XWFile(session, m.XWStructzeroFile, m.XWStructzeroFromSession));
  }
  out.WriteLn(IntText(m.XWStatisticsVersion));
  // With enumeration the file ends at the statistics version. Otherwise the run settings follow,
  // and the weight file is named only when it is in use and there are combinations to weight.
  if (!m.XWEnumerate) {
    out.WriteLn(IntText(m.XWRuns));
    if (m.XWStatisticsVersion == 1 || m.XWStatisticsVersion == 11) out.WriteLn(IntText(m.XWCombinations));
    out.WriteLn(m.XWWeightsFromFile ? "2" : "1");
    if (m.XWCombinations > 0 && m.XWWeightsFromFile) out.WriteLn(m.XWWeightFile);
  }
}

// ---- Mopral ----------------------------------------------------------------

// The missing-value dialog stores a code with a trailing blank; the code
// itself is what the program needs, 9 when there is no single integer.
int MopralMissingIndicator(const std::string& missings) {
  // "6 " gives 6, while "6 9" is not a single integer and gives 9.
  int value = 0;
  return TryStrToInt(Trim(missings), value) ? value : 9;
}

void WriteMopralInput(const Session& session, TextFile& out) {
  const TModelSettings& m = session.step4.Applied;
  const int network = NetworkPosition(session, m.MopralNetwork);
  // The stored text is used directly, as MopralMissingIndicator trims both ends itself.
  // NetworkPosition never returns less than 1, so only the upper bound needs a test.
  const auto& transformations = session.step2.Applied.NetworkTransformations;
  const std::string missings =
      network <= static_cast<int>(transformations.size()) ? transformations[network - 1].Missings : "";
  // Checked only in mode 1, the one mode that reads the vertices, and before the first line is
  // written. The loop further down relies on it to stay inside MopralVertices.
  if (m.MopralIdentification == 1 &&
      (m.MopralVertexCount < 0 || m.MopralVertexCount > static_cast<int>(m.MopralVertices.size()))) {
    throw ShellError("The number of identifying vertices must lie between 0 and " +
                     IntText(static_cast<int>(m.MopralVertices.size())));
  }

  out.WriteLn("Malvexa - MOPRAL, session " + ProjectOf(session));
  out.WriteLn(NetworkCopy(session, network) + " (data file)");
  out.WriteLn(IntText(m.MopralMinClasses) + " " + IntText(m.MopralMaxClasses) +
              " (minimum and maximum number of colors)");
  out.WriteLn(IntText(m.MopralIterationsBefore) + " (number of runs before convergence is assumed)");
  out.WriteLn(IntText(m.MopralIterationsAfter) + " (number of runs after convergence is assumed)");
  out.WriteLn(IntText(m.MopralGibbsSequences) + " (number of Gibbs sequences per color)");
  out.WriteLn(IntText(m.MopralIdentification) + " (identification mode)");
  out.WriteLn(IntText(MopralMissingIndicator(missings)) + " (missing number indicator)");
  out.WriteLn(IntText(m.MopralConcentration) + " (concentration parameter)");
  out.WriteLn(m.MopralSearchStart ? "1 (search for good starting colorings)" : "0 (random starting colorings)");
  out.WriteLn(m.MopralOverdispersedClasses ? "1 (overdispersed colorings in pre-convergence iterations)"
                                           : "0 (no overdispersed colorings in pre-convergence iterations)");
  out.WriteLn(m.MopralOverdispersedProbabilities
                  ? "1 (overdispersed probabilities in pre-convergence iterations)"
                  : "0 (no overdispersed probabilities in pre-convergence iterations)");
  if (m.MopralIdentification == 1) {
    // The 0 closes the list, so no count is needed: vertices 4 and 7 give "4 7 0", and a count of
    // 0 gives just "0".
    std::string vertices;
    for (int k = 0; k < m.MopralVertexCount; ++k) vertices += IntText(m.MopralVertices[k]) + " ";
    out.WriteLn(vertices + "0");
  } else if (m.MopralIdentification == 2) {
    out.WriteLn(ChangeFileExt(session.SessionFile, ".pb"));
  }
  out.WriteLn("1 (append to existing output file)");
}

// ---- Q7 design -------------------------------------------------------------

std::string CovariateLine(const tCovMat& table, int row) {
  // The row number comes from the first group's settings and not from the table itself, so the two
  // can disagree. The test turns that into a message before the table is indexed.
  if (row < 0 || row >= static_cast<int>(table.size())) {
    throw ShellError("The Q7 covariate table has no row " + IntText(row) + " (it holds " +
                     IntText(static_cast<int>(table.size())) + " rows)");
  }
  const tCovRow& items = table[row];
  std::string line;
  // Writes three runs over the same items: selection, kind, value. An item with a kind but no
  // selection is written as 1. Items (0, 2, "0", "") and (1, 0, "5", "1"), given as selection,
  // kind, value and combinations, become "1 1 2 0 0 5.1".
  for (const tCovItem& item : items) line += " " + IntText(item.Selected == 0 && item.Kind > 0 ? 1 : item.Selected);
  for (const tCovItem& item : items) line += " " + IntText(item.Kind);
  for (const tCovItem& item : items) {
    line += " " + item.Value;
    if (!item.Combinations.empty()) line += "." + item.Combinations;
  }
  return Trim(line);
}

// ---- Examine ---------------------------------------------------------------

const char* ExportKeyword(ExportKind kind) {
  // These words go into "Examine.in" and tell Examine which export to make, so they belong to its
  // input format and are not display text. kNone gives an empty word, but saveInputExamine does
  // not ask for it.
  switch (kind) {
    case ExportKind::kMultinet: return "multinet";
    case ExportKind::kPajek: return "pajek";
    case ExportKind::kNetminer: return "netminer";
    case ExportKind::kStructure: return "structure";
    case ExportKind::kNone: break;
  }
  return "";
}

}  // namespace

// Writes the project's ".in" file into the current directory, so the caller has to make the right
// folder current first. The session is not const because changeInput may update it; the settings
// are read only after that call.
void saveinput(Session& session) {
  changeInput(session);
  TextFile out(ProjectOf(session) + ".in");
  out.RewriteAtomically();
  switch (session.step4.Applied.ModelIndex) {
    case 3: WriteTavroInput(session, out); break;
    case 4: WriteTuskelInput(session, out); break;
    case 1: WriteQ7Input(session, out); break;
    case 5: WriteXWInput(session, out); break;
    case 0: WriteMopralInput(session, out); break;
    default: break;  // Varkel and Drix read no input file of the project
  }
  out.Close();
}

// Gives only the name and opens nothing. It shares the base name of the ".in" file, so the two
// must keep using ProjectOf alike.
std::string saveoutput(const Session& session) { return ProjectOf(session) + ".out"; }

// The layout comes from the first group alone. With 6 rows and 2 digraphs the first digraph's row
// is 4: method 8 writes rows 4, 0 to 3 and 5, while a method below 8 writes 0 to 3 and 5 and
// leaves row 4 out.
void q7WriteDesFile(Session& session) {
  changeInput(session);
  const TModelSettings& m = session.step4.Applied;
  const tCovMat& table = m.Q7Covariates;
  const int rows = m.Q7Groups.empty() ? 0 : m.Q7Groups[0].CovariateRows;
  const int digraphs = m.Q7Groups.empty() ? 0 : m.Q7Groups[0].DigraphCount();
  // Covariate rows end with the digraph rows; the first digraph's row
  // (mu and rho) leads when the method estimates it, the others close the
  // list, so that each row is written once.
  const int first_digraph_row = rows - digraphs;

  TextFile out(ProjectOf(session) + ".des");
  out.RewriteAtomically();
  out.WriteLn(IntText(m.Q7Method));
  if (m.Q7Method >= 8) out.WriteLn(CovariateLine(table, first_digraph_row));
  for (int r = 0; r < first_digraph_row; ++r) out.WriteLn(CovariateLine(table, r));
  for (int r = first_digraph_row + 1; r < rows; ++r) out.WriteLn(CovariateLine(table, r));
  // Five fixed lines come before the seven settings below. All twelve are unlabelled, so the order
  // within both lists matters.
  for (const char* line : {"200", "0.0001", "0", "0", "0"}) out.WriteLn(line);
  for (int value : {m.Q7Batches, m.Q7BatchSize, m.Q7Interval, m.Q7BurnIn, m.Q7SampleSize, m.Q7SecondInterval,
                    m.Q7DesignFlag}) {
    out.WriteLn(IntText(value));
  }
  out.Close();
}

// Unlike the project's input files, this one has a fixed name and goes to the program directory.
// Titles are resolved before it is opened, so an unknown digraph leaves it untouched.
void WriteVarkelData(Session& session) {
  changeInput(session);
  const TModelSettings& m = session.step4.Applied;
  std::vector<int> digraphs;
  for (const auto& title : m.VarkelDigraphs) digraphs.push_back(NetworkPosition(session, title));

  TextFile out(session.dirs.progdir + "varkel.dat");
  out.RewriteAtomically();
  out.WriteLn("VARKEL run from Malvexa session " + ProjectOf(session));
  out.WriteLn(IntText(session.SelectedActorCount) + " " + IntText(static_cast<int>(digraphs.size())));
  const SeparatorSet blanks(" \t");
  for (std::size_t d = 0; d < digraphs.size(); ++d) {
    if (d > 0) out.WriteLn();
    // Varkel reads ties as present or absent.
    for (const std::string& line : ReadLines(NetworkCopy(session, digraphs[d]))) {
      std::string binary;
      const int count = WordCount(line, blanks);
      for (int k = 1; k <= count; ++k) {
        if (k > 1) binary += ' ';
        // Each value is reduced to zero or not zero, so the row "0 3 1" is written as "0 1 1".
        binary += StrToInt(ExtractWord(k, line, blanks)) != 0 ? "1" : "0";
      }
      out.WriteLn(binary);
    }
  }
  // A single fixed network is added after a blank line, with its copy's lines as they stand and no
  // reduction to 0 and 1.
  if (m.VarkelFixed.size() == 1) {
    out.WriteLn();
    for (const std::string& line : ReadLines(NetworkCopy(session, NetworkPosition(session, m.VarkelFixed[0])))) {
      out.WriteLn(line);
    }
  }
  out.Close();
}

// The file has a common part, with the name, page, counts and all networks and actor files, and a
// closing part that depends on the purpose. The name is passed in because an export uses the
// chosen file's name and not the session's.
void saveInputExamine(Session& session, const std::string& name, ExportKind export_kind) {
  changeInput(session);
  const TModelSettings& m = session.step4.Applied;
  const DataStepCopy& data = session.step1.Applied;
  const bool exporting = export_kind != ExportKind::kNone;

  TextFile out("Examine.in");
  out.RewriteAtomically();
  out.WriteLn(ProjectName(name));
  // An export puts a fixed 5 where an examination gives the session's current step page.
  out.WriteLn(exporting ? "5" : IntText(session.StepPage));
  out.WriteLn(IntText(data.NetworkCount()) + " " + IntText(session.SelectedActorCount) + " " +
              IntText(data.ActorfileCount()));
  for (int k = 1; k <= data.NetworkCount(); ++k) {
    out.WriteLn(NetworkCopy(session, k));
    out.WriteLn(NetworkMissings(session, k));
  }
  for (int f = 1; f <= data.ActorfileCount(); ++f) {
    const TActorfile& file = Actorfile(session, f);
    out.WriteLn(ActorfileCopy(session, f));
    out.WriteLn(IntText(file.AttributeCount));
    for (int k = 1; k <= file.AttributeCount; ++k) {
      out.WriteLn(AttributeName(file, k));
      out.WriteLn(AttributeMissings(session, f, k));
    }
  }
  // An export lists all networks of the session again after its keyword. An examination gives the
  // model's name and only the networks or the data file that the model uses.
  if (exporting) {
    out.WriteLn(ExportKeyword(export_kind));
    out.WriteLn(IntText(data.NetworkCount()));
    for (int k = 1; k <= data.NetworkCount(); ++k) out.WriteLn(NetworkCopy(session, k));
  } else {
    out.WriteLn(ModelName(m.ModelIndex));
    // Each case writes a count and then that many file names. A model whose network is not chosen
    // yet writes 0, so the data can be examined before the model settings are complete.
    switch (m.ModelIndex) {
      case 1:
        if (m.Q7Groups.empty() || m.Q7Groups[0].Digraphs.empty()) {
          out.WriteLn("0");
        } else {
          out.WriteLn("1");
          out.WriteLn(NetworkCopy(session, NetworkPosition(session, m.Q7Groups[0].Digraphs[0])));
        }
        break;
      case 3:
        out.WriteLn(IntText(static_cast<int>(m.TavroDigraphs.size())));
        for (const auto& title : m.TavroDigraphs) out.WriteLn(NetworkCopy(session, NetworkPosition(session, title)));
        break;
      case 5:
        if (m.XWDataFile.empty()) {
          out.WriteLn("0");
        } else {
          out.WriteLn("1");
          // Uses the same choice of path as WriteXWInput, so the examination reads the file that
          // the XW run would read.
          out.WriteLn(XWFile(session, m.XWDataFile, m.XWDataFromSession));
        }
        break;
      case 0:
        if (m.MopralNetwork.empty()) {
          out.WriteLn("0");
        } else {
          out.WriteLn("1");
          out.WriteLn(NetworkCopy(session, NetworkPosition(session, m.MopralNetwork)));
        }
        break;
      default: break;  // Varkel, Tuskel and Drix: the data alone
    }
  }
  out.Close();
}

}  // namespace malvexa::shell
