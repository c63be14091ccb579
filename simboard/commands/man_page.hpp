// simboard's man page, made from a template whose placeholder lines the tables
// fill: @SYNOPSIS@ and @OPTIONS@ from the option table, @MONITOR_COMMANDS@ from
// the monitor commands' table; @PROJECT_VERSION@ anywhere is the version.
#pragma once

#include <string>
#include <string_view>

namespace simboard {

std::string man_page(std::string_view template_text, std::string_view version);

}  // namespace simboard
