/*
 * Checks AutomationBase dispatch and the ways CreateOleObject finds classes. Counter registers
 * methods with argument-count ranges, and properties with a getter and an optional setter; all of
 * them share m_total. The dispatch tests check that names match regardless of case, that
 * by-reference arguments receive what a method writes, and that refusals raise EOleSysError codes.
 * The ClassRegistrations tests check that in-process factories come first, then registry entries
 * scoped by zt::ScopedRegistry, then a default module library on ORVANE_MODULE_PATH.
 */
#include "platform/remote/automation.h"
#include "platform/core/olevariant.h"
#include "testenv.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using plat::EOleError;
using plat::EOleSysError;
using plat::OleVariant;

namespace {

class Counter : public plat::AutomationBase
{
public:
    Counter()
        : AutomationBase(QStringLiteral("Test.Counter"))
    {
        // Add takes one or two arguments and adds the first times the second (which defaults to
        // 1). With 5, two calls give 5 and then 10.
        addMethod(QStringLiteral("Add"), 1, 2, [this](QList<OleVariant> &args) {
            m_total += args[0].toInt() * (args.size() > 1 ? args[1].toInt() : 1);
            return OleVariant(m_total);
        });
        addMethod(QStringLiteral("Reset"), 0, [this](QList<OleVariant> &) {
            m_total = 0;
            return OleVariant();
        });
        // Split takes exactly three arguments and writes its results through the by-reference
        // arguments: 47 gives 4 and 7.
        addMethod(QStringLiteral("Split"), 3, [](QList<OleVariant> &args) {
            const int n = args[0].toInt();
            args[1].assignThrough(n / 10);
            args[2].assignThrough(n % 10);
            return OleVariant(true);
        });
        // A maximum of -1 leaves the count open, so six arguments summing to 21 are accepted.
        addMethod(QStringLiteral("Sum"), 0, -1, [](QList<OleVariant> &args) {
            int sum = 0;
            for (const auto &a : args)
                sum += a.toInt();
            return OleVariant(sum);
        });
        addProperty(
            QStringLiteral("Total"), [this] { return OleVariant(m_total); },
            [this](const OleVariant &v) { m_total = v.toInt(); });
        // Version has no setter, so writing it raises ReadOnlyProperty.
        addProperty(QStringLiteral("Version"), [] { return OleVariant("1.0"); });
    }

private:
    int m_total = 0;
};

// Returns the code of the EOleSysError that call throws. If nothing is thrown, it records a test
// failure and returns 0. Other exception types pass through.
template<typename F> EOleSysError::Code sysErrorCode(F &&call, QString *message = nullptr)
{
    try {
        call();
    } catch (const EOleSysError &e) {
        if (message)
            *message = e.message();
        return e.code();
    }
    ADD_FAILURE() << "no EOleSysError";
    return EOleSysError::Code(0);
}

TEST(AutomationBase, MembersAreFoundIgnoringCase)
{
    Counter c;
    QList<OleVariant> args { 5 };
    EXPECT_EQ(c.invoke(QStringLiteral("ADD"), args).toInt(), 5);
    EXPECT_EQ(c.invoke(QStringLiteral("add"), args).toInt(), 10);
    EXPECT_EQ(c.getProperty(QStringLiteral("total")).toInt(), 10);
    c.setProperty(QStringLiteral("TOTAL"), 3);
    EXPECT_EQ(c.getProperty(QStringLiteral("Total")).toInt(), 3);
    EXPECT_TRUE(c.hasMember(QStringLiteral("vErSiOn")));
    EXPECT_FALSE(c.hasMember(QStringLiteral("Versions")));
    EXPECT_EQ(c.className(), QStringLiteral("Test.Counter"));
}

TEST(AutomationBase, ByReferenceArgumentsReceiveWhatTheMethodWrites)
{
    Counter c;
    OleVariant tens;
    OleVariant ones = QStringLiteral("replaced");
    // ones starts as a string, and the write replaces both its value and its kind.
    QList<OleVariant> args { 47, OleVariant::byRef(tens), OleVariant::byRef(ones) };
    EXPECT_TRUE(c.invoke(QStringLiteral("Split"), args).toBool());
    EXPECT_EQ(tens.toInt(), 4);
    EXPECT_EQ(ones.kind(), OleVariant::Kind::Integer);
    EXPECT_EQ(ones.toInt(), 7);
}

TEST(AutomationBase, MethodsAndPropertiesStandInForEachOtherWithoutArguments)
{
    Counter c;
    QList<OleVariant> none;
    // Version is read through invoke with no arguments. Reading Reset as a property runs the
    // method, which zeroes the total that Add raised to 4.
    EXPECT_EQ(c.invoke(QStringLiteral("Version"), none).toString(), QStringLiteral("1.0"));
    QList<OleVariant> one { 4 };
    c.invoke(QStringLiteral("Add"), one);
    EXPECT_EQ(c.getProperty(QStringLiteral("Reset")).isEmpty(), true);
    EXPECT_EQ(c.getProperty(QStringLiteral("Total")).toInt(), 0);
}

TEST(AutomationBase, RefusalsNameTheMemberAndTheReason)
{
    Counter c;
    QString message;
    QList<OleVariant> none;
    QList<OleVariant> three { 1, 2, 3 };

    EXPECT_EQ(sysErrorCode([&] { c.invoke(QStringLiteral("Foo"), none); }, &message),
              EOleSysError::UnknownName);
    EXPECT_EQ(message, QStringLiteral("Unknown name \"Foo\""));
    EXPECT_EQ(sysErrorCode([&] { c.getProperty(QStringLiteral("Foo")); }),
              EOleSysError::UnknownName);
    EXPECT_EQ(sysErrorCode([&] { c.setProperty(QStringLiteral("Foo"), 1); }),
              EOleSysError::UnknownName);

    EXPECT_EQ(sysErrorCode([&] { c.invoke(QStringLiteral("add"), three); }, &message),
              EOleSysError::BadParamCount);
    // The message uses the registered spelling "Add", not the caller's "add", and gives the
    // allowed range.
    EXPECT_EQ(message,
              QStringLiteral("Invalid number of parameters for \"Add\": 3 given, 1 to 2 expected"));
    EXPECT_EQ(sysErrorCode([&] { c.invoke(QStringLiteral("Add"), none); }),
              EOleSysError::BadParamCount);
    // A property read passes no arguments, which is below Add's minimum of 1.
    EXPECT_EQ(sysErrorCode([&] { c.getProperty(QStringLiteral("Add")); }),
              EOleSysError::BadParamCount);
    EXPECT_EQ(sysErrorCode([&] { c.invoke(QStringLiteral("Total"), three); }),
              EOleSysError::BadParamCount);

    EXPECT_EQ(sysErrorCode([&] { c.setProperty(QStringLiteral("Version"), "2"); }, &message),
              EOleSysError::ReadOnlyProperty);
    EXPECT_EQ(message, QStringLiteral("Property \"Version\" is read-only"));
    // A method has no setter, so it is refused as read-only.
    EXPECT_EQ(sysErrorCode([&] { c.setProperty(QStringLiteral("Add"), 1); }),
              EOleSysError::ReadOnlyProperty);

    QList<OleVariant> many { 1, 2, 3, 4, 5, 6 };
    EXPECT_EQ(c.invoke(QStringLiteral("Sum"), many).toInt(), 21);
}

class ClassRegistrations : public ::testing::Test
{
protected:
    QString echoLibrary() const
    {
        return zt::buildDir() + QStringLiteral("/tests/support/TestEcho.so");
    }
    // Registry entries set through reg are limited to each test.
    zt::ScopedRegistry reg;
    const QString classes = QStringLiteral("HKEY_CLASSES_ROOT");
};

TEST_F(ClassRegistrations, InProcessFactoriesComeFirstAndMatchIgnoringCase)
{
    QString askedFor;
    plat::registerClassFactory(QStringLiteral("Test.Counter"), [&](const QString &progId) {
        askedFor = progId;
        return std::make_shared<Counter>();
    });
    // This entry points at a missing library, so finding the object proves the factory is used
    // first.
    reg.set(classes, QStringLiteral("Test.Counter"), QStringLiteral("/nonexistent/lib.so"));

    const OleVariant object = plat::CreateOleObject(QStringLiteral("TEST.counter"));
    ASSERT_TRUE(object.isObject());
    EXPECT_EQ(object.toObject()->className(), QStringLiteral("Test.Counter"));
    // The factory receives the name exactly as the caller spelled it.
    EXPECT_EQ(askedFor, QStringLiteral("TEST.counter"));

    plat::unregisterClassFactory(QStringLiteral("test.COUNTER"));
    // With the factory gone, creation falls back to the registry entry, whose library cannot be
    // loaded.
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("Test.Counter")); }),
              EOleSysError::ClassNotLoadable);
}

TEST_F(ClassRegistrations, LibraryPathsAreAbsoluteOrCountFromTheRegistryFile)
{
    reg.set(classes, QStringLiteral("Vemi11S.Class1"), QStringLiteral("/opt/orvane/Vemi11S.so"));
    // A relative path with backslashes is resolved against the registry file's folder and uses
    // forward slashes. An unknown class yields an empty string.
    reg.set(classes, QStringLiteral("PellorS.Class1"), QStringLiteral("modules\\PellorS.so"));
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("VEMI11S.Class1")),
              QStringLiteral("/opt/orvane/Vemi11S.so"));
    const QString folder = QFileInfo(reg.filePath()).absolutePath();
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("pellors.class1")),
              folder + QStringLiteral("/modules/PellorS.so"));
    EXPECT_EQ(plat::classLibraryPath(QStringLiteral("Nothing.Here")), QString());
}

TEST_F(ClassRegistrations, ObjectsComeFromTheRegisteredModuleLibrary)
{
    reg.set(classes, QStringLiteral("Test.Echo"), echoLibrary());
    const OleVariant echo = plat::CreateOleObject(QStringLiteral("test.echo"));
    ASSERT_TRUE(echo.isObject());
    // The echo class reports the name as the caller spelled it.
    EXPECT_EQ(echo.toObject()->className(), QStringLiteral("test.echo"));

    OleVariant a = 1;
    OleVariant b = QStringLiteral("two");
    QList<OleVariant> args { OleVariant::byRef(a), OleVariant::byRef(b) };
    echo.toObject()->invoke(QStringLiteral("swap"), args);
    EXPECT_EQ(a.toString(), QStringLiteral("two"));
    EXPECT_EQ(b.toInt(), 1);

    // An exception raised inside the module reaches the caller as itself.
    QList<OleVariant> fail { QStringLiteral("bad value") };
    try {
        echo.toObject()->invoke(QStringLiteral("Fail"), fail);
        ADD_FAILURE() << "no exception";
    } catch (const plat::Exception &e) {
        EXPECT_STREQ(e.className(), "EConvertError");
        EXPECT_EQ(e.message(), QStringLiteral("bad value"));
    }
}

TEST_F(ClassRegistrations, UnknownOrUnloadableClassesAreRefusedClearly)
{
    reg.set(classes, QStringLiteral("Test.Missing"), QStringLiteral("/nonexistent/Missing.so"));
    reg.set(classes, QStringLiteral("Test.NotAModule"),
            zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"));
    reg.set(classes, QStringLiteral("Test.Other"), echoLibrary());
    reg.set(classes, QStringLiteral("Test.Throws"), echoLibrary());

    QString message;
    // A class with no registration is InvalidClassString. A missing file, a library that is not a
    // module, or a module without the class are all ClassNotLoadable.
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("No.Such")); }, &message),
              EOleSysError::InvalidClassString);
    EXPECT_EQ(message, QStringLiteral("Invalid class string \"No.Such\""));
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("Test.Missing")); }, &message),
              EOleSysError::ClassNotLoadable);
    EXPECT_TRUE(message.contains(QStringLiteral("/nonexistent/Missing.so")))
        << message.toStdString();
    EXPECT_EQ(
        sysErrorCode([] { plat::CreateOleObject(QStringLiteral("Test.NotAModule")); }, &message),
        EOleSysError::ClassNotLoadable);
    EXPECT_TRUE(message.endsWith(QStringLiteral("not an automation module")))
        << message.toStdString();
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("Test.Other")); }, &message),
              EOleSysError::ClassNotLoadable);
    EXPECT_TRUE(message.endsWith(QStringLiteral("the library has no such class")));
    // This registration leads to an EOleError, which need not be an EOleSysError.
    EXPECT_THROW(plat::CreateOleObject(QStringLiteral("Test.Throws")), EOleError);
}

// Without a registration a class comes from OrvaneModules.so on the module
// search path; a registration still names another library.
TEST_F(ClassRegistrations, UnregisteredClassesComeFromTheDefaultModuleLibrary)
{
    zt::TempDir first, second;
    // The echo library is copied under the default name into the second folder only. The first
    // folder has no copy, so the search has to go on to the second.
    const QString copy = second.filePath(QStringLiteral("OrvaneModules.so"));
    ASSERT_TRUE(QFile::copy(echoLibrary(), copy));
    zt::ScopedEnv path("ORVANE_MODULE_PATH", (first.path() + u':' + second.path()).toUtf8());
    EXPECT_EQ(plat::moduleSearchPath().mid(0, 2), QStringList({ first.path(), second.path() }));
    EXPECT_EQ(plat::defaultModuleLibrary(), copy);

    const OleVariant echo = plat::CreateOleObject(QStringLiteral("Test.Echo"));
    ASSERT_TRUE(echo.isObject());
    EXPECT_EQ(echo.toObject()->className(), QStringLiteral("Test.Echo"));
    // The default library does not know every name.
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("No.Such")); }),
              EOleSysError::InvalidClassString);
    // A registration takes precedence over the default library, even when it names a library that
    // is missing.
    reg.set(classes, QStringLiteral("Test.Echo"), QStringLiteral("/nonexistent/Echo.so"));
    EXPECT_EQ(sysErrorCode([] { plat::CreateOleObject(QStringLiteral("Test.Echo")); }),
              EOleSysError::ClassNotLoadable);

    // An empty search path leaves no default library.
    zt::ScopedEnv none("ORVANE_MODULE_PATH", "");
    EXPECT_EQ(plat::defaultModuleLibrary(), QString());
}

} // namespace
