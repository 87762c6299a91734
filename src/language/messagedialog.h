#pragma once

#include "platform/widgets/dialogs.h"

// The standard message dialog in the user's interface language.

namespace zami {

//! Captions the dialog's buttons with ButtonCaption of their names unless
//! the interface code page is "437" (which keeps the English captions);
//! for "950" the captions are converted GB to Big5 with the language tables.
void LocalizeDialogButtons(plat::TForm *dialog, const QString &uiCodePage);

//! Shows text in an information dialog with an OK button, in the language
//! of the client configuration.
void ShowMessageDialog(const QString &text);

//! Makes ShowMessage use ShowMessageDialog when the program has a screen (a
//! widget application on a real display); headless programs keep the log.
//! True when installed.
bool InstallMessageDialog();

} // namespace zami
