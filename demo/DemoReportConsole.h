#pragma once
// The "settings" step's last part of varnel-demo-config: the report console's
// Configure Database on the audit database the step made for the filer,
// written with the console's own writer (DBSettingInfo.ini, 0600).
#include <cstdio>
#include <string>

#include "demo/DemoOptions.h"

bool ConfigureDemoReportConsole(const DemoOptions& options, std::string& error, std::FILE* out);
