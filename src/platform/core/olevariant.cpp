/*
 * Implements OleVariant as a 16-byte tagged value. Numbers, booleans and dates sit in the inline
 * union, while text, code-page text, automation objects and arrays sit in heap boxes shared
 * through an atomic reference count that release() drops. A by-reference variant holds a pointer
 * to another variant, and the accessors first follow it with deref(). Arrays keep their elements
 * in one vector addressed by offsetOf, and a box that is shared is copied before a write.
 * Conversions switch on the dereferenced kind and throw EConvertError; equality and ordering rank
 * kinds and read text as a number when the other side is one.
 */
#include "platform/core/olevariant.h"

#include "platform/core/codepage.h"
#include "platform/remote/automation.h"

#include <QDebug>

#include <charconv>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace plat {

static_assert(sizeof(OleVariant) == 16, "a dataset holds millions of variants");

namespace Internal {
VariantBox::~VariantBox() = default;
} // namespace Internal

// Lets the helpers below read the representation without widening the class.
struct OleVariantAccess
{
    static const OleVariant::Data &data(const OleVariant &v) { return v.m_data; }
    // Callers wrap each new box at once, before filling it, so the box already belongs to a
    // variant if a later step throws.
    static OleVariant boxed(OleVariant::Kind kind, Internal::VariantBox *box)
    {
        OleVariant v;
        v.m_type = quint8(kind);
        v.m_data.box = box;
        return v;
    }
    static void setElement(OleVariant &self, const int *indices, qsizetype count,
                           const OleVariant &value);
};

// Named, not local to this file: variants cross from one shared object to
// another (module libraries, the host's manager), and each of them carries
// this code; one named type is the same type in all of them.
namespace Internal {

// UTF-16 text of a WideString variant, read through textOf.
struct TextBox final : Internal::VariantBox
{
    explicit TextBox(const QString &t)
        : text(t)
    { }
    QString text;
};

// Bytes kept as given, with their code page. textOf decodes them on every read, and toAnsi returns
// them unchanged when asked for the same page.
struct AnsiBox final : Internal::VariantBox
{
    AnsiBox(const QByteArray &b, int cp)
        : bytes(b)
        , codePage(cp)
    { }
    QByteArray bytes;
    int codePage;
};

// Shares ownership of the object; == and compare match objects by this pointer.
struct ObjectBox final : Internal::VariantBox
{
    explicit ObjectBox(std::shared_ptr<AutomationObject> o)
        : object(std::move(o))
    { }
    std::shared_ptr<AutomationObject> object;
};

// Elements are stored with the first index varying fastest, so growing the
// last dimension only appends.
struct ArrayBox final : Internal::VariantBox
{
    // One low..high pair per dimension; the element count is the product of their lengths.
    std::vector<OleVariant::Bounds> bounds;
    std::vector<OleVariant> elements;
};

} // namespace Internal

namespace {

using Kind = OleVariant::Kind;
using Bounds = OleVariant::Bounds;
using A = OleVariantAccess;
using Internal::AnsiBox;
using Internal::ArrayBox;
using Internal::ObjectBox;
using Internal::TextBox;

// createArray accepts 1 to this many dimensions.
constexpr int MaxDimensions = 64;
// derefChain follows at most this many references before treating the chain as a cycle.
constexpr int MaxReferenceHops = 16;

// These casts check no kind: callers must test kind() first, or the box is read as the wrong type.
const TextBox &textBox(const OleVariant &v)
{
    return *static_cast<const TextBox *>(A::data(v).box);
}
const AnsiBox &ansiBox(const OleVariant &v)
{
    return *static_cast<const AnsiBox *>(A::data(v).box);
}
const ObjectBox &objectBox(const OleVariant &v)
{
    return *static_cast<const ObjectBox *>(A::data(v).box);
}
const ArrayBox &arrayBox(const OleVariant &v)
{
    return *static_cast<const ArrayBox *>(A::data(v).box);
}

[[noreturn]] void throwCast(Kind from, const char *to, const QString &reason = {})
{
    // Converting Null to Int64 reads "Could not convert variant of type (Null) into type (Int64)",
    // with ": reason" appended when a reason is given.
    QString message = QStringLiteral("Could not convert variant of type (%1) into type (%2)")
                          .arg(OleVariant::kindName(from), QLatin1String(to));
    if (!reason.isEmpty())
        message += QStringLiteral(": ") + reason;
    throw EConvertError(message);
}

bool isIntegerKind(Kind k)
{
    // Relies on the integer kinds lying contiguously from Byte to Int64 in Kind; all of them keep
    // their value in the union's i.
    return k >= Kind::Byte && k <= Kind::Int64;
}

// ---- text ---------------------------------------------------------------

QString decodeAnsi(const QByteArray &bytes, int codePage)
{
    return decodeFromCodePage(bytes, codePage);
}

QString textOf(const OleVariant &v)
{
    // Only valid for WideString and AnsiString; ANSI bytes are decoded with their own code page on
    // every call.
    if (v.kind() == Kind::AnsiString)
        return decodeAnsi(ansiBox(v).bytes, ansiBox(v).codePage);
    return textBox(v).text;
}

std::optional<qint64> parseInt64(QStringView text)
{
    bool ok = false;
    // Decimal only, after trimming: "12.0" or "1e3" fail here, and the callers then fall through
    // to parseDouble.
    const qint64 value = text.trimmed().toLongLong(&ok, 10);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<double> parseDouble(QStringView text)
{
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

std::optional<bool> parseBoolWord(QStringView text)
{
    // Only "True" and "False" in any case; anything else is left for the numeric parsers.
    const QStringView t = text.trimmed();
    if (t.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    return std::nullopt;
}

// Shortest text that reads back to the same value; fixed notation from
// 0.00001 up to 15 integer digits, "1.5E20" style outside.
template<typename F> QString floatText(F value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");

    // Starts from the shortest round-trip scientific form. For example, 1234.5 becomes
    // "1.2345e+03", with digits "12345" and exponent 3, and four integer digits then give
    // "1234.5". 100 gives digits "1" padded to "100", 0.00012 gives "0.00012", and 1e15 leaves the
    // fixed range and prints "1E15". With F = float the digits are float's shortest, so a Single
    // 0.1 prints "0.1".
    char buf[64];
    const auto result = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view s(buf, size_t(result.ptr - buf));
    const bool negative = s.front() == '-';
    if (negative)
        s.remove_prefix(1);
    const size_t e = s.find('e');
    std::string digits;
    for (char c : s.substr(0, e))
        if (c != '.')
            digits += c;
    const int exponent = std::stoi(std::string(s.substr(e + 1)));

    std::string out = negative ? "-" : "";
    if (exponent >= -5 && exponent < 15) {
        if (exponent < 0) {
            out += "0." + std::string(size_t(-exponent - 1), '0') + digits;
        } else {
            const size_t intDigits = size_t(exponent) + 1;
            if (digits.size() <= intDigits) {
                out += digits + std::string(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits) + '.' + digits.substr(intDigits);
            }
        }
    } else {
        out += digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        out += 'E' + std::to_string(exponent);
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

QString dateText(double oleDate)
{
    if (auto text = oleDateText(oleDate))
        return *std::move(text);
    // Dates outside the years tryFromOleDate accepts have no text, and the throw names Date as the
    // source kind.
    throwCast(Kind::Date, "WideString", QStringLiteral("date out of range"));
}

// ---- numbers ------------------------------------------------------------

std::optional<qint64> roundToInt64(double value)
{
    const double r = std::nearbyint(value); // ties to even, as the platform rounds
    // The negated test also refuses NaN, whose comparisons are all false. 2^63 itself is excluded
    // because qint64 stops one below it. Example: 2.5 gives 2 and 3.5 gives 4.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        return std::nullopt;
    return qint64(r);
}

// A value as a number for comparison: integers and currency stay exact.
struct Number
{
    // Int and Cur keep their value in i, Cur as the raw scaled currency; Dbl uses d.
    enum Type { Int, Cur, Dbl } type = Int;
    qint64 i = 0;
    double d = 0;
};

// Boolean true counts as -1. Kinds that are not numbers give the default Int 0, the same value ==
// compares Empty against.
Number numberOf(const OleVariant &v)
{
    const auto &data = A::data(v);
    switch (v.kind()) {
    case Kind::Boolean:
        return { Number::Int, data.b ? -1 : 0, 0 };
    case Kind::Single:
        return { Number::Dbl, 0, double(data.f) };
    case Kind::Double:
    case Kind::Date:
        return { Number::Dbl, 0, data.d };
    case Kind::Currency:
        return { Number::Cur, data.i, 0 };
    default:
        if (isIntegerKind(v.kind()))
            return { Number::Int, data.i, 0 };
        return {};
    }
}

template<typename T> int threeWay(T a, T b)
{
    return a < b ? -1 : (b < a ? 1 : 0);
}

int compareNumbers(const Number &a, const Number &b)
{
    // Int against Cur: the integer is scaled by Currency::Scale in 128 bits, which cannot
    // overflow, and compared with the raw value, so Integer 3 equals Currency 3.
    if (a.type != Number::Dbl && b.type != Number::Dbl) {
        if (a.type == b.type)
            return threeWay(a.i, b.i);
        const __int128 x = a.type == Number::Int ? __int128(a.i) * Currency::Scale : a.i;
        const __int128 y = b.type == Number::Int ? __int128(b.i) * Currency::Scale : b.i;
        return threeWay(x, y);
    }
    // Integers through long double stay exact; currency reads as the double
    // it converts to, so Currency 0.3 equals the double 0.3.
    auto wide = [](const Number &n) -> long double {
        switch (n.type) {
        case Number::Int:
            return n.i;
        case Number::Cur:
            return double(n.i) / double(Currency::Scale);
        case Number::Dbl:
            break;
        }
        return n.d;
    };
    const long double x = wide(a);
    const long double y = wide(b);
    const bool xNan = std::isnan(x);
    const bool yNan = std::isnan(y);
    // NaN orders below every number and equals another NaN: threeWay(false, true) is -1 and
    // threeWay(false, false) is 0.
    if (xNan || yNan)
        return threeWay(!xNan, !yNan);
    return threeWay(x, y);
}

// ---- comparison ---------------------------------------------------------

enum class Rank { Null, Empty, Number, Text, Array, Object };

// The Rank order is compare's order across kinds: Null, Empty, numbers, text, arrays, objects.
// Boolean, Date, Currency, both floats and the integers all rank as numbers.
Rank rankOf(Kind k)
{
    switch (k) {
    case Kind::Null:
        return Rank::Null;
    case Kind::Empty:
        return Rank::Empty;
    case Kind::WideString:
    case Kind::AnsiString:
        return Rank::Text;
    case Kind::Array:
        return Rank::Array;
    case Kind::Dispatch:
        return Rank::Object;
    default:
        return Rank::Number;
    }
}

// Reads a text the way the number on the other side wants it read.
std::optional<Number> numberFromText(const QString &text, Kind numberKind)
{
    // The number's kind picks the reading. A Date tries date text first, a Boolean tries
    // True/False, and a Currency tries exact currency text before double. Every kind accepts
    // integer and double text, so Currency 0.3 compared with "0.3" stays exact.
    if (numberKind == Kind::Date) {
        if (const auto d = parseOleDateText(text))
            return Number { Number::Dbl, 0, *d };
    }
    if (numberKind == Kind::Boolean) {
        if (const auto b = parseBoolWord(text))
            return Number { Number::Int, *b ? -1 : 0, 0 };
    }
    if (const auto i = parseInt64(text))
        return Number { Number::Int, *i, 0 };
    if (numberKind == Kind::Currency) {
        if (const auto c = Currency::fromString(text))
            return Number { Number::Cur, c->raw(), 0 };
    }
    if (const auto d = parseDouble(text))
        return Number { Number::Dbl, 0, *d };
    return std::nullopt;
}

int compareArrays(const ArrayBox &a, const ArrayBox &b)
{
    // Arrays order first by dimension count, then by each dimension's low bound and then its high
    // bound. Equal bounds mean equal element counts, so b.elements has an element for each n.
    if (a.bounds.size() != b.bounds.size())
        return threeWay(a.bounds.size(), b.bounds.size());
    for (size_t k = 0; k < a.bounds.size(); ++k) {
        if (a.bounds[k].low != b.bounds[k].low)
            return threeWay(a.bounds[k].low, b.bounds[k].low);
        if (a.bounds[k].high != b.bounds[k].high)
            return threeWay(a.bounds[k].high, b.bounds[k].high);
    }
    for (size_t n = 0; n < a.elements.size(); ++n) {
        if (const int c = a.elements[n].compare(b.elements[n]))
            return c;
    }
    return 0;
}

// ---- arrays -------------------------------------------------------------

qint64 lengthOf(const Bounds &b)
{
    // Computed in 64 bits so bounds near the int limits do not overflow; high = low - 1 gives an
    // empty dimension.
    return qint64(b.high) - qint64(b.low) + 1;
}

qsizetype countElements(const std::vector<Bounds> &bounds)
{
    // An empty bounds list gives 1. Each length is at most 2^32 and the running count at most
    // INT_MAX before multiplying, so the product fits in qint64 until it is checked.
    qint64 count = 1;
    for (const Bounds &b : bounds) {
        const qint64 length = lengthOf(b);
        if (length < 0) {
            throw EVariantError(
                QStringLiteral("Invalid variant array bounds [%1..%2]").arg(b.low).arg(b.high));
        }
        count *= length;
        if (count > std::numeric_limits<int>::max())
            throw EVariantError(QStringLiteral("Variant array too large"));
    }
    return qsizetype(count);
}

QString boundsText(const std::vector<Bounds> &bounds)
{
    QStringList parts;
    for (const Bounds &b : bounds)
        parts << QStringLiteral("%1..%2").arg(b.low).arg(b.high);
    // Example: "[0..9, 1..3]".
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

const ArrayBox &requireArray(const OleVariant &v)
{
    if (v.kind() != Kind::Array)
        throw EVariantError(QStringLiteral("Variant is not an array"));
    return arrayBox(v);
}

qsizetype offsetOf(const ArrayBox &box, const int *indices, qsizetype count)
{
    if (size_t(count) != box.bounds.size()) {
        throw EVariantError(QStringLiteral("Variant array has %1 dimension(s), %2 index(es) given")
                                .arg(box.bounds.size())
                                .arg(count));
    }
    // The first index varies fastest, and stride is the product of the earlier dimensions'
    // lengths. For bounds [0..2, 1..4] and indices (2, 3) the offset is 2·1 + (3−1)·3 = 8.
    qint64 offset = 0;
    qint64 stride = 1;
    for (qsizetype k = 0; k < count; ++k) {
        const Bounds &b = box.bounds[size_t(k)];
        if (indices[k] < b.low || indices[k] > b.high) {
            throw EVariantError(
                QStringLiteral("Variant array index %1 out of bounds [%2..%3] of dimension %4")
                    .arg(indices[k])
                    .arg(b.low)
                    .arg(b.high)
                    .arg(k + 1));
        }
        offset += (qint64(indices[k]) - b.low) * stride;
        stride *= lengthOf(b);
    }
    return qsizetype(offset);
}

} // namespace

// ---- OleVariant: construction -------------------------------------------

OleVariant::OleVariant(const QString &text)
    : m_type(quint8(Kind::WideString))
{
    m_data.box = new TextBox(text);
}

OleVariant::OleVariant(const char *utf8)
    : OleVariant(QString::fromUtf8(utf8))
{ }

OleVariant::OleVariant(QDate date)
{
    // The union is cleared before the type is chosen; an invalid date becomes Null, not Empty.
    m_data.u = 0;
    if (!date.isValid()) {
        m_type = quint8(Kind::Null);
        return;
    }
    m_type = quint8(Kind::Date);
    m_data.d = plat::toOleDate(date);
}

OleVariant::OleVariant(const QDateTime &dateTime)
{
    m_data.u = 0;
    if (!dateTime.isValid()) {
        m_type = quint8(Kind::Null);
        return;
    }
    m_type = quint8(Kind::Date);
    m_data.d = plat::toOleDate(dateTime);
}

OleVariant::OleVariant(std::shared_ptr<AutomationObject> object)
{
    m_data.u = 0;
    // A null pointer gets no box, and the type is not set to Dispatch.
    if (object) {
        m_data.box = new ObjectBox(std::move(object));
        m_type = quint8(Kind::Dispatch);
    }
}

void OleVariant::release() noexcept
{
    // The last owner deletes the box; acq_rel orders every other owner's writes before that
    // delete.
    if (m_data.box->ref.fetch_sub(1, std::memory_order_acq_rel) == 1)
        delete m_data.box;
}

void OleVariant::throwUnsignedOverflow()
{
    throw EConvertError(QStringLiteral("Unsigned value out of the Int64 range"));
}

OleVariant OleVariant::null()
{
    OleVariant v;
    v.m_type = quint8(Kind::Null);
    return v;
}

OleVariant OleVariant::fromAnsi(const QByteArray &bytes, int codePage)
{
    return A::boxed(Kind::AnsiString, new AnsiBox(bytes, codePage));
}

// There is no range check: a value outside years 100..9999 is stored and fails only when turned
// into text or a QDateTime.
OleVariant OleVariant::fromOleDate(double oleDate)
{
    OleVariant v;
    v.m_type = quint8(Kind::Date);
    v.m_data.d = oleDate;
    return v;
}

OleVariant OleVariant::byRef(OleVariant &target)
{
    OleVariant v;
    v.m_type = ByRefType;
    // Points at the end of target's chain, so references do not stack. Only a plain pointer is
    // stored, so target must outlive the reference.
    v.m_data.ref = &target.derefMutable();
    return v;
}

OleVariant OleVariant::createArray(const QList<Bounds> &bounds)
{
    if (bounds.isEmpty() || bounds.size() > MaxDimensions) {
        throw EVariantError(
            QStringLiteral("A variant array needs 1 to %1 dimensions").arg(MaxDimensions));
    }
    // Wrapped before countElements and the resize, either of which can throw, so the box always
    // has an owner.
    auto *box = new ArrayBox;
    OleVariant v = A::boxed(Kind::Array, box);
    box->bounds.assign(bounds.begin(), bounds.end());
    box->elements.resize(size_t(countElements(box->bounds)));
    return v;
}

OleVariant OleVariant::createArray(const QList<Bounds> &bounds, std::vector<OleVariant> elements)
{
    if (bounds.isEmpty() || bounds.size() > MaxDimensions) {
        throw EVariantError(
            QStringLiteral("A variant array needs 1 to %1 dimensions").arg(MaxDimensions));
    }
    // The elements given are the storage: no second one is allocated.
    auto *box = new ArrayBox;
    OleVariant v = A::boxed(Kind::Array, box);
    box->bounds.assign(bounds.begin(), bounds.end());
    const qsizetype count = countElements(box->bounds);
    if (qsizetype(elements.size()) != count) {
        throw EVariantError(QStringLiteral("A variant array of %1 elements cannot hold %2")
                                .arg(count)
                                .arg(elements.size()));
    }
    // References in the given vector are replaced by copies of their targets, so the array holds
    // no ByRef element; arrayOf and fromList do the same through deref().
    for (OleVariant &e : elements) {
        if (e.isByRef())
            e = OleVariant(e.deref());
    }
    box->elements = std::move(elements);
    return v;
}

OleVariant OleVariant::arrayOf(std::initializer_list<OleVariant> values)
{
    auto *box = new ArrayBox;
    OleVariant v = A::boxed(Kind::Array, box);
    // An empty list gives bounds 0..-1 and no elements.
    box->bounds = { Bounds { 0, int(values.size()) - 1 } };
    box->elements.reserve(values.size());
    for (const OleVariant &value : values)
        box->elements.push_back(value.deref());
    return v;
}

OleVariant OleVariant::fromList(const QList<OleVariant> &values)
{
    // Bounds are ints, so a longer list cannot be described.
    if (values.size() > std::numeric_limits<int>::max())
        throw EVariantError(QStringLiteral("Variant array too large"));
    auto *box = new ArrayBox;
    OleVariant v = A::boxed(Kind::Array, box);
    box->bounds = { Bounds { 0, int(values.size()) - 1 } };
    box->elements.reserve(size_t(values.size()));
    for (const OleVariant &value : values)
        box->elements.push_back(value.deref());
    return v;
}

OleVariant OleVariant::fromList(QList<OleVariant> &&values)
{
    if (values.size() > std::numeric_limits<int>::max())
        throw EVariantError(QStringLiteral("Variant array too large"));
    auto *box = new ArrayBox;
    OleVariant v = A::boxed(Kind::Array, box);
    box->bounds = { Bounds { 0, int(values.size()) - 1 } };
    box->elements.reserve(size_t(values.size()));
    // Iterating for writing detaches a list shared with others first.
    for (OleVariant &value : values)
        box->elements.push_back(value.isByRef() ? OleVariant(value.deref()) : std::move(value));
    // The list is left empty, not holding moved-from elements.
    values.clear();
    return v;
}

// ---- OleVariant: kinds and references -----------------------------------

QString OleVariant::kindName(Kind kind)
{
    switch (kind) {
    case Kind::Empty:
        return QStringLiteral("Empty");
    case Kind::Null:
        return QStringLiteral("Null");
    case Kind::Boolean:
        return QStringLiteral("Boolean");
    case Kind::Byte:
        return QStringLiteral("Byte");
    case Kind::SmallInt:
        return QStringLiteral("SmallInt");
    case Kind::Integer:
        return QStringLiteral("Integer");
    case Kind::Word:
        return QStringLiteral("Word");
    case Kind::LongWord:
        return QStringLiteral("LongWord");
    case Kind::Int64:
        return QStringLiteral("Int64");
    case Kind::Single:
        return QStringLiteral("Single");
    case Kind::Double:
        return QStringLiteral("Double");
    case Kind::Currency:
        return QStringLiteral("Currency");
    case Kind::Date:
        return QStringLiteral("Date");
    case Kind::WideString:
        return QStringLiteral("WideString");
    case Kind::AnsiString:
        return QStringLiteral("AnsiString");
    case Kind::Dispatch:
        return QStringLiteral("Dispatch");
    case Kind::Array:
        return QStringLiteral("Array");
    }
    // Reached only for a type byte that matches no enumerator.
    return QStringLiteral("Unknown");
}

bool OleVariant::isNumeric() const
{
    const Kind k = kind();
    return k >= Kind::Byte && k <= Kind::Currency;
}

bool OleVariant::isString() const
{
    const Kind k = kind();
    return k == Kind::WideString || k == Kind::AnsiString;
}

const OleVariant &OleVariant::derefChain() const
{
    // byRef collapses chains, but a target may later be assigned a reference.
    const OleVariant *v = this;
    // Up to 16 hops are followed; a cycle such as A → B → A runs out of hops and throws
    // EVariantError instead of looping.
    for (int hops = 0; v->m_type == ByRefType; ++hops) {
        if (hops == MaxReferenceHops)
            throw EVariantError(QStringLiteral("Circular variant reference"));
        v = v->m_data.ref;
    }
    return *v;
}

OleVariant &OleVariant::derefMutable()
{
    return const_cast<OleVariant &>(deref());
}

void OleVariant::assignThrough(const OleVariant &value)
{
    // Copied first because value may be the target itself or share its box; deref() stores the
    // value a reference points at, not the reference.
    OleVariant copy = value.deref();
    derefMutable() = std::move(copy);
}

// ---- OleVariant: arrays -------------------------------------------------

int OleVariant::dimCount() const
{
    const OleVariant &v = deref();
    // Non-arrays report 0 dimensions instead of throwing.
    return v.kind() == Kind::Array ? int(arrayBox(v).bounds.size()) : 0;
}

int OleVariant::lowBound(int dim) const
{
    const ArrayBox &box = requireArray(deref());
    // Dimensions are numbered from 1.
    if (dim < 1 || size_t(dim) > box.bounds.size())
        throw EVariantError(QStringLiteral("Variant array has no dimension %1").arg(dim));
    return box.bounds[size_t(dim - 1)].low;
}

int OleVariant::highBound(int dim) const
{
    const ArrayBox &box = requireArray(deref());
    if (dim < 1 || size_t(dim) > box.bounds.size())
        throw EVariantError(QStringLiteral("Variant array has no dimension %1").arg(dim));
    return box.bounds[size_t(dim - 1)].high;
}

qsizetype OleVariant::elementCount() const
{
    return qsizetype(requireArray(deref()).elements.size());
}

OleVariant OleVariant::element(int index) const
{
    const ArrayBox &box = requireArray(deref());
    // Returns a copy; offsetOf checks both the index count and each bound.
    return box.elements[size_t(offsetOf(box, &index, 1))];
}

OleVariant OleVariant::element(int index1, int index2) const
{
    const ArrayBox &box = requireArray(deref());
    const int indices[] = { index1, index2 };
    return box.elements[size_t(offsetOf(box, indices, 2))];
}

OleVariant OleVariant::element(const QList<int> &indices) const
{
    const ArrayBox &box = requireArray(deref());
    return box.elements[size_t(offsetOf(box, indices.constData(), indices.size()))];
}

void OleVariantAccess::setElement(OleVariant &self, const int *indices, qsizetype count,
                                  const OleVariant &value)
{
    // Copied first: the value may be this array or one of its elements.
    OleVariant copy = value.deref();
    OleVariant &target = self.derefMutable();
    const qsizetype offset = offsetOf(requireArray(target), indices, count);
    // Copy on write: a box other variants hold is duplicated first, so they keep the old element.
    // Writing an array into itself also lands here, because copy holds a second reference.
    if (target.m_data.box->ref.load(std::memory_order_acquire) != 1) {
        const ArrayBox &shared = arrayBox(target);
        auto *box = new ArrayBox;
        OleVariant detached = boxed(Kind::Array, box);
        box->bounds = shared.bounds;
        box->elements = shared.elements;
        // Assigning the new holder drops this variant's reference to the shared box.
        target = std::move(detached);
    }
    static_cast<ArrayBox *>(target.m_data.box)->elements[size_t(offset)] = std::move(copy);
}

void OleVariant::setElement(int index, const OleVariant &value)
{
    A::setElement(*this, &index, 1, value);
}

void OleVariant::setElement(int index1, int index2, const OleVariant &value)
{
    const int indices[] = { index1, index2 };
    A::setElement(*this, indices, 2, value);
}

void OleVariant::setElement(const QList<int> &indices, const OleVariant &value)
{
    A::setElement(*this, indices.constData(), indices.size(), value);
}

void OleVariant::redim(int newHighBound)
{
    OleVariant &target = derefMutable();
    const ArrayBox &current = requireArray(target);
    std::vector<Bounds> bounds = current.bounds;
    // Only the last dimension changes. Because it varies slowest, resizing the vector keeps every
    // surviving element at its indices: [0..1, 0..2] redimmed to 4 keeps its six elements and
    // appends four.
    bounds.back().high = newHighBound;
    // Counted before anything changes, so invalid bounds throw with the array untouched.
    const qsizetype count = countElements(bounds);
    if (target.m_data.box->ref.load(std::memory_order_acquire) != 1) {
        auto *box = new ArrayBox;
        OleVariant detached = A::boxed(Kind::Array, box);
        // The shared box stays as it is; the new box copies only the elements the new size keeps,
        // and the resize below fills the rest.
        const size_t kept = std::min(size_t(count), current.elements.size());
        box->elements.assign(current.elements.begin(), current.elements.begin() + qsizetype(kept));
        target = std::move(detached);
    }
    auto *box = static_cast<ArrayBox *>(target.m_data.box);
    box->bounds = std::move(bounds);
    box->elements.resize(size_t(count));
}

QList<OleVariant> OleVariant::toList() const
{
    const ArrayBox &box = requireArray(deref());
    if (box.bounds.size() != 1)
        throw EVariantError(QStringLiteral("Variant array is not one-dimensional"));
    // Only one-dimensional arrays are accepted, so list positions follow the indices from the low
    // bound.
    return QList<OleVariant>(box.elements.begin(), box.elements.end());
}

std::span<const OleVariant> OleVariant::elements() const
{
    const ArrayBox &box = requireArray(deref());
    // The span points into the box and holds only while this array's box stays as it is.
    return { box.elements.data(), box.elements.size() };
}

// ---- OleVariant: conversions --------------------------------------------

QString OleVariant::toString() const
{
    const OleVariant &v = deref();
    switch (v.kind()) {
    // Empty and Null both give an empty string; toStringStrict refuses Null.
    case Kind::Empty:
    case Kind::Null:
        return {};
    case Kind::Boolean:
        return v.m_data.b ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Single:
        return floatText(v.m_data.f);
    case Kind::Double:
        return floatText(v.m_data.d);
    case Kind::Currency:
        return Currency::fromRaw(v.m_data.i).toString();
    case Kind::Date:
        return dateText(v.m_data.d);
    case Kind::WideString:
    case Kind::AnsiString:
        return textOf(v);
    case Kind::Dispatch:
    case Kind::Array:
        // Arrays and objects have no text form.
        throwCast(v.kind(), "WideString");
    default:
        // The remaining kinds are integer kinds stored in i.
        return QString::number(v.m_data.i);
    }
}

QString OleVariant::toStringStrict() const
{
    if (isNull())
        throwCast(Kind::Null, "WideString");
    return toString();
}

qint64 OleVariant::toInt64() const
{
    const OleVariant &v = deref();
    const Kind k = v.kind();
    switch (k) {
    case Kind::Empty:
        return 0;
    case Kind::Boolean:
        return v.m_data.b ? -1 : 0;
    case Kind::Single:
    case Kind::Double:
    case Kind::Date: {
        const double d = k == Kind::Single ? double(v.m_data.f) : v.m_data.d;
        if (const auto i = roundToInt64(d))
            return *i;
        throwCast(k, "Int64", QStringLiteral("value out of range"));
    }
    case Kind::Currency:
        return Currency::fromRaw(v.m_data.i).toInt64();
    case Kind::WideString:
    case Kind::AnsiString: {
        const QString text = textOf(v);
        // Integer text is tried first so large values keep all their digits; after that a double
        // is rounded half to even, so "2.5" gives 2 and "1e3" gives 1000.
        if (const auto i = parseInt64(text))
            return *i;
        if (const auto d = parseDouble(text)) {
            if (const auto i = roundToInt64(*d))
                return *i;
        }
        throwCast(k, "Int64");
    }
    case Kind::Null:
    case Kind::Dispatch:
    case Kind::Array:
        throwCast(k, "Int64");
    default:
        return v.m_data.i;
    }
}

int OleVariant::toInt() const
{
    qint64 value = 0;
    // An EConvertError from toInt64 is thrown again with Integer as the target; other exception
    // types pass through.
    try {
        value = toInt64();
    } catch (const EConvertError &) {
        throwCast(kind(), "Integer");
    }
    // Checked after the 64-bit conversion: 3000000000 fails here with "value out of range".
    if (value < std::numeric_limits<int>::min() || value > std::numeric_limits<int>::max())
        throwCast(kind(), "Integer", QStringLiteral("value out of range"));
    return int(value);
}

double OleVariant::toDouble() const
{
    const OleVariant &v = deref();
    const Kind k = v.kind();
    switch (k) {
    case Kind::Empty:
        return 0;
    case Kind::Boolean:
        return v.m_data.b ? -1 : 0;
    case Kind::Single:
        return v.m_data.f;
    case Kind::Double:
    case Kind::Date:
        return v.m_data.d;
    case Kind::Currency:
        return Currency::fromRaw(v.m_data.i).toDouble();
    case Kind::WideString:
    case Kind::AnsiString:
        // Text is read only as a double, so "True" fails here though toBool accepts it.
        if (const auto d = parseDouble(textOf(v)))
            return *d;
        throwCast(k, "Double");
    case Kind::Null:
    case Kind::Dispatch:
    case Kind::Array:
        throwCast(k, "Double");
    default:
        return double(v.m_data.i);
    }
}

bool OleVariant::toBool() const
{
    const OleVariant &v = deref();
    const Kind k = v.kind();
    switch (k) {
    case Kind::Empty:
        return false;
    case Kind::Boolean:
        return v.m_data.b;
    case Kind::Single:
        return v.m_data.f != 0;
    case Kind::Double:
    case Kind::Date:
        return v.m_data.d != 0;
    case Kind::WideString:
    case Kind::AnsiString: {
        const QString text = textOf(v);
        // Words come before numbers: "false" gives false, "0" gives false, "2.5" gives true.
        if (const auto b = parseBoolWord(text))
            return *b;
        if (const auto d = parseDouble(text))
            return *d != 0;
        throwCast(k, "Boolean");
    }
    case Kind::Null:
    case Kind::Dispatch:
    case Kind::Array:
        throwCast(k, "Boolean");
    default:
        return v.m_data.i != 0;
    }
}

Currency OleVariant::toCurrency() const
{
    const OleVariant &v = deref();
    const Kind k = v.kind();
    std::optional<Currency> result;
    switch (k) {
    case Kind::Empty:
        return {};
    case Kind::Boolean:
        // True is -1 currency units, matching the -1 that Boolean gives in the other conversions.
        return Currency::fromRaw(v.m_data.b ? -Currency::Scale : 0);
    case Kind::Currency:
        return Currency::fromRaw(v.m_data.i);
    case Kind::Single:
        result = Currency::tryFromDouble(v.m_data.f);
        break;
    case Kind::Double:
    case Kind::Date:
        result = Currency::tryFromDouble(v.m_data.d);
        break;
    case Kind::WideString:
    case Kind::AnsiString:
        result = Currency::fromString(textOf(v));
        break;
    case Kind::Null:
    case Kind::Dispatch:
    case Kind::Array:
        break;
    default:
        result = Currency::tryFromInt64(v.m_data.i);
        break;
    }
    // Each case that leaves result empty throws with Currency as the target.
    if (!result)
        throwCast(k, "Currency");
    return *result;
}

double OleVariant::toOleDate() const
{
    const OleVariant &v = deref();
    const Kind k = v.kind();
    if (k == Kind::WideString || k == Kind::AnsiString) {
        const QString text = textOf(v);
        // Date text is tried before a plain number, so "2024/01/02" reads as a date and "45000.5"
        // as a day count.
        if (const auto d = parseOleDateText(text))
            return *d;
        if (const auto d = parseDouble(text))
            return *d;
        throwCast(k, "Date");
    }
    try {
        return toDouble();
    } catch (const EConvertError &) {
        throwCast(k, "Date");
    }
}

QDateTime OleVariant::toDateTime() const
{
    // Any finite number converts to an OLE date, but only years 100..9999 make a QDateTime; the
    // rest throw.
    if (const auto dt = tryFromOleDate(toOleDate()))
        return *dt;
    throwCast(kind(), "Date", QStringLiteral("date out of range"));
}

QByteArray OleVariant::toAnsi(int codePage) const
{
    const OleVariant &v = deref();
    // Bytes already in the wanted code page come back without decoding and encoding; any other
    // kind goes through toString, so arrays and objects throw.
    if (v.kind() == Kind::AnsiString && ansiBox(v).codePage == codePage)
        return ansiBox(v).bytes;
    return encodeToCodePage(v.toString(), codePage);
}

int OleVariant::ansiCodePage() const
{
    const OleVariant &v = deref();
    // -1 marks a variant that is not AnsiString.
    return v.kind() == Kind::AnsiString ? ansiBox(v).codePage : -1;
}

std::shared_ptr<AutomationObject> OleVariant::toObject() const
{
    const OleVariant &v = deref();
    if (v.kind() != Kind::Dispatch)
        throwCast(v.kind(), "Dispatch");
    return objectBox(v).object;
}

// ---- OleVariant: comparison ---------------------------------------------

bool operator==(const OleVariant &left, const OleVariant &right)
{
    const OleVariant &a = left.deref();
    const OleVariant &b = right.deref();
    const Rank ra = rankOf(a.kind());
    const Rank rb = rankOf(b.kind());
    // Null equals only Null.
    if (ra == Rank::Null || rb == Rank::Null)
        return ra == rb;
    // Empty equals Empty, any number equal to 0 (False and 0.0 included) and empty text, but never
    // an array or object.
    if (ra == Rank::Empty || rb == Rank::Empty) {
        if (ra == rb)
            return true;
        const OleVariant &other = ra == Rank::Empty ? b : a;
        switch (rankOf(other.kind())) {
        case Rank::Number:
            return compareNumbers(numberOf(other), Number {}) == 0;
        case Rank::Text:
            return textOf(other).isEmpty();
        default:
            return false;
        }
    }
    if (ra == Rank::Number && rb == Rank::Number)
        return compareNumbers(numberOf(a), numberOf(b)) == 0;
    if (ra == Rank::Text && rb == Rank::Text)
        return textOf(a) == textOf(b);
    // The text is read the way the number's kind wants it, and text that gives no number is
    // unequal: Currency 0.3 equals "0.3", but Integer 5 and "abc" differ.
    if (ra == Rank::Number && rb == Rank::Text) {
        const auto n = numberFromText(textOf(b), a.kind());
        return n && compareNumbers(numberOf(a), *n) == 0;
    }
    if (ra == Rank::Text && rb == Rank::Number) {
        const auto n = numberFromText(textOf(a), b.kind());
        return n && compareNumbers(*n, numberOf(b)) == 0;
    }
    if (ra == Rank::Array && rb == Rank::Array) {
        const ArrayBox &x = arrayBox(a);
        const ArrayBox &y = arrayBox(b);
        // One shared box is equal at once; otherwise the bounds and every element must match
        // through ==.
        return &x == &y || (x.bounds == y.bounds && x.elements == y.elements);
    }
    if (ra == Rank::Object && rb == Rank::Object)
        return objectBox(a).object == objectBox(b).object;
    return false;
}

int OleVariant::compare(const OleVariant &other) const
{
    const OleVariant &a = deref();
    const OleVariant &b = other.deref();
    const Rank ra = rankOf(a.kind());
    const Rank rb = rankOf(b.kind());
    // Mixed number and text compare as numbers when the text parses; otherwise rank decides, which
    // puts every number before every text.
    if (ra == Rank::Number && rb == Rank::Text) {
        if (const auto n = numberFromText(textOf(b), a.kind()))
            return compareNumbers(numberOf(a), *n);
    } else if (ra == Rank::Text && rb == Rank::Number) {
        if (const auto n = numberFromText(textOf(a), b.kind()))
            return compareNumbers(*n, numberOf(b));
    }
    // Across ranks the Rank order decides, so Empty sorts before 0 here although == calls them
    // equal.
    if (ra != rb)
        return threeWay(ra, rb);
    switch (ra) {
    case Rank::Null:
    case Rank::Empty:
        return 0;
    case Rank::Number:
        return compareNumbers(numberOf(a), numberOf(b));
    case Rank::Text:
        // QString::compare is case-sensitive over UTF-16 code units; threeWay reduces its result
        // to -1, 0 or 1.
        return threeWay(textOf(a).compare(textOf(b)), 0);
    case Rank::Array:
        return compareArrays(arrayBox(a), arrayBox(b));
    case Rank::Object:
        // std::less gives a total order over pointers, so objects sort by address and compare
        // equal only when they are the same object.
        if (std::less<>()(objectBox(a).object.get(), objectBox(b).object.get()))
            return -1;
        return objectBox(a).object == objectBox(b).object ? 0 : 1;
    }
    return 0;
}

// ---- diagnostics ----------------------------------------------------------

QDebug operator<<(QDebug debug, const OleVariant &value)
{
    QDebugStateSaver saver(debug);
    debug.nospace() << "OleVariant(";
    // Prints, for example, "OleVariant(ByRef Int64, 5)"; the kind shown is that of the referenced
    // value.
    if (value.isByRef())
        debug << "ByRef ";
    const OleVariant &v = value.deref();
    debug << v.kindName().toLatin1().constData();
    switch (v.kind()) {
    case Kind::Empty:
    case Kind::Null:
        break;
    case Kind::WideString:
        debug << ", " << textBox(v).text;
        break;
    case Kind::AnsiString:
        debug << ", " << ansiBox(v).bytes << ", code page " << ansiBox(v).codePage;
        break;
    case Kind::Dispatch:
        debug << ", " << objectBox(v).object->className();
        break;
    case Kind::Array: {
        const ArrayBox &box = arrayBox(v);
        debug << " " << boundsText(box.bounds).toLatin1().constData();
        // Only the first 16 elements are printed, then "..."; elements that are arrays print the
        // same way.
        constexpr size_t shown = 16;
        for (size_t n = 0; n < box.elements.size() && n < shown; ++n)
            debug << (n == 0 ? ": " : ", ") << box.elements[n];
        if (box.elements.size() > shown)
            debug << ", ...";
        break;
    }
    case Kind::Date:
        // A date outside the printable range shows its raw number, since dateText would throw.
        if (const auto dt = tryFromOleDate(A::data(v).d))
            debug << ", " << dateText(A::data(v).d).toLatin1().constData();
        else
            debug << ", " << A::data(v).d;
        break;
    default:
        debug << ", " << v.toString().toLatin1().constData();
        break;
    }
    debug << ')';
    return debug;
}

} // namespace plat
