#pragma once

#include "platform/TarnDib.h"

#include <algorithm>

// A 24-bit bitmap of one band of a page, with the number of its rows that
// hold data (memory rows 0 onward, the band's bottom data row first).
class CBandDib : public CTarnDib {
public:
    explicit CBandDib(QSize size) : CTarnDib(size, 24), lineCount_(size.height()) { }

    int GetLineCount() const { return lineCount_; }
    void SetLineCount(int lines) { lineCount_ = std::clamp(lines, 0, getHeight()); }
    void ResetLineCount() { lineCount_ = getHeight(); }

private:
    int lineCount_;
};
