#include "settingsconsole/lists/gui/EntryDialogBase.h"
