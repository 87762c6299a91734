/*
 * Asks for a query scheme name. Execute shows the form modally. btnOkClick accepts the name only
 * when it is not blank and, if the broker already knows it for this user and program, only after
 * the user confirms the replacement.
 */
#include "query/docucondition.h"

#include "platform/widgets/dialogs.h"
#include "platform/widgets/stdcontrols.h"
#include "root/brokers.h"

namespace zami {

namespace {
// The language-text section these prompts are looked up in.
const QString Section = QStringLiteral("TfrmDocuCondition");
}

TfrmDocuCondition::TfrmDocuCondition(plat::TComponent *owner)
    : TKVForm(owner)
{ }

void TfrmDocuCondition::FormCreate(QObject *Sender)
{
    // The controls are taken by name from the loaded form before the base FormCreate runs; the
    // caption is then copied from an owning form, if there is one.
    Label1 = qobject_cast<plat::TLabel *>(FindComponent(QStringLiteral("Label1")));
    edConName = qobject_cast<plat::TEdit *>(FindComponent(QStringLiteral("edConName")));
    btnOk = qobject_cast<plat::TBitBtn *>(FindComponent(QStringLiteral("btnOk")));
    btnCancel = qobject_cast<plat::TBitBtn *>(FindComponent(QStringLiteral("btnCancel")));
    TKVForm::FormCreate(Sender);
    if (auto *window = qobject_cast<plat::TForm *>(Owner()))
        SetCaption(window->Caption());
}

QString TfrmDocuCondition::langText(const char *key, const QString &defaultText) const
{
    return GetLangText(Section, QLatin1String(key), true, defaultText);
}

plat::OleVariant TfrmDocuCondition::Execute()
{
    // Replace is reset so that an answer from an earlier run does not carry over.
    Replace = false;
    SetModalResult(plat::mrNone);
    if (ShowModal() != plat::mrOk)
        return plat::OleVariant::createArray({ { 0, -1 } });
    return plat::OleVariant::arrayOf(
        { plat::OleVariant(edConName->Text()), plat::OleVariant(Replace) });
}

bool TfrmDocuCondition::SchemeExists(const QString &name)
{
    if (!Brokers)
        return false;
    // The key is the converted name, the user ID and the program ID; without a broker, no name
    // counts as existing.
    plat::OleVariant keys = plat::OleVariant::arrayOf(
        { KvConverter->DataToDBText(plat::OleVariant(name)), plat::OleVariant(Brokers->UserID),
          plat::OleVariant(Brokers->ProgramID) });
    plat::OleVariant data;
    return Brokers->ValidateValue(QStringLiteral("DOCUS"), QStringLiteral("01"), keys, data);
}

void TfrmDocuCondition::FormKeyPress(QObject *, QChar &Key)
{
    // Escape cancels the dialog, while Enter only moves focus to the next control, so it never
    // accepts the name by itself.
    if (Key == QChar(27)) {
        Key = QChar();
        SetModalResult(plat::mrCancel);
        return;
    }
    if (Key == QLatin1Char('\r')) {
        Key = QChar();
        SelectNext(true);
    }
}

void TfrmDocuCondition::btnOkClick(QObject *)
{
    const QString name = edConName->Text();
    // A blank or whitespace-only name is refused, but a name that passes is checked and returned
    // untrimmed.
    if (name.trimmed().isEmpty()) {
        ConvMessageDlg(langText("sProjNameEmpty", QStringLiteral("方案名不可空白!")), plat::mtError,
                       { plat::mbOK });
        edConName->SetFocus();
        return;
    }
    Replace = false;
    if (SchemeExists(name)) {
        const int answer = ConvMessageDlg(
            langText("sReplaceProj",
                     QStringLiteral("此方案名已存在！是否将原来的方案替换为此方案?")),
            plat::mtConfirmation, { plat::mbOK, plat::mbCancel });
        // Any answer but OK keeps the dialog open with focus on the name.
        if (answer != plat::mrOk) {
            edConName->SetFocus();
            return;
        }
        Replace = true;
    }
    SetModalResult(plat::mrOk);
}

} // namespace zami
