// The version of the orvo tools.
#ifndef ORVO_TOOLS_COMMON_VERSION_H
#define ORVO_TOOLS_COMMON_VERSION_H

namespace orvo::tools {

const char* ToolVersion();

}  // namespace orvo::tools

#endif  // ORVO_TOOLS_COMMON_VERSION_H
