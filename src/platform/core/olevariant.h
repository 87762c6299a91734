#pragma once

#include "platform/core/currency.h"
#include "platform/core/exception.h"
#include "platform/core/oledate.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <atomic>
#include <concepts>
#include <initializer_list>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>
#include <vector>

class QDebug;

namespace plat {

class AutomationObject;

//! Misuse of a variant array: not an array, a wrong number of indices, an
//! index out of bounds, bad bounds; also a circular by-reference chain.
class EVariantError : public Exception
{
public:
    using Exception::Exception;
    const char *className() const override { return "EVariantError"; }
};

namespace Internal {
//! Shared, reference-counted payload of strings, objects and arrays.
struct VariantBox
{
    std::atomic<int> ref { 1 };
    virtual ~VariantBox();
};

template<typename T>
concept CharacterType = std::is_same_v<T, char> || std::is_same_v<T, wchar_t> || std::is_same_v<
    T, char8_t> || std::is_same_v<T, char16_t> || std::is_same_v<T, char32_t>;

//! Integers a variant takes by value; characters and bool are no numbers here.
template<typename T>
concept VariantInteger = std::integral<T> && !std::is_same_v<T, bool> && !CharacterType<T>;
} // namespace Internal

//! The platform's variant: Empty, Null, booleans, integers, floats, currency,
//! dates, wide and ANSI strings, automation objects and arrays of variants,
//! by value or by reference. 16 bytes; strings, objects and arrays live out
//! of line and are shared between copies (arrays copy on write).
//!
//! Conversions follow the platform: Empty reads as 0, false, the empty text
//! and the zero date; Null reads as the empty text and refuses every other
//! conversion; booleans are the numbers -1 (True) and 0 (False); floats turn
//! into integers rounded half to even. A failed conversion throws
//! EConvertError ("Could not convert variant of type (Null) into type (Integer)").
//!
//! A by-reference variant (byRef) refers to another variant that must outlive
//! it: every read reads the target, assignThrough, setElement and redim write
//! the target, while plain assignment replaces the reference itself. A copy of
//! a reference is a reference to the same target (argument lists stay lists
//! of references); deref() gives the value to keep.
class OleVariant
{
public:
    enum class Kind : quint8 {
        Empty,
        Null,
        Boolean,
        Byte,
        SmallInt,
        Integer,
        Word,
        LongWord,
        Int64,
        Single,
        Double,
        Currency,
        Date,
        WideString,
        AnsiString,
        Dispatch,
        Array,
    };

    //! Inclusive bounds of one array dimension; high = low - 1 makes it empty.
    struct Bounds
    {
        int low = 0;
        int high = -1;
        friend bool operator==(const Bounds &, const Bounds &) = default;
    };

    //! Empty (unassigned).
    OleVariant() noexcept { m_data.u = 0; }
    OleVariant(bool value) noexcept
        : m_type(quint8(Kind::Boolean))
    {
        m_data.b = value;
    }
    //! Integer kind by size and sign: 8-bit unsigned Byte, 8/16-bit signed
    //! SmallInt, 16-bit unsigned Word, 32-bit Integer / LongWord, 64-bit Int64
    //! (an unsigned 64-bit value above the Int64 range throws EConvertError).
    template<Internal::VariantInteger T> OleVariant(T value)
    {
        if constexpr (sizeof(T) == 1 && std::is_unsigned_v<T>)
            m_type = quint8(Kind::Byte);
        else if constexpr (sizeof(T) <= 2 && std::is_signed_v<T>)
            m_type = quint8(Kind::SmallInt);
        else if constexpr (sizeof(T) == 2)
            m_type = quint8(Kind::Word);
        else if constexpr (sizeof(T) == 4 && std::is_signed_v<T>)
            m_type = quint8(Kind::Integer);
        else if constexpr (sizeof(T) == 4)
            m_type = quint8(Kind::LongWord);
        else {
            static_assert(sizeof(T) == 8);
            if constexpr (std::is_unsigned_v<T>) {
                if (value > T(std::numeric_limits<qint64>::max()))
                    throwUnsignedOverflow();
            }
            m_type = quint8(Kind::Int64);
        }
        m_data.i = qint64(value);
    }
    OleVariant(float value) noexcept
        : m_type(quint8(Kind::Single))
    {
        m_data.u = 0;
        m_data.f = value;
    }
    OleVariant(double value) noexcept
        : m_type(quint8(Kind::Double))
    {
        m_data.d = value;
    }
    OleVariant(Currency value) noexcept
        : m_type(quint8(Kind::Currency))
    {
        m_data.i = value.raw();
    }
    //! WideString.
    OleVariant(const QString &text);
    //! WideString of UTF-8 text.
    OleVariant(const char *utf8);
    //! Date at midnight; Null for a null or invalid date.
    OleVariant(QDate date);
    //! Date with time of day (wall-clock fields); Null for a null or invalid date-time.
    OleVariant(const QDateTime &dateTime);
    //! Dispatch; Empty for a null pointer.
    OleVariant(std::shared_ptr<AutomationObject> object);
    // Bytes have a code page: fromAnsi says which.
    OleVariant(const QByteArray &) = delete;
    // Any other pointer would silently become a boolean.
    template<typename T>
    requires(!std::is_same_v<std::remove_cv_t<T>, char>) OleVariant(T *)
    = delete;

    OleVariant(const OleVariant &other) noexcept
        : m_data(other.m_data)
        , m_type(other.m_type)
    {
        if (isBoxed())
            m_data.box->ref.fetch_add(1, std::memory_order_relaxed);
    }
    OleVariant(OleVariant &&other) noexcept
        : m_data(other.m_data)
        , m_type(other.m_type)
    {
        other.m_type = quint8(Kind::Empty);
        other.m_data.u = 0;
    }
    OleVariant &operator=(const OleVariant &other) noexcept
    {
        OleVariant copy(other);
        swap(copy);
        return *this;
    }
    OleVariant &operator=(OleVariant &&other) noexcept
    {
        OleVariant moved(std::move(other));
        swap(moved);
        return *this;
    }
    ~OleVariant()
    {
        if (isBoxed())
            release();
    }
    void swap(OleVariant &other) noexcept
    {
        std::swap(m_data, other.m_data);
        std::swap(m_type, other.m_type);
    }

    //! Null (a known absence of a value).
    static OleVariant null();
    //! Empty (unassigned).
    static OleVariant empty() { return {}; }
    //! Currency of an amount.
    static OleVariant currency(Currency value) { return OleVariant(value); }
    //! AnsiString: bytes of a code page (plat::CodePage numbers).
    static OleVariant fromAnsi(const QByteArray &bytes, int codePage);
    //! Date of an OLE date value.
    static OleVariant fromOleDate(double oleDate);
    //! A reference to `target`, which must outlive it; a reference to a
    //! reference refers to the final target.
    static OleVariant byRef(OleVariant &target);
    //! An array of Empty elements with the given bounds, one entry per dimension.
    static OleVariant createArray(const QList<Bounds> &bounds);
    //! An array with the given bounds holding `elements` in storage order (the
    //! first index varying fastest); EVariantError when their number differs.
    static OleVariant createArray(const QList<Bounds> &bounds, std::vector<OleVariant> elements);
    //! A one-dimensional array with bounds 0..n-1 holding the values.
    static OleVariant arrayOf(std::initializer_list<OleVariant> values);
    //! A one-dimensional array with bounds 0..n-1 holding the values.
    static OleVariant fromList(const QList<OleVariant> &values);
    //! As fromList, taking the values over.
    static OleVariant fromList(QList<OleVariant> &&values);

    //! The kind of the value read (the target's kind for a reference).
    Kind kind() const { return Kind(deref().m_type); }
    //! English name of a kind, as error messages print it ("Integer").
    static QString kindName(Kind kind);
    QString kindName() const { return kindName(kind()); }
    bool isEmpty() const { return kind() == Kind::Empty; }
    bool isNull() const { return kind() == Kind::Null; }
    //! Empty or Null.
    bool isBlank() const { return kind() <= Kind::Null; }
    bool isArray() const { return kind() == Kind::Array; }
    bool isByRef() const { return m_type == ByRefType; }
    //! An integer, float or currency kind (neither Boolean nor Date).
    bool isNumeric() const;
    //! WideString or AnsiString.
    bool isString() const;
    //! Dispatch: holds an automation object.
    bool isObject() const { return kind() == Kind::Dispatch; }

    //! The variant a reference refers to; the variant itself otherwise.
    const OleVariant &deref() const { return m_type == ByRefType ? derefChain() : *this; }
    //! Writes the value into the target of a reference, or into this variant
    //! when it is none. The value stored is never itself a reference.
    void assignThrough(const OleVariant &value);

    //! Number of array dimensions; 0 for a non-array.
    int dimCount() const;
    //! Low bound of dimension `dim`, counted from 1; EVariantError when there is none.
    int lowBound(int dim) const;
    //! High bound of dimension `dim`, counted from 1; EVariantError when there is none.
    int highBound(int dim) const;
    //! Number of elements of a one-dimensional array, or of all dimensions together.
    qsizetype elementCount() const;
    //! Element of a one-dimensional array; EVariantError out of bounds.
    OleVariant element(int index) const;
    //! Element of a two-dimensional array; EVariantError out of bounds.
    OleVariant element(int index1, int index2) const;
    //! Element by one index per dimension; EVariantError out of bounds.
    OleVariant element(const QList<int> &indices) const;
    //! Sets an element of a one-dimensional array (the value read, never a reference).
    void setElement(int index, const OleVariant &value);
    //! Sets an element of a two-dimensional array (the value read, never a reference).
    void setElement(int index1, int index2, const OleVariant &value);
    //! Sets an element by one index per dimension.
    void setElement(const QList<int> &indices, const OleVariant &value);
    //! Changes the high bound of the last dimension, keeping the elements
    //! that stay inside; new elements are Empty.
    void redim(int newHighBound);
    //! The elements of a one-dimensional array in index order; EVariantError otherwise.
    QList<OleVariant> toList() const;
    //! The elements of an array in storage order (the first index varying
    //! fastest), valid while the array is unchanged; EVariantError otherwise.
    std::span<const OleVariant> elements() const;

    //! Text: integers plain, floats in their shortest round-trip form
    //! ("0.1", "1E20"), currency as decimals, booleans "True"/"False", dates
    //! "YYYY/MM/DD", "YYYY/MM/DD hh:mm:ss" with a time, "hh:mm:ss" for a time
    //! alone, ANSI text decoded by its code page, Empty and Null "".
    QString toString() const;
    //! As toString, but Null throws EConvertError.
    QString toStringStrict() const;
    //! 32-bit integer; text may be an integer or a decimal number.
    int toInt() const;
    qint64 toInt64() const;
    double toDouble() const;
    //! Numbers are true when not 0; text "True"/"False" (any case) or a number.
    bool toBool() const;
    Currency toCurrency() const;
    //! OLE date value; text "YYYY/MM/DD" or "YYYY-MM-DD" with an optional
    //! " hh:mm[:ss[.zzz]]", a time "hh:mm[:ss]" alone, or a number of days.
    double toOleDate() const;
    //! Date-time of toOleDate().
    QDateTime toDateTime() const;
    //! Bytes in a code page: ANSI text of that code page as stored, other
    //! values encoded from toString().
    QByteArray toAnsi(int codePage) const;
    //! Code page of an AnsiString; -1 for any other kind.
    int ansiCodePage() const;
    //! The automation object of a Dispatch; EConvertError for other kinds.
    std::shared_ptr<AutomationObject> toObject() const;

    //! Equality: numbers of every kind (Boolean, Date included) by value,
    //! text by text, a number and a text by the text's number (a Date with a
    //! date text); Null equals only Null; Empty equals Empty, the empty text
    //! and the number 0; arrays by bounds and elements; objects by identity.
    friend bool operator==(const OleVariant &a, const OleVariant &b);
    //! Order for sorting, -1, 0 or 1: Null first, then Empty, then numbers by
    //! value, then texts (ordinal), arrays and objects; a number and a text
    //! that reads as a number compare as numbers.
    int compare(const OleVariant &other) const;

    friend QDebug operator<<(QDebug debug, const OleVariant &value);

private:
    static constexpr quint8 ByRefType = 0xff;

    bool isBoxed() const { return m_type >= quint8(Kind::WideString) && m_type != ByRefType; }
    void release() noexcept;
    const OleVariant &derefChain() const;
    OleVariant &derefMutable();
    [[noreturn]] static void throwUnsignedOverflow();

    friend struct OleVariantAccess;

    union Data {
        bool b;
        qint64 i;
        quint64 u;
        float f;
        double d;
        Internal::VariantBox *box;
        OleVariant *ref;
    } m_data;
    quint8 m_type = quint8(Kind::Empty);
};

inline void swap(OleVariant &a, OleVariant &b) noexcept
{
    a.swap(b);
}

} // namespace plat

Q_DECLARE_TYPEINFO(plat::OleVariant::Bounds, Q_PRIMITIVE_TYPE);
Q_DECLARE_TYPEINFO(plat::OleVariant, Q_RELOCATABLE_TYPE);
