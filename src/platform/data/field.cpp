/*
 * Implements the field classes, each of which reads and writes one column of its dataset's current
 * record as a Cell variant and converts between that Cell, an OleVariant and text. TField routes
 * every getter through GetCell and every setter through SetCell to the dataset, while subclasses
 * supply CellToVariant, VariantToCell, CellToText and TextToCell for their storage: code-page
 * bytes, UTF-8, qint64, double or raw currency. Typed text passes through FitEditMask first, and
 * numeric formats go through formatNumber. Changing a label, width, visibility or order raises
 * deLayoutChange while the dataset is open, and a field may join or leave a dataset only while
 * both are closed.
 */
#include "platform/data/field.h"

#include "platform/core/codepage.h"
#include "platform/data/dataset.h"
#include "platform/data/datasource.h"
#include "platform/data/editmask.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace plat {

namespace {

// A shared null cell, so GetCell can return a reference even when there is no dataset.
const Cell NullCell;

bool isNullCell(const Cell &cell)
{
    // A Cell holding std::monostate is a null value.
    return std::holds_alternative<std::monostate>(cell);
}

} // namespace

// Shortens bytes to at most `size` without splitting a double-byte character; for size 3 and bytes
// lead, trail, lead, trail, the second pair would end at 4, so only the first 2 bytes are kept.
QByteArray cutToSize(const QByteArray &bytes, int size, int codePage)
{
    // A size of zero or less means no limit.
    if (size <= 0 || bytes.size() <= size)
        return bytes;
    int end = 0;
    for (int i = 0; i < size;) {
        const int width = isLeadByte((unsigned char)bytes.at(i), codePage) ? 2 : 1;
        // A lead byte at the last allowed index is dropped together with its trail byte.
        if (i + width > size)
            break;
        i += width;
        end = i;
    }
    return bytes.left(end);
}

// Formats a number with a pattern of '#', '0', ',' and '.' and any literal text around it.
QString formatNumber(double value, const QString &pattern)
{
    // With no pattern the value is written with up to 15 significant digits.
    if (pattern.isEmpty())
        return QString::number(value, 'g', 15);
    // Literal text before and after the digit pattern is kept as written.
    const auto isPat = [](QChar c) { return c == u'#' || c == u'0' || c == u',' || c == u'.'; };
    qsizetype first = 0;
    while (first < pattern.size() && !isPat(pattern.at(first)))
        ++first;
    qsizetype last = pattern.size();
    while (last > first && !isPat(pattern.at(last - 1)))
        --last;
    const QString prefix = pattern.left(first);
    const QString suffix = pattern.mid(last);
    const QString digits = pattern.mid(first, last - first);
    const qsizetype dot = digits.indexOf(u'.');
    const QString intPart = dot < 0 ? digits : digits.left(dot);
    const QString decPart = dot < 0 ? QString() : digits.mid(dot + 1);
    const bool grouped = intPart.contains(u',');
    // '0' sets the minimum digits and '#' optional ones; "#,##0.0#" gives minInt 1, minDec 1,
    // maxDec 2, grouped.
    const int minInt = int(intPart.count(u'0'));
    const int minDec = int(decPart.count(u'0'));
    const int maxDec = int(decPart.count(u'0') + decPart.count(u'#'));

    // The magnitude is formatted with the most decimals and optional trailing zeros are trimmed:
    // 1234.5 with "#,##0.0#" becomes "1234.50", then "1234.5", then "1,234.5" after grouping.
    QString text = QString::number(std::fabs(value), 'f', maxDec);
    if (maxDec > minDec) {
        int trim = 0;
        while (trim < maxDec - minDec && text.at(text.size() - 1 - trim) == u'0')
            ++trim;
        text.chop(trim);
        // Trimming can leave a bare point, as 3.0 with "0.##" gives "3.", so the point is dropped.
        if (text.endsWith(u'.'))
            text.chop(1);
    }
    qsizetype point = text.indexOf(u'.');
    QString whole = point < 0 ? text : text.left(point);
    const QString frac = point < 0 ? QString() : text.mid(point);
    // With no required integer digit a zero whole part is dropped: 0.5 with "#.00" gives ".50".
    if (whole == u"0" && minInt == 0)
        whole.clear();
    while (whole.size() < minInt)
        whole.prepend(u'0');
    if (grouped) {
        // Commas go every three digits from the right, inserted right to left so the earlier
        // indices stay valid.
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, u',');
    }
    QString result = whole + frac;
    // A result left empty, such as 0 with "#", is shown as "0".
    if (result.isEmpty())
        result = QStringLiteral("0");
    // The minus sign appears only when a nonzero digit remains, so -0.001 with "0.00" gives
    // "0.00", not "-0.00".
    const bool negative = value < 0 && std::any_of(result.begin(), result.end(), [](QChar c) {
                              return c >= u'1' && c <= u'9';
                          });
    return prefix + (negative ? QStringLiteral("-") : QString()) + result + suffix;
}

// --- TField -----------------------------------------------------------------

TField::TField(TComponent *owner)
    : TComponent(owner)
{ }

TField::~TField()
{
    if (!m_dataSet)
        return;
    // A dataset cannot keep records whose field is gone.
    if (m_dataSet->Active())
        m_dataSet->CloseInternal();
    // Unregisters directly, without SetDataSet's open-dataset check, after the dataset was closed
    // just above.
    m_dataSet->m_fields.removeOne(this);
}

TField *TField::create(TFieldType type, TComponent *owner)
{
    // Returns null for ftUnknown.
    switch (type) {
    case ftString:
        return new TStringField(owner);
    case ftFixedChar:
        return new TFixedCharField(owner);
    case ftWideString:
        return new TWideStringField(owner);
    case ftSmallint:
        return new TSmallintField(owner);
    case ftInteger:
        return new TIntegerField(owner);
    case ftWord:
        return new TWordField(owner);
    case ftLargeint:
        return new TLargeintField(owner);
    case ftFloat:
        return new TFloatField(owner);
    case ftCurrency:
        return new TCurrencyField(owner);
    case ftBCD:
        return new TBCDField(owner);
    case ftBoolean:
        return new TBooleanField(owner);
    case ftDate:
        return new TDateField(owner);
    case ftTime:
        return new TTimeField(owner);
    case ftDateTime:
        return new TDateTimeField(owner);
    case ftMemo:
        return new TMemoField(owner);
    case ftBlob:
        return new TBlobField(owner);
    case ftBytes:
        return new TBytesField(owner);
    case ftDataSet:
        return new TDataSetField(owner);
    case ftUnknown:
        break;
    }
    return nullptr;
}

void TField::SetDataSet(TDataSet *dataSet)
{
    if (dataSet == m_dataSet)
        return;
    // A field joining or leaving an open dataset would change its record layout, so both datasets
    // must be closed.
    if ((m_dataSet && m_dataSet->Active()) || (dataSet && dataSet->Active()))
        throw EDatabaseError(QStringLiteral("Cannot perform this operation on an open dataset"));
    if (m_dataSet)
        m_dataSet->m_fields.removeOne(this);
    m_dataSet = dataSet;
    if (m_dataSet)
        m_dataSet->m_fields.append(this);
}

int TField::Index() const
{
    // -1 when the field has no dataset.
    return m_dataSet ? int(m_dataSet->m_fields.indexOf(const_cast<TField *>(this))) : -1;
}

void TField::SetIndex(int index)
{
    if (!m_dataSet)
        return;
    QList<TField *> &fields = m_dataSet->m_fields;
    const int from = Index();
    // An index out of range is clamped, so SetIndex(99) with 4 fields moves the field to index 3.
    const int to = std::clamp(index, 0, int(fields.size()) - 1);
    if (from == to)
        return;
    fields.move(from, to);
    layoutChanged();
}

void TField::FocusControl()
{
    if (!m_dataSet)
        return;
    // Sources are iterated from a copy and checked again because focus handlers may detach them;
    // the first source whose link takes the focus ends the search.
    const QList<TDataSource *> sources = m_dataSet->m_dataSources;
    for (TDataSource *source : sources) {
        if (m_dataSet->m_dataSources.contains(source) && source->FocusControl(this))
            return;
    }
}

void TField::SetDisplayLabel(const QString &label)
{
    if (label == m_displayLabel)
        return;
    m_displayLabel = label;
    layoutChanged();
}

void TField::SetDisplayWidth(int width)
{
    if (width == m_displayWidth)
        return;
    m_displayWidth = width;
    layoutChanged();
}

void TField::SetVisible(bool visible)
{
    if (visible == m_visible)
        return;
    m_visible = visible;
    layoutChanged();
}

void TField::layoutChanged()
{
    // Grids rebuild their columns from the fields.
    if (m_dataSet && m_dataSet->Active())
        m_dataSet->DataEvent(deLayoutChange, this);
}

TDataSet *TField::LookupDataSet() const
{
    return m_lookupDataSet.data();
}

void TField::SetLookupDataSet(TDataSet *dataSet)
{
    m_lookupDataSet = dataSet;
}

int TField::DisplayWidth() const
{
    // An explicit width wins, then Size, then 10.
    if (m_displayWidth > 0)
        return m_displayWidth;
    return m_size > 0 ? m_size : 10;
}

int TField::CodePage() const
{
    // Without a dataset text uses the GBK code page.
    return m_dataSet ? m_dataSet->DataCodePage() : CodePage::Gbk;
}

const Cell &TField::GetCell() const
{
    if (!m_dataSet)
        return NullCell;
    return m_dataSet->FieldCell(this);
}

void TField::SetCell(const Cell &cell)
{
    // Writing without a dataset throws, unlike reading, which yields null.
    if (!m_dataSet)
        throw EDatabaseError(QStringLiteral("Field '%1' has no dataset").arg(m_fieldName));
    m_dataSet->SetFieldCell(this, cell);
}

bool TField::IsNull() const
{
    return isNullCell(GetCell());
}

OleVariant TField::Value() const
{
    const Cell &cell = GetCell();
    return isNullCell(cell) ? OleVariant::null() : CellToVariant(cell);
}

void TField::SetValue(const OleVariant &value)
{
    // A blank variant stores null; any other value goes through the subclass's VariantToCell,
    // which may throw.
    SetCell(value.isBlank() ? Cell() : VariantToCell(value));
}

QString TField::AsString() const
{
    const Cell &cell = GetCell();
    // Null gives an empty string; AsString uses the edit form and ignores OnGetText.
    return isNullCell(cell) ? QString() : CellToText(cell, false);
}

void TField::SetAsString(const QString &text)
{
    SetCell(TextToCell(text));
}

qint64 TField::AsLargeInt() const
{
    // Null reads as 0; a failed conversion is thrown again as EConvertError naming the text and
    // the field, as in the other As getters.
    try {
        return IsNull() ? 0 : Value().toInt64();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("integer"));
    }
}

int TField::AsInteger() const
{
    try {
        return IsNull() ? 0 : Value().toInt();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("integer"));
    }
}

double TField::AsFloat() const
{
    try {
        return IsNull() ? 0 : Value().toDouble();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("floating point"));
    }
}

Currency TField::AsCurrency() const
{
    try {
        return IsNull() ? Currency() : Value().toCurrency();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("currency"));
    }
}

bool TField::AsBoolean() const
{
    try {
        return IsNull() ? false : Value().toBool();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("boolean"));
    }
}

QDateTime TField::AsDateTime() const
{
    try {
        return IsNull() ? QDateTime() : Value().toDateTime();
    } catch (const EConvertError &) {
        ThrowConvert(AsString(), QStringLiteral("date and time"));
    }
}

QString TField::Text() const
{
    // An assigned OnGetText replaces the conversion completely; its last argument tells display
    // text from edit text.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField *>(this), text, false);
        return text;
    }
    const Cell &cell = GetCell();
    return isNullCell(cell) ? QString() : CellToText(cell, false);
}

QString TField::DisplayText() const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField *>(this), text, true);
        return text;
    }
    const Cell &cell = GetCell();
    return isNullCell(cell) ? QString() : CellToText(cell, true);
}

void TField::SetText(const QString &text)
{
    // The mask is applied before OnSetText, so the handler receives the stored form, and a text
    // that does not fit throws before either path runs.
    const QString fitted = FitEditMask(text);
    if (OnSetText) {
        OnSetText(this, fitted);
        return;
    }
    SetCell(TextToCell(fitted));
}

void TField::SetEditText(const QString &text)
{
    // Unlike SetText, this skips OnSetText.
    SetCell(TextToCell(FitEditMask(text)));
}

QString TField::FitEditMask(const QString &text) const
{
    // An empty text bypasses the mask, so it is never rejected by it.
    if (m_editMask.isEmpty() || text.isEmpty())
        return text;
    // The mask string is parsed again on every call.
    const TEditMask mask(m_editMask);
    if (mask.IsEmpty())
        return text;
    QString stored;
    QString reason;
    if (!mask.Apply(text, stored, reason))
        throw EConvertError(QStringLiteral("'%1' does not fit the edit mask '%2' of field '%3': %4")
                                .arg(text, m_editMask, DisplayLabel(), reason));
    return stored;
}

QString TField::CellToText(const Cell &cell, bool) const
{
    return CellToVariant(cell).toString();
}

Cell TField::TextToCell(const QString &text) const
{
    // Empty text stores null in this default conversion.
    if (text.isEmpty())
        return Cell();
    return VariantToCell(OleVariant(text));
}

void TField::ThrowConvert(const QString &text, const QString &what) const
{
    throw EConvertError(QStringLiteral("'%1' is not a valid %2 value for field '%3'")
                            .arg(text, what, DisplayLabel()));
}

// --- strings ----------------------------------------------------------------

TStringField::TStringField(TComponent *owner)
    : TField(owner)
{
    // String fields start with a size of 20 bytes.
    SetSize(20);
}

QByteArray TStringField::AsBytes() const
{
    const Cell &cell = GetCell();
    return isNullCell(cell) ? QByteArray() : std::get<QByteArray>(cell);
}

OleVariant TStringField::CellToVariant(const Cell &cell) const
{
    return OleVariant(CellToText(cell, false));
}

QString TStringField::CellToText(const Cell &cell, bool) const
{
    return decodeFromCodePage(std::get<QByteArray>(cell), CodePage());
}

Cell TStringField::VariantToCell(const OleVariant &value) const
{
    return value.toAnsi(CodePage());
}

Cell TStringField::TextToCell(const QString &text) const
{
    // Unlike the base class, empty text is stored as an empty byte string, not as null.
    return encodeToCodePage(text, CodePage());
}

void TStringField::CheckSize(const Cell &cell) const
{
    const QByteArray *bytes = std::get_if<QByteArray>(&cell);
    // Size is compared with the encoded byte count, not with the number of characters.
    if (bytes && Size() > 0 && bytes->size() > Size())
        throw EConvertError(QStringLiteral("'%1' is too long for field '%2': %3 bytes, at most %4")
                                .arg(CellToText(cell, false), DisplayLabel())
                                .arg(bytes->size())
                                .arg(Size()));
}

OleVariant TWideStringField::CellToVariant(const Cell &cell) const
{
    return OleVariant(CellToText(cell, false));
}

QString TWideStringField::CellToText(const Cell &cell, bool) const
{
    // Wide strings are stored as UTF-8.
    return QString::fromUtf8(std::get<QByteArray>(cell));
}

Cell TWideStringField::VariantToCell(const OleVariant &value) const
{
    return value.toString().toUtf8();
}

void TWideStringField::CheckSize(const Cell &cell) const
{
    const QByteArray *bytes = std::get_if<QByteArray>(&cell);
    // Here Size is compared with the UTF-16 length of the decoded text, not with the stored bytes.
    const QString text = bytes ? QString::fromUtf8(*bytes) : QString();
    if (Size() > 0 && text.size() > Size())
        throw EConvertError(
            QStringLiteral("'%1' is too long for field '%2': %3 characters, at most %4")
                .arg(text, DisplayLabel())
                .arg(text.size())
                .arg(Size()));
}

// --- numbers ----------------------------------------------------------------

QString TNumericField::FormatFor(bool display) const
{
    // Display text always uses DisplayFormat; edit text uses EditFormat, falling back to
    // DisplayFormat.
    if (display || EditFormat().isEmpty())
        return DisplayFormat();
    return EditFormat();
}

QString TNumericField::Ungrouped(const QString &text) const
{
    const QString format = EditFormat().isEmpty() ? DisplayFormat() : EditFormat();
    QString result = text.trimmed();
    // Commas are removed only when the format groups digits, so "1,234" parses under "#,##0" but
    // fails as an integer under a format without ','.
    if (format.contains(u','))
        result.remove(u',');
    return result;
}

// The range starts as 32-bit; subclass constructors narrow or widen it.
TIntegerField::TIntegerField(TComponent *owner)
    : TNumericField(owner)
    , m_min(std::numeric_limits<qint32>::min())
    , m_max(std::numeric_limits<qint32>::max())
{ }

TSmallintField::TSmallintField(TComponent *owner)
    : TIntegerField(owner)
{
    m_min = -32768;
    m_max = 32767;
}

TWordField::TWordField(TComponent *owner)
    : TIntegerField(owner)
{
    m_min = 0;
    m_max = 65535;
}

TLargeintField::TLargeintField(TComponent *owner)
    : TIntegerField(owner)
{
    // With the full qint64 range the range check rejects nothing.
    m_min = std::numeric_limits<qint64>::min();
    m_max = std::numeric_limits<qint64>::max();
}

OleVariant TIntegerField::CellToVariant(const Cell &cell) const
{
    const qint64 v = std::get<qint64>(cell);
    // Only ftLargeint gives a 64-bit variant; the other integer types give an int.
    if (DataType() == ftLargeint)
        return OleVariant(v);
    return OleVariant(int(v));
}

Cell TIntegerField::VariantToCell(const OleVariant &value) const
{
    qint64 v;
    try {
        v = value.toInt64();
    } catch (const EConvertError &) {
        ThrowConvert(value.toString(), QStringLiteral("integer"));
    }
    // Values outside the range fail: 70000 in a TSmallintField is refused.
    if (v < m_min || v > m_max)
        throw EConvertError(QStringLiteral("%1 is not a valid value for field '%2'. "
                                           "The allowed range is %3 to %4")
                                .arg(v)
                                .arg(DisplayLabel())
                                .arg(m_min)
                                .arg(m_max));
    return v;
}

QString TIntegerField::CellToText(const Cell &cell, bool display) const
{
    const QString format = FormatFor(display);
    const qint64 v = std::get<qint64>(cell);
    return format.isEmpty() ? QString::number(v) : formatNumber(double(v), format);
}

Cell TIntegerField::TextToCell(const QString &text) const
{
    const QString plain = Ungrouped(text);
    if (plain.isEmpty())
        return Cell();
    bool ok = false;
    // Typed text is parsed as 64-bit and then goes through VariantToCell, so the range check
    // applies to it too.
    const qint64 v = plain.toLongLong(&ok);
    if (!ok)
        ThrowConvert(text, QStringLiteral("integer"));
    return VariantToCell(OleVariant(v));
}

OleVariant TFloatField::CellToVariant(const Cell &cell) const
{
    return OleVariant(std::get<double>(cell));
}

Cell TFloatField::VariantToCell(const OleVariant &value) const
{
    double v;
    try {
        v = value.toDouble();
    } catch (const EConvertError &) {
        ThrowConvert(value.toString(), QStringLiteral("floating point"));
    }
    // NaN and infinities are refused.
    if (!std::isfinite(v))
        ThrowConvert(value.toString(), QStringLiteral("floating point"));
    return v;
}

QString TFloatField::CellToText(const Cell &cell, bool display) const
{
    return formatNumber(std::get<double>(cell), FormatFor(display));
}

Cell TFloatField::TextToCell(const QString &text) const
{
    const QString plain = Ungrouped(text);
    if (plain.isEmpty())
        return Cell();
    bool ok = false;
    const double v = plain.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        ThrowConvert(text, QStringLiteral("floating point"));
    return v;
}

OleVariant TCurrencyField::CellToVariant(const Cell &cell) const
{
    // The cell holds Currency's raw integer form.
    return OleVariant::currency(Currency::fromRaw(std::get<qint64>(cell)));
}

Cell TCurrencyField::VariantToCell(const OleVariant &value) const
{
    try {
        return value.toCurrency().raw();
    } catch (const EConvertError &) {
        ThrowConvert(value.toString(), QStringLiteral("currency"));
    }
}

QString TCurrencyField::CellToText(const Cell &cell, bool display) const
{
    const Currency c = Currency::fromRaw(std::get<qint64>(cell));
    const QString format = FormatFor(display);
    // Without a format, Currency's own text form is used.
    return format.isEmpty() ? c.toString() : formatNumber(c.toDouble(), format);
}

Cell TCurrencyField::TextToCell(const QString &text) const
{
    const QString plain = Ungrouped(text);
    if (plain.isEmpty())
        return Cell();
    const auto c = Currency::fromString(plain);
    // An empty result from fromString means the text did not parse.
    if (!c)
        ThrowConvert(text, QStringLiteral("currency"));
    return c->raw();
}

// --- boolean, dates ---------------------------------------------------------

OleVariant TBooleanField::CellToVariant(const Cell &cell) const
{
    // Booleans are stored as qint64 1 or 0; any nonzero value reads as true.
    return OleVariant(std::get<qint64>(cell) != 0);
}

Cell TBooleanField::VariantToCell(const OleVariant &value) const
{
    try {
        return qint64(value.toBool() ? 1 : 0);
    } catch (const EConvertError &) {
        ThrowConvert(value.toString(), QStringLiteral("boolean"));
    }
}

QString TBooleanField::CellToText(const Cell &cell, bool) const
{
    // DisplayValues is "true text;false text"; a missing part gives an empty string through
    // value().
    const QStringList values
        = (m_displayValues.isEmpty() ? QStringLiteral("True;False") : m_displayValues).split(u';');
    const bool v = std::get<qint64>(cell) != 0;
    return v ? values.value(0) : values.value(1);
}

Cell TBooleanField::TextToCell(const QString &text) const
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return Cell();
    const QStringList values
        = (m_displayValues.isEmpty() ? QStringLiteral("True;False") : m_displayValues).split(u';');
    // The text is matched case-insensitively against either part; with "Yes;No", "yes" stores 1.
    if (t.compare(values.value(0), Qt::CaseInsensitive) == 0)
        return qint64(1);
    if (t.compare(values.value(1), Qt::CaseInsensitive) == 0)
        return qint64(0);
    ThrowConvert(text, QStringLiteral("boolean"));
}

OleVariant TDateTimeField::CellToVariant(const Cell &cell) const
{
    return OleVariant::fromOleDate(std::get<double>(cell));
}

Cell TDateTimeField::VariantToCell(const OleVariant &value) const
{
    try {
        const double d = value.toOleDate();
        fromOleDate(d); // refuses dates out of range
        // Trim lets the date and time subclasses keep only their part of the value.
        return Trim(d);
    } catch (const EConvertError &) {
        ThrowConvert(value.toString(), QStringLiteral("date and time"));
    }
}

QString TDateTimeField::CellToText(const Cell &cell, bool display) const
{
    // Edit text ignores DisplayFormat and uses the variant's own text form.
    const QString format = display ? DisplayFormat() : QString();
    const double d = std::get<double>(cell);
    if (format.isEmpty())
        return OleVariant::fromOleDate(d).toString();
    return fromOleDate(d).toString(format);
}

Cell TDateTimeField::TextToCell(const QString &text) const
{
    if (text.trimmed().isEmpty())
        return Cell();
    return VariantToCell(OleVariant(text.trimmed()));
}

double TDateField::Trim(double oleDate) const
{
    // A date keeps only the whole days.
    return std::trunc(oleDate);
}

double TTimeField::Trim(double oleDate) const
{
    // A time keeps only the fraction of a day; fabs handles negative OLE dates, so -1.25 gives
    // 0.25, six hours.
    return std::fabs(oleDate - std::trunc(oleDate));
}

// --- blobs ------------------------------------------------------------------

QByteArray TBlobField::AsBytes() const
{
    const Cell &cell = GetCell();
    return isNullCell(cell) ? QByteArray() : std::get<QByteArray>(cell);
}

OleVariant TBlobField::CellToVariant(const Cell &cell) const
{
    // Latin-1 maps each byte to one character and back unchanged.
    return OleVariant::fromAnsi(std::get<QByteArray>(cell), CodePage::Latin1);
}

Cell TBlobField::VariantToCell(const OleVariant &value) const
{
    return value.toAnsi(CodePage::Latin1);
}

QString TBlobField::CellToText(const Cell &cell, bool display) const
{
    // Display text is a fixed placeholder; edit text carries the raw bytes.
    if (display)
        return QStringLiteral("(BLOB)");
    return QString::fromLatin1(std::get<QByteArray>(cell));
}

Cell TBlobField::TextToCell(const QString &text) const
{
    return text.toLatin1();
}

OleVariant TMemoField::CellToVariant(const Cell &cell) const
{
    return OleVariant(CellToText(cell, false));
}

Cell TMemoField::VariantToCell(const OleVariant &value) const
{
    return value.toAnsi(CodePage());
}

QString TMemoField::CellToText(const Cell &cell, bool) const
{
    return decodeFromCodePage(std::get<QByteArray>(cell), CodePage());
}

Cell TMemoField::TextToCell(const QString &text) const
{
    // Memos are encoded in the dataset's code page, like string fields.
    return encodeToCodePage(text, CodePage());
}

void TBytesField::CheckSize(const Cell &cell) const
{
    const QByteArray *bytes = std::get_if<QByteArray>(&cell);
    // Size is a byte limit.
    if (bytes && Size() > 0 && bytes->size() > Size())
        throw EConvertError(QStringLiteral("%1 bytes do not fit into field '%2' of %3 bytes")
                                .arg(bytes->size())
                                .arg(DisplayLabel())
                                .arg(Size()));
}

// --- nested datasets --------------------------------------------------------

TDataSetField::TDataSetField(TComponent *owner)
    : TField(owner)
{ }

TDataSetField::~TDataSetField()
{
    // The nested dataset is deleted only when this field is its owner.
    if (m_nested && m_nested->Owner() == this)
        delete m_nested;
}

void TDataSetField::SetNestedDataSet(TDataSet *dataSet)
{
    if (m_nested == dataSet)
        return;
    if (m_nested) {
        // The back-pointer of the old nested dataset is cleared before it may be deleted.
        m_nested->m_parentField = nullptr;
        if (m_nested->Owner() == this)
            delete m_nested;
    }
    m_nested = dataSet;
    if (m_nested)
        m_nested->m_parentField = this;
}

OleVariant TDataSetField::CellToVariant(const Cell &) const
{
    // Nested records have no scalar value, so reads give null.
    return OleVariant::null();
}

Cell TDataSetField::VariantToCell(const OleVariant &value) const
{
    // Any write throws; nested records change only through the nested dataset.
    throw EDatabaseError(
        QStringLiteral("Field '%1' holds records: change them in its nested dataset")
            .arg(FieldName()));
}

QString TDataSetField::CellToText(const Cell &, bool) const
{
    return QStringLiteral("(DATASET)");
}

} // namespace plat
