#pragma once
// The one check of a report schedule or archive name, made wherever a name
// is taken: the name becomes a job, INI files and their sections and a
// program argument. "/", "\", "[", "]", "=", '"', control characters and a
// leading "." are refused (platform/scheduler/JobName.h).
#include <string_view>

#include "platform/scheduler/JobName.h"

inline constexpr const char* kMsgInvalidScheduleName = "Please enter valid schedule name.";

inline bool IsValidScheduleName(std::string_view name) { return platform::scheduler::IsValidJobName(name); }
