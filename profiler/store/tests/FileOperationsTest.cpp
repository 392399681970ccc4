/*
 * Runs the file helpers against the real file system and checks both what they return and what
 * they leave behind when they fail. Each file test builds its own TempFolder, fills it with Touch
 * and compares the helper's answer with std::filesystem. The move options and the current folder
 * belong to the whole process, so the tests that change them put the old values back. The last
 * test needs widgets instead of files and checks how a path is shortened to a width in pixels.
 */
#include "FileOperations.h"

#include "testsupport/TempFolder.h"

#include <QLabel>

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

// The stream is a temporary, so it is flushed and closed when the statement ends and the next line
// already sees the whole file.
void Touch(const fs::path& path, std::string_view text = "x") { std::ofstream(path, std::ios::binary) << text; }

// Runs in `folder` and goes back to where it was.
class InFolder {
public:
    // previous_ has to be read before the body changes folder. Declare an InFolder after its
    // TempFolder: locals are destroyed in reverse order, so the process leaves the folder before
    // TempFolder's destructor runs.
    explicit InFolder(const fs::path& folder) : previous_(fs::current_path()) { fs::current_path(folder); }
    ~InFolder() { fs::current_path(previous_); }

private:
    fs::path previous_;
};

TEST(FileOperations, MoveOptionsAnswerThePreviousValue)
{
    const int before1 = GetMoveOption1(), before2 = GetMoveOption2();
    // A setter answers the value it replaces: setting 7 gives the starting value, then setting 3
    // gives 7.
    EXPECT_EQ(SetMoveOption1(7), before1);
    EXPECT_EQ(SetMoveOption1(3), 7);
    EXPECT_EQ(GetMoveOption1(), 3);
    EXPECT_EQ(SetMoveOption2(-1), before2);
    EXPECT_EQ(GetMoveOption2(), -1);
    EXPECT_EQ(GetMoveOption1(), 3);
    // The options outlive this test, so later tests would otherwise start from 3 and -1.
    SetMoveOption1(before1);
    SetMoveOption2(before2);
}

TEST(FileOperations, MovesNeverReplaceATarget)
{
    TempFolder folder;
    Touch(folder / "a.dat", "first");
    Touch(folder / "b.dat", "second");
    // A refused move must leave both sides alone: the target keeps its text and the source stays
    // in place.
    EXPECT_FALSE(MoveFilePath((folder / "a.dat").string(), (folder / "b.dat").string()));
    std::ifstream kept(folder / "b.dat");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "second");
    EXPECT_TRUE(fs::exists(folder / "a.dat"));

    EXPECT_TRUE(MoveFilePath((folder / "a.dat").string(), (folder / "c.dat").string()));
    EXPECT_FALSE(fs::exists(folder / "a.dat"));
    EXPECT_TRUE(fs::exists(folder / "c.dat"));
    EXPECT_FALSE(MoveFilePath((folder / "a.dat").string(), (folder / "d.dat").string())) << "the source is gone";
    fs::create_directory(folder / "sub");
    EXPECT_TRUE(MoveFilePathWith((folder / "sub").string(), (folder / "moved").string(), 5));
    EXPECT_TRUE(fs::is_directory(folder / "moved"));
    EXPECT_TRUE(IgnorePath("anything"));
    EXPECT_TRUE(IgnorePathWith("", 2));
}

TEST(FileOperations, CurrentFolderFitsItsBufferOrFails)
{
    TempFolder folder;
    // The accented letters take two bytes each in UTF-8, so the sizes below count bytes, not
    // letters.
    fs::create_directory(folder / "ñandú");
    const InFolder in(folder / "ñandú");
    const std::string current = fs::current_path().string();
    // Filled with '#' so that a terminator can only come from the call itself.
    std::vector<char> buffer(current.size() + 8, '#');
    // The length includes the terminating zero: a path of n bytes needs n + 1, or n + 2 when the
    // separator is asked for.
    EXPECT_TRUE(GetCurrentDir(buffer, unsigned(current.size() + 1), false));
    EXPECT_EQ(std::string(buffer.data()), current);
    EXPECT_FALSE(GetCurrentDir(buffer, unsigned(current.size() + 1), true)) << "no room for the separator";
    // A failed call leaves an empty string, not a truncated path.
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_TRUE(GetCurrentDir(buffer, unsigned(current.size() + 2), true));
    EXPECT_EQ(std::string(buffer.data()), current + "/");
    EXPECT_FALSE(GetCurrentDir(buffer, unsigned(current.size()), false));
    // The length is a 16-bit value, and never more than the buffer holds.
    EXPECT_FALSE(GetCurrentDir(buffer, 0x10000u, false));
    // Only the low 16 bits count: 0x10000 becomes 0 and fails, while 0x10000 + n + 1 becomes n + 1
    // and just fits.
    EXPECT_TRUE(GetCurrentDir(buffer, 0x10000u + unsigned(current.size() + 1), false));
    EXPECT_FALSE(GetCurrentDir(std::span(buffer).first(current.size()), 500, false));

    EXPECT_TRUE(SetCurrentDir(folder.Path().string()));
    EXPECT_EQ(fs::current_path(), folder.Path());
    EXPECT_FALSE(SetCurrentDir((folder / "none").string()));
    EXPECT_EQ(fs::current_path(), folder.Path());
}

TEST(FileOperations, AttributesDiskAndDrive)
{
    TempFolder folder;
    Touch(folder / "plain.dat");
    Touch(folder / ".hidden");
    EXPECT_EQ(GetAttributes((folder / "plain.dat").string()), kAttributeNormal);
    EXPECT_EQ(GetAttributes((folder / ".hidden").string()), kAttributeHidden);
    EXPECT_EQ(GetAttributes(folder.Path().string()), kAttributeDirectory);
    EXPECT_EQ(GetAttributes((folder / "none").string()), kInvalidAttributes);

    const InFolder in(folder.Path());
    std::uint64_t total = 0;
    const std::uint64_t free = GetDiskSpace("data\\profiles", &total);
    EXPECT_GT(total, 0u);
    EXPECT_LE(free, total);
    const auto space = fs::space(folder.Path());
    // Only the capacity is compared exactly, because free space can change between the two calls.
    EXPECT_EQ(total, space.capacity);
    EXPECT_GT(GetDiskSpace("C:\\"), 0u);

    std::string drive = "kept";
    EXPECT_TRUE(GetDrivePart("C:\\data\\x.dat", drive));
    EXPECT_EQ(drive, "C:");
    // A drive part needs letter, colon and backslash; on failure the output string keeps its old
    // value.
    for (const char* other : { "C:x", "\\data", "", "C:" }) {
        drive = "kept";
        EXPECT_FALSE(GetDrivePart(other, drive)) << other;
        EXPECT_EQ(drive, "kept");
    }
}

TEST(FileOperations, FindWalksTheNamesThatMatch)
{
    TempFolder folder;
    Touch(folder / "a.dat", "12345");
    Touch(folder / "B.DAT");
    Touch(folder / "c.mod");
    fs::create_directory(folder / "sub");
    FindHandlePtr handle;
    FindData data;
    ASSERT_TRUE(FindFirst(handle, (folder.Path().string() + "\\*.dat"), data));
    EXPECT_TRUE(IsFindHandle(handle));
    std::vector<std::string> names { data.name };
    while (FindNext(handle, data)) names.push_back(data.name);
    // The pattern ignores case, while the order is by byte value, so 'B' comes before 'a'.
    EXPECT_EQ(names, (std::vector<std::string> { "B.DAT", "a.dat" }));
    EXPECT_FALSE(FindNext(handle, data));
    EXPECT_TRUE(FindEnd(handle));
    EXPECT_FALSE(IsFindHandle(handle));
    EXPECT_FALSE(FindNext(handle, data));

    ASSERT_TRUE(FindFirst(handle, (folder / "*.*").string(), data));
    // FindFirst has already delivered one entry. The four are the three files and "sub": "*.*"
    // also matches a name without a dot, and "." and ".." are not listed.
    int count = 1;
    bool sawFolder = data.attributes == kAttributeDirectory;
    while (FindNext(handle, data)) {
        ++count;
        sawFolder = sawFolder || data.name == "sub";
        if (data.name == "a.dat") {
            EXPECT_EQ(data.size, 5u);
        }
    }
    EXPECT_EQ(count, 4);
    EXPECT_TRUE(sawFolder);
    // The handle still holds the finished walk; a failing FindFirst must leave it invalid.
    EXPECT_FALSE(FindFirst(handle, (folder / "*.txt").string(), data));
    EXPECT_FALSE(IsFindHandle(handle));
    EXPECT_FALSE(FindFirst(handle, (folder / "none" / "*.*").string(), data));
}

TEST(FileOperations, WindowTextIsThePathShortenedToTheWindow)
{
    const std::string path = "/home/ana/Documentos/perfiles/Oficina color/Plano 600.mod";
    QLabel label;
    label.resize(160, 20);
    SetWindowTextCompact(label, path);
    const QString shown = label.text();
    EXPECT_LT(shown.size(), qsizetype(path.size()));
    // The cut falls in the middle, so the first folder and the whole file name stay readable.
    EXPECT_TRUE(shown.startsWith("/home/..."));
    EXPECT_TRUE(shown.endsWith("Plano 600.mod"));
    EXPECT_LE(QFontMetrics(label.font()).horizontalAdvance(shown), 160);
    label.resize(2000, 20);
    SetWindowTextCompact(label, path);
    EXPECT_EQ(label.text().toStdString(), path);
    QWidget window;
    window.resize(2000, 100);
    // A widget that is not a label gets the text as its window title.
    SetWindowTextCompact(window, path);
    EXPECT_EQ(window.windowTitle().toStdString(), path);
}

}
