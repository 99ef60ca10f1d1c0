/*
 * Keeps the model settings in two copies and shows the applied one in the session tree. The XW
 * setters change Edited; Apply copies it to Applied, Revert copies Applied back over it, and both
 * then rebuild the tree node. SyncWithData drops from Applied the titles and session files it can
 * no longer find, measures the XW data file through Edited and ends in Revert, so edits not yet
 * applied are lost there. ReadXWDimensions changes Edited alone, and its callers decide what is
 * kept of the result.
 */
#include "shell/session/model_step.h"

#include <algorithm>

#include "shell/session/session.h"
#include "shell/session/session_file_lines.h"
#include "shell/session/shell_helpers.h"
#include "shell/session/transformed_copies.h"

namespace malvexa::shell {
namespace {

const SeparatorSet kBlankOrTab(" \t");

void AddList(TreeNode& parent, const char* caption, const TitleList& titles) {
  if (titles.empty()) return;
  TreeNode& node = parent.Add(caption);
  for (const std::string& title : titles) node.Add(title);
}

// Removes, from the last entry to the first, every title the lookup does not find.
template <typename Lookup>
void DropMissing(TitleList& titles, Lookup index_of) {
  // Going backwards keeps an erase from moving entries still to be visited: with A, B, C and B
  // missing, k = 1 removes B, C moves to place 1, and k = 0 still finds A.
  for (int k = static_cast<int>(titles.size()) - 1; k >= 0; --k) {
    if (index_of(titles[k]) == -1) titles.erase(titles.begin() + k);
  }
}

const char* GraphModeName(int mode) {
  switch (mode) {
    case 1: return "unrestricted";
    case 2: return "directed graph";
    case 3: return "undirected graph";
    case 4: return "general pattern of structural zeros";
    default: return "";
  }
}

// Gives null, not an empty text, for a method without a name, so that BuildTree can leave the
// child out. The starting value of Q7Method, 10, is such a case.
const char* Q7MethodName(int method) {
  switch (method) {
    case 1: return "IGLS-2";
    case 2: return "IGLS-3";
    case 3: return "MCMC with two adaptive sequences";
    case 4: return "MCMC with one adaptive sequence";
    case 5: return "MCMC without adaptive sequences";
    default: return nullptr;
  }
}

const char* ProbabilityName(int probability) {
  switch (probability) {
    case 0: return "Bernoulli";
    case 1: return "Poisson";
    case 2: return "Gaussian";
    default: return "";
  }
}

std::string Num(int value) { return std::to_string(value); }

}  // namespace

void TStep4::Initialise() {
  // The fields that are only read together with their file or their
  // identification keep their values.
  TModelSettings defaults;
  // These four are carried over from Applied before it is replaced as a whole; every other field
  // goes back to its default.
  defaults.XWDataFromSession = Applied.XWDataFromSession;
  defaults.XWStructzeroFromSession = Applied.XWStructzeroFromSession;
  defaults.MopralVertexCount = Applied.MopralVertexCount;
  defaults.MopralVertices = Applied.MopralVertices;
  Applied = std::move(defaults);
  Revert();
}

void TStep4::Revert() {
  Edited = Applied;
  session_.ShowEdited(4);
  BuildTree();
}

// BuildTree has to follow the copy, since the tree is drawn from Applied and would otherwise show
// the former settings. The page is not refreshed, as Edited does not change.
void TStep4::Apply() {
  Applied = Edited;
  BuildTree();
}

// The session title of an XW file of the session, or its file name part.
static std::string XWFileText(const TStep1& data, const std::string& file, bool from_session) {
  if (!from_session) return FileNamePart(file);
  const int index = data.NetworkFileIndex(FileNamePart(file));
  return index == -1 ? std::string() : data.Edited.Networks[index - 1].Title;
}

// Clears the node and fills it again from Applied. Each reference to a child is used up before the
// next child is added to the same parent, so nothing here relies on a reference staying valid
// after a later Add; keep that order when adding entries.
void TStep4::BuildTree() {
  TreeNode& node = session_.tree.model;
  node.children.clear();
  const TModelSettings& s = Applied;
  switch (s.ModelIndex) {
    case 3:
      node.text = "Model (TAVRO)";
      AddList(node, "Digraphs in seq. order", s.TavroDigraphs);
      AddList(node, "Dyadic covariates", s.TavroDyadicCovariates);
      AddList(node, "Changing dyadic covariates", s.TavroChangingCovariates);
      AddList(node, "Their names", s.TavroCovariateNames);
      AddList(node, "Dependent actor covariates", s.TavroDependentFiles);
      AddList(node, "Constant actor covariates", s.TavroConstantFiles);
      AddList(node, "Changing actor covariates", s.TavroChangingFiles);
      if (!s.TavroCompositionFile.empty()) node.Add("File of times of comp. change").Add(s.TavroCompositionFile);
      break;
    case 4: {
      node.text = "Model (TUSKEL)";
      if (!s.TuskelNetwork.empty()) node.Add("Selected Network").Add(s.TuskelNetwork);
      node.Add("Directed Network").Add(s.TuskelDirected ? "Yes" : "No");
      TreeNode& labels = node.Add("Use Labels File");
      if (s.TuskelUseLabels) {
        labels.Add("Yes");
        labels.Add("Labels File: " + s.TuskelLabelsFile);
      } else {
        labels.Add("No");
      }
      TreeNode& levels = node.Add("Nr. of ultrametric levels");
      levels.Add("Minimum: " + Num(s.TuskelMinLevels));
      levels.Add("Maximum: " + Num(s.TuskelMaxLevels));
      node.Add("Nr. of Sequences").Add(Num(s.TuskelSequences));
      node.Add("Probability").Add(ProbabilityName(s.TuskelProbability));
      node.Add("Method").Add(s.TuskelMle ? "Max. Likelihood Estimation" : "Bayesian Inference");
      break;
    }
    case 0: {
      node.text = "Model (MOPRAL)";
      if (!s.MopralNetwork.empty()) node.Add("Selected Network").Add(s.MopralNetwork);
      TreeNode& classes = node.Add("Nr. of latent classes");
      classes.Add("Minimum: " + Num(s.MopralMinClasses));
      classes.Add("Maximum: " + Num(s.MopralMaxClasses));
      TreeNode& iterations = node.Add("Nr. of iterations");
      iterations.Add("Before conv.: " + Num(s.MopralIterationsBefore));
      iterations.Add("After conv.: " + Num(s.MopralIterationsAfter));
      node.Add("Latent classes identification")
          .Add(s.MopralIdentification == 0   ? "No identification"
               : s.MopralIdentification == 1 ? "By vertex numbers"
                                              : "By prior probabilities");
      node.Add("Sequences per model").Add("Gibbs sequences: " + Num(s.MopralGibbsSequences));
      break;
    }
    case 1: {
      node.text = "Model (Q7)";
      node.Add("Nr. of groups: " + Num(s.Q7GroupCount));
      if (!s.Q7ExtraAttributeFile.empty()) node.Add("Covariates for all groups: " + s.Q7ExtraAttributeFile);
      // Only the first group's lists are shown, whatever the group count says. The test is needed
      // because a session file may give 0 groups, and front() needs one.
      if (!s.Q7Groups.empty()) {
        const TQ7Group& group = s.Q7Groups.front();
        AddList(node, "Digraph(s)", group.Digraphs);
        AddList(node, "Dyadic covariate(s):", group.Covariates);
        AddList(node, "Selected attribute file(s):", group.AttributeFiles);
      }
      TreeNode& method = node.Add("Method:");
      if (const char* name = Q7MethodName(s.Q7Method)) method.Add(name);
      TreeNode& options = node.Add("Options:");
      if (s.Q7Method == 1 || s.Q7Method == 2) {
        options.Add("Number of Iterations: " + Num(s.Q7Iterations));
        options.Add("Convergence criterion: " + s.Q7Convergence);
        if (s.Q7Method == 2) options.Add("Dummy for RIGLS: " + Num(s.Q7Rigls));
      } else if (s.Q7Method >= 3 && s.Q7Method <= 5) {
        options.Add("Number of batches: " + Num(s.Q7Batches));
        options.Add("Batch Size: " + Num(s.Q7BatchSize));
        options.Add("Number of Burn-in Iterations: " + Num(s.Q7BurnIn));
        options.Add("Size of Simulation Sample: " + Num(s.Q7SampleSize));
        options.Add("Interval: " + Num(s.Q7SecondInterval));
      }
      break;
    }
    case 5: {
      node.text = "Model (XW)";
      const TStep1& data = session_.step1;
      if (!s.XWDataFile.empty()) {
        TreeNode& file = node.Add("Data file");
        file.Add(XWFileText(data, s.XWDataFile, s.XWDataFromSession));
        file.Add("Rows: " + Num(s.XWRows));
        file.Add("Columns: " + Num(s.XWColumns));
      }
      // Takes off the shift of 10 that the stored mode may carry: 13 becomes 3, "undirected
      // graph". Without it the name would be empty and the test for mode 4 below would miss 14.
      const int mode = s.XWGraphMode > 10 ? s.XWGraphMode - 10 : s.XWGraphMode;
      node.Add("Graphmode:").Add(GraphModeName(mode));
      if (mode == 4 && !s.XWStructzeroFile.empty()) {
        node.Add("File indicating structural zeros")
            .Add(XWFileText(data, s.XWStructzeroFile, s.XWStructzeroFromSession));
      }
      break;
    }
    default:
      break;  // Varkel and Drix: the node keeps its text
  }
  session_.TreeChanged();
}

void TStep4::SyncWithData() {
  const TStep1& data = session_.step1;
  auto network = [&](const std::string& title) { return data.NetworkIndex(title); };
  auto actorfile = [&](const std::string& title) { return data.ActorfileIndex(title); };
  TModelSettings& s = Applied;
  DropMissing(s.TavroDigraphs, network);
  DropMissing(s.TavroDyadicCovariates, network);
  DropMissing(s.TavroChangingCovariates, network);
  DropMissing(s.TavroDependentFiles, actorfile);
  DropMissing(s.TavroConstantFiles, actorfile);
  DropMissing(s.TavroChangingFiles, actorfile);
  if (actorfile(s.TavroCompositionFile) == -1) s.TavroCompositionFile.clear();
  DropMissing(s.VarkelDigraphs, network);
  DropMissing(s.VarkelFixed, network);
  for (TQ7Group& group : s.Q7Groups) {
    DropMissing(group.Digraphs, network);
    DropMissing(group.Covariates, network);
    DropMissing(group.AttributeFiles, actorfile);
  }
  // Only a file taken from the session can disappear with the data step; one from elsewhere is
  // left alone.
  if (s.XWDataFromSession && data.NetworkFileIndex(FileNamePart(s.XWDataFile)) == -1) s.XWDataFile.clear();
  if (s.XWStructzeroFromSession && data.NetworkFileIndex(FileNamePart(s.XWStructzeroFile)) == -1) {
    s.XWStructzeroFile.clear();
  }
  // ReadXWDimensions works on Edited, so it is given the file fields first. Whatever else it
  // changes there, such as the graph mode, is undone by the Revert at the end; only rows and
  // columns are carried over.
  Edited.XWDataFile = s.XWDataFile;
  Edited.XWDataFromSession = s.XWDataFromSession;
  Edited.XWStructzeroFile = s.XWStructzeroFile;
  try {
    ReadXWDimensions();
  } catch (...) {
    // Takes the trial values out of Edited again. The titles already dropped from Applied stay
    // dropped, and the caller still gets the exception.
    Revert();
    throw;
  }
  // The page keeps the size it found, also in the applied copy.
  s.XWRows = Edited.XWRows;
  s.XWColumns = Edited.XWColumns;
  Revert();
}

// Keeps the shift of 10 when the current mode has it: from 12, mode 3 gives 13; from 2, it gives
// 3.
void TStep4::SetXWGraphMode(int mode) {
  Edited.XWGraphMode = static_cast<uint8_t>(Edited.XWGraphMode >= 11 && mode <= 9 ? mode + 10 : mode);
}

// The shift of 10 goes with simulating by algorithm 1. Turning enumeration on takes it off (12 to
// 2); turning it off puts it on when XWAlgorithm is 1 (2 to 12). The tests against 11 and 9 keep
// the shift from being applied twice.
void TStep4::SetXWEnumerate(bool enumerate) {
  Edited.XWEnumerate = enumerate ? 1 : 0;
  if (enumerate) {
    if (Edited.XWStatisticsVersion > 9) Edited.XWStatisticsVersion = 1;
    if (Edited.XWGraphMode >= 11) Edited.XWGraphMode = static_cast<uint8_t>(Edited.XWGraphMode - 10);
  } else if (Edited.XWAlgorithm == 1 && Edited.XWGraphMode <= 9) {
    Edited.XWGraphMode = static_cast<uint8_t>(Edited.XWGraphMode + 10);
  }
}

// For a session network the text is a title, and its file name is looked up in the data step's
// applied list, where the index counts from 1. An unknown title leaves the file empty, and
// ReadXWDimensions then returns at once with the former sizes untouched.
void TStep4::SetXWDatafile(const std::string& text, bool from_session) {
  if (from_session) {
    const int index = session_.step1.NetworkIndex(text);
    Edited.XWDataFile = index == -1 ? std::string() : session_.step1.Applied.Networks[index - 1].FileName;
    Edited.XWDataFromSession = true;
  } else {
    Edited.XWDataFile = text;
    Edited.XWDataFromSession = false;
  }
  ReadXWDimensions();
}

void TStep4::SetXWStructzeroFile(const std::string& text, bool from_session) {
  if (from_session) {
    const int index = session_.step1.NetworkIndex(text);
    Edited.XWStructzeroFile = index == -1 ? std::string() : session_.step1.Applied.Networks[index - 1].FileName;
    Edited.XWStructzeroFromSession = true;
  } else {
    Edited.XWStructzeroFile = text;
    Edited.XWStructzeroFromSession = false;
  }
}

void TStep4::ReadXWDimensions() {
  TModelSettings& e = Edited;
  if (e.XWDataFile.empty()) return;
  const bool from_session = e.XWDataFromSession;
  std::vector<std::string> lines;
  if (from_session) {
    // The transformed copy is written for this read and removed after it,
    // also when the read fails.
    try {
      changeInput(session_);
      lines = ReadFileLines(CopyPath(session_.dirs, e.XWDataFile));
    } catch (...) {
      deleteTempfiles(session_);
      throw;
    }
    deleteTempfiles(session_);
  } else {
    lines = ReadFileLines(e.XWDataFile);
  }
  const int first_words = lines.empty() ? 0 : WordCount(lines[0], kBlankOrTab);
  const int second_words = lines.size() < 2 ? 0 : WordCount(lines[1], kBlankOrTab);
  e.XWColumns = first_words;
  e.XWRows = std::max<int>(1, static_cast<int>(lines.size()));
  // More than 3 lines count as one row each, and the graph mode stays. With 3 or fewer, the words
  // of the first two lines give the sizes: 6 and 6 words make 6 by 6 and mode 2; 6 and 4 make 6 by
  // 4 and mode 1; 6 and at most 1 make 6 by 6 and mode 3.
  if (e.XWRows > 3) {
    e.XWMatrixData = 1;
  } else {
    e.XWMatrixData = 0;
    if (second_words < 2) {
      e.XWRows = e.XWColumns;
      SetXWGraphMode(3);
    } else if (second_words == first_words) {
      e.XWRows = e.XWColumns;
      SetXWGraphMode(2);
    } else {
      e.XWRows = first_words;
      e.XWColumns = second_words;
      SetXWGraphMode(1);
    }
  }
  // The number of pairs among the rows: 5 rows give 5 * 4 / 2 = 10, so 12 mutuals are cut to 10
  // and 8 are kept.
  const int max_mutuals = e.XWRows * (e.XWRows - 1) / 2;
  if (e.XWMutuals > max_mutuals) e.XWMutuals = max_mutuals;
  // Either size above 15 ends enumeration; 15 by 15 still keeps it. Nothing here turns it on.
  if (e.XWRows > 15 || e.XWColumns > 15) e.XWEnumerate = 0;
}

}  // namespace malvexa::shell
