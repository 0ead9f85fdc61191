#pragma once
// The local group through which the scheduled runs of several accounts read
// the files written for them and share their logs and the activity log
// (README, "Scheduled reports"), and the making of the files they share.
#include <sys/types.h>

#include <string>

inline constexpr const char* kReportsGroup = "varnel-reports";
// Its id; false when the system has no such group.
bool ReportsGroupId(gid_t& gid);
// Sets `mode` on the file and, where the group exists and this process may
// give files to it (root, or a member), the group varnel-reports. False when
// the mode cannot be set.
bool GiveToReportsGroup(const std::string& path, mode_t mode);
// Opens (flags without O_CREAT) a file that runs of several accounts write:
// a missing one is made 0660 in varnel-reports first. -1 with errno set
// when it cannot be opened.
int OpenSharedRunFile(const std::string& path, int flags);
