// `simboard --version`: the project's version and the Unicorn library's.
#pragma once

#include <string>

namespace simboard {

std::string version_text();

}  // namespace simboard
