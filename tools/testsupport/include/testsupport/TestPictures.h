#pragma once
// Pictures that tests write for a person to look at (screenshots of the
// windows, previews, printed pages): all in one folder of the build tree.
#include <filesystem>
#include <string>
#include <string_view>

// The folder, made when missing.
inline std::filesystem::path TestPictureFolder()
{
    const std::filesystem::path folder(COPIVA_TEST_PICTURES_DIR_VALUE);
    std::filesystem::create_directories(folder);
    return folder;
}

// A picture's file in that folder: TestPicturePath("copier-full") is
// <build>/test-pictures/copier-full.png.
inline std::filesystem::path TestPicturePath(std::string_view name)
{
    return TestPictureFolder() / (std::string(name) + ".png");
}
