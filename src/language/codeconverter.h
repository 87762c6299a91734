#pragma once

#include "kernel/orvaneini.h"
#include "language/designtype.h"
#include "language/translator.h"
#include "platform/components/component.h"
#include "platform/core/olevariant.h"
#include "platform/widgets/dialogs.h"

#include <QStringList>

#include <memory>

namespace plat {
class TFont;
}

namespace zami {

//! Converts a window's texts and fonts, and data texts, between the GB
//! interface the windows are designed in and the code pages the client
//! configuration names. Text stays Unicode: a conversion is the translator's
//! GB to Big5 (or back) applied to the text as those code pages hold it.
class TCodeConverter : public plat::TComponent
{
    Q_OBJECT
    Q_PROPERTY(zami::TDesignType DesignType READ DesignType WRITE SetDesignType)

public:
    //! Reads the client configuration; loads the translator only when the
    //! interface is to be converted (its load failure propagates).
    explicit TCodeConverter(plat::TComponent *owner = nullptr);
    ~TCodeConverter() override;

    TDesignType DesignType() const { return m_designType; }
    void SetDesignType(TDesignType type) { m_designType = type; }
    QString SysCodePage() const { return m_sysCodePage; }
    QString UICodePage() const { return m_uiCodePage; }
    QString DBCodePage() const { return m_dbCodePage; }
    UIConvertKinds UIConvertKind() const { return m_uiConvertKind; }
    DataConvertKinds DataConvertKind() const { return m_dataConvertKind; }
    //! True when a translator was loaded (interface conversion is on).
    bool HasTranslator() const { return bool(m_translator); }
    //! The conversion exceptions of the last ConvertFormExcept.
    const QStringList &ExceptList() const { return m_exceptList; }

    //! Converts the form and the components it owns; a non-empty marker
    //! applies the exception list; includeGrids also converts tree views
    //! and string grids.
    void ConvertForm(plat::TComponent *form, const QString &marker = QString(),
                     bool includeGrids = false);
    //! ConvertForm with exceptions: a variant array of component names,
    //! each either a name or a nested array of a name and property names.
    void ConvertFormExcept(plat::TComponent *form, const plat::OleVariant &exceptions,
                           bool includeGrids = false);
    //! Converts the form caption GB to Big5 when the system code page is 950.
    void ConvertFormCaption(plat::TComponent *form);

    //! Texts in a value (also in one- and two-dimensional arrays) converted in
    //! the direction of a data conversion kind: dckBig5ToGB or dckGBToBig5
    //! (uckGBToBig5 is the same number); other kinds and non-text values
    //! unchanged.
    plat::OleVariant ConvertValue(int kind, const plat::OleVariant &value) const;
    //! Interface texts built at run time.
    plat::OleVariant ConvertUIText(const plat::OleVariant &value) const;
    //! Database texts on their way to the screen.
    plat::OleVariant ConvertDataText(const plat::OleVariant &value) const;
    //! The reverse of ConvertDataText; the value unchanged on any failure.
    plat::OleVariant DataToDBText(const plat::OleVariant &value) const;
    //! The reverse of the interface conversion; unchanged on any failure.
    plat::OleVariant UIToSourceText(const plat::OleVariant &value) const;
    //! Convenience for texts.
    QString ConvertUIText(const QString &text) const;
    QString BigToGB(const QString &text) const;
    QString GBToBig(const QString &text) const;

    //! The interface font of an interface conversion kind: SimSun, with the
    //! Big5 character set for uckGBToBig5 and GB2312 for the others.
    static void ApplyUIFont(int kind, plat::TFont *font);
    //! A standard message dialog captioned like the owning form; 0 for an
    //! empty text.
    int CodeConvMessageDlg(const QString &text, plat::TMsgDlgType type,
                           const plat::TMsgDlgButtons &buttons);

    // Property converters: each does nothing when the component lacks the
    // property or the property has another type.
    void ConvertCaption(QObject *component, int kind) const;
    void ConvertHints(QObject *component, int kind) const;
    void ConvertFontProp(QObject *component, int kind) const;
    void ConvertTitleFont(QObject *component, int kind) const;
    void ConvertItems(QObject *component, int kind) const;
    void ConvertLines(QObject *component, int kind) const;
    void ConvertTextProp(QObject *component, int kind) const;
    void ConvertStyle(QObject *component, int kind) const;
    void ConvertPanels(QObject *component, int kind) const;

private:
    void LoadCodePages();
    void CollectExceptions(const plat::OleVariant &exceptions, bool nested);
    QString convertText(int kind, const QString &text) const;
    void convertTextProperty(QObject *component, const char *name, int kind) const;
    void convertClassTexts(plat::TComponent *component, bool includeGrids) const;

    std::unique_ptr<TTranslator> m_translator;
    // All five come from the configuration in the constructor.
    QString m_sysCodePage;
    QString m_uiCodePage;
    QString m_dbCodePage;
    UIConvertKinds m_uiConvertKind = uckNone;
    DataConvertKinds m_dataConvertKind = dckNone;
    TDesignType m_designType = dtClient;
    QStringList m_exceptList;
    QString m_exceptEntry;
};

} // namespace zami
