#pragma once

#include "platform/DevMode.h"

#include <QDialog>

#include <string>
#include <string_view>
#include <vector>

class QComboBox;

// One of the queue's options that a mode stands for, with its choices.
struct QueueOption {
    enum class Kind { QueueKeyword, Resolution, Colour };
    Kind kind = Kind::QueueKeyword;
    std::string key; // the queue's option name, for QueueKeyword
    std::string label;
    std::vector<std::pair<std::string, std::string>> choices; // value, shown text
    std::string current;
};

// The media type, quality, resolution and colour choices of a print queue,
// as the queue reports them (none for a queue it cannot reach).
std::vector<QueueOption> ReadQueueOptions(std::string_view queue, const std::vector<int>& resolutions);

// The mode's printer settings over the queue's own options; what is chosen
// is written into the settings record that prints the chart and that the
// copier prints the mode with.
class PrinterOptionsDialog : public QDialog {
public:
    PrinterOptionsDialog(std::vector<QueueOption> options, platform::DevModeRecord record, QWidget* parent = nullptr);

    QComboBox* Choice(std::size_t index) const { return combos_.at(index); }
    // The record with the chosen options; false when they do not fit in it.
    bool Apply();
    const platform::DevModeRecord& Record() const { return record_; }

private:
    std::vector<QueueOption> options_;
    std::vector<QComboBox*> combos_;
    platform::DevModeRecord record_;
};
