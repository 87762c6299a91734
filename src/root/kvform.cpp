/*
 * Base window behaviour built around the two language components found in the window resources.
 * The constructor registers the language component classes and installs the message dialog once
 * per process. AfterConstruction loads the resources, finds the converter and controller by name
 * and only then runs OnCreate, so FormCreate and later handlers can rely on both. FormCreate
 * clears input-method names, applies the English-interface font and prepares disabled button
 * images; FormShow then loads the language files of the class chain.
 */
#include "root/kvform.h"

#include "kernel/alertlog.h"
#include "kernel/proputils.h"
#include "language/messagedialog.h"
#include "platform/components/formloader.h"
#include "root/disabledglyph.h"

#include <QFile>

namespace zami {

TKVForm::TKVForm(plat::TComponent *owner)
    : plat::TForm(owner)
{
    registerLanguageComponents();
    // A function-local static, so InstallMessageDialog runs only for the first window constructed.
    static const bool dialogInstalled = InstallMessageDialog();
    Q_UNUSED(dialogInstalled);
}

void TKVForm::AfterConstruction()
{
    // The components exist before OnCreate runs; the resources name them.
    plat::loadFormResources(this);
    // qobject_cast gives null for a missing component or one of the wrong type; throwing stops
    // construction before OnCreate could use a null pointer.
    KvConverter = qobject_cast<TCodeConverter *>(FindComponent(QStringLiteral("KvConverter")));
    LangController
        = qobject_cast<TKvLangController *>(FindComponent(QStringLiteral("LangController")));
    if (!KvConverter || !LangController)
        throw plat::Exception(
            QStringLiteral("%1: the window resource lacks KvConverter or LangController")
                .arg(plat::shortClassName(metaObject())));
    OnCreate(this);
}

plat::TWinControl *TKVForm::ControlOfMessage(qint64 lParam) const
{
    // Compared as addresses only: a control freed since is never touched.
    for (plat::TComponent *component : Components()) {
        // Null is also returned when the matching component is not a window control.
        if (quintptr(component) == quintptr(lParam))
            return qobject_cast<plat::TWinControl *>(component);
    }
    return nullptr;
}

void TKVForm::FormCreate(QObject *sender)
{
    Converted = false;
    LanguageOnShow = true;
    // The interface counts as English only for UI code page "437"; only then does each component
    // with a Font get charset 134 and Tahoma.
    const bool english = GetUICodePage() == QLatin1String("437");
    for (plat::TComponent *component : Components()) {
        // The input method name is cleared on every component that has the property, whatever the
        // language.
        if (HasProp(component, QStringLiteral("ImeName")))
            SetStrPropByName(component, QStringLiteral("ImeName"), QString());
        if (english && HasProp(component, QStringLiteral("Font"))) {
            SetPropByPath(component, QStringLiteral("Font.Charset"), 134);
            SetPropByPath(component, QStringLiteral("Font.Name"), QStringLiteral("Tahoma"));
        }
    }
    PrepareDisabledImages(this);
}

void TKVForm::FormShow(QObject *sender)
{
    // FormCreate sets LanguageOnShow, so a window that clears it afterwards shows without loading
    // its language files.
    if (LanguageOnShow)
        LoadWindowLanguage(true);
}

void TKVForm::loadClassChain(plat::TComponent *component, bool withAncestors, bool stopAtBaseWindow)
{
    if (!component)
        return;
    QStringList names;
    // Walks up from the component's own class, prepending names, so the list runs most basic
    // first. For class A derived from TKVForm it gives [TKVForm, A], and the module variant gives
    // [A]. Without ancestors it stops after the component's own class.
    for (const QMetaObject *mo = component->metaObject(); mo; mo = mo->superClass()) {
        if (mo == &plat::TForm::staticMetaObject || mo == &plat::TDataModule::staticMetaObject
            || mo == &plat::TComponent::staticMetaObject
            || (stopAtBaseWindow && mo == &TKVForm::staticMetaObject))
            break;
        names.prepend(plat::shortClassName(mo));
        if (!withAncestors)
            break;
    }
    for (const QString &name : names) {
        LangController->SetLangPackageName(name);
        // A class without a language file is skipped silently; the file name follows the package
        // name just set.
        if (!QFile::exists(LangController->FileName()))
            continue;
        try {
            LangController->SetActive(true);
        } catch (const LanguageControllerError &error) {
            // A damaged file must not keep the window from showing (this runs
            // inside the show event); the other files of the chain still count.
            WriteAlertLog(QStringLiteral("language"),
                          LangController->FileName() + QStringLiteral(": ") + error.message());
            continue;
        }
        // Every file is read into the same component in order, so texts of more derived classes
        // override those of basic ones.
        LangController->GetActiveReader()->ReadComponent(component);
    }
}

void TKVForm::LoadLanguage(plat::TComponent *component, bool withAncestors)
{
    loadClassChain(component, withAncestors, false);
}

void TKVForm::LoadModuleLanguage(plat::TComponent *component, bool withAncestors)
{
    loadClassChain(component, withAncestors, true);
}

void TKVForm::LoadWindowLanguage(bool withAncestors)
{
    LoadLanguage(this, withAncestors);
}

void TKVForm::ConvertOnce()
{
    // Repeated calls do nothing; FormCreate resets the flag, so conversion runs once per created
    // window.
    if (Converted)
        return;
    KvConverter->ConvertForm(this);
    Converted = true;
}

QString TKVForm::GetSysCodePage() const
{
    const QString page = KvConverter->SysCodePage();
    // Any other system code page, empty included, is reported as "437".
    return page == QLatin1String("936") || page == QLatin1String("950") ? page
                                                                        : QStringLiteral("437");
}

QString TKVForm::GetUICodePage() const
{
    return KvConverter->UICodePage();
}

UIConvertKinds TKVForm::GetUIConvertKind() const
{
    return KvConverter->UIConvertKind();
}

DataConvertKinds TKVForm::GetDataConvertKind() const
{
    return KvConverter->DataConvertKind();
}

int TKVForm::ConvMessageDlg(const QString &text, plat::TMsgDlgType type,
                            const plat::TMsgDlgButtons &buttons)
{
    return KvConverter->CodeConvMessageDlg(text, type, buttons);
}

QString TKVForm::GetLangText(const QString &section, const QString &key, bool convert,
                             const QString &defaultText) const
{
    // Only the fallback text is converted; it is passed to GetLangMsg together with the
    // controller's design type.
    const QString fallback = convert ? KvConverter->ConvertUIText(defaultText) : defaultText;
    return GetLangMsg(LangController->DesignType(), section, key, fallback);
}

} // namespace zami
