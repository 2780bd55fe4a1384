// The tool's version string.
#include "common/version.h"

namespace orvo::tools {

const char* ToolVersion() { return "0.1.0"; }

}  // namespace orvo::tools
