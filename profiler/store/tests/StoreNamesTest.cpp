/*
 * Checks the helpers that turn what a person types into file names and messages, and that read and
 * shorten text. Most tests walk a table of inputs with their expected results. Where a helper cuts
 * or measures text, the unit is the character and not the byte, which the accented and Japanese
 * names bring out. MakeUniqueName is the one helper here whose answer depends on what a folder
 * already holds.
 */
#include "PathString.h"
#include "StoreNames.h"
#include "TextSubstitution.h"

#include "testsupport/TempFolder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace {

using ::testing::ElementsAreArray;

TEST(ReadLine, EndsLinesAtEveryLineBreak)
{
    struct Case {
        std::string bytes;
        std::vector<std::string> goodLines;
        std::string lastFailed;
    };
    // "\r\n" is one break, while a lone "\r" or "\n" is a break of its own. In "one\r\r\ntwo\n"
    // the first "\r" ends "one" and the "\r\n" after it ends an empty line, which makes three
    // lines.
    const Case cases[] = {
        { "a\r\nb\nc", { "a", "b" }, "c" },
        { "a\rb\r\n", { "a", "b" }, "" },
        { "\r\n\n", { "", "" }, "" },
        { "", {}, "" },
        { "one\r\r\ntwo\n", { "one", "", "two" }, "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bytes);
        std::istringstream in(c.bytes);
        std::vector<std::string> lines;
        // Starts with old text so that the empty input shows that even a failed read overwrites
        // the line.
        std::string line = "stale";
        while (ReadLine(in, line)) lines.push_back(line);
        EXPECT_THAT(lines, ElementsAreArray(c.goodLines));
        // The last line without a line end comes back once, with the failure.
        EXPECT_EQ(line, c.lastFailed);
    }
}

TEST(MakeUniqueName, CountsUpInTheSuffixOfTheFirstSixCharacters)
{
    TempFolder folder;
    std::vector<std::string> made;
    for (int i = 0; i < 12; ++i) {
        // "Colour P" is cut to "Colour". Once that is taken, a two-place number padded with a
        // space follows: "Colour 0" to "Colour 9", then "Colour10".
        const std::string name = MakeUniqueName(folder.Path(), "Colour P", "");
        // Only names present on disk count as taken, so without this each round would get "Colour"
        // again.
        std::filesystem::create_directory(folder.Path() / name);
        made.push_back(name);
    }
    EXPECT_THAT(made,
                ElementsAreArray({ "Colour", "Colour 0", "Colour 1", "Colour 2", "Colour 3", "Colour 4", "Colour 5",
                                   "Colour 6", "Colour 7", "Colour 8", "Colour 9", "Colour10" }));

    // With an extension, only that file counts; any letter case takes a name.
    std::ofstream(folder.Path() / "SCAN.DAT") << "x";
    EXPECT_EQ(MakeUniqueName(folder.Path(), "Scan", ".dat"), "Scan 0");
    EXPECT_EQ(MakeUniqueName(folder.Path(), "Scan", ".mod"), "Scan");
    // Six characters, not six bytes.
    EXPECT_EQ(MakeUniqueName(folder.Path(), "ÅÄÖåäöxy", ".dat"), "ÅÄÖåäö");
}

TEST(SafeFileBase, KeepsNamesInsideTheirFolder)
{
    struct Case {
        std::string name;
        std::size_t count;
        std::string expected;
    };
    // Separators, dots, colons, control characters and broken UTF-8 each become one underscore, so
    // "../../et", the first eight characters of the second name, turns into "______et". The whole
    // name "caps", in any letter case, gets an underscore added, but "capsule" does not. An empty
    // name still yields one character.
    const Case cases[] = {
        { "Oficina color", 8, "Oficina " },
        { "../../etc/passwd", 8, "______et" },
        { "..", 8, "__" },
        { "a/b\\c:d", 8, "a_b_c_d" },
        { "caps", 8, "caps_" },
        { "CaPs", 8, "CaPs_" },
        { "capsule", 8, "capsule" },
        { "v1.2", 8, "v1_2" },
        { "", 8, "_" },
        { "tab\there", 8, "tab_here" },
        { "Ñandú Ürün", 7, "Ñandú Ü" },
        { std::string("bad\xC3", 4), 8, "bad_" },
        { "日本語のプリンタ名前", 8, "日本語のプリンタ" },
    };
    for (const Case& c : cases) EXPECT_EQ(SafeFileBase(c.name, c.count), c.expected) << c.name;
}

// The result is true when there is something to object to, so EXPECT_FALSE means the name is
// accepted. The limit lies between 39 and 40 characters.
TEST(CheckModeName, RefusesWhatTheCopierCannotKeep)
{
    EXPECT_FALSE(CheckModeName("Papel fotográfico"));
    EXPECT_FALSE(CheckModeName(std::string(39, 'x')));
    // The explicit length 3 keeps the zero byte inside the string; without it the name would end
    // at "a" and be accepted.
    for (const std::string& name :
         { std::string(), std::string(40, 'x'), std::string("a\nb"), std::string("a\rb"), std::string("a\0b", 3) })
        EXPECT_TRUE(CheckModeName(name)) << name;
}

TEST(SubstituteArgs, FillsNumberedPlaces)
{
    std::string result = "old";
    // The number picks the argument, so places may come in any order: %2 gives "y" and %1 gives
    // "x". A percent sign without a number, or a number with no argument passed, stays in the text
    // as it is.
    SubstituteArgs2(result, "a%2b%1c", "x", "y");
    EXPECT_EQ(result, "aybxc");
    SubstituteArgs1(result, "%1 al 100%", "Hecho");
    EXPECT_EQ(result, "Hecho al 100%");
    SubstituteArgs1(result, "%2%3%1", "x");
    EXPECT_EQ(result, "%2%3x");
    SubstituteArgs3(result, "Crear el modo %1 para la impresora %2 y el escáner %3.", "Brillo", "Oficina", "Plano");
    EXPECT_EQ(result, "Crear el modo Brillo para la impresora Oficina y el escáner Plano.");
}

TEST(CPathString, SplitsDriveFolderAndName)
{
    struct Case {
        CPathString path;
        std::string drive, dir, name;
    };
    // The folder keeps its closing separator, and only the last extension is dropped:
    // "base.tar.gz" leaves "base.tar". Both kinds of slash separate, and a space before the
    // extension belongs to the name.
    const Case cases[] = {
        { "C:\\A\\B\\base.mod", "C:", "\\A\\B\\", "base" },
        { "/srv/data/profiles/Oficin/Plano .mod", "", "/srv/data/profiles/Oficin/", "Plano " },
        { "base.tar.gz", "", "", "base.tar" },
        { "/folder/", "", "/folder/", "" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.path.GetDrive(), c.drive);
        EXPECT_EQ(c.path.GetDir(), c.dir);
        EXPECT_EQ(c.path.GetFileName(), c.name);
    }
}

TEST(CompactPath, DropsFoldersAfterTheFirst)
{
    // The full path has 25 characters. Dropping "two" for the dots still gives 25, so "three" goes
    // as well, which leaves 19 and fits in 20.
    EXPECT_EQ(CompactPath("C:\\one\\two\\three\\file.txt", 20, {}, '\\'), "C:\\one\\...\\file.txt");
    EXPECT_EQ(CompactPath("C:\\one\\two\\three\\file.txt", 40, {}, '\\'), "C:\\one\\two\\three\\file.txt");
    EXPECT_EQ(CompactPath("/home/ana/profiles/Oficina/Plano.mod", 25), "/home/.../Oficina/Plano.mod");
    // Measured in pixels, 10 per character.
    const auto pixels = [](std::string_view text) { return static_cast<int>(text.size()) * 10; };
    // The same 19 characters measure 190 pixels, within 200.
    EXPECT_EQ(CompactPath("C:\\one\\two\\three\\file.txt", 200, pixels, '\\'), "C:\\one\\...\\file.txt");
    // With no folder to drop, the name comes back whole even though it is over the limit.
    EXPECT_EQ(CompactPath("abc", 1), "abc");
    // Characters, not bytes: these names fit in 26 characters although they
    // take more bytes; the first folder ends at the first separator after
    // the first three characters ("/ñ/"), not after three bytes.
    EXPECT_EQ(CompactPath("/home/José/Imágenes/año", 26), "/home/José/Imágenes/año");
    EXPECT_EQ(CompactPath("/home/José/Imágenes/año/perfil.mod", 25), "/home/.../año/perfil.mod");
    // Keeping "/ñ/" would give "/ñ/.../x" with 8 characters, more than the path had, so the first
    // folder goes too and 5 remain.
    EXPECT_EQ(CompactPath("/ñ/ü/x", 5), ".../x");
    EXPECT_EQ(CompactPath("ñüé", 1), "ñüé");
}

}
