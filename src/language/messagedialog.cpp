/*
 * Shows ShowMessage texts in a modal information dialog whose buttons carry localized captions. A
 * static flag is set while a dialog is built and shown. A ShowMessage made during that time
 * removes the handler for the moment, so the text takes ShowMessage's default path instead of
 * opening a second dialog. Only a widget application on a platform other than offscreen or minimal
 * gets the handler.
 */
#include "language/messagedialog.h"

#include "kernel/libstrs.h"
#include "kernel/messages.h"
#include "kernel/orvaneini.h"
#include "language/languagetable.h"
#include "platform/core/codepage.h"
#include "platform/widgets/stdcontrols.h"

#include <QApplication>

namespace zami {

namespace {

// The table converter may itself tell the user that its file is missing;
// a dialog opened from within a dialog's setup shows the plain text instead.
bool &showing()
{
    static bool flag = false;
    return flag;
}

} // namespace

void LocalizeDialogButtons(plat::TForm *dialog, const QString &uiCodePage)
{
    if (!dialog || uiCodePage == QLatin1String("437"))
        return;
    for (plat::TComponent *component : dialog->Components()) {
        auto *button = qobject_cast<plat::TBitBtn *>(component);
        if (!button)
            continue;
        // For 950, the GB caption is encoded as GBK, converted by table and decoded as Big5.
        QString caption = ButtonCaption(button->Name());
        if (uiCodePage == QLatin1String("950"))
            caption = plat::decodeFromCodePage(
                TableGBToBig5(plat::encodeToCodePage(caption, plat::CodePage::Gbk)),
                plat::CodePage::Big5);
        button->SetCaption(caption);
    }
}

void ShowMessageDialog(const QString &text)
{
    if (showing()) {
        const MessageHandler previous = SetShowMessageHandler({});
        ShowMessage(text);
        // The earlier handler is put back so later messages show dialogs again.
        SetShowMessageHandler(previous);
        return;
    }
    showing() = true;
    try {
        std::unique_ptr<plat::TForm> dialog(
            plat::CreateMessageDialog(text, plat::mtInformation, { plat::mbOK }));
        dialog->SetCaption(QCoreApplication::applicationName());
        LocalizeDialogButtons(dialog.get(), TOrvaneIniC().UICodePage);
        dialog->ShowModal();
    } catch (...) {
        // Cleared before rethrowing so a failed dialog does not leave later messages on the plain
        // path.
        showing() = false;
        throw;
    }
    showing() = false;
}

bool InstallMessageDialog()
{
    // The cast fails for a QCoreApplication or a QGuiApplication, which cannot show widgets.
    if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
        return false;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return false;
    SetShowMessageHandler(&ShowMessageDialog);
    return true;
}

} // namespace zami
