#pragma once
// ST_SCHEDULE_INFO: the 27 texts of one report or archive schedule, as the
// schedule dialogs show them and the loaders fill them. A report schedule
// and an archive schedule use the same positions for different keys; the
// names below give both (report / archive).
#include <array>
#include <cstddef>
#include <string>

struct ST_SCHEDULE_INFO {
  // Positions of the texts.
  enum : std::size_t {
    kDurationOrArchiveServer = 0,    // "Duration" / "REPORT Server Name"
    kName = 1,                       // the schedule name (no key)
    kDescriptionOrArchiveNow = 2,    // "Schedular description" / "ArchiveNow"
    kAccount = 3,                    // "Account"
    kPassword = 4,                   // "Password"
    kScheduleType = 5,               // "Schedular Type"
    kStartTime = 6,                  // "Start Time"
    kEveryTime = 7,                  // "Every Time"
    kStartDate = 8,                  // "Start Date"
    kWeekdays = 9,                   // "Weekdays"
    kMonths = 10,                    // "Months"
    kMonthType = 11,                 // "Schdualr Month Type"
    kMonthSetDay = 12,               // "Month Set Day"
    kMonthDayCount = 13,             // "Month Day Count"
    kMonthWeekdayName = 14,          // "Month Weekday Name"
    kEmailOrScheduleArchive = 15,    // "Email Address" / "ScheduleArchive"
    kSubjectOrOlderThan = 16,        // "Subject" / "OlderThen"
    kReportFormat = 17,              // "Report Format" / not used
    kIsData = 18,                    // "Is Data" / not used
    kFromDateOrArchiveDatabase = 19, // "FromDate" / "REPORT Database Name"
    kToDateOrAuthentication = 20,    // "ToDate" / "REPORT Authentication"
    kFromTimeOrLogin = 21,           // "FromTime" / "REPORT Login Name"
    kToTimeOrArchivePassword = 22,   // "ToTime" / "REPORT Password" (in clear)
    kSendMail = 23,                  // "SendMail" / not used
    kSaveReport = 24,                // "SaveRep" / not used
    kSavePath = 25,                  // "SavePath" / not used
    kDeleteData = 26,                // "DeleteData"
    kCount = 27
  };

  std::array<std::string, kCount> text;  // all empty after construction

  std::string& operator[](std::size_t i) { return text.at(i); }
  const std::string& operator[](std::size_t i) const { return text.at(i); }
};
