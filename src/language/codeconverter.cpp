/*
 * Converts Unicode texts between GB and Big5 forms through a TTranslator, for single values,
 * variant arrays and the published properties of a form's components. The constructor copies code
 * pages and conversion kinds from the configuration and creates the translator only when an
 * interface conversion kind is set. Without a translator, every conversion method returns its
 * input unchanged. ConvertForm walks the form's owned components and runs the property converters
 * on each. ConvertFormExcept first fills m_exceptList through CollectExceptions, so that listed
 * components keep chosen properties. CodeConvMessageDlg shows a message dialog with the same
 * interface font.
 */
#include "language/codeconverter.h"

#include "kernel/orvaneini.h"
#include "kernel/proputils.h"
#include "language/messagedialog.h"
#include "platform/core/codepage.h"
#include "platform/widgets/form.h"
#include "platform/widgets/graphics.h"
#include "platform/widgets/grids.h"
#include "platform/widgets/listview.h"
#include "platform/widgets/menus.h"
#include "platform/widgets/statusbar.h"
#include "platform/widgets/stdcontrols.h"
#include "platform/widgets/treeview.h"

#include <QApplication>
#include <QToolTip>

namespace zami {

using plat::OleVariant;

namespace {

// Separates the fields of one exception entry: the component name first, then the names of the
// properties it keeps.
const QChar exceptSeparator(0x03);

// The properties an exception entry can keep from conversion, in the order
// they are converted.
const char *const exceptableProperties[]
    = { "Caption", "Hint", "Font", "TitleFont", "Items", "Lines", "Text", "Style", "Panels" };

// Case-insensitive equality, used here for component names, property names and property type
// names.
bool sameText(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

} // namespace

// At construction m_designType still holds its initializer dtClient, so LoadCodePages reads the
// client configuration here; a DesignType set afterwards does not reload the code pages.
TCodeConverter::TCodeConverter(plat::TComponent *owner)
    : plat::TComponent(owner)
{
    LoadCodePages();
    // With uckNone no translator is made, which turns the conversions of this class into
    // pass-throughs.
    if (m_uiConvertKind != uckNone)
        m_translator = std::make_unique<TTranslator>();
}

TCodeConverter::~TCodeConverter() = default;

void TCodeConverter::LoadCodePages()
{
    // The client and server configurations are separate types, so the fields are copied from
    // whichever one is built below.
    const auto copy = [this](const TOrvaneIniBase &ini) {
        m_sysCodePage = ini.SysCodePage;
        m_uiCodePage = ini.UICodePage;
        m_dbCodePage = ini.DBCodePage;
        m_uiConvertKind = ini.UIConvertKind;
        m_dataConvertKind = ini.DataConvertKind;
    };
    if (m_designType == dtClient)
        copy(TOrvaneIniC());
    else
        copy(TOrvaneIniS());
}

QString TCodeConverter::GBToBig(const QString &text) const
{
    // The text is encoded to GBK bytes, the translator maps them to Big5 bytes, and those are
    // decoded as Big5, so the result is Unicode again; empty text and a missing translator return
    // the input.
    if (text.isEmpty() || !m_translator)
        return text;
    return plat::decodeFromCodePage(
        m_translator->GBtoBIG5(plat::encodeToCodePage(text, plat::CodePage::Gbk)),
        plat::CodePage::Big5);
}

QString TCodeConverter::BigToGB(const QString &text) const
{
    if (text.isEmpty() || !m_translator)
        return text;
    // The mirror of GBToBig: Big5 bytes go through BIG5toGB and are decoded as GBK.
    return plat::decodeFromCodePage(
        m_translator->BIG5toGB(plat::encodeToCodePage(text, plat::CodePage::Big5)),
        plat::CodePage::Gbk);
}

// Maps a data conversion kind to a direction; any other number, dckNone included, returns the text
// as is.
QString TCodeConverter::convertText(int kind, const QString &text) const
{
    switch (kind) {
    case dckBig5ToGB:
        return BigToGB(text);
    case dckGBToBig5:
        return GBToBig(text);
    default:
        return text;
    }
}

OleVariant TCodeConverter::ConvertValue(int kind, const OleVariant &value) const
{
    // References are resolved first, so the result is a value and not the caller's reference;
    // blank values, dckNone and a missing translator return it at once.
    OleVariant result = value.deref();
    if (kind == dckNone || !m_translator || result.isBlank())
        return result;
    // Arrays are converted element by element through recursion, so an array held inside an
    // element is handled too; arrays of three or more dimensions come back unconverted.
    if (result.isArray()) {
        if (result.dimCount() == 1) {
            for (int i = result.lowBound(1); i <= result.highBound(1); ++i)
                result.setElement(i, ConvertValue(kind, result.element(i)));
        } else if (result.dimCount() == 2) {
            // Both bounds are read from the array, so arrays not starting at 0 work; a 2x3 array
            // with bounds 1..2 and 0..2 has six elements visited.
            for (int i = result.lowBound(1); i <= result.highBound(1); ++i)
                for (int j = result.lowBound(2); j <= result.highBound(2); ++j)
                    result.setElement(i, j, ConvertValue(kind, result.element(i, j)));
        }
        return result;
    }
    // Numbers, dates and the like carry no characters; they keep their type.
    if (!result.isString() || (kind != dckBig5ToGB && kind != dckGBToBig5))
        return result;
    // Only strings reach this point; the result is a new string variant.
    return OleVariant(convertText(kind, result.toString()));
}

OleVariant TCodeConverter::ConvertUIText(const OleVariant &value) const
{
    return ConvertValue(m_uiConvertKind, value);
}

QString TCodeConverter::ConvertUIText(const QString &text) const
{
    return m_translator ? convertText(m_uiConvertKind, text) : text;
}

OleVariant TCodeConverter::ConvertDataText(const OleVariant &value) const
{
    return ConvertValue(m_dataConvertKind, value);
}

// Each data kind is inverted: a value shown after dckBig5ToGB goes back with dckGBToBig5 and the
// other way round, and a kind outside the three returns the value.
OleVariant TCodeConverter::DataToDBText(const OleVariant &value) const
{
    // Any std::exception thrown during conversion, from the translator or from the variant, yields
    // the unchanged value instead.
    try {
        switch (m_dataConvertKind) {
        case dckBig5ToGB:
            return ConvertValue(dckGBToBig5, value);
        case dckGBToBig5:
            return ConvertValue(dckBig5ToGB, value);
        case dckNone:
            return value;
        }
        return value;
    } catch (const std::exception &) {
        return value;
    }
}

OleVariant TCodeConverter::UIToSourceText(const OleVariant &value) const
{
    try {
        // Only a GB to Big5 interface is undone, by converting Big5 back to GB; other interface
        // kinds leave the value alone.
        return m_uiConvertKind == uckGBToBig5 ? ConvertValue(dckBig5ToGB, value) : value;
    } catch (const std::exception &) {
        return value;
    }
}

void TCodeConverter::ApplyUIFont(int kind, plat::TFont *font)
{
    // A null font is ignored.
    if (!font)
        return;
    // The family is SimSun for every kind, uckNone included.
    font->SetName(QStringLiteral("SimSun"));
    // Only interface texts converted to Big5 need the Big5 character set;
    // GB texts, also on a Big5 system, keep GB2312.
    font->SetCharset(kind == uckGBToBig5 ? plat::CHINESEBIG5_CHARSET : plat::GB2312_CHARSET);
}

// Shared by the caption, hint and text converters. Only a property whose type name is exactly
// "String" is touched, and an empty value causes no write.
void TCodeConverter::convertTextProperty(QObject *component, const char *name, int kind) const
{
    const QString propName = QLatin1String(name);
    if (plat::propertyTypeName(component, propName) != QLatin1String("String"))
        return;
    const QString text = GetStrPropByName(component, propName);
    if (text.isEmpty())
        return;
    try {
        SetStrPropByName(component, propName, convertText(kind, text));
    } catch (const plat::EPropertyError &) {
        // A read-only text keeps its value.
    }
}

void TCodeConverter::ConvertCaption(QObject *component, int kind) const
{
    convertTextProperty(component, "Caption", kind);
}

void TCodeConverter::ConvertHints(QObject *component, int kind) const
{
    // Hint and ButtonHint are handled independently, so a component with only one of them gets
    // that one converted.
    convertTextProperty(component, "Hint", kind);
    convertTextProperty(component, "ButtonHint", kind);
}

void TCodeConverter::ConvertTextProp(QObject *component, int kind) const
{
    convertTextProperty(component, "Text", kind);
}

void TCodeConverter::ConvertFontProp(QObject *component, int kind) const
{
    // Font conversion changes only family and character set via ApplyUIFont; the kind chooses the
    // character set, and no text is involved.
    if (sameText(plat::propertyTypeName(component, QStringLiteral("Font")),
                 QStringLiteral("TFont")))
        ApplyUIFont(
            kind,
            qobject_cast<plat::TFont *>(plat::objectProperty(component, QStringLiteral("Font"))));
}

void TCodeConverter::ConvertTitleFont(QObject *component, int kind) const
{
    if (sameText(plat::propertyTypeName(component, QStringLiteral("TitleFont")),
                 QStringLiteral("TFont")))
        ApplyUIFont(kind,
                    qobject_cast<plat::TFont *>(
                        plat::objectProperty(component, QStringLiteral("TitleFont"))));
}

void TCodeConverter::ConvertItems(QObject *component, int kind) const
{
    const QString name = QStringLiteral("Items");
    if (!sameText(plat::propertyTypeName(component, name), QStringLiteral("TStrings")))
        return;
    const auto property = plat::publishedProperty(component, name);
    const QStringList items = property->read(component).toStringList();
    // ItemIndex is kept only for combo boxes, since rewriting the list can move the selection;
    // other owners get -1 and no restore.
    const bool isCombo = HasProp(component, QStringLiteral("ItemIndex"))
        && qobject_cast<plat::TComboBox *>(component);
    const qint64 index = isCombo ? GetOrdPropByName(component, QStringLiteral("ItemIndex")) : -1;
    // The whole list at once, as one text.
    const QString converted = convertText(kind, items.join(QLatin1Char('\n')));
    // Splitting on the same newline restores one item per line: ["A","B"] becomes "A\nB", is
    // converted once and splits back into two items, as long as the conversion leaves the newlines
    // in place.
    property->write(component, converted.split(QLatin1Char('\n')));
    // The old index is written back even when it did not change.
    if (isCombo)
        SetOrdPropByName(component, QStringLiteral("ItemIndex"), index);
}

void TCodeConverter::ConvertLines(QObject *component, int kind) const
{
    const QString name = QStringLiteral("Lines");
    if (!sameText(plat::propertyTypeName(component, name), QStringLiteral("TStrings")))
        return;
    const auto property = plat::publishedProperty(component, name);
    const QStringList lines = property->read(component).toStringList();
    // Same join, convert and split as ConvertItems, with no index to keep.
    property->write(component,
                    convertText(kind, lines.join(QLatin1Char('\n'))).split(QLatin1Char('\n')));
}

void TCodeConverter::ConvertStyle(QObject *component, int kind) const
{
    // With no interface conversion the styles stay as designed; text is never changed here.
    if (kind == uckNone)
        return;
    const QString name = QStringLiteral("Style");
    const QString type = plat::propertyTypeName(component, name);
    if (sameText(type, QStringLiteral("TComboBoxStyle"))) {
        const auto style = plat::TComboBoxStyle(GetOrdPropByName(component, name));
        const qint64 index = GetOrdPropByName(component, QStringLiteral("ItemIndex"));
        // csDropDown becomes csOwnerDrawVariable and csDropDownList becomes csOwnerDrawFixed;
        // every other combo style is left as is.
        if (style == plat::csDropDown)
            SetOrdPropByName(component, name, plat::csOwnerDrawVariable);
        else if (style == plat::csDropDownList)
            SetOrdPropByName(component, name, plat::csOwnerDrawFixed);
        // Changing the style can reset ItemIndex, so the index read before is put back when it
        // differs.
        if (GetOrdPropByName(component, QStringLiteral("ItemIndex")) != index)
            SetOrdPropByName(component, QStringLiteral("ItemIndex"), index);
    } else if (sameText(type, QStringLiteral("TListBoxStyle"))) {
        // Only lbStandard list boxes switch, to lbOwnerDrawFixed.
        if (plat::TListBoxStyle(GetOrdPropByName(component, name)) == plat::lbStandard)
            SetOrdPropByName(component, name, plat::lbOwnerDrawFixed);
    }
}

void TCodeConverter::ConvertPanels(QObject *component, int kind) const
{
    // Works on status bars only, found by type rather than by a Panels property; each panel's text
    // is converted in place, and null panels are skipped.
    auto *bar = qobject_cast<plat::TStatusBar *>(component);
    if (!bar)
        return;
    for (int i = 0; i < bar->Panels()->Count(); ++i)
        if (plat::TStatusPanel *panel = bar->Panel(i))
            panel->SetText(convertText(kind, panel->Text()));
}

void TCodeConverter::ConvertFormCaption(plat::TComponent *form)
{
    // Runs on system code page 950 with any interface kind and always converts GB to Big5, so the
    // caption follows the system code page rather than UIConvertKind.
    if (m_sysCodePage == QLatin1String("950") && m_translator)
        convertTextProperty(form, "Caption", dckGBToBig5);
}

// Builds m_exceptList from a variant array. A plain element becomes an entry holding just the
// name. A nested array is joined with exceptSeparator into one entry. So ["Edit1",
// ["Label1","Caption","Font"]] gives "Edit1", plus "Label1", "Caption" and "Font" joined by the
// separator.
void TCodeConverter::CollectExceptions(const OleVariant &exceptions, bool nested)
{
    const OleVariant &list = exceptions.deref();
    // Blank values and empty strings mean no exceptions.
    if (list.isBlank() || (list.isString() && list.toString().isEmpty()))
        return;
    // Anything else that is not a one-dimensional array is rejected with EVariantError.
    if (!list.isArray() || list.dimCount() != 1)
        throw plat::EVariantError(QStringLiteral("Exceptions must be a one-dimensional array"));
    for (int i = list.lowBound(1); i <= list.highBound(1); ++i) {
        const OleVariant element = list.element(i).deref();
        // A nested array recurses with nested set, so its elements accumulate in m_exceptEntry
        // instead of becoming separate entries.
        if (element.isArray()) {
            CollectExceptions(element, true);
        } else if (!nested) {
            m_exceptList.append(element.toString());
        } else {
            if (!m_exceptEntry.isEmpty())
                m_exceptEntry += exceptSeparator;
            m_exceptEntry += element.toString();
        }
    }
    // Closing a nested array turns the accumulated text into one entry and empties the buffer for
    // the next array.
    if (nested) {
        m_exceptList.append(m_exceptEntry);
        m_exceptEntry.clear();
    }
}

void TCodeConverter::ConvertFormExcept(plat::TComponent *form, const OleVariant &exceptions,
                                       bool includeGrids)
{
    // Without a translator nothing happens, and ExceptList keeps the previous list.
    if (!m_translator)
        return;
    // Both buffers start empty so entries from an earlier call cannot carry into this one.
    m_exceptList.clear();
    m_exceptEntry.clear();
    CollectExceptions(exceptions, false);
    // Any non-empty marker turns exception lookup on in ConvertForm; "DO" serves only as such a
    // marker.
    ConvertForm(form, QStringLiteral("DO"), includeGrids);
}

void TCodeConverter::convertClassTexts(plat::TComponent *component, bool includeGrids) const
{
    // Texts outside published string properties are converted only for the GB to Big5 interface
    // kind, always through GBToBig.
    if (m_uiConvertKind != uckGBToBig5)
        return;
    if (auto *list = qobject_cast<plat::TListView *>(component)) {
        for (int i = 0; i < list->Columns()->Count(); ++i)
            list->Column(i)->SetCaption(GBToBig(list->Column(i)->Caption()));
        for (int i = 0; i < list->Items()->Count(); ++i) {
            plat::TListItem *item = list->Item(i);
            item->SetCaption(GBToBig(item->Caption()));
            QStringList subItems = item->SubItems();
            for (QString &text : subItems)
                text = GBToBig(text);
            item->SetSubItems(subItems);
        }
    } else if (auto *combo = qobject_cast<plat::TComboBox *>(component)) {
        // A non-simple combo box with items but no selection is set to its first item.
        if (combo->Style() != plat::csSimple && !combo->Items().isEmpty() && combo->ItemIndex() < 0)
            combo->SetItemIndex(0);
    } else if (!includeGrids) {
        // Tree views and string grids are skipped unless includeGrids is set.
        return;
    } else if (auto *tree = qobject_cast<plat::TTreeView *>(component)) {
        for (plat::TTreeNode *node : tree->AllNodes())
            node->SetText(GBToBig(node->Text()));
    } else if (auto *grid = qobject_cast<plat::TStringGrid *>(component)) {
        for (int row = 0; row < grid->RowCount(); ++row)
            for (int col = 0; col < grid->ColCount(); ++col)
                grid->SetCells(col, row, GBToBig(grid->Cells(col, row)));
    }
}

void TCodeConverter::ConvertForm(plat::TComponent *form, const QString &marker, bool includeGrids)
{
    // With no translator or no form nothing changes, fonts included.
    if (!m_translator || !form)
        return;
    ConvertFormCaption(form);
    ConvertHints(form, m_uiConvertKind);

    // Tooltip and menu fonts are application-wide and exist only in a widget application, so a
    // plain QCoreApplication skips this. Only the family comes from ApplyUIFont; size and style
    // stay those of the application font.
    if (qobject_cast<QApplication *>(QCoreApplication::instance())) {
        plat::TFont font;
        ApplyUIFont(m_uiConvertKind, &font);
        QFont screenFont = QApplication::font();
        screenFont.setFamily(font.Name());
        QToolTip::setFont(screenFont);
        QApplication::setFont(screenFont, "QMenu");
    }
    if (m_uiConvertKind == uckNone)
        return;

    for (plat::TComponent *component : form->Components()) {
        if (!marker.isEmpty()) {
            // An entry matches when its first field equals the component name, ignoring case; the
            // first matching entry is used.
            const auto entry
                = std::find_if(m_exceptList.cbegin(), m_exceptList.cend(), [&](const QString &e) {
                      return sameText(e.section(exceptSeparator, 0, 0), component->Name());
                  });
            if (entry != m_exceptList.cend()) {
                // Every excepted component, even one named without properties, gets ParentFont set
                // to 0.
                SetOrdPropByName(component, QStringLiteral("ParentFont"), 0);
                const QStringList fields = entry->split(exceptSeparator);
                // A bare name keeps the component wholly unconverted.
                if (fields.size() < 2)
                    continue;
                // The remaining fields are the kept property names, compared trimmed and ignoring
                // case.
                const QStringList kept = fields.mid(1);
                const auto keeps = [&](const char *name) {
                    return std::any_of(kept.cbegin(), kept.cend(), [&](const QString &k) {
                        return sameText(k.trimmed(), QLatin1String(name));
                    });
                };
                using Converter = void (TCodeConverter::*)(QObject *, int) const;
                // Must stay index-for-index with exceptableProperties: converters[i] runs unless
                // exceptableProperties[i] is kept, so keeping "Font" skips ConvertFontProp only.
                const Converter converters[] = {
                    &TCodeConverter::ConvertCaption,  &TCodeConverter::ConvertHints,
                    &TCodeConverter::ConvertFontProp, &TCodeConverter::ConvertTitleFont,
                    &TCodeConverter::ConvertItems,    &TCodeConverter::ConvertLines,
                    &TCodeConverter::ConvertTextProp, &TCodeConverter::ConvertStyle,
                    &TCodeConverter::ConvertPanels,
                };
                for (size_t i = 0; i < std::size(converters); ++i)
                    if (!keeps(exceptableProperties[i]))
                        (this->*converters[i])(component, m_uiConvertKind);
                // Excepted components skip convertClassTexts and the menu owner-draw step below.
                continue;
            }
        }
        // A component with no exception gets every converter, fonts first, then texts, style and
        // panels.
        ConvertFontProp(component, m_uiConvertKind);
        ConvertTitleFont(component, m_uiConvertKind);
        ConvertCaption(component, m_uiConvertKind);
        ConvertHints(component, m_uiConvertKind);
        ConvertItems(component, m_uiConvertKind);
        ConvertLines(component, m_uiConvertKind);
        ConvertTextProp(component, m_uiConvertKind);
        ConvertStyle(component, m_uiConvertKind);
        ConvertPanels(component, m_uiConvertKind);
        convertClassTexts(component, includeGrids);
        // Menus paint their items with the substituted menu font.
        if (auto *menu = qobject_cast<plat::TMenu *>(component))
            menu->SetOwnerDraw(true);
    }
}

int TCodeConverter::CodeConvMessageDlg(const QString &text, plat::TMsgDlgType type,
                                       const plat::TMsgDlgButtons &buttons)
{
    // Empty text shows no dialog and returns 0.
    if (text.isEmpty())
        return 0;
    QString shown = text;
    // When either the interface or the system code page is 936, six spaces are appended to the
    // text.
    if (m_uiCodePage == QLatin1String("936") || m_sysCodePage == QLatin1String("936"))
        shown += QStringLiteral("      ");
    // The dialog is owned here and destroyed when this method returns, after ShowModal.
    std::unique_ptr<plat::TForm> dialog(plat::CreateMessageDialog(shown, type, buttons));
    LocalizeDialogButtons(dialog.get(), m_uiCodePage);
    // Only an owner that is a TForm lends its caption, and it is restored from minimized first.
    auto *form = qobject_cast<plat::TForm *>(Owner());
    if (form) {
        if (form->widget() && form->widget()->isMinimized())
            form->widget()->showNormal();
        dialog->SetCaption(form->Caption());
    }
    ApplyUIFont(m_uiConvertKind, dialog->Font());
    return dialog->ShowModal();
}

} // namespace zami
