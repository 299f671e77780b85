// Code of a later standard than the plug-in's sources may use, built as the
// plug-in's sources are: the build must refuse it (see CMakeLists.txt).
#include <memory>

namespace {

// A C++14 return type deduction and std::make_unique.
auto planted() { return std::make_unique<int>(1); }

}  // namespace

int planted_value() { return *planted(); }
