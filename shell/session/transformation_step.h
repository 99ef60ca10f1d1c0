// The transformation step: per network and per actor attribute, recodings of
// value intervals, missing-value codes and (networks) a symmetrising choice.
#pragma once

#include <string>
#include <vector>

namespace malvexa::shell {

class Session;

struct TRecode {
  double FromValue = 0;
  double ToValue = 0;
  double NewValue = 0;
};

inline constexpr int kMaxRecodes = 10;
inline constexpr int kMaxTransformedAttributes = 100;

struct TTransformation {
  std::vector<TRecode> Recodes;  // RecodeCount = size(), at most kMaxRecodes
  std::string Missings;          // networks: codes separated by blanks; attributes: one number
  int Symmetry = 0;              // 0 none, 1 "to Maximum", 2 "to Minimum", 3 "Transpose"

  int RecodeCount() const { return static_cast<int>(Recodes.size()); }
};

// One copy of the transformation step; entries follow the data step's
// networks and actor attribute files by position (0-based vectors).
struct TransformationCopy {
  std::vector<TTransformation> NetworkTransformations;
  // [file][attribute], entries for the first kMaxTransformedAttributes
  // attributes of each file.
  std::vector<std::vector<TTransformation>> AttributeTransformations;

  int NetworkCount() const { return static_cast<int>(NetworkTransformations.size()); }
  int ActorfileCount() const { return static_cast<int>(AttributeTransformations.size()); }
  // The entry of a network or an attribute (1-based), or a reset entry when
  // there is none.
  const TTransformation& Network(int index) const;
  const TTransformation& Attribute(int file_index, int attribute_index) const;
};

class TStep2 {
 public:
  explicit TStep2(Session& session) : session_(session) {}

  TransformationCopy Applied;
  TransformationCopy Edited;

  // What the Transformation page has selected; the accessors for the dialogs
  // work on these (1-based indexes).
  std::vector<int> SelectedNetworkRows;
  int SelectedActorfile = 1;
  std::vector<int> SelectedAttributes;
  int FocusedAttribute = 1;

  void Initialise();
  void Apply();
  void Revert();
  void BuildTree();
  void SyncWithData();

  void SetNetworkRecodings(const std::vector<TRecode>& recodes);
  std::vector<TRecode> GetNetworkRecodings() const;
  int GetNetworkRecodingCount() const;
  void SetAttributeRecodings(const std::vector<TRecode>& recodes);
  std::vector<TRecode> GetAttributeRecodings() const;
  int GetAttributeRecodingCount() const;
  std::string GetNetworkMissings() const;
  void SetNetworkMissings(const std::string& text);
  int GetSelectedSymmetry() const;
  void SetSymmetry(int symmetry);
  int GetSymmetry(int index) const;  // by 1-based network index
  std::string GetAttributeMissings() const;
  void SetAttributeMissings(const std::string& text);
  // The missing-value box of the attributes as the user types: a text that
  // reads as one number (with "," taken as ".") is stored for every selected
  // attribute; anything else changes nothing. True when the focused
  // attribute's value changed; the box then shows GetAttributeMissings().
  bool TakeAttributeMissingText(const std::string& box_text);

  void WriteSection(const std::string& file_name);  // appends
  void ReadSection(const std::string& file_name);

 private:
  Session& session_;
};

}  // namespace malvexa::shell
