#pragma once

#include "language/codeconverter.h"
#include "language/languagecontroller.h"
#include "platform/widgets/form.h"

namespace zami {

//! The base of every window: its code converter and language controller,
//! the code-page accessors, translation files along the class chain, the
//! English-interface font and the disabled images of image buttons.
class TKVForm : public plat::TForm
{
    Q_OBJECT

public:
    explicit TKVForm(plat::TComponent *owner = nullptr);
    //! Finds the two language components once the resources are loaded.
    void AfterConstruction() override;

    TCodeConverter *KvConverter = nullptr;
    TKvLangController *LangController = nullptr;
    //! The window's texts have been converted once.
    bool Converted = false;
    //! Load the language files when the window is shown.
    bool LanguageOnShow = false;

    //! Applies the language files of the component's class chain (with
    //! ancestors, most basic first, up to but without the plain form class).
    virtual void LoadLanguage(plat::TComponent *component, bool withAncestors);
    //! The same, also stopping below TKVForm; for data modules.
    virtual void LoadModuleLanguage(plat::TComponent *component, bool withAncestors);

    //! Converts the whole window once.
    void ConvertOnce();
    //! "936", "950" or "437".
    QString GetSysCodePage() const;
    QString GetUICodePage() const;
    UIConvertKinds GetUIConvertKind() const;
    DataConvertKinds GetDataConvertKind() const;
    //! The converter's message dialog.
    int ConvMessageDlg(const QString &text, plat::TMsgDlgType type,
                       const plat::TMsgDlgButtons &buttons);
    void LoadWindowLanguage(bool withAncestors);
    //! The language text of key in the file `section`, else defaultText
    //! (first converted for the interface when convert is set).
    QString GetLangText(const QString &section, const QString &key, bool convert,
                        const QString &defaultText) const;

    //! The window control of this window whose address a posted message
    //! carries; null when it names none (it may have gone in the meantime).
    plat::TWinControl *ControlOfMessage(qint64 lParam) const;

    Q_INVOKABLE void FormCreate(QObject *sender);
    Q_INVOKABLE void FormShow(QObject *sender);

private:
    void loadClassChain(plat::TComponent *component, bool withAncestors, bool stopAtBaseWindow);
};

} // namespace zami
