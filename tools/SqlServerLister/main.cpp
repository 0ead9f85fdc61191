// SqlServerLister: started hidden by a server list dialog, which it tells
// the database servers it finds, then "FINISH".
#include <iostream>

#include "tools/SqlServerLister/SqlServerLister.h"

int main() { return RunLister(ListerConstants::FromEnvironment(), std::cerr); }
