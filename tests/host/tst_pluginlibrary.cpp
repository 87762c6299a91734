/*
 * Tests the ELF symbol check and the program listing and library loading that depend on it. Small
 * shared objects of both ELF classes are built in memory from one template, and a table of cases
 * damages one field at a time. Each result is written to a temporary folder and asked for the
 * exported name. Real build outputs and truncated copies of a plug-in test the same function on
 * linker-made files. The listing test then checks that damaged files are skipped and that nothing
 * listed gets loaded. The last test checks that a plug-in copied elsewhere still loads the
 * translator library from the host's folder.
 */
#include "elfsymbols.h"
#include "hostenv.h"
#include "hostwindow.h"
#include "platform/core/sysinfo.h"
#include "pluginlibrary.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <elf.h>
#include <functional>
#include <gtest/gtest.h>

using namespace halden;

namespace {

// Maps each ELF header type to the section and symbol types of its class, and to the class byte
// and machine that SyntheticLibrary writes into the header.
template<typename Elf> struct Layout;
template<> struct Layout<Elf64_Ehdr>
{
    using Shdr = Elf64_Shdr;
    using Sym = Elf64_Sym;
    static constexpr unsigned char Class = ELFCLASS64;
    static constexpr Elf64_Half Machine = EM_X86_64;
};
template<> struct Layout<Elf32_Ehdr>
{
    using Shdr = Elf32_Shdr;
    using Sym = Elf32_Sym;
    static constexpr unsigned char Class = ELFCLASS32;
    static constexpr Elf32_Half Machine = EM_386;
};

// The parts of a small shared object with a dynamic symbol table, laid out
// as: header, string table, symbol table (the null symbol and one more),
// section headers (null, .dynsym, .dynstr). Cases damage them before they
// are written out.
template<typename Ehdr> struct SyntheticLibrary
{
    using Shdr = typename Layout<Ehdr>::Shdr;
    using Sym = typename Layout<Ehdr>::Sym;

    // Value-initialised, so every field the constructor leaves alone is zero, including the whole
    // null symbol and the null section header.
    Ehdr header {};
    // Fifteen bytes: a leading NUL, so offset 0 names the empty string, then the 13 characters of
    // GetController and its terminator.
    QByteArray strings = QByteArray("\0GetController\0", 15);
    Sym symbols[2] {};
    Shdr sections[3] {};

    // Offsets are computed from the sizes of the parts, so the file needs no padding. For the
    // 64-bit class the 64-byte header puts the strings at 64, the symbols at 79 and the section
    // headers at 79 + 2·24 = 127. For the 32-bit class the 52-byte header gives 52, 67 and 67 +
    // 2·16 = 99.
    SyntheticLibrary()
    {
        std::memcpy(header.e_ident, ELFMAG, SELFMAG);
        header.e_ident[EI_CLASS] = Layout<Ehdr>::Class;
        header.e_ident[EI_DATA] = ELFDATA2LSB;
        header.e_ident[EI_VERSION] = EV_CURRENT;
        header.e_type = ET_DYN;
        header.e_machine = Layout<Ehdr>::Machine;
        header.e_version = EV_CURRENT;
        header.e_ehsize = sizeof(Ehdr);
        header.e_shentsize = sizeof(Shdr);
        header.e_shnum = 3;

        // Name offset 1 skips the leading NUL and points at GetController. Section index 1 makes
        // the symbol defined rather than SHN_UNDEF. ELF64_ST_INFO packs binding and type the same
        // way as its 32-bit counterpart, so it serves both classes.
        symbols[1].st_name = 1;
        symbols[1].st_info = ELF64_ST_INFO(STB_GLOBAL, STT_FUNC);
        symbols[1].st_shndx = 1;

        const auto stringsAt = sizeof(Ehdr);
        const auto symbolsAt = stringsAt + strings.size();
        sections[1].sh_type = SHT_DYNSYM;
        sections[1].sh_offset = symbolsAt;
        sections[1].sh_size = sizeof(symbols);
        // Links the symbol table to section 2, the string table where its names are read.
        sections[1].sh_link = 2;
        sections[1].sh_entsize = sizeof(Sym);
        sections[2].sh_type = SHT_STRTAB;
        sections[2].sh_offset = stringsAt;
        sections[2].sh_size = strings.size();
        header.e_shoff = symbolsAt + sizeof(symbols);
    }

    // Concatenates the parts in file order as raw struct bytes in host byte order; these match
    // ELFDATA2LSB only on a little-endian host.
    QByteArray bytes() const
    {
        QByteArray out(reinterpret_cast<const char *>(&header), sizeof(header));
        out += strings;
        out.append(reinterpret_cast<const char *>(symbols), sizeof(symbols));
        out.append(reinterpret_cast<const char *>(sections), sizeof(sections));
        return out;
    }
};

// One damage case. `damage` edits a fresh library before it is written, and `exported` is the
// answer expected for GetController.
template<typename Ehdr> struct ElfCase
{
    const char *name;
    std::function<void(SyntheticLibrary<Ehdr> &)> damage;
    bool exported;
};

// The table is built once per ELF class and reused; each lambda edits only the copy it is given.
template<typename Ehdr> const std::vector<ElfCase<Ehdr>> &elfCases()
{
    using Lib = SyntheticLibrary<Ehdr>;
    static const std::vector<ElfCase<Ehdr>> cases {
        { "Intact", [](Lib &) {}, true },
        { "WeakSymbol", [](Lib &l) { l.symbols[1].st_info = ELF64_ST_INFO(STB_WEAK, STT_FUNC); },
          true },
        { "OnlyImported", [](Lib &l) { l.symbols[1].st_shndx = SHN_UNDEF; }, false },
        { "LocalSymbol", [](Lib &l) { l.symbols[1].st_info = ELF64_ST_INFO(STB_LOCAL, STT_FUNC); },
          false },
        { "HiddenSymbol", [](Lib &l) { l.symbols[1].st_other = STV_HIDDEN; }, false },
        { "OtherName", [](Lib &l) { l.strings = QByteArray("\0GetControllerX\0", 16); }, false },
        { "NameWithoutEnd",
          [](Lib &l) {
              // Drops the name's terminating NUL and shifts everything after the string table down
              // one byte, so all offsets stay consistent. The name then runs to the end of its
              // table unterminated and must not count as GetController.
              l.strings.chop(1);
              l.sections[2].sh_size -= 1;
              l.sections[1].sh_offset -= 1;
              l.header.e_shoff -= 1;
          },
          false },
        { "NameOffsetOutside", [](Lib &l) { l.symbols[1].st_name = 4000; }, false },
        { "StringTableOutside", [](Lib &l) { l.sections[2].sh_size = 1 << 20; }, false },
        { "SymbolTableOutside", [](Lib &l) { l.sections[1].sh_offset = 0x7FFFFFF0; }, false },
        { "LinkOutside", [](Lib &l) { l.sections[1].sh_link = 99; }, false },
        { "LinkToSymbols", [](Lib &l) { l.sections[1].sh_link = 1; }, false },
        { "NoEntrySize", [](Lib &l) { l.sections[1].sh_entsize = 0; }, false },
        { "SectionsOutside", [](Lib &l) { l.header.e_shoff = 0x7FFFFFF0; }, false },
        { "HugeSectionCount", [](Lib &l) { l.header.e_shnum = 0xFFFF; }, false },
        { "ShortSectionEntries", [](Lib &l) { l.header.e_shentsize = 8; }, false },
        { "NoSections", [](Lib &l) { l.header.e_shoff = 0; }, false },
        { "OtherByteOrder", [](Lib &l) { l.header.e_ident[EI_DATA] = ELFDATA2MSB; }, false },
        { "NoElf", [](Lib &l) { l.header.e_ident[EI_MAG1] = 'X'; }, false },
    };
    return cases;
}

template<typename Ehdr> void checkSyntheticLibraries(const char *kind)
{
    const zt::TempDir dir;
    // A new library for each case, so no case sees another's damage.
    for (const auto &c : elfCases<Ehdr>()) {
        SyntheticLibrary<Ehdr> library;
        c.damage(library);
        const QString path
            = dir.writeFile(QLatin1String(c.name) + QStringLiteral(".so"), library.bytes());
        EXPECT_EQ(ElfExportsSymbol(path, "GetController"), c.exported) << kind << ' ' << c.name;
        // The name without its last character must never match, so the check compares whole names
        // rather than prefixes.
        EXPECT_FALSE(ElfExportsSymbol(path, "GetControlle")) << kind << ' ' << c.name;
    }
}

} // namespace

TEST(ElfSymbols, ReadsBothClassesAndRefusesDamage)
{
    checkSyntheticLibraries<Elf64_Ehdr>("64-bit");
    checkSyntheticLibraries<Elf32_Ehdr>("32-bit");
}

TEST(ElfSymbols, RealLibrariesAndTruncatedCopies)
{
    // The real plug-in exports GetController; the translator library exports its own function but
    // not that one; a missing file gives false rather than failing.
    const QString plugin = zt::HostEnv::pluginPath(9);
    EXPECT_TRUE(ElfExportsSymbol(plugin, "GetController"));
    EXPECT_FALSE(
        ElfExportsSymbol(zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"), "GetController"));
    EXPECT_TRUE(
        ElfExportsSymbol(zt::buildDir() + QStringLiteral("/libs/Kvlanguage.so"), "GBtoBIG5"));
    EXPECT_FALSE(ElfExportsSymbol(QStringLiteral("/nonexistent/Zami04C.so"), "GetController"));

    QFile file(plugin);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray whole = file.readAll();
    const zt::TempDir dir;
    // Cuts at 0 bytes, at 4 (just the magic), around 64 (the size of a 64-bit header), at half,
    // and one byte short; the test requires every cut to be refused.
    for (qsizetype size : { qsizetype(0), qsizetype(4), qsizetype(63), qsizetype(64),
                            whole.size() / 2, whole.size() - 1 }) {
        const QString path = dir.writeFile(QStringLiteral("cut.so"), whole.left(size));
        EXPECT_FALSE(ElfExportsSymbol(path, "GetController")) << size << " of " << whole.size();
    }
}

// Listing reads the libraries: a damaged one is left out, and no library's
// load code runs.
TEST(FindPrograms, ListsWithoutLoading)
{
    const zt::TempDir dir;
    const QString folder = dir.filePath(QStringLiteral("C_PKG"));
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile plugin(zt::HostEnv::pluginPath(9));
    ASSERT_TRUE(plugin.open(QIODevice::ReadOnly));
    const QByteArray whole = plugin.readAll();
    // Next to the intact plug-in: a copy cut to two thirds, a file that is not ELF, and a foreign
    // library whose load code creates the file named by ZAMI_FOREIGN_MARK.
    dir.writeFile(QStringLiteral("C_PKG/Zami04C.so"), whole);
    dir.writeFile(QStringLiteral("C_PKG/Zami05C.so"), whole.left(whole.size() * 2 / 3));
    dir.writeFile(QStringLiteral("C_PKG/Zami06C.so"), "no library at all");
    ASSERT_TRUE(QFile::copy(zt::buildDir() + QStringLiteral("/tests/host/Foreign01C.so"),
                            dir.filePath(QStringLiteral("C_PKG/Foreign01C.so"))));
    const QString mark = dir.filePath(QStringLiteral("loaded"));
    const zt::ScopedEnv env("ZAMI_FOREIGN_MARK", mark.toLocal8Bit());

    // The second folder does not exist and must simply add nothing. The expected list holds only
    // the two intact libraries, in sorted order.
    const QStringList found = FindPrograms({ folder, dir.filePath(QStringLiteral("missing")) });
    EXPECT_EQ(found,
              (QStringList { dir.filePath(QStringLiteral("C_PKG/Foreign01C.so")),
                             dir.filePath(QStringLiteral("C_PKG/Zami04C.so")) }));
    // The foreign library is listed but never loaded, so the mark file must not exist.
    EXPECT_FALSE(QFile::exists(mark)) << "a library's load code ran";
    // RTLD_NOLOAD returns a handle only if the library is already loaded, so null shows that
    // listing did not dlopen the plug-in.
    void *handle = dlopen(QFile::encodeName(dir.filePath(QStringLiteral("C_PKG/Zami04C.so"))),
                          RTLD_NOW | RTLD_NOLOAD);
    EXPECT_EQ(handle, nullptr);
    if (handle)
        dlclose(handle);
}

// A plug-in in a work folder outside the client folder still finds the
// translator library, which ships beside the host program.
TEST(TranslatorLibrary, FoundBesideTheHostForAPluginElsewhere)
{
    const QString beside = plat::executableDir() + QStringLiteral("Kvlanguage.so");
    ASSERT_TRUE(QFile::exists(beside)) << beside.toStdString();
    zt::HostEnv env;
    env.setCodePages(QStringLiteral("950"), QStringLiteral("936"));
    const zt::TempDir work;
    const QString plugin = work.filePath(QStringLiteral("Zami04C.so"));
    ASSERT_TRUE(QFile::copy(zt::HostEnv::pluginPath(9), plugin));
    // Makes sure the copy really lies outside the client folder, so finding the translator cannot
    // be explained by a search beside the plug-in.
    ASSERT_FALSE(plugin.startsWith(env.clientPath()));

    auto context = std::make_shared<THostContext>();
    THostWindow window(context);
    QStringList errors;
    window.ReportError = [&errors](const QString &text) { errors << text; };
    ASSERT_TRUE(window.Login({ "DS", "DEMO", "DEMO" }, zt::DemoPassword))
        << errors.join(u'\n').toStdString();
    EXPECT_TRUE(window.OpenProgram(plugin)) << errors.join(u'\n').toStdString();
    // The plug-in's per-thread converters outlive its unloading; the leak
    // checker's scan at exit reads them, so the copy stays loaded.
    dlopen(QFile::encodeName(plugin), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
    // With RTLD_NOLOAD this finds the translator only if opening the program loaded it from beside
    // the host. The handle taken here is released at once so the count stays as the program left
    // it.
    void *handle = dlopen(QFile::encodeName(beside), RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(handle, nullptr);
    if (handle)
        dlclose(handle);
    window.FreeProgram();
}
