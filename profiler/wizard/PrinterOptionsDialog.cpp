/*
 * Shows a print queue's options as combo boxes and writes the choices back into a device mode
 * record. ReadQueueOptions gathers the choices from the given resolutions and from CUPS. The
 * dialog preselects what the record already holds, and Apply puts the selection into the record.
 * The caller runs the dialog, then calls Apply, and takes the record only if that returns true.
 * options_ and combos_ run in parallel, so entry i of one belongs to entry i of the other.
 */
#include "PrinterOptionsDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QVBoxLayout>

#include <cups/cups.h>

#include <algorithm>

namespace {

// The supported keywords of one IPP attribute of the queue.
std::vector<std::pair<std::string, std::string>> Keywords(http_t* http, cups_dest_t* dest, cups_dinfo_t* info,
                                                          const char* attribute)
{
    std::vector<std::pair<std::string, std::string>> choices;
    // Null when the queue does not report the attribute; the loop is then skipped and the list
    // stays empty.
    ipp_attribute_t* supported = cupsFindDestSupported(http, dest, info, attribute);
    for (int i = 0; supported && i < ippGetCount(supported); ++i) {
        const char* value = ippGetString(supported, i, nullptr);
        if (!value) continue;
        // The keyword is what gets stored; the localised text is only for display, with the
        // keyword itself as fallback.
        const char* shown = cupsLocalizeDestValue(http, dest, info, attribute, value);
        choices.emplace_back(value, shown ? shown : value);
    }
    return choices;
}

std::string Default(cups_dest_t* dest, const char* attribute)
{
    const char* value = cupsGetOption(attribute, dest->num_options, dest->options);
    // An empty default matches no choice, so the combo box stays on its first entry.
    return value ? value : "";
}

}

std::vector<QueueOption> ReadQueueOptions(std::string_view queue, const std::vector<int>& resolutions)
{
    std::vector<QueueOption> options;
    if (!resolutions.empty()) {
        QueueOption resolution { QueueOption::Kind::Resolution, "", "Resolución", {}, "" };
        for (int dpi : resolutions) resolution.choices.emplace_back(std::to_string(dpi), std::to_string(dpi) + " ppp");
        options.push_back(std::move(resolution));
    }
    // Offered for every queue, even one CUPS does not know. The values are written as numbers
    // because the dialog compares them with dmColor and Apply parses them back.
    options.push_back({ QueueOption::Kind::Colour, "", "Color", { { "2", "Color" }, { "1", "Blanco y negro" } }, "2" });

    // A string_view need not end in a null character, which the C interface requires.
    const std::string name(queue);
    cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
    if (!dest) return options;
    if (cups_dinfo_t* info = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest)) {
        for (const auto& [attribute, label] :
             { std::pair { "media-type", "Tipo de papel" }, std::pair { "print-quality", "Calidad" } }) {
            QueueOption option { QueueOption::Kind::QueueKeyword, attribute, label, {}, Default(dest, attribute) };
            // IPP defines this attribute as a number, not a keyword, so it is read with
            // ippGetInteger. Value 3 shows as draft, 5 as high and the rest as normal.
            if (std::string_view(attribute) == "print-quality") {
                ipp_attribute_t* supported = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest, info, attribute);
                for (int i = 0; supported && i < ippGetCount(supported); ++i) {
                    const int value = ippGetInteger(supported, i);
                    const char* shown = value == 3 ? "Borrador" : value == 5 ? "Alta" : "Normal";
                    option.choices.emplace_back(std::to_string(value), shown);
                }
            } else {
                option.choices = Keywords(CUPS_HTTP_DEFAULT, dest, info, attribute);
            }
            // An attribute without choices gets no row.
            if (!option.choices.empty()) options.push_back(std::move(option));
        }
        // By now values, texts and defaults have been copied into strings, so nothing in `options`
        // points into the CUPS data freed here.
        cupsFreeDestInfo(info);
    }
    cupsFreeDests(1, dest);
    return options;
}

PrinterOptionsDialog::PrinterOptionsDialog(std::vector<QueueOption> options, platform::DevModeRecord record,
                                           QWidget* parent)
    : QDialog(parent), options_(std::move(options)), record_(std::move(record))
{
    setWindowTitle(QStringLiteral("Configurar Impresora"));
    const platform::DevMode fields = record_.Public();
    const auto stored = record_.Options();
    auto* form = new QFormLayout;
    for (QueueOption& option : options_) {
        std::string current = option.current;
        // Device modes use negative values for named qualities rather than dots per inch, so only
        // a positive one is looked up: 720 selects the choice with the value "720".
        if (option.kind == QueueOption::Kind::Resolution && fields.dmPrintQuality > 0)
            current = std::to_string(fields.dmPrintQuality);
        if (option.kind == QueueOption::Kind::Colour) current = std::to_string(fields.dmColor);
        // A value stored in the record goes before the queue's default.
        for (const auto& [key, value] : stored)
            if (option.kind == QueueOption::Kind::QueueKeyword && key == option.key) current = value;
        auto* combo = new QComboBox(this);
        for (const auto& [value, shown] : option.choices)
            combo->addItem(QString::fromStdString(shown), QString::fromStdString(value));
        const int found = combo->findData(QString::fromStdString(current));
        // Qt selects the first entry as soon as one is added, so an unknown value leaves that one
        // chosen.
        if (found >= 0) combo->setCurrentIndex(found);
        form->addRow(QString::fromStdString(option.label), combo);
        combos_.push_back(combo);
    }
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
}

bool PrinterOptionsDialog::Apply()
{
    // Works on copies: record_ changes only at the end, once all the options have been accepted.
    platform::DevMode fields = record_.Public();
    auto stored = record_.Options();
    for (std::size_t i = 0; i < options_.size(); ++i) {
        const std::string value = combos_[i]->currentData().toString().toStdString();
        // A combo box without entries has no data, so its field keeps the record's value.
        if (value.empty()) continue;
        switch (options_[i].kind) {
        case QueueOption::Kind::Resolution:
            fields.dmPrintQuality = static_cast<std::int16_t>(std::stoi(value));
            // The choice holds a single number, so both axes receive it.
            fields.dmYResolution = fields.dmPrintQuality;
            // The flags mark which members of the device mode are in use; setting the member
            // without its flag would not announce the change.
            fields.dmFields |= platform::DM_PRINTQUALITY | platform::DM_YRESOLUTION;
            break;
        case QueueOption::Kind::Colour:
            fields.dmColor = static_cast<std::int16_t>(std::stoi(value));
            fields.dmFields |= platform::DM_COLOR;
            break;
        case QueueOption::Kind::QueueKeyword:
            // The old entry goes first, so a keyword chosen twice is still stored once.
            std::erase_if(stored, [&](const auto& pair) { return pair.first == options_[i].key; });
            stored.emplace_back(options_[i].key, value);
            break;
        }
    }
    platform::DevModeRecord changed = record_;
    changed.SetPublic(fields);
    // Fails when the options do not fit in the record. The public fields were changed only in
    // `changed`, so record_ keeps both parts as they were.
    if (!changed.SetOptions(stored)) return false;
    record_ = std::move(changed);
    return true;
}
