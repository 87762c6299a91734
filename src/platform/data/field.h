#pragma once

#include "platform/components/component.h"
#include "platform/components/event.h"
#include "platform/core/olevariant.h"
#include "platform/data/recordstore.h"

#include <QDateTime>
#include <QPointer>

namespace plat {

class TDataSet;

//! A dataset operation that its state or contents do not allow.
class EDatabaseError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EDatabaseError"; }
};

enum TFieldType {
    ftUnknown,
    ftString,
    ftFixedChar,
    ftWideString,
    ftSmallint,
    ftInteger,
    ftWord,
    ftLargeint,
    ftFloat,
    ftCurrency,
    ftBCD,
    ftBoolean,
    ftDate,
    ftTime,
    ftDateTime,
    ftMemo,
    ftBlob,
    ftBytes,
    ftDataSet,
};

enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc };

//! A column of a dataset, described before the fields exist (in a packet or
//! by code); ChildDefs describe the records of a dataset field.
struct TFieldDef
{
    TFieldDef(QString name = {}, TFieldType type = ftString, int size = 0, bool required = false,
              QList<TFieldDef> childDefs = {})
        : Name(std::move(name))
        , DataType(type)
        , Size(size)
        , Required(required)
        , ChildDefs(std::move(childDefs))
    { }
    QString Name;
    TFieldType DataType = ftString;
    int Size = 0;
    bool Required = false;
    QList<TFieldDef> ChildDefs;
};

class TField;
//! OnGetText (field, text to fill, display text wanted).
using TFieldGetTextEvent = Event<TField *, QString &, bool>;
//! OnSetText (field, text typed).
using TFieldSetTextEvent = Event<TField *, const QString &>;
//! OnValidate and OnChange.
using TFieldNotifyEvent = Event<TField *>;

//! A field of a dataset: reads and writes one column of the active record.
//! Values are kept in the dataset's storage; the field only converts. A
//! value that does not convert raises EConvertError naming the field and
//! leaves the stored value as it was.
class TField : public TComponent
{
    Q_OBJECT
    Q_MOC_INCLUDE("platform/data/dataset.h")
    Q_PROPERTY(plat::TDataSet *DataSet READ DataSet WRITE SetDataSet)
    Q_PROPERTY(QString FieldName READ FieldName WRITE SetFieldName)
    Q_PROPERTY(int Index READ Index WRITE SetIndex)
    Q_PROPERTY(QString DisplayLabel READ DisplayLabel WRITE SetDisplayLabel)
    Q_PROPERTY(int DisplayWidth READ DisplayWidth WRITE SetDisplayWidth)
    Q_PROPERTY(bool Visible READ Visible WRITE SetVisible)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)
    Q_PROPERTY(bool Required READ Required WRITE SetRequired)
    Q_PROPERTY(int Size READ Size WRITE SetSize)
    Q_PROPERTY(QString EditMask READ EditMask WRITE SetEditMask)
    Q_PROPERTY(QString DisplayFormat READ DisplayFormat WRITE SetDisplayFormat)
    Q_PROPERTY(QString EditFormat READ EditFormat WRITE SetEditFormat)
    Q_PROPERTY(int FieldKind READ FieldKindValue WRITE SetFieldKindValue)
    Q_PROPERTY(QString KeyFields READ KeyFields WRITE SetKeyFields)
    Q_PROPERTY(QString LookupKeyFields READ LookupKeyFields WRITE SetLookupKeyFields)
    Q_PROPERTY(QString LookupResultField READ LookupResultField WRITE SetLookupResultField)
    Q_PROPERTY(plat::Method OnGetText READ getOnGetText WRITE setOnGetText)
    Q_PROPERTY(plat::Method OnSetText READ getOnSetText WRITE setOnSetText)
    Q_PROPERTY(plat::Method OnValidate READ getOnValidate WRITE setOnValidate)
    Q_PROPERTY(plat::Method OnChange READ getOnChange WRITE setOnChange)

public:
    explicit TField(TComponent *owner = nullptr);
    ~TField() override;

    //! Creates the field class of a data type (ftUnknown: none).
    static TField *create(TFieldType type, TComponent *owner);

    TDataSet *DataSet() const { return m_dataSet; }
    //! Joins a closed dataset (leaving the previous one); null leaves.
    void SetDataSet(TDataSet *dataSet);
    virtual TFieldType DataType() const = 0;
    //! Position among the dataset's fields.
    int Index() const;
    //! Moves the field to that position (clamped to the fields), also while
    //! the dataset is open; its data stays where it is.
    void SetIndex(int index);
    //! Gives the focus to the first control, through the dataset's data
    //! sources, that edits this field and can take it; nothing when none can.
    void FocusControl();

    QString FieldName() const { return m_fieldName; }
    void SetFieldName(const QString &name) { m_fieldName = name; }
    //! The label; the field name when none was set.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString &label);
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    int Size() const { return m_size; }
    void SetSize(int size) { m_size = size; }
    QString EditMask() const { return m_editMask; }
    void SetEditMask(const QString &mask) { m_editMask = mask; }
    QString DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString &format) { m_displayFormat = format; }
    QString EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString &format) { m_editFormat = format; }
    TFieldKind FieldKind() const { return m_fieldKind; }
    void SetFieldKind(TFieldKind kind) { m_fieldKind = kind; }
    //! A data or internal calculated field (stored with the record).
    bool IsStored() const { return m_fieldKind == fkData || m_fieldKind == fkInternalCalc; }
    //! Not calculated and not a lookup.
    bool IsDataField() const { return m_fieldKind == fkData; }

    //! Where a lookup field finds its value.
    TDataSet *LookupDataSet() const;
    void SetLookupDataSet(TDataSet *dataSet);
    //! Fields of this dataset (";"-separated) whose values are looked up.
    QString KeyFields() const { return m_keyFields; }
    void SetKeyFields(const QString &names) { m_keyFields = names; }
    //! Fields of the lookup dataset the KeyFields values are matched against.
    QString LookupKeyFields() const { return m_lookupKeyFields; }
    void SetLookupKeyFields(const QString &names) { m_lookupKeyFields = names; }
    //! The field of the lookup dataset whose value a lookup field shows.
    QString LookupResultField() const { return m_lookupResultField; }
    void SetLookupResultField(const QString &name) { m_lookupResultField = name; }

    //! The value; Null when the field is null.
    OleVariant Value() const;
    void SetValue(const OleVariant &value);
    OleVariant AsVariant() const { return Value(); }
    void SetAsVariant(const OleVariant &value) { SetValue(value); }
    virtual QString AsString() const;
    virtual void SetAsString(const QString &text);
    qint64 AsLargeInt() const;
    int AsInteger() const;
    void SetAsInteger(qint64 value) { SetValue(OleVariant(value)); }
    double AsFloat() const;
    void SetAsFloat(double value) { SetValue(OleVariant(value)); }
    Currency AsCurrency() const;
    bool AsBoolean() const;
    void SetAsBoolean(bool value) { SetValue(OleVariant(value)); }
    QDateTime AsDateTime() const;
    void SetAsDateTime(const QDateTime &value) { SetValue(OleVariant(value)); }

    //! Edit text: OnGetText with display false, otherwise the edit format.
    QString Text() const;
    //! Edit text typed by the user, fitted to the edit mask: OnSetText,
    //! otherwise parsed as edit text.
    void SetText(const QString &text);
    //! Display text: OnGetText with display true, otherwise the display format.
    QString DisplayText() const;
    //! Parses `text` as edit text (edit mask, edit format, grouped digits),
    //! without OnSetText.
    void SetEditText(const QString &text);
    //! `text` fitted to the edit mask as it is stored; EConvertError naming
    //! the field when it does not fit. An empty text stays empty.
    QString FitEditMask(const QString &text) const;

    bool IsNull() const;
    void Clear() { SetCell(Cell()); }
    //! Null, empty bytes or (for text) only blanks.
    bool IsBlank() const { return AsString().trimmed().isEmpty(); }

    //! How the value is kept in the record; dataset fields keep none.
    virtual CellKind StorageKind() const = 0;
    //! The stored value as this field reads it.
    const Cell &GetCell() const;
    //! Stores a value with the checks of an assignment (state, read-only,
    //! OnValidate) and tells OnChange and the data links.
    void SetCell(const Cell &cell);

    //! A variant of this field's type for a stored value.
    virtual OleVariant CellToVariant(const Cell &cell) const = 0;
    //! The stored form of a variant; EConvertError naming the field.
    virtual Cell VariantToCell(const OleVariant &value) const = 0;

    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;
    TFieldNotifyEvent OnValidate;
    TFieldNotifyEvent OnChange;
    PLAT_EVENT_ACCESSORS(OnGetText)
    PLAT_EVENT_ACCESSORS(OnSetText)
    PLAT_EVENT_ACCESSORS(OnValidate)
    PLAT_EVENT_ACCESSORS(OnChange)

protected:
    //! The text of a value: display or edit text without the text events.
    virtual QString CellToText(const Cell &cell, bool display) const;
    //! The value of a typed text; EConvertError naming the field.
    virtual Cell TextToCell(const QString &text) const;
    [[noreturn]] void ThrowConvert(const QString &text, const QString &what) const;
    //! Refuses an assigned value the field cannot hold (EConvertError naming
    //! the field); fetched values are never checked, so never cut.
    virtual void CheckSize(const Cell &cell) const { }
    //! The data code page of the dataset (936 without one).
    int CodePage() const;

private:
    friend class TDataSet;
    void layoutChanged();
    int FieldKindValue() const { return int(m_fieldKind); }
    void SetFieldKindValue(int kind) { m_fieldKind = TFieldKind(kind); }

    TDataSet *m_dataSet = nullptr;
    QString m_fieldName;
    QString m_displayLabel;
    int m_displayWidth = 0;
    bool m_visible = true;
    bool m_readOnly = false;
    bool m_required = false;
    int m_size = 0;
    QString m_editMask;
    QString m_displayFormat;
    QString m_editFormat;
    TFieldKind m_fieldKind = fkData;
    QPointer<TDataSet> m_lookupDataSet;
    QString m_keyFields;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    int m_column = -1; // store column of a stored field
    int m_slot = -1; // place in the dataset's record buffer, fixed while open
};

//! Text in the data code page. Size counts bytes in that code page, as the
//! server counts them: an assignment that needs more is refused, a fetched
//! value is kept whole.
class TStringField : public TField
{
    Q_OBJECT
public:
    explicit TStringField(TComponent *owner = nullptr);
    TFieldType DataType() const override { return ftString; }
    CellKind StorageKind() const override { return CellKind::Bytes; }
    //! The stored bytes in the data code page.
    QByteArray AsBytes() const;
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
    void CheckSize(const Cell &cell) const override;
};

//! A fixed-length text column.
class TFixedCharField : public TStringField
{
    Q_OBJECT
public:
    using TStringField::TStringField;
    TFieldType DataType() const override { return ftFixedChar; }
};

//! Unicode text; Size counts characters (UTF-16 units), checked as a
//! string field's bytes are.
class TWideStringField : public TStringField
{
    Q_OBJECT
public:
    using TStringField::TStringField;
    TFieldType DataType() const override { return ftWideString; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override { return VariantToCell(OleVariant(text)); }
    void CheckSize(const Cell &cell) const override;
};

//! Base of the number fields: display and edit formats ("#,##0.00").
class TNumericField : public TField
{
    Q_OBJECT
public:
    using TField::TField;

protected:
    //! The format that applies to a display or edit text.
    QString FormatFor(bool display) const;
    //! `text` without the thousands separators when the edit format groups digits.
    QString Ungrouped(const QString &text) const;
};

//! A 32-bit (or narrower) integer.
class TIntegerField : public TNumericField
{
    Q_OBJECT
public:
    explicit TIntegerField(TComponent *owner = nullptr);
    TFieldType DataType() const override { return ftInteger; }
    CellKind StorageKind() const override { return CellKind::Int; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
    qint64 m_min;
    qint64 m_max;
};

class TSmallintField : public TIntegerField
{
    Q_OBJECT
public:
    explicit TSmallintField(TComponent *owner = nullptr);
    TFieldType DataType() const override { return ftSmallint; }
};

class TWordField : public TIntegerField
{
    Q_OBJECT
public:
    explicit TWordField(TComponent *owner = nullptr);
    TFieldType DataType() const override { return ftWord; }
};

class TLargeintField : public TIntegerField
{
    Q_OBJECT
public:
    explicit TLargeintField(TComponent *owner = nullptr);
    TFieldType DataType() const override { return ftLargeint; }
};

class TFloatField : public TNumericField
{
    Q_OBJECT
public:
    using TNumericField::TNumericField;
    TFieldType DataType() const override { return ftFloat; }
    CellKind StorageKind() const override { return CellKind::Double; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
};

//! Money, kept exactly in ten-thousandths.
class TCurrencyField : public TFloatField
{
    Q_OBJECT
public:
    using TFloatField::TFloatField;
    TFieldType DataType() const override { return ftCurrency; }
    CellKind StorageKind() const override { return CellKind::Int; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
};

//! A decimal of up to four decimals, kept exactly.
class TBCDField : public TCurrencyField
{
    Q_OBJECT
public:
    using TCurrencyField::TCurrencyField;
    TFieldType DataType() const override { return ftBCD; }
};

class TBooleanField : public TField
{
    Q_OBJECT
    Q_PROPERTY(QString DisplayValues READ DisplayValues WRITE SetDisplayValues)
public:
    using TField::TField;
    TFieldType DataType() const override { return ftBoolean; }
    CellKind StorageKind() const override { return CellKind::Int; }
    //! "True text;False text"; "True;False" when empty.
    QString DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString &values) { m_displayValues = values; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;

private:
    QString m_displayValues;
};

//! Date and time as an OLE date.
class TDateTimeField : public TField
{
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return ftDateTime; }
    CellKind StorageKind() const override { return CellKind::Double; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
    //! What the type keeps of an OLE date (the whole day, the fraction, both).
    virtual double Trim(double oleDate) const { return oleDate; }
};

class TDateField : public TDateTimeField
{
    Q_OBJECT
public:
    using TDateTimeField::TDateTimeField;
    TFieldType DataType() const override { return ftDate; }

protected:
    double Trim(double oleDate) const override;
};

class TTimeField : public TDateTimeField
{
    Q_OBJECT
public:
    using TDateTimeField::TDateTimeField;
    TFieldType DataType() const override { return ftTime; }

protected:
    double Trim(double oleDate) const override;
};

//! Binary data; AsString gives the bytes as Latin-1 text.
class TBlobField : public TField
{
    Q_OBJECT
public:
    using TField::TField;
    TFieldType DataType() const override { return ftBlob; }
    CellKind StorageKind() const override { return CellKind::Bytes; }
    QByteArray AsBytes() const;
    void SetAsBytes(const QByteArray &bytes) { SetCell(bytes); }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
};

//! Long text in the data code page, never cut.
class TMemoField : public TBlobField
{
    Q_OBJECT
public:
    using TBlobField::TBlobField;
    TFieldType DataType() const override { return ftMemo; }
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;
    Cell TextToCell(const QString &text) const override;
};

//! Binary data of at most Size bytes.
class TBytesField : public TBlobField
{
    Q_OBJECT
public:
    using TBlobField::TBlobField;
    TFieldType DataType() const override { return ftBytes; }

protected:
    void CheckSize(const Cell &cell) const override;
};

//! The detail records of a record: a nested dataset that shows the records
//! belonging to the master's current record.
class TDataSetField : public TField
{
    Q_OBJECT
public:
    explicit TDataSetField(TComponent *owner = nullptr);
    ~TDataSetField() override;
    TFieldType DataType() const override { return ftDataSet; }
    CellKind StorageKind() const override { return CellKind::Int; }
    //! The nested dataset (created with the field, owned by it).
    TDataSet *NestedDataSet() const { return m_nested; }
    //! Uses `dataSet` as the nested dataset instead of the built-in one.
    void SetNestedDataSet(TDataSet *dataSet);
    OleVariant CellToVariant(const Cell &cell) const override;
    Cell VariantToCell(const OleVariant &value) const override;

protected:
    QString CellToText(const Cell &cell, bool display) const override;

private:
    friend class TDataSet;
    TDataSet *m_nested = nullptr;
};

//! Formats a number with a pattern of "#", "0", "," and "." ("#,##0.00");
//! an empty pattern gives the shortest text.
QString formatNumber(double value, const QString &pattern);

//! Cuts `bytes` to at most `size` bytes of code page `codePage` without
//! splitting a two-byte character.
QByteArray cutToSize(const QByteArray &bytes, int size, int codePage);

} // namespace plat
