#pragma once
// What the file scripts (file_scripts.cpp) offer C++ callers beside the
// scripts themselves.
#include <string>
#include <vector>

class CInstance;

namespace tavrin {

// Indexes every path (as sc_add_to_list_of_files would one after the other)
// and rewrites the index file once.
void IndexAll(CInstance* self, CInstance* other, const std::vector<std::string>& paths);

}  // namespace tavrin
