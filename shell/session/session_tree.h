// The session tree as data: the steps rebuild the children of their fixed
// nodes, the main window shows them.
#pragma once

#include <string>
#include <vector>

namespace malvexa::shell {

struct TreeNode {
  std::string text;
  std::vector<TreeNode> children;

  TreeNode& Add(std::string child_text) {
    children.push_back(TreeNode{std::move(child_text), {}});
    return children.back();
  }
};

// The fixed nodes below "Malvexa Session" whose children (or, for "Model",
// text) the steps own.
struct SessionTree {
  TreeNode data_networks{"Network(s)", {}};           // below "Data"
  TreeNode data_actorfiles{"Actor attributes", {}};   // below "Data"
  TreeNode symmetry{"Symmetry transformations", {}};  // Transformation / Network(s)
  TreeNode network_recodings{"Recodings", {}};
  TreeNode network_missings{"Missing values", {}};
  TreeNode actor_recodings{"Recodings", {}};          // Transformation / Actor attributes
  TreeNode actor_missings{"Missing values", {}};
  TreeNode selection{"Selection", {}};
  TreeNode model{"Model", {}};
};

}  // namespace malvexa::shell
