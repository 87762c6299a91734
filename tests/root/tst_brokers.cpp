/*
 * Tests the broker that stands between a program window and the host's automation objects:
 * argument formatting, the system and server setting lists, fetching host objects, the layout of
 * validator, counter, lookup and launch calls, and the coded message dialogs. Most tests use the
 * BrokerTest fixture, which builds fake objects whose method calls are logged with their
 * arguments, plus a window made by makeBroker. A call that opens a modal dialog blocks, so the
 * test must queue its answerer with clickWhenShown or pressWhenShown before making that call. The
 * zero timer then fires inside the dialog's own event loop.
 */
#include "brokerfixture.h"
#include "kernel/release.h"
#include "platform/core/exception.h"
#include "platform/data/dataset.h"
#include "platform/data/field.h"
#include "platform/widgets/stdcontrols.h"

#include <QStyle>

using namespace zami;
using plat::OleVariant;
using zt::FakeObject;
using zt::ShownDialog;

namespace {

// Shorthand for a one-dimensional OleVariant array, used to build both answers and expected
// arguments.
OleVariant arr(std::initializer_list<OleVariant> values)
{
    return OleVariant::arrayOf(values);
}

// A two-row answer of GetSysInfo: names, then values, one column per setting.
OleVariant sysInfo(const QList<std::pair<QString, QString>> &settings)
{
    // Rows 0..1 hold names and values, and columns 0..n-1 hold one setting each. Three settings
    // give a 2×3 array, and an empty list gives a column high bound of -1.
    OleVariant data = OleVariant::createArray({ { 0, 1 }, { 0, int(settings.size()) - 1 } });
    for (int i = 0; i < settings.size(); ++i) {
        data.setElement(0, i, settings[i].first);
        data.setElement(1, i, settings[i].second);
    }
    return data;
}

// The reference image for a standard icon. The equality check in EveryKindHasItsDialog holds only
// if the dialog draws its icon from the same style at this same 32×32 size.
QImage iconOf(QStyle::StandardPixmap icon)
{
    return QApplication::style()->standardIcon(icon).pixmap(32, 32).toImage();
}

// The first label that carries a pixmap. A dialog with no such label yields a null image, which is
// how the icon-less kind is recognised.
QImage shownIcon(QWidget *dialog)
{
    for (QLabel *label : dialog->findChildren<QLabel *>())
        if (!label->pixmap().isNull())
            return label->pixmap().toImage();
    return {};
}

} // namespace

// ---- formatting ---------------------------------------------------------------------

TEST(FormatArgs, SpecifiersOverTextArguments)
{
    // One formatting case: a UTF-8 pattern, its text arguments, and the UTF-8 text expected back.
    struct Case
    {
        const char *pattern;
        QStringList args;
        const char *expected;
    };
    // Indexed specifiers move the argument position. In "%1:s %0:s %s", the indexed specifiers
    // take b and a, and the plain %s then takes the argument after index 0, b again. "%.3d" pads
    // the digits to three and puts the sign first, so -7 becomes -007.
    const Case cases[] = {
        { "%s已经存在!", { "MA001" }, "MA001已经存在!" },
        { "%s数值超出范围,上限为%s!", { "单价", "100" }, "单价数值超出范围,上限为100!" },
        { "[%s]", { "" }, "[]" },
        { "%d件", { "7" }, "7件" },
        { "%.3d", { "7" }, "007" },
        { "%.3d", { "-7" }, "-007" },
        { "%d", { "abc" }, "abc" },
        { "%5s|%-5s|", { "ab", "cd" }, "   ab|cd   |" },
        { "%.2s", { "abcdef" }, "ab" },
        { "%1:s %0:s %s", { "a", "b" }, "b a b" },
        { "%S/%D", { "x", "2" }, "x/2" },
        { "100%%", {}, "100%" },
        // Missing arguments become empty instead of reading past the list.
        { "%s和%s", { "甲" }, "甲和" },
        { "%s", {}, "" },
        { "%5:s!", { "a" }, "!" },
        // Anything that is no specifier stays as written.
        { "50% 折扣", {}, "50% 折扣" },
        { "%x %", { "a" }, "%x %" },
        { "%-", {}, "%-" },
        { "%99999999999999s|", { "a" }, "" },
    };
    // Each case is checked on its own, with the pattern streamed into the failure so the failing
    // case can be identified.
    for (const Case &c : cases) {
        const QString expected = QString::fromUtf8(c.expected);
        // The huge-width case has no exact expected text. It is checked by a length bound, which
        // caps the padding at about a hundred thousand characters, and by its unchanged tail.
        if (QByteArray(c.pattern).startsWith("%9999")) {
            // An absurd width is bounded instead of allocating without end.
            const QString out = FormatArgs(QString::fromUtf8(c.pattern), c.args);
            EXPECT_LE(out.size(), 100002) << c.pattern;
            EXPECT_TRUE(out.endsWith(QStringLiteral("a|"))) << c.pattern;
            continue;
        }
        // Every other case must match exactly, including the cases where a missing argument
        // becomes empty.
        EXPECT_EQ(FormatArgs(QString::fromUtf8(c.pattern), c.args), expected) << c.pattern;
    }
}

// ---- setting tables --------------------------------------------------------------------

TEST_F(BrokerTest, SystemValuesByName)
{
    // A broker without an owner window is enough for the setting lists, which are plain name=value
    // lines.
    TBrokers brokers(nullptr);
    brokers.SetSystemValue(QStringLiteral("SYS001"), QStringLiteral("1"));
    brokers.SetSystemValue(QStringLiteral("SYS002"), QStringLiteral("/"));
    // Names match case-insensitively. This write replaces SYS001's line in its first position and
    // spells the name as sys001, which is why the expected list starts with "sys001=4".
    brokers.SetSystemValue(QStringLiteral("sys001"), QStringLiteral("4"));
    // An empty name changes nothing, so the list still has two lines.
    brokers.SetSystemValue(QString(), QStringLiteral("ignored"));
    // The line takes the name as last written.
    EXPECT_EQ(brokers.SystemValues, QStringList({ "sys001=4", "SYS002=/" }));

    QString value = QStringLiteral("unchanged");
    // A lookup with an empty name leaves the output untouched, while an unknown name clears it.
    // Lookups also ignore case, as "Sys002" shows.
    brokers.GetSystemValue(QString(), value);
    EXPECT_EQ(value, QStringLiteral("unchanged"));
    brokers.GetSystemValue(QStringLiteral("KVR999"), value);
    EXPECT_EQ(value, QString());
    brokers.GetSystemValue(QStringLiteral("Sys002"), value);
    EXPECT_EQ(value, QStringLiteral("/"));

    // A value holding "=" keeps it; an empty value removes the setting.
    brokers.SetSystemValue(QStringLiteral("KVR002"), QStringLiteral("a=b"));
    // The line splits only at its first "=", so a value holding "=" comes back whole.
    brokers.GetSystemValue(QStringLiteral("KVR002"), value);
    EXPECT_EQ(value, QStringLiteral("a=b"));
    // Removing SYS001 leaves SYS002 first, and KVR002, added later, stays at the end.
    brokers.SetSystemValue(QStringLiteral("SYS001"), QString());
    EXPECT_EQ(brokers.SystemValues, QStringList({ "SYS002=/", "KVR002=a=b" }));
}

TEST_F(BrokerTest, MaxRecordLimitIsAtMostForty)
{
    // Limits above 40 are capped at 40, text and empty values read as 0, and a negative value
    // passes through unchanged. A missing key gives 0, while a lower-case key and a value padded
    // with blanks still match.
    const std::pair<const char *, int> cases[] = {
        { "MAX_RECORD=100", 40 }, { "MAX_RECORD=abc", 0 }, { "MAX_RECORD=15", 15 },
        { "MAX_RECORD=40", 40 },  { "MAX_RECORD=-1", -1 }, { "MAX_RECORD=", 0 },
        { "OTHER=15", 0 },        { "max_record=7", 7 },   { "MAX_RECORD= 12 ", 12 },
    };
    for (const auto &[line, limit] : cases) {
        // Each case gets a fresh broker, so no ServerData carries over. The USER_GROUP check shows
        // the same list also serves ServerValue.
        TBrokers brokers(nullptr);
        brokers.ServerData
            = QStringList { QStringLiteral("USER_GROUP=G1"), QString::fromUtf8(line) };
        EXPECT_EQ(brokers.GetMaxRecordLimit(), limit) << line;
        EXPECT_EQ(brokers.ServerValue(QStringLiteral("USER_GROUP")), QStringLiteral("G1"));
    }
}

// ---- without service objects ---------------------------------------------------------------

TEST_F(BrokerTest, MissingObjectsGiveNeutralAnswersWithoutAMessage)
{
    makeBroker();
    // With the host removed, every call below must return its neutral value instead of throwing.
    broker->HostObject = OleVariant();
    EXPECT_FALSE(broker->ConnectHostObjects());
    QString text = QStringLiteral("x");
    broker->GetMessageText(QStringLiteral("E"), QStringLiteral("000002"), text);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(broker->GetVersionType(), -1);
    EXPECT_EQ(broker->GetProductID(), -1);
    OleVariant result = 5;
    // No dialog answerer is queued here, so any dialog would hang the test. The afterMessages
    // check at the end confirms that no message ran, even with showError true.
    EXPECT_EQ(broker->ExecProgram(QStringLiteral("ZAMI05"), {}, {}, result, true), -1);
    // A null, a string or a number in HostObject all count as no host.
    for (const OleVariant &notAHost : { OleVariant::null(), OleVariant("HOST"), OleVariant(5) }) {
        broker->HostObject = notAHost;
        EXPECT_EQ(broker->ExecProgram(QStringLiteral("ZAMI05"), {}, {}, result, true), -1);
    }

    // data starts as 5, so each false answer also shows the call did not rely on data being empty.
    OleVariant keys = arr({ "A" }), data = 5;
    EXPECT_FALSE(broker->ValidateValue(QStringLiteral("CUSMA"), QStringLiteral("01"), keys, data));
    EXPECT_FALSE(broker->QueryValue(QStringLiteral("ADMMD"), QStringLiteral("03"), keys, data));
    QString seq;
    // Without a validator and without a dataset, the sequence falls back to the literal "unKnow".
    broker->QueryMaxSeq(nullptr, QStringLiteral("CUSMA"), QStringLiteral("MA001,"),
                        QStringLiteral("20260101"), seq);
    EXPECT_EQ(seq, QStringLiteral("unKnow"));

    broker->ExecServerCommand(QStringLiteral("SimpleSQL"), arr({ "SELECT 1" }), result);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_FALSE(broker->LoadSystemValues());
    QString name;
    // Without a counter, the program name falls back to the ID itself.
    broker->LookupProgramName(QStringLiteral("ZAMI05"), name);
    EXPECT_EQ(name, QStringLiteral("ZAMI05"));

    result = 5;
    broker->OpenLookupWindow(QStringLiteral("COPMA"), QStringLiteral("01"), {}, {}, false, true, {},
                             0, {}, {}, {}, result);
    EXPECT_TRUE(result.isEmpty());
    QString phraseText = QStringLiteral("abc"), phrase = QStringLiteral("x");
    // The phrase is cleared, but the text being edited keeps its value.
    broker->GetPhrase(phraseText, phrase);
    EXPECT_EQ(phrase, QString());
    EXPECT_EQ(phraseText, QStringLiteral("abc"));
    result = 5;
    broker->ShowCharacters(1, true, {}, {}, 0, result);
    EXPECT_TRUE(result.isEmpty());
    EXPECT_EQ(window->afterMessages, 0);
}

// ---- host object ----------------------------------------------------------------------------

TEST_F(BrokerTest, ConnectHostObjectsFetchesWhatTheFlagsNameAndTheProgramInfo)
{
    // Each fake validator answers CheckValue by writing a ten-item program-info array through its
    // fifth argument, which arrives by reference.
    auto validator = FakeObject::make(), lookup = FakeObject::make(), counter = FakeObject::make();
    validator->method(QStringLiteral("CheckValue"), [](QList<OleVariant> &a) {
        a[4].assignThrough(
            arr({ "合约品号类别", "备注", "", "", "", "", "", "Y", "", "Item categories" }));
        return OleVariant(true);
    });
    // fetched counts reads of the host's object properties. This shows that only the objects named
    // in FetchFlags are fetched.
    int fetched = 0;
    host->readOnly(QStringLiteral("Com_Validator"), [&] {
        ++fetched;
        return validator->variant();
    });
    host->readOnly(QStringLiteral("Com_Pellor"), [&] {
        ++fetched;
        return lookup->variant();
    });
    host->readOnly(QStringLiteral("Com_Counter"), [&] {
        ++fetched;
        return counter->variant();
    });

    makeBroker();
    // Only the validator and the counter are asked for, so LookupObject stays empty and fetched
    // ends at 2.
    broker->FetchFlags = TBrokers::ffValidator | TBrokers::ffCounter;
    ASSERT_TRUE(broker->ConnectHostObjects());
    EXPECT_EQ(fetched, 2);
    EXPECT_EQ(broker->Validator, validator->variant());
    EXPECT_TRUE(broker->LookupObject.isEmpty());
    EXPECT_EQ(broker->Counter, counter->variant());
    // The name comes from item 0 and the note from item 1. ProgramFlag is true because item 7
    // reads "Y".
    EXPECT_EQ(broker->ProgramName, QStringLiteral("合约品号类别"));
    EXPECT_EQ(broker->ProgramNote, QStringLiteral("备注"));
    EXPECT_TRUE(broker->ProgramFlag);
    // The program info comes from one CheckValue call on table ADMMB, code "06", the database, and
    // a [program, database] key array.
    const auto checks = validator->callsOf(QStringLiteral("CheckValue"));
    ASSERT_EQ(checks.size(), 1);
    EXPECT_EQ(checks[0].args[0], OleVariant("ADMMB"));
    EXPECT_EQ(checks[0].args[1], OleVariant("06"));
    EXPECT_EQ(checks[0].args[2], OleVariant("DEMODB"));
    EXPECT_EQ(checks[0].args[3], arr({ "ZAMI04", "DEMODB" }));

    // Objects already there are kept; the missing one is fetched.
    broker->FetchFlags = 15;
    ASSERT_TRUE(broker->ConnectHostObjects());
    // Only one more read happens, because the validator and the counter already held are not
    // fetched again.
    EXPECT_EQ(fetched, 3);
    EXPECT_EQ(broker->LookupObject, lookup->variant());
}

TEST_F(BrokerTest, EnglishInterfaceTakesTheEnglishProgramName)
{
    // With interface code page 437, the English column of the program info is used.
    interfaceCodePage(437);
    auto validator = FakeObject::make();
    OleVariant answer;
    validator->method(QStringLiteral("CheckValue"), [&](QList<OleVariant> &a) {
        a[4].assignThrough(answer);
        return OleVariant(true);
    });
    makeBroker();
    broker->Validator = validator->variant();

    // With ten items, the English name at item 9 wins. An "N" at item 7 clears ProgramFlag.
    answer = arr({ "合约品号类别", "备注", "", "", "", "", "", "N", "", "Item categories" });
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->ProgramName, QStringLiteral("Item categories"));
    EXPECT_FALSE(broker->ProgramFlag);

    // Nine items or fewer: no English name; a short answer still reads.
    answer = arr({ "合约品号类别", "备注" });
    // A two-item answer has no item 9, so the first item is used as the name.
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->ProgramName, QStringLiteral("合约品号类别"));
    EXPECT_FALSE(broker->ProgramFlag);

    // An empty answer leaves the name empty rather than keeping the previous one.
    answer = OleVariant();
    broker->LoadProgramInfo();
    EXPECT_EQ(broker->ProgramName, QString());
}

TEST_F(BrokerTest, ConnectHostObjectsFailsWhenTheHostDoes)
{
    // The host's property throws. ConnectHostObjects must report false and keep Validator empty,
    // not let the exception out.
    host->readOnly(QStringLiteral("Com_Validator"),
                   []() -> OleVariant { throw plat::EOleError(QStringLiteral("no validator")); });
    makeBroker();
    EXPECT_FALSE(broker->ConnectHostObjects());
    EXPECT_TRUE(broker->Validator.isEmpty());
}

TEST_F(BrokerTest, HostFactsAndTheirFailures)
{
    // Version and product come straight from the host's properties. Message texts come from the
    // fixture's messages map, keyed "kind;code".
    host->property(QStringLiteral("VersionType"), 2);
    host->property(QStringLiteral("ProductID"), 5);
    makeBroker();
    EXPECT_EQ(broker->GetVersionType(), 2);
    EXPECT_EQ(broker->GetProductID(), 5);
    messages[QStringLiteral("E;000002")] = QStringLiteral("%s已经存在!");
    QString text;
    broker->GetMessageText(QStringLiteral("E"), QStringLiteral("000002"), text);
    EXPECT_EQ(text, QStringLiteral("%s已经存在!"));

    // A host without the member: the failure reaches the caller.
    auto bare = FakeObject::make();
    // A host without these members makes the exceptions reach the caller, unlike
    // ConnectHostObjects, which turns them into false.
    broker->HostObject = bare->variant();
    EXPECT_THROW(broker->GetProductID(), plat::EOleError);
    EXPECT_THROW(broker->GetMessageText(QStringLiteral("E"), QStringLiteral("1"), text),
                 plat::EOleError);
}

// ---- validator -----------------------------------------------------------------------------

TEST_F(BrokerTest, ValidatorCallsCarryProductAndBaseLimited)
{
    // Both methods record the validator's ProductID and BaseLimited at the moment of the call.
    // This shows the broker sets both properties before each call. Each method also echoes its
    // name and keys back through the fifth argument.
    auto validator = FakeObject::make();
    validator->property(QStringLiteral("ProductID"), 0);
    validator->property(QStringLiteral("BaseLimited"), QString());
    QList<std::pair<OleVariant, OleVariant>> seen;
    for (const QString &member : { QStringLiteral("CheckValue"), QStringLiteral("QueryData") })
        validator->method(member, [&, member](QList<OleVariant> &a) {
            seen.append({ validator->values[QStringLiteral("ProductID")],
                          validator->values[QStringLiteral("BaseLimited")] });
            a[4].assignThrough(arr({ member, a[3].deref() }));
            // CheckValue answers 1 and QueryData answers 0, so the two calls must give true and
            // false.
            return OleVariant(member == QLatin1String("CheckValue") ? 1 : 0);
        });
    makeBroker();
    window->ProductID = 7;
    broker->ServerData = QStringList { QStringLiteral("BaseLimited=Y") };
    broker->Validator = validator->variant();

    OleVariant keys = arr({ "A01" }), data;
    EXPECT_TRUE(broker->ValidateValue(QStringLiteral("CUSMA"), QStringLiteral("01"), keys, data));
    EXPECT_EQ(data, arr({ "CheckValue", arr({ "A01" }) }));
    // A false answer still passes back the data the validator wrote.
    EXPECT_FALSE(broker->QueryValue(QStringLiteral("ADMMD"), QStringLiteral("03"), keys, data));
    EXPECT_EQ(data, arr({ "QueryData", arr({ "A01" }) }));
    ASSERT_EQ(seen.size(), 2);
    // Both calls saw the window's product 7 and the "Y" taken from ServerData.
    for (const auto &[product, limited] : seen) {
        EXPECT_EQ(product, OleVariant(7));
        EXPECT_EQ(limited, OleVariant("Y"));
    }
    const auto query = validator->callsOf(QStringLiteral("QueryData"));
    ASSERT_EQ(query.size(), 1);
    EXPECT_EQ(query[0].args[0], OleVariant("ADMMD"));
    EXPECT_EQ(query[0].args[1], OleVariant("03"));
    EXPECT_EQ(query[0].args[2], OleVariant("DEMODB"));
}

// Without the two properties, calls still succeed. An exception or a non-boolean answer gives
// false.
TEST_F(BrokerTest, ValidatorWithoutTheTwoPropertiesStillAnswersAndFailuresAreFalse)
{
    auto validator = FakeObject::make();
    validator->method(QStringLiteral("CheckValue"), [](QList<OleVariant> &a) {
        if (a[0].toString() == QLatin1String("BAD"))
            throw plat::EOleException(QStringLiteral("boom"), QStringLiteral("EDBEngineError"));
        if (a[0].toString() == QLatin1String("TEXT"))
            return OleVariant("not a boolean");
        return OleVariant(true);
    });
    makeBroker();
    broker->Validator = validator->variant();
    OleVariant keys, data;
    EXPECT_TRUE(broker->ValidateValue(QStringLiteral("CUSMA"), QStringLiteral("01"), keys, data));
    EXPECT_FALSE(broker->ValidateValue(QStringLiteral("BAD"), QStringLiteral("01"), keys, data));
    EXPECT_FALSE(broker->ValidateValue(QStringLiteral("TEXT"), QStringLiteral("01"), keys, data));
}

// The dataset holds the key values that QueryMaxSeq reads by the field names in its comma list.
TEST_F(BrokerTest, QueryMaxSeqSendsTheKeyValuesAndAnUnassignedEnd)
{
    plat::TDataSet ds;
    ds.FieldDefs() = { { QStringLiteral("TA001"), plat::ftString, 4 },
                       { QStringLiteral("TA002"), plat::ftString, 11 } };
    ds.Open();
    ds.Append();
    ds.FieldByName(QStringLiteral("TA001"))->SetAsString(QStringLiteral("A110"));
    ds.FieldByName(QStringLiteral("TA002"))->SetAsString(QStringLiteral("20260101"));

    auto validator = FakeObject::make();
    validator->property(QStringLiteral("ProductID"), 0);
    validator->property(QStringLiteral("BaseLimited"), QString());
    bool answers = true;
    validator->method(QStringLiteral("QueryMaxSeq"), [&](QList<OleVariant> &a) {
        if (a[0].toString() == QLatin1String("BAD"))
            throw plat::EOleError(QStringLiteral("boom"));
        // The sequence is written through the seventh argument, which arrives by reference.
        a[6].assignThrough(QStringLiteral("20260101001"));
        return OleVariant(answers);
    });
    makeBroker();
    broker->ServerData = QStringList { QStringLiteral("BaseLimited=N") };
    broker->Validator = validator->variant();

    QString result;
    broker->QueryMaxSeq(&ds, QStringLiteral("COPTA"), QStringLiteral("TA001,TA002,"),
                        QStringLiteral("20260101"), result);
    EXPECT_EQ(result, QStringLiteral("20260101001"));
    const auto calls = validator->callsOf(QStringLiteral("QueryMaxSeq"));
    ASSERT_EQ(calls.size(), 1);
    // The key array has one element beyond the two named fields, and that element is left
    // unassigned. The trailing comma in "TA001,TA002," corresponds to it.
    const QList<OleVariant> expected = {
        "COPTA",    "TA001,TA002,", arr({ "A110", "20260101", OleVariant() }),
        "20260101", "ZAMI04",       "DEMODB",
    };
    for (int i = 0; i < expected.size(); ++i)
        EXPECT_EQ(calls[0].args[i], expected[i]) << i;
    // BaseLimited is copied from ServerData. ProductID is 3, the window's default.
    EXPECT_EQ(validator->values[QStringLiteral("BaseLimited")], OleVariant("N"));
    EXPECT_EQ(validator->values[QStringLiteral("ProductID")], OleVariant(3));

    // A false answer, a thrown exception and a key field the dataset lacks each give "unKnow".
    answers = false;
    broker->QueryMaxSeq(&ds, QStringLiteral("COPTA"), QStringLiteral("TA001,"), {}, result);
    EXPECT_EQ(result, QStringLiteral("unKnow"));
    answers = true;
    broker->QueryMaxSeq(&ds, QStringLiteral("BAD"), QStringLiteral("TA001,"), {}, result);
    EXPECT_EQ(result, QStringLiteral("unKnow"));
    broker->QueryMaxSeq(&ds, QStringLiteral("COPTA"), QStringLiteral("NOFIELD,"), {}, result);
    EXPECT_EQ(result, QStringLiteral("unKnow"));
}

// ---- counter -------------------------------------------------------------------------------

TEST_F(BrokerTest, ServerCommandsCarryCompanyAndDatabase)
{
    // ExecServerCommand goes through GETCOUNTER with the command name, its parameters and a
    // [company, database] pair.
    auto counter = FakeObject::make();
    counter->method(QStringLiteral("GETCOUNTER"),
                    [](QList<OleVariant> &) { return arr({ arr({ "x" }) }); });
    makeBroker();
    broker->Counter = counter->variant();
    OleVariant result;
    broker->ExecServerCommand(QStringLiteral("GetUserDefine"), arr({ "DEMO", "DS" }), result);
    EXPECT_EQ(result, arr({ arr({ "x" }) }));
    const auto calls = counter->callsOf(QStringLiteral("GETCOUNTER"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(
        calls[0].args,
        QList<OleVariant>({ "GetUserDefine", arr({ "DEMO", "DS" }), arr({ "DEMO", "DEMODB" }) }));

    // The gateway's failures reach the caller.
    auto failing = FakeObject::make();
    // The broker does not catch the gateway's exception.
    failing->method(QStringLiteral("GETCOUNTER"), [](QList<OleVariant> &) -> OleVariant {
        throw plat::EOleError(QStringLiteral("down"));
    });
    broker->Counter = failing->variant();
    EXPECT_THROW(broker->ExecServerCommand(QStringLiteral("SimpleSQL"), {}, result),
                 plat::EOleError);
}

TEST_F(BrokerTest, LoadSystemValuesReadsTheTwoRowAnswer)
{
    auto counter = FakeObject::make();
    OleVariant answer;
    counter->method(QStringLiteral("GetSysInfo"), [&](QList<OleVariant> &) { return answer; });
    makeBroker();
    broker->Counter = counter->variant();

    // Row 0's names and row 1's values become one name=value line per column. GetSysInfo is asked
    // with the company alone.
    answer = sysInfo({ { "SYS001", "1" }, { "SYS002", "/" }, { "KVR002", "合约" } });
    ASSERT_TRUE(broker->LoadSystemValues());
    EXPECT_EQ(broker->SystemValues, QStringList({ "SYS001=1", "SYS002=/", "KVR002=合约" }));
    const auto calls = counter->callsOf(QStringLiteral("GetSysInfo"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args, QList<OleVariant>({ "DEMO" }));

    // Nothing, or an answer of another shape, loads nothing.
    for (const OleVariant &bad :
         { OleVariant(), OleVariant::null(), OleVariant("SYS001=9"), arr({ "SYS001", "9" }),
           OleVariant::createArray({ { 0, 0 }, { 0, 0 } }) }) {
        answer = bad;
        EXPECT_FALSE(broker->LoadSystemValues()) << bad.kindName().toStdString();
    }
    EXPECT_EQ(broker->SystemValues.size(), 3);
}

TEST_F(BrokerTest, LookupProgramNameQuotesTheIdAndPicksTheInterfaceColumn)
{
    auto counter = FakeObject::make();
    OleVariant answer;
    counter->method(QStringLiteral("GETCOUNTER"), [&](QList<OleVariant> &) { return answer; });
    makeBroker();
    broker->Counter = counter->variant();

    // The SQL doubles the quote in COP'05. The Chinese interface takes column 0 of the first row.
    answer = arr({ arr({ "销货单", "Sales order", "", "" }) });
    QString name;
    broker->LookupProgramName(QStringLiteral("COP'05"), name);
    EXPECT_EQ(name, QStringLiteral("销货单"));
    const auto calls = counter->callsOf(QStringLiteral("GETCOUNTER"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_EQ(calls[0].args[0], OleVariant("SimpleSQL"));
    EXPECT_EQ(calls[0].args[1],
              arr({ "SELECT MB002,MB011,MB012,MB013 FROM ADMMB WHERE MB001='COP''05'",
                    "MB002,MB011,MB012,MB013", "DEMODB", "N" }));

    // No answer, an empty one or a malformed one: the ID itself.
    for (const OleVariant &none :
         { OleVariant(), OleVariant::null(), OleVariant::createArray({ { 0, -1 } }),
           arr({ "not a row" }), arr({ OleVariant::createArray({ { 0, -1 } }) }) }) {
        answer = none;
        broker->LookupProgramName(QStringLiteral("COP05"), name);
        EXPECT_EQ(name, QStringLiteral("COP05")) << none.kindName().toStdString();
    }
}

TEST_F(BrokerTest, LookupProgramNameInEnglishReadsTheSecondColumn)
{
    // An English interface reads the second column instead.
    interfaceCodePage(437);
    auto counter = FakeObject::make();
    counter->method(QStringLiteral("GETCOUNTER"), [](QList<OleVariant> &) {
        return arr({ arr({ "销货单", "Sales order", "", "" }) });
    });
    makeBroker();
    broker->Counter = counter->variant();
    QString name;
    broker->LookupProgramName(QStringLiteral("COP05"), name);
    EXPECT_EQ(name, QStringLiteral("Sales order"));
}

// ---- lookup server ---------------------------------------------------------------------------

TEST_F(BrokerTest, LookupWindowGetsTheNineteenElementArray)
{
    // F2GetData gets one argument: an array indexed 0..18, compared element by element below.
    host->property(QStringLiteral("ProductID"), 5);
    auto lookup = FakeObject::make();
    lookup->method(QStringLiteral("F2GetData"), [](QList<OleVariant> &) {
        return arr({ "C001", "华东贸易" });
    });
    makeBroker();
    broker->LookupObject = lookup->variant();
    broker->ServerData = QStringList { QStringLiteral("BaseLimited=Y") };
    window->Rights.set(35);

    OleVariant result;
    broker->OpenLookupWindow(QStringLiteral("COPMA"), QStringLiteral("01"), arr({ "MA001" }),
                             QStringLiteral("MA001>'A'"), false, true, QStringLiteral("spare"), 0,
                             QStringLiteral("t3"), QStringLiteral("t2"), QStringLiteral("t1"),
                             result);
    EXPECT_EQ(result, arr({ "C001", "华东贸易" }));
    const auto calls = lookup->callsOf(QStringLiteral("F2GetData"));
    ASSERT_EQ(calls.size(), 1);
    // The handle is the window's own because 0 was passed, the product is the host's 5, and the
    // three texts keep their given order. "spare" appears nowhere in the array. With rights 35,
    // element 15 is true and element 16 is false.
    const OleVariant expected = arr({ "COPMA", "01", arr({ "MA001" }), false, "MA001>'A'", "DEMO",
                                      "DEMODB", qint64(handle()), 1, true, 5, "t3", "t2", "t1", "Y",
                                      true, false, host->variant(), "DS" });
    ASSERT_EQ(calls[0].args.size(), 1);
    const OleVariant sent = calls[0].args[0];
    ASSERT_EQ(sent.lowBound(1), 0);
    ASSERT_EQ(sent.highBound(1), 18);
    for (int i = 0; i <= 18; ++i)
        EXPECT_EQ(sent.element(i), expected.element(i)) << i;

    // A handle of the caller's; rights 32/34 mark the other flag; a host
    // that cannot tell its product counts as 3.
    window->Rights.reset();
    window->Rights.set(32);
    // A bare host has no ProductID, so element 10 becomes 3. The nonzero handle 4711 replaces the
    // window's, and rights 32 swap elements 15 and 16.
    broker->HostObject = FakeObject::make()->variant();
    broker->OpenLookupWindow(QStringLiteral("PURMA"), QStringLiteral("01"), {}, {}, true, false, {},
                             4711, {}, {}, {}, result);
    const OleVariant second = lookup->callsOf(QStringLiteral("F2GetData")).last().args[0];
    EXPECT_EQ(second.element(3), OleVariant(true));
    EXPECT_EQ(second.element(7), OleVariant(4711));
    EXPECT_EQ(second.element(10), OleVariant(3));
    EXPECT_EQ(second.element(15), OleVariant(false));
    EXPECT_EQ(second.element(16), OleVariant(true));
}

TEST_F(BrokerTest, LookupHandShakeCollectsParametersOrDeliversTheResult)
{
    host->property(QStringLiteral("ProductID"), 5);
    auto lookup = FakeObject::make();
    lookup->method(QStringLiteral("F2GetData"),
                   [](QList<OleVariant> &) { return OleVariant("from the server"); });
    makeBroker();
    broker->LookupObject = lookup->variant();
    broker->ServerData = QStringList { QStringLiteral("BaseLimited=N") };

    struct Case
    {
        QString text3;
        OleVariant texts;
    };
    for (const Case &c : { Case { QStringLiteral("t3"), arr({ "t3", "t2", "t1" }) },
                           Case { QString(), arr({ "", "", "" }) } }) {
        // State 1 asks the broker to hand the parameters to the window rather than call the
        // server, leaving result as it was.
        window->LookupState = 1;
        window->LookupParam = OleVariant();
        OleVariant result = "untouched";
        broker->OpenLookupWindow(QStringLiteral("COPMA"), QStringLiteral("01"), arr({ "K" }),
                                 QStringLiteral("W"), false, true, {}, 0, c.text3,
                                 QStringLiteral("t2"), QStringLiteral("t1"), result);
        // On release 7 there is no hand-shake, so each of the three calls reaches F2GetData.
        if (isRelease7()) {
            // No hand-shake: the lookup server is always asked.
            EXPECT_TRUE(window->LookupParam.isEmpty());
            EXPECT_EQ(result, OleVariant("from the server"));
            continue;
        }
        EXPECT_EQ(result, OleVariant("untouched"));
        // The fourteen parameters include the database, the host's product 5 and BaseLimited "N".
        // When the first text is empty, all three texts go out empty, even with t2 and t1 given.
        EXPECT_EQ(window->LookupParam,
                  arr({ "COPMA", "01", arr({ "K" }), 1, "W", "DEMODB", 5, c.texts.element(0),
                        c.texts.element(1), c.texts.element(2), "N", "", "", "9" }));
    }

    // State 2 delivers the window's LookupResult instead of asking the server.
    window->LookupState = 2;
    window->LookupResult = arr({ "C009" });
    OleVariant result;
    broker->OpenLookupWindow(QStringLiteral("COPMA"), QStringLiteral("01"), {}, {}, false, true, {},
                             0, {}, {}, {}, result);
    EXPECT_EQ(result, isRelease7() ? OleVariant("from the server") : arr({ "C009" }));
    EXPECT_EQ(lookup->callsOf(QStringLiteral("F2GetData")).size(), isRelease7() ? 3 : 0);
}

TEST_F(BrokerTest, PhraseAndCharacterWindows)
{
    auto lookup = FakeObject::make();
    int rc = 0;
    // GetPhrase2 extends the text through its fourth argument and returns rc. On 0 both the phrase
    // and the text take the new value, and on -1 the phrase is empty.
    lookup->method(QStringLiteral("GetPhrase2"), [&](QList<OleVariant> &a) {
        a[3].assignThrough(a[3].toString() + QStringLiteral("有限公司"));
        return OleVariant(rc);
    });
    lookup->method(QStringLiteral("ShowCharaters"),
                   [](QList<OleVariant> &) { return OleVariant("㐀"); });
    makeBroker();
    broker->LookupObject = lookup->variant();

    QString text = QStringLiteral("华东"), phrase;
    broker->GetPhrase(text, phrase);
    EXPECT_EQ(phrase, QStringLiteral("华东有限公司"));
    EXPECT_EQ(text, QStringLiteral("华东有限公司"));
    const auto phraseCall = lookup->callsOf(QStringLiteral("GetPhrase2")).first();
    EXPECT_EQ(phraseCall.args,
              QList<OleVariant>({ "DS", "DEMO", qint64(handle()), QStringLiteral("华东") }));
    rc = -1;
    text = QStringLiteral("华东");
    broker->GetPhrase(text, phrase);
    EXPECT_EQ(phrase, QString());

    OleVariant result;
    // With no user or company given, the broker's DS and DEMO are sent. A handle of 0 becomes the
    // window's handle as text, while 99 is sent as "99".
    broker->ShowCharacters(2, true, {}, {}, 0, result);
    EXPECT_EQ(result, OleVariant("㐀"));
    broker->ShowCharacters(1, false, QStringLiteral("U2"), QStringLiteral("C2"), 99, result);
    const auto calls = lookup->callsOf(QStringLiteral("ShowCharaters"));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0].args,
              QList<OleVariant>({ "DS", "DEMO", 2, true, QString::number(handle()) }));
    EXPECT_EQ(calls[1].args, QList<OleVariant>({ "U2", "C2", 1, false, "99" }));
}

// ---- starting programs
// ---------------------------------------------------------------------------

TEST_F(BrokerTest, ExecProgramPassesTheLoginAndDefaultOptions)
{
    int rc = 0;
    // ExecWork writes its result through the fifth argument. The test checks the login array, the
    // parameters, the options, the value 2 and the result slot.
    host->method(QStringLiteral("ExecWork"), [&](QList<OleVariant> &a) {
        a[4].assignThrough(QStringLiteral("returned"));
        return OleVariant(rc);
    });
    makeBroker();
    OleVariant result;
    EXPECT_EQ(broker->ExecProgram(QStringLiteral("COP05"), arr({ "P" }), {}, result, true), 0);
    EXPECT_EQ(result, OleVariant("returned"));
    const auto calls = host->callsOf(QStringLiteral("ExecWork"));
    ASSERT_EQ(calls.size(), 1);
    // Without options, [0, 4, empty] is sent in their place.
    EXPECT_EQ(calls[0].args,
              QList<OleVariant>({ arr({ "DS", "DEMO", "COP05", qint64(handle()) }), arr({ "P" }),
                                  arr({ 0, 4, OleVariant() }), 2, OleVariant() }));

    // Given options pass unchanged; a failure without showError shows nothing.
    rc = -5;
    // A failure with showError false returns the code and never asks for a message text.
    EXPECT_EQ(broker->ExecProgram(QStringLiteral("COP05"), {}, arr({ 1 }), result, false), -5);
    EXPECT_EQ(host->callsOf(QStringLiteral("ExecWork")).last().args[2], arr({ 1 }));
    EXPECT_TRUE(host->callsOf(QStringLiteral("GetMessage")).isEmpty());
}

TEST_F(BrokerTest, ExecProgramFailuresShowTheirReason)
{
    int rc = 0;
    host->method(QStringLiteral("ExecWork"), [&](QList<OleVariant> &) { return OleVariant(rc); });
    auto counter = FakeObject::make();
    counter->method(QStringLiteral("GETCOUNTER"), [](QList<OleVariant> &) {
        return arr({ arr({ "销货单", "Sales order" }) });
    });
    // The E;000032 template is just "%s", so the shown text is the reason built from the counter's
    // program name, ending with one blank. Code -8 has no reason text, which leaves only the
    // blank.
    messages[QStringLiteral("E;000032")] = QStringLiteral("%s");
    makeBroker();
    broker->Counter = counter->variant();

    const std::pair<int, const char *> cases[] = {
        { -1, "[销货单]作业程序文档不存在! " },
        { -5, "[销货单]作业程序无运行作业权限! " },
        { -7, "[销货单]作业程序发生不可预知的错误! " },
        { -8, " " },
    };
    for (const auto &[code, text] : cases) {
        rc = code;
        ShownDialog shown;
        // The answerer must be queued before ExecProgram, whose dialog blocks until it is clicked.
        zt::clickWhenShown(shown, QStringLiteral("确定"));
        OleVariant result;
        EXPECT_EQ(broker->ExecProgram(QStringLiteral("COP05"), {}, {}, result, true), code);
        EXPECT_TRUE(shown.shown) << code;
        EXPECT_EQ(shown.text, QString::fromUtf8(text)) << code;
        EXPECT_EQ(host->callsOf(QStringLiteral("GetMessage")).last().args,
                  QList<OleVariant>({ "E", "000032" }));
    }
}

// ---- coded messages ---------------------------------------------------------------------------

TEST_F(BrokerTest, EveryKindHasItsDialog)
{
    struct Case
    {
        const char *kind;
        QStyle::StandardPixmap icon;
        QStringList buttons;
        QString press;
        int result;
    };
    const QStringList okCancel = { "确定", "取消" };
    // Each kind sets its icon, its buttons and the result of the pressed button. T borrows E's
    // text, which is why E;000009 is also set. X shows no icon, and SP_CustomBase only marks that
    // case.
    const Case cases[] = {
        { "T",
          QStyle::SP_MessageBoxCritical,
          { "是(&Y)", "否(&N)", "取消", "全是(&A)" },
          "全是(&A)",
          plat::mrYesToAll },
        { "C", QStyle::SP_MessageBoxWarning, okCancel, "取消", plat::mrCancel },
        { "D", QStyle::SP_MessageBoxWarning, { "是(&Y)", "否(&N)", "取消" }, "否(&N)", plat::mrNo },
        { "E", QStyle::SP_MessageBoxCritical, { "确定" }, "确定", plat::mrOk },
        { "I", QStyle::SP_MessageBoxInformation, { "确定" }, "确定", plat::mrOk },
        { "Q", QStyle::SP_MessageBoxQuestion, okCancel, "取消", plat::mrCancel },
        { "W", QStyle::SP_MessageBoxWarning, okCancel, "确定", plat::mrOk },
        { "X", QStyle::SP_CustomBase, { "确定" }, "确定", plat::mrOk },
    };
    makeBroker();
    for (const Case &c : cases) {
        const QString kind = QLatin1String(c.kind);
        messages[kind + QStringLiteral(";000009")] = QStringLiteral("%s的消息");
        messages[QStringLiteral("E;000009")] = QStringLiteral("%s的消息");
        QImage icon;
        ShownDialog shown;
        // This timer is queued before the clicker, so it captures the icon while the dialog is
        // still open.
        QTimer::singleShot(0, [&] {
            if (QWidget *w = zt::modalDialog())
                icon = shownIcon(w);
        });
        zt::clickWhenShown(shown, c.press);
        EXPECT_EQ(broker->ShowMsg(kind, QStringLiteral("000009"), { kind }), c.result) << c.kind;
        EXPECT_EQ(shown.buttons, c.buttons) << c.kind;
        EXPECT_EQ(shown.title, QStringLiteral("合约品号类别")) << c.kind;
        if (c.icon == QStyle::SP_CustomBase)
            EXPECT_TRUE(icon.isNull()) << c.kind;
        else
            EXPECT_EQ(icon, iconOf(c.icon)) << c.kind;
    }
    // The window's AfterMessage hook runs once per dialog shown.
    EXPECT_EQ(window->afterMessages, int(std::size(cases)));
}

TEST_F(BrokerTest, WarningAnsweredOtherwiseThanOkAbandonsSilently)
{
    messages[QStringLiteral("W;000005")] = QStringLiteral("%s已经存在,是否继续?");
    makeBroker();
    ShownDialog shown;
    zt::clickWhenShown(shown, QStringLiteral("取消"));
    // Cancelling a W message raises EAbort. The hook has already run, and the shown text ends with
    // one blank.
    EXPECT_THROW(broker->ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { "A01" }),
                 plat::EAbort);
    EXPECT_EQ(shown.text, QStringLiteral("A01已经存在,是否继续? "));
    EXPECT_EQ(window->afterMessages, 1) << "the hook runs before the abort";

    zt::clickWhenShown(shown, QStringLiteral("确定"));
    EXPECT_EQ(broker->ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { "A01" }), 1);

    // Without AbortOnCancel the answer comes back; Escape also cancels.
    zt::pressWhenShown(shown, Qt::Key_Escape);
    // With the fifth argument false, the cancel comes back as mrCancel instead of aborting. Escape
    // cancels just as the button does.
    EXPECT_EQ(broker->ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { "A01" }, 936, false),
              plat::mrCancel);
    zt::pressWhenShown(shown, Qt::Key_Escape);
    EXPECT_THROW(broker->ShowMsg(QStringLiteral("W"), QStringLiteral("000005"), { "A01" }),
                 plat::EAbort);
}

TEST_F(BrokerTest, ContinuationShowsTheErrorTextAndTheQuestion)
{
    messages[QStringLiteral("E;000003")] = QStringLiteral("%s不能为空!");
    messages[QStringLiteral("T;000003")] = QStringLiteral("wrong table");
    makeBroker();
    ShownDialog shown;
    zt::clickWhenShown(shown, QStringLiteral("是(&Y)"));
    // A T message shows E's text with the question on a new line. The T entry, "wrong table", is
    // never read, as the GetMessage arguments show.
    EXPECT_EQ(broker->ShowMsg(QStringLiteral("T"), QStringLiteral("000003"), { "品名" }),
              plat::mrYes);
    EXPECT_EQ(shown.text, QStringLiteral("品名不能为空! \r\n是否继续?"));
    EXPECT_EQ(host->callsOf(QStringLiteral("GetMessage")).last().args,
              QList<OleVariant>({ "E", "000003" }));
}

TEST_F(BrokerTest, DefaultButtonByName)
{
    messages[QStringLiteral("C;000001")] = QStringLiteral("确定要删除当前资料吗?");
    makeBroker();
    struct Case
    {
        plat::TMsgDlgBtn button;
        int onReturn;
    };
    // Return presses the default button; without one it answers nothing and
    // the dialog stays until closed (Cancel).
    for (const Case &c : { Case { plat::mbOK, plat::mrOk }, Case { plat::mbCancel, plat::mrCancel },
                           Case { plat::mbYes, plat::mrCancel } }) {
        ShownDialog shown;
        zt::pressWhenShown(shown, Qt::Key_Return);
        EXPECT_EQ(
            broker->ShowMsg(QStringLiteral("C"), QStringLiteral("000001"), {}, 936, true, c.button),
            c.onReturn)
            << c.button;
    }

    // Cancel is given as the default, so it alone is marked Default and also holds the focus.
    std::unique_ptr<plat::TForm> dialog(broker->CreateLocalMessageDlg(
        QStringLiteral("?"), plat::mtWarning, { plat::mbYes, plat::mbNo, plat::mbCancel }, 0,
        plat::mbCancel));
    QStringList defaults;
    plat::TBitBtn *cancel = nullptr;
    for (plat::TComponent *component : dialog->Components())
        if (auto *button = qobject_cast<plat::TBitBtn *>(component)) {
            if (button->Default())
                defaults << button->Name();
            if (button->Name() == QLatin1String("Cancel"))
                cancel = button;
        }
    EXPECT_EQ(defaults, QStringList({ "Cancel" }));
    ASSERT_NE(cancel, nullptr);
    EXPECT_EQ(dialog->widget()->focusWidget(), cancel->widget());
}

TEST_F(BrokerTest, ChineseDialogUsesSimSunAndTheWindowCaption)
{
    makeBroker();
    struct Case
    {
        int convertKind;
        int charset;
    };
    // Every kind uses SimSun. Kinds 2 and 3 get charset 136, and kinds 0, 1 and 4 get 134.
    for (const Case &c :
         { Case { 0, 134 }, Case { 1, 134 }, Case { 2, 136 }, Case { 3, 136 }, Case { 4, 134 } }) {
        std::unique_ptr<plat::TForm> dialog(broker->CreateLocalMessageDlg(
            QStringLiteral("文字"), plat::mtInformation, { plat::mbOK }, c.convertKind));
        EXPECT_EQ(dialog->Font()->Name(), QStringLiteral("SimSun")) << c.convertKind;
        EXPECT_EQ(dialog->Font()->Charset(), c.charset) << c.convertKind;
        EXPECT_EQ(dialog->Caption(), QStringLiteral("合约品号类别"));
        auto *message
            = qobject_cast<plat::TLabel *>(dialog->FindComponent(QStringLiteral("Message")));
        // Only kind 0 shows the message without the six trailing blanks.
        ASSERT_NE(message, nullptr);
        // Converted or not GB: six blanks of room for the wider glyphs.
        EXPECT_EQ(message->Caption(),
                  c.convertKind == 0 ? QStringLiteral("文字") : QStringLiteral("文字      "));
    }
}

TEST_F(BrokerTest, TraditionalInterfaceConvertsTextQuestionAndButtons)
{
    // Code page 950 gives convert kind 2, so both the text and the question are converted.
    interfaceCodePage(950);
    messages[QStringLiteral("E;000003")] = QStringLiteral("%s不能为空!");
    makeBroker();
    ASSERT_EQ(window->GetUIConvertKind(), 2);
    ShownDialog shown;
    zt::clickWhenShown(shown, QStringLiteral("否(&N)"));
    EXPECT_EQ(broker->ShowMsg(QStringLiteral("T"), QStringLiteral("000003"), { "品名" }),
              plat::mrNo);
    // Four blanks for a Big5 interface, then the argument space, then six for
    // the converted dialog.
    EXPECT_EQ(shown.text, QStringLiteral("品名不能為空!     \r\n是否繼續?      "));
    // The captured buttons still read as in the plain dialog. Only the created dialog's OK button
    // shows the converted caption checked below.
    EXPECT_EQ(shown.buttons, QStringList({ "是(&Y)", "否(&N)", "取消", "全是(&A)" }));

    std::unique_ptr<plat::TForm> dialog(
        broker->CreateLocalMessageDlg(QStringLiteral("?"), plat::mtInformation, { plat::mbOK }, 2));
    auto *ok = qobject_cast<plat::TBitBtn *>(dialog->FindComponent(QStringLiteral("OK")));
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Caption(), QStringLiteral("確定"));
}

TEST_F(BrokerTest, EnglishInterfaceKeepsTheEnglishButtons)
{
    interfaceCodePage(437);
    // An English interface on a 1252 system keeps English buttons.
    reg.setAnsiCodePage(1252);
    messages[QStringLiteral("Q;000001")] = QStringLiteral("Delete the current record?");
    makeBroker();
    ShownDialog shown;
    zt::clickWhenShown(shown, QStringLiteral("Cancel"));
    EXPECT_EQ(broker->ShowMsg(QStringLiteral("Q"), QStringLiteral("000001")), plat::mrCancel);
    EXPECT_EQ(shown.buttons, QStringList({ "OK", "Cancel" }));
    // Not a GB system: six blanks of room.
    EXPECT_EQ(shown.text, QStringLiteral("Delete the current record?       "));
}
