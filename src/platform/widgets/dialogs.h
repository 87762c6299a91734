#pragma once

#include "platform/widgets/form.h"

#include <exception>

namespace plat {

//! The icon and caption kind of a message dialog.
enum TMsgDlgType { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

//! The buttons a message dialog can show, in the order it shows them.
enum TMsgDlgBtn {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp
};
using TMsgDlgButtons = QList<TMsgDlgBtn>;

//! The component name of a dialog button ("Yes", "OK", "NoToAll", ...).
QString buttonName(TMsgDlgBtn button);
//! The modal result a dialog button gives (mbHelp none).
int buttonModalResult(TMsgDlgBtn button);

//! The standard message dialog: its text, an icon by type, and one button
//! per requested kind named after it (buttonName), captioned in English,
//! giving its modal result. OK (else Yes, else the first) is the default
//! button that Return presses; Cancel (else No, else OK) is what Escape
//! presses. The caller owns it.
TForm *CreateMessageDialog(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons);

//! Shows a standard message dialog modally and returns its modal result.
int MessageDlg(const QString &text, TMsgDlgType type, const TMsgDlgButtons &buttons);

//! What an exception of an event handler does once it comes back to the
//! toolkit, which must never see it: a silent abort nothing, any other its
//! message in an error box.
void HandleException(const std::exception &e);

//! Runs a handler the toolkit called; false when it threw (handled above).
template<typename F> bool RunGuarded(F &&handler)
{
    try {
        handler();
        return true;
    } catch (const std::exception &e) {
        HandleException(e);
        return false;
    }
}

} // namespace plat
