/*
 * Checks read-only registry access backed by an INI-style file, where each section is a key path
 * and each entry a named string value. The file's location comes from ORVANE_REGISTRY, or from a
 * fixed default when that is empty. RegistryKey::openReadOnly gives an optional key holding the
 * values as they stood when it was opened. readRegistryString opens and reads in one call and
 * gives an optional string. Both give nothing when the file or key is missing, and
 * readRegistryString also gives nothing when the value is missing; key paths and value names match
 * regardless of case.
 */
#include "platform/core/registry.h"
#include "testenv.h"

#include <gtest/gtest.h>

namespace {

const QString orvaneKey = QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane");

TEST(Registry, FilePathComesFromTheEnvironmentWithAFixedDefault)
{
    {
        zt::ScopedEnv env("ORVANE_REGISTRY", "/srv/reg.ini");
        EXPECT_EQ(plat::registryFilePath(), QStringLiteral("/srv/reg.ini"));
    }
    // An empty variable counts as unset and yields the fixed default.
    zt::ScopedEnv env("ORVANE_REGISTRY", "");
    EXPECT_EQ(plat::registryFilePath(), QStringLiteral("/etc/orvane/registry.ini"));
}

TEST(Registry, KeyPathsAndValueNamesIgnoreCase)
{
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), QStringLiteral("/opt/orvane/"));
    reg.setOrvane(QStringLiteral("ProfileType"), QStringLiteral("1"));

    const auto key = plat::RegistryKey::openReadOnly(
        QStringLiteral("hkey_local_machine\\SOFTWARE\\kvr\\orvane"));
    ASSERT_TRUE(key.has_value());
    EXPECT_TRUE(key->hasValue(QStringLiteral("clientpath")));
    EXPECT_EQ(key->readString(QStringLiteral("CLIENTPATH")), QStringLiteral("/opt/orvane/"));
    EXPECT_EQ(key->readString(QStringLiteral("profiletype")), QStringLiteral("1"));
    EXPECT_FALSE(key->hasValue(QStringLiteral("ServerPath")));
    // A missing value reads as an empty string; hasValue is what tells it apart from a present
    // empty one.
    EXPECT_EQ(key->readString(QStringLiteral("ServerPath")), QString());
    // Names come back as first written, not as asked for.
    EXPECT_EQ(key->valueNames(), QStringList({ "ClientPath", "ProfileType" }));
}

TEST(Registry, MissingFileKeyOrValueGiveNothing)
{
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), QStringLiteral("/opt/orvane/"));
    // A parent path opens nothing, even though a key exists below it.
    EXPECT_FALSE(
        plat::RegistryKey::openReadOnly(QStringLiteral("HKEY_LOCAL_MACHINE\\Software\\KVR")));
    EXPECT_FALSE(plat::readRegistryString(orvaneKey, QStringLiteral("ServerPath")));
    EXPECT_EQ(plat::readRegistryString(orvaneKey, QStringLiteral("ClientPath")),
              QStringLiteral("/opt/orvane/"));

    // With the file gone, opening and reading both yield nothing instead of failing.
    reg.dropFile();
    EXPECT_FALSE(plat::RegistryKey::openReadOnly(orvaneKey));
    EXPECT_FALSE(plat::readRegistryString(orvaneKey, QStringLiteral("ClientPath")));
}

TEST(Registry, AnEmptyValueIsPresent)
{
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), QString());
    const auto value = plat::readRegistryString(orvaneKey, QStringLiteral("ClientPath"));
    // An empty value is present, unlike a missing one, which gives no value at all.
    ASSERT_TRUE(value.has_value());
    EXPECT_TRUE(value->isEmpty());
}

TEST(Registry, ChangesShowAtTheNextOpen)
{
    zt::ScopedRegistry reg;
    reg.setOrvane(QStringLiteral("ClientPath"), QStringLiteral("/a/"));
    const auto before = plat::RegistryKey::openReadOnly(orvaneKey);
    reg.setOrvane(QStringLiteral("ClientPath"), QStringLiteral("/b/"));
    // The key opened before the change keeps reading "/a/"; only a new read sees "/b/".
    EXPECT_EQ(before->readString(QStringLiteral("ClientPath")), QStringLiteral("/a/"));
    EXPECT_EQ(plat::readRegistryString(orvaneKey, QStringLiteral("ClientPath")),
              QStringLiteral("/b/"));
}

TEST(Registry, ReadsAHandWrittenFileAndSkipsWhatItCannotRead)
{
    zt::TempDir dir;
    // Going by the checks below, spaces around names and values are trimmed, and lines starting
    // with ';' or '#' or lacking '=' are skipped. A repeated name keeps its first value, a header
    // without its closing bracket drops the entries under it, and a section written again in other
    // case adds to the same key.
    const QString file = dir.writeFile(QStringLiteral("registry.ini"),
                                       "\xEF\xBB\xBF; written by hand\r\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\KVR\\Orvane]\r\n"
                                       "  ClientPath =  /opt/\xE4\xB8\xAD\xE6\x96\x87/  \r\n"
                                       "this line has no equals sign\r\n"
                                       "# UseKBIG5=1\r\n"
                                       "clientpath=/second/\r\n"
                                       "[HKEY_LOCAL_MACHINE\\Software\\Broken\r\n"
                                       "ServerPath=/broken/\r\n"
                                       "[hkey_local_machine\\software\\kvr\\orvane]\r\n"
                                       "ServerPath=/srv/\r\n"
                                       "[HKEY_CLASSES_ROOT]\r\n"
                                       "Vemi11S.Class1=/usr/lib/orvane/vemi11s.so\r\n");
    // Points the reader at the hand-written file.
    zt::ScopedEnv env("ORVANE_REGISTRY", file.toLocal8Bit());

    const auto key = plat::RegistryKey::openReadOnly(orvaneKey);
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(key->readString(QStringLiteral("ClientPath")), QStringLiteral("/opt/中文/"));
    EXPECT_EQ(key->readString(QStringLiteral("ServerPath")), QStringLiteral("/srv/"));
    EXPECT_EQ(key->valueNames(), QStringList({ "ClientPath", "ServerPath" }));
    EXPECT_EQ(key->path(), orvaneKey);

    // Value names containing a dot also match regardless of case.
    EXPECT_EQ(plat::readRegistryString(QStringLiteral("HKEY_CLASSES_ROOT"),
                                       QStringLiteral("vemi11s.class1")),
              QStringLiteral("/usr/lib/orvane/vemi11s.so"));
}

} // namespace
