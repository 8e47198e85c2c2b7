#include "mesh/page.h"

// Built without LATHE_PAGE: no viewer script, so no page (-f html is refused).
std::string_view page_script() { return {}; }
