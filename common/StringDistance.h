// Edit distance of two texts, used to order item names by how close they are
// to what the user types.
#pragma once

#include <string_view>

// Levenshtein distance of two byte strings (insert, delete, substitute each
// cost 1; bytes compared exactly).
int StringDistance(std::string_view a, std::string_view b);
