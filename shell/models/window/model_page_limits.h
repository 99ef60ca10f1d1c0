// What the Model page's two source files share: the model indexes of the
// model list and the bounds of the XW controls.
#pragma once

#include <limits>

#include "shell/session/model_settings.h"

namespace malvexa::shell::model_page {

// Model indexes, as the model list orders the models.
enum ModelIndexes { kMopral = 0, kQ7 = 1, kVarkel = 2, kTavro = 3, kTuskel = 4, kXW = 5, kDrix = 6 };

// Without a data file the number of mutual dyads has no bound of its own.
inline constexpr int kUnboundedMutuals = std::numeric_limits<int>::max();
inline constexpr int kMaxStatisticsVersion = kMaxXWStatisticsVersion;
// Above this many rows or columns a matrix is too large to enumerate.
inline constexpr int kMaxEnumerateDimension = 15;

}  // namespace malvexa::shell::model_page
