#pragma once

#include "imaging/ColorCubeFamily.h"

#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

// The four steps that load a cube from a file; each answers a CBErr code.
class CCubeReader {
public:
    virtual ~CCubeReader() = default;
    virtual CBErr Open() = 0;
    virtual CBErr ReadHeader(CColorCube& cube) = 0;
    virtual CBErr ReadData(CColorCube& cube, CCubeProgress* progress) = 0;
    virtual CBErr Close() = 0;
};

// The four steps that save a cube to a file.
class CCubeWriter {
public:
    virtual ~CCubeWriter() = default;
    virtual CBErr Open() = 0;
    virtual CBErr WriteHeader(const CColorCube& cube) = 0;
    virtual CBErr WriteData(const CColorCube& cube, CCubeProgress* progress) = 0;
    virtual CBErr Close() = 0;
};

// A cube file opened for reading: CB_INPUT_FILE when it cannot be.
class CCubeFileIn {
public:
    explicit CCubeFileIn(std::filesystem::path path) : path_(std::move(path)) { }
    CBErr Open();
    CBErr Close();
    bool IsOpen() const { return file_.is_open(); }
    std::ifstream& Stream() { return file_; }
    // Bytes from the current position to the end.
    std::uintmax_t Remaining();

private:
    std::filesystem::path path_;
    std::ifstream file_;
};

// A cube file created for writing (an existing one is emptied):
// CB_OUTPUT_FILE when it cannot be.
class CCubeFileOut {
public:
    explicit CCubeFileOut(std::filesystem::path path) : path_(std::move(path)) { }
    CBErr Open();
    // Flushes; CB_OUTPUT_FILE when the file did not take everything.
    CBErr Close();
    bool IsOpen() const { return file_.is_open(); }
    bool Write(std::string_view bytes);

private:
    std::filesystem::path path_;
    std::ofstream file_;
};

// The text format's header keywords.
namespace cube_text {
inline constexpr std::string_view kDescription = "//Description";
inline constexpr std::string_view kVersion = "//Version";
inline constexpr std::string_view kInputCoord = "//Input Coord";
inline constexpr std::string_view kOutputCoord = "//Output Coord";
inline constexpr std::string_view kWhitePaper = "//White Paper";
inline constexpr std::string_view kMinMaxL = "//MinMaxL";
}

// Reads the text format from any line source: "//" header lines, then the
// entry count, the channel count and one line of values per entry.
class CCubeTextParser : public CCubeReader {
public:
    CBErr ReadHeader(CColorCube& cube) override;
    CBErr ReadData(CColorCube& cube, CCubeProgress* progress) override;

    // Back to the first line: 1, or CB_INPUT_FILE without an open file.
    virtual int Rewind() = 0;
    // The next line that is not empty (nor, when skipping comments, a "//"
    // line): 1, 0 at the end, CB_INPUT_FILE without an open file.
    virtual int ReadLine(std::string& line, bool skipComments) = 0;
};

// Writes the text format to any line sink.
class CCubeTextFormatter : public CCubeWriter {
public:
    CBErr WriteHeader(const CColorCube& cube) override;
    CBErr WriteData(const CColorCube& cube, CCubeProgress* progress) override;

    // The text and a line feed: 1, or CB_OUTPUT_FILE when it cannot.
    virtual int WriteLine(std::string_view text) = 0;
};

class CCubeTextReader : public CCubeTextParser {
public:
    explicit CCubeTextReader(std::filesystem::path path) : file_(std::move(path)) { }
    CBErr Open() override { return file_.Open(); }
    CBErr Close() override { return file_.Close(); }
    int Rewind() override;
    int ReadLine(std::string& line, bool skipComments) override;

private:
    CCubeFileIn file_;
};

class CCubeTextWriter : public CCubeTextFormatter {
public:
    explicit CCubeTextWriter(std::filesystem::path path) : file_(std::move(path)) { }
    CBErr Open() override { return file_.Open(); }
    CBErr Close() override { return file_.Close(); }
    int WriteLine(std::string_view text) override;

private:
    CCubeFileOut file_;
};

// The binary format, little-endian: an 83-byte header (description, version
// major and minor, space types, paper white, entry count, channel count,
// lightness range) and then every entry's values x 100 as signed 16-bit
// numbers.
namespace cube_binary {
inline constexpr std::size_t kHeaderSize = 83;
inline constexpr std::size_t kDescriptionSize = 64;
}

class CCubeBinaryReader : public CCubeReader {
public:
    explicit CCubeBinaryReader(std::filesystem::path path) : file_(std::move(path)) { }
    CBErr Open() override { return file_.Open(); }
    // CB_BAD_VALUE for a short header, a channel count other than 3 or 4, an
    // entry count below 1 or more entries than the file holds.
    CBErr ReadHeader(CColorCube& cube) override;
    CBErr ReadData(CColorCube& cube, CCubeProgress* progress) override;
    CBErr Close() override { return file_.Close(); }

private:
    CCubeFileIn file_;
};

class CCubeBinaryWriter : public CCubeWriter {
public:
    explicit CCubeBinaryWriter(std::filesystem::path path) : file_(std::move(path)) { }
    CBErr Open() override { return file_.Open(); }
    // CB_BAD_VALUE for a cube without entries.
    CBErr WriteHeader(const CColorCube& cube) override;
    CBErr WriteData(const CColorCube& cube, CCubeProgress* progress) override;
    CBErr Close() override { return file_.Close(); }

private:
    CCubeFileOut file_;
};
