// Names a user may have misspelt: the nearest of those known, for a "did you
// mean" hint.
#ifndef SLOTLOG_TOOLS_NEAREST_NAME_H
#define SLOTLOG_TOOLS_NEAREST_NAME_H

#include <stddef.h>

#include <string>
#include <vector>

// Edits (insertions, deletions, changes of one letter) between two names,
// letter case aside.
size_t NameDistance(const std::string& a, const std::string& b);

// The known name fewer than `limit` edits away from `name`, the nearest one
// first found; empty when there is none.
std::string NearestName(const std::string& name, const std::vector<std::string>& known,
                        size_t limit);

#endif  // SLOTLOG_TOOLS_NEAREST_NAME_H
