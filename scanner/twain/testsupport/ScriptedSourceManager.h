/*
 * Stands in for the TWAIN library behind TwainSession's loader hook. Install makes one script
 * current and registers a loader; the module it returns sends each call to Entry, which logs it
 * and then answers from the public fields, with Identity walking the source list and Block filling
 * the transfer buffer. Enabling the source restarts the row and block counters and posts a Qt
 * event to the parent given at OPENDSM, which a later PROCESSEVENT call recognises. Set blockRows
 * and extraBytesPerRow before SetImage, since it derives the buffer sizes from them.
 */
#pragma once

// A source manager that answers from a script and logs every triplet, for
// the tests of the TWAIN session, scanner and list.

#include "scanner/TwainSession.h"

#include <QCoreApplication>
#include <QEvent>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Source events need an event loop; one QCoreApplication serves the whole program.
inline void EnsureCoreApplication()
{
    if (!QCoreApplication::instance()) {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // these are static like the application itself.
        static int argc = 1;
        static char name[] = "scanner_tests";
        static char* argv[] = { name, nullptr };
        static QCoreApplication application(argc, argv);
    }
}

// These names become part of the log entries that tests compare as text. A value that is not
// listed gives a question mark, so the call is still logged.
inline const char* DatName(TW_UINT16 dat)
{
    switch (dat) {
    case DAT_CAPABILITY:
        return "CAPABILITY";
    case DAT_EVENT:
        return "EVENT";
    case DAT_IDENTITY:
        return "IDENTITY";
    case DAT_PARENT:
        return "PARENT";
    case DAT_PENDINGXFERS:
        return "PENDINGXFERS";
    case DAT_SETUPMEMXFER:
        return "SETUPMEMXFER";
    case DAT_STATUS:
        return "STATUS";
    case DAT_USERINTERFACE:
        return "USERINTERFACE";
    case DAT_IMAGEINFO:
        return "IMAGEINFO";
    case DAT_IMAGELAYOUT:
        return "IMAGELAYOUT";
    case DAT_IMAGEMEMXFER:
        return "IMAGEMEMXFER";
    default:
        return "?";
    }
}

inline const char* MsgName(TW_UINT16 msg)
{
    switch (msg) {
    case MSG_GET:
        return "GET";
    case MSG_GETCURRENT:
        return "GETCURRENT";
    case MSG_GETDEFAULT:
        return "GETDEFAULT";
    case MSG_GETFIRST:
        return "GETFIRST";
    case MSG_GETNEXT:
        return "GETNEXT";
    case MSG_SET:
        return "SET";
    case MSG_RESET:
        return "RESET";
    case MSG_OPENDSM:
        return "OPENDSM";
    case MSG_CLOSEDSM:
        return "CLOSEDSM";
    case MSG_OPENDS:
        return "OPENDS";
    case MSG_CLOSEDS:
        return "CLOSEDS";
    case MSG_DISABLEDS:
        return "DISABLEDS";
    case MSG_ENABLEDS:
        return "ENABLEDS";
    case MSG_PROCESSEVENT:
        return "PROCESSEVENT";
    case MSG_ENDXFER:
        return "ENDXFER";
    default:
        return "?";
    }
}

class ScriptedSourceManager {
public:
    struct Source {
        TW_UINT32 id;
        std::string name;
    };

    // How the library is found.
    bool fileFound = true;
    // When false, the module gets no entry either, whatever hasEntry says.
    bool loaded = true;
    bool hasEntry = true;

    std::vector<Source> sources { { 1, "Flat" } };
    // An index into sources. It must be below the size of the list; only an empty list is checked
    // for.
    std::size_t defaultSource = 0;
    TW_UINT16 openManagerAnswer = TWRC_SUCCESS;
    TW_UINT16 getDefaultAnswer = TWRC_SUCCESS;
    TW_UINT16 openSourceAnswer = TWRC_SUCCESS;

    // Capability SETs: answer and condition code per capability.
    std::map<TW_UINT16, TW_UINT16> setAnswer;
    // Used only for a capability that also has an entry in setAnswer; without a code here the
    // refusal reports TWCC_BUMMER.
    std::map<TW_UINT16, TW_UINT16> setConditionCode;
    // Capability GETs: a builder of the container per capability; none = failure.
    std::map<TW_UINT16, std::function<void(TW_CAPABILITY&)>> getAnswer;

    TW_UINT16 layoutAnswer = TWRC_SUCCESS;
    TW_UINT16 enableAnswer = TWRC_SUCCESS;
    // The event posted when the source is enabled; MSG_NULL = none.
    TW_UINT16 enableEvent = MSG_XFERREADY;

    // The description is copied to the caller even when this is a failure.
    TW_UINT16 infoAnswer = TWRC_SUCCESS;
    TW_IMAGEINFO info {};
    TW_UINT16 setupAnswer = TWRC_SUCCESS;
    TW_SETUPMEMXFER setup { 0, 0, 0 };

    // Blocks of the memory transfer.
    int blockRows = 64;
    int lines = 0;            // rows sent before XFERDONE; 0 = the image length
    int extraBytesPerRow = 0; // row padding
    // Pixels per row of a block when 0 or more; a negative value takes the image width. SetImage
    // does not look at it, so the suggested buffer sizes stay those of the image.
    int columnsOverride = -1;
    TW_UINT32 bytesWrittenBonus = 0;
    // Block numbers count from 0 at each enabling, so -1 matches none. If both numbers name the
    // same block, the cancel wins.
    int cancelAtBlock = -1;
    int failAtBlock = -1;
    // Makes neighbouring pixels, rows and channels differ, so that a shift shows up. It wraps at
    // 256: x 39, y 229, channel 2 gives 273 + 687 + 100 = 1060, which becomes 36.
    std::function<std::uint8_t(int x, int y, int channel)> pixel
        = [](int x, int y, int c) { return static_cast<std::uint8_t>((x * 7 + y * 3 + c * 50) & 0xff); };
    TW_UINT16 pendingCountAfterEnd = 0;

    std::vector<std::string> log;

    // Returns the pointer by reference so that Install and Uninstall can change it; the static
    // inside the function needs no definition in a source file.
    static ScriptedSourceManager*& Current()
    {
        static ScriptedSourceManager* current = nullptr;
        return current;
    }

    void Install()
    {
        Current() = this;
        // The loader reads the flags when a session loads the library, not at Install, so a test
        // may still change them in between. The entry captures nothing and looks up Current() at
        // each call, so it talks to whichever script is installed then.
        TwainSession::SetSourceManagerLoader([] {
            ScriptedSourceManager& fake = *Current();
            SourceManagerModule module;
            module.fileFound = fake.fileFound;
            module.loaded = fake.loaded;
            if (fake.loaded && fake.hasEntry)
                module.entry = [](TW_IDENTITY* o, TW_IDENTITY* d, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                                  TW_MEMREF data) { return Current()->Entry(o, d, dg, dat, msg, data); };
            return module;
        });
    }

    static void Uninstall()
    {
        // Sessions that can still call the entry must be gone by now, because it dereferences
        // Current().
        TwainSession::SetSourceManagerLoader({});
        Current() = nullptr;
    }

    // The triplets logged, without the event traffic.
    std::vector<std::string> Triplets() const
    {
        std::vector<std::string> out;
        // Status queries are left out too: they follow refusals and would shift the positions that
        // tests compare.
        for (const auto& entry : log)
            if (entry.find("PROCESSEVENT") == std::string::npos && entry.find("STATUS") == std::string::npos)
                out.push_back(entry);
        return out;
    }

    bool Logged(const std::string& entry) const
    {
        for (const auto& e : log)
            if (e == entry) return true;
        return false;
    }

    // Allocates the container and hands it over through hContainer; the fake keeps no pointer to
    // it. The item is stored as raw 32 bits, so a fixed-point value has to go through Fix32Bits
    // first.
    static void OneValue(TW_CAPABILITY& capability, TW_UINT16 type, TW_UINT32 item)
    {
        auto* value = static_cast<TW_ONEVALUE*>(std::calloc(1, sizeof(TW_ONEVALUE)));
        value->ItemType = type;
        value->Item = item;
        capability.ConType = TWON_ONEVALUE;
        capability.hContainer = value;
    }

    static void Range(TW_CAPABILITY& capability, double minimum, double maximum, double step)
    {
        // Zeroed memory leaves the default and current values of the range at 0.
        auto* range = static_cast<TW_RANGE*>(std::calloc(1, sizeof(TW_RANGE)));
        range->ItemType = TWTY_FIX32;
        range->MinValue = Fix32Bits(ToFix32(minimum));
        range->MaxValue = Fix32Bits(ToFix32(maximum));
        range->StepSize = Fix32Bits(ToFix32(step));
        capability.ConType = TWON_RANGE;
        capability.hContainer = range;
    }

    static void Enumeration(TW_CAPABILITY& capability, const std::vector<int>& values)
    {
        // Room for the items is added to the full structure, so an empty list is still a valid
        // container with NumItems 0.
        auto* list
            = static_cast<TW_ENUMERATION*>(std::calloc(1, sizeof(TW_ENUMERATION) + values.size() * sizeof(TW_FIX32)));
        list->ItemType = TWTY_FIX32;
        list->NumItems = static_cast<TW_UINT32>(values.size());
        for (std::size_t i = 0; i < values.size(); ++i) {
            const TW_FIX32 item = ToFix32(values[i]);
            // The item list is an array of bytes, so the values are copied in at multiples of the
            // item size: the third one starts at byte 8.
            std::memcpy(list->ItemList + i * sizeof(TW_FIX32), &item, sizeof item);
        }
        capability.ConType = TWON_ENUMERATION;
        capability.hContainer = list;
    }

    void SetImage(int width, int length, int bitsPerPixel = 24, int resolution = 100)
    {
        // Starts from zeros, so changes that a test made to info earlier are lost; alter single
        // fields after this call.
        info = {};
        info.XResolution = ToFix32(resolution);
        info.YResolution = ToFix32(resolution);
        info.ImageWidth = width;
        info.ImageLength = length;
        info.BitsPerPixel = static_cast<TW_INT16>(bitsPerPixel);
        info.PixelType = static_cast<TW_INT16>(bitsPerPixel == 24 ? TWPT_RGB : TWPT_GRAY);
        info.SamplesPerPixel = bitsPerPixel == 24 ? 3 : 1;
        // The sizes are smallest, largest and preferred. A 24-bit image 10 pixels wide without
        // padding has rows of 30 bytes, giving 30, 30000 and, for 64 rows, 1920.
        const TW_UINT32 row = static_cast<TW_UINT32>(width * (bitsPerPixel / 8) + extraBytesPerRow);
        setup = { row, row * 1000, row * static_cast<TW_UINT32>(blockRows) };
    }

    TW_UINT16 Entry(TW_IDENTITY* origin, TW_IDENTITY* destination, TW_UINT32 dg, TW_UINT16 dat, TW_UINT16 msg,
                    TW_MEMREF data)
    {
        std::string entry = std::string(dg == DG_IMAGE ? "IMAGE/" : "CONTROL/") + DatName(dat) + "/" + MsgName(msg);
        if (dat == DAT_CAPABILITY) entry += " " + std::to_string(static_cast<TW_CAPABILITY*>(data)->Cap);
        // Logged before the call is answered, so refused calls appear as well.
        log.push_back(entry);
        (void)origin;
        if (dat == DAT_PARENT) {
            if (msg == MSG_OPENDSM) {
                // The data points to a handle that holds the QObject meant to receive source
                // events. It is kept even when opening is refused, and closing does not clear it.
                parent = static_cast<QObject*>(*static_cast<TW_HANDLE*>(data));
                return openManagerAnswer;
            }
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IDENTITY && !destination) return Identity(msg, *static_cast<TW_IDENTITY*>(data));
        if (dat == DAT_STATUS) {
            auto& status = *static_cast<TW_STATUS*>(data);
            // Reading the condition code clears it, so a second query without a new failure
            // reports TWCC_SUCCESS.
            status.ConditionCode = std::exchange(conditionCode, TWCC_SUCCESS);
            return TWRC_SUCCESS;
        }
        if (dat == DAT_CAPABILITY) {
            auto& capability = *static_cast<TW_CAPABILITY*>(data);
            if (msg == MSG_SET) {
                const auto found = setAnswer.find(capability.Cap);
                if (found == setAnswer.end()) return TWRC_SUCCESS;
                conditionCode = setConditionCode.count(capability.Cap) ? setConditionCode[capability.Cap] : TWCC_BUMMER;
                return found->second;
            }
            // Whatever is not a SET is treated as a question here, and a null builder counts the
            // same as a missing one.
            const auto found = getAnswer.find(capability.Cap);
            if (found == getAnswer.end() || !found->second) {
                conditionCode = TWCC_BADCAP;
                return TWRC_FAILURE;
            }
            found->second(capability);
            return TWRC_SUCCESS;
        }
        if (dat == DAT_IMAGELAYOUT) return layoutAnswer;
        if (dat == DAT_USERINTERFACE) {
            if (msg == MSG_ENABLEDS && enableAnswer == TWRC_SUCCESS) {
                // Both counters restart, so a second scan on the same fake delivers its image from
                // the first row again.
                sent = 0;
                block = 0;
                // Posting only queues the event, so it arrives after ENABLEDS has returned and
                // once events are processed. Qt takes ownership of it.
                if (enableEvent != MSG_NULL && parent) QCoreApplication::postEvent(parent, new QEvent(EventType()));
                return TWRC_SUCCESS;
            }
            return msg == MSG_ENABLEDS ? enableAnswer : TWRC_SUCCESS;
        }
        if (dat == DAT_EVENT) {
            auto& event = *static_cast<TW_EVENT*>(data);
            // Other Qt events passing through the parent are answered with TWRC_NOTDSEVENT, so the
            // caller can treat them as ordinary ones.
            if (event.pEvent && static_cast<QEvent*>(event.pEvent)->type() == EventType()) {
                event.TWMessage = enableEvent;
                return TWRC_DSEVENT;
            }
            return TWRC_NOTDSEVENT;
        }
        if (dat == DAT_IMAGEINFO) {
            *static_cast<TW_IMAGEINFO*>(data) = info;
            return infoAnswer;
        }
        if (dat == DAT_SETUPMEMXFER) {
            *static_cast<TW_SETUPMEMXFER*>(data) = setup;
            return setupAnswer;
        }
        if (dat == DAT_IMAGEMEMXFER) return Block(*static_cast<TW_IMAGEMEMXFER*>(data));
        if (dat == DAT_PENDINGXFERS) {
            // Only ENDXFER reports images still waiting; after a RESET none are left.
            static_cast<TW_PENDINGXFERS*>(data)->Count = msg == MSG_ENDXFER ? pendingCountAfterEnd : 0;
            return TWRC_SUCCESS;
        }
        return TWRC_FAILURE;
    }

private:
    static QEvent::Type EventType()
    {
        // Each registration hands out a new number, so it is done once and kept; otherwise the
        // posted event would not be recognised.
        static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
        return type;
    }

    TW_UINT16 Identity(TW_UINT16 msg, TW_IDENTITY& identity)
    {
        const auto fill = [&](std::size_t i) {
            identity.Id = sources[i].id;
            std::strncpy(identity.ProductName, sources[i].name.c_str(), sizeof identity.ProductName - 1);
        };
        switch (msg) {
        case MSG_GETDEFAULT:
            if (getDefaultAnswer != TWRC_SUCCESS || sources.empty()) return TWRC_FAILURE;
            fill(defaultSource);
            return TWRC_SUCCESS;
        case MSG_GETFIRST:
            cursor = 0;
            if (sources.empty()) return TWRC_ENDOFLIST;
            fill(0);
            return TWRC_SUCCESS;
        case MSG_GETNEXT:
            // The cursor moves before the test, so with one source the first GETNEXT already gives
            // TWRC_ENDOFLIST.
            if (++cursor >= sources.size()) return TWRC_ENDOFLIST;
            fill(cursor);
            return TWRC_SUCCESS;
        case MSG_OPENDS:
            // Recorded before the answer, so it names the requested source even when opening is
            // refused.
            openedId = identity.Id;
            return openSourceAnswer;
        default:
            return TWRC_SUCCESS;
        }
    }

    TW_UINT16 Block(TW_IMAGEMEMXFER& transfer)
    {
        const int current = block++;
        if (current == cancelAtBlock) return TWRC_CANCEL;
        if (current == failAtBlock) return TWRC_FAILURE;
        // A positive lines wins over the announced length, shorter or longer. An image announced
        // with length -1 needs it, since the length then gives no row count.
        const int total = lines > 0 ? lines : info.ImageLength;
        const int bytesPerPixel = info.BitsPerPixel / 8;
        const int columns = columnsOverride >= 0 ? columnsOverride : info.ImageWidth;
        const TW_UINT32 row = static_cast<TW_UINT32>(columns * bytesPerPixel + extraBytesPerRow);
        // The smallest of block size, rows left and rows that fit the buffer. For 230 rows in
        // blocks of 64 with 192 sent, 38 remain. A buffer shorter than one row gives 0 rows.
        const int rows = std::min<int>({ blockRows, total - sent, static_cast<int>(transfer.Memory.Length / row) });
        auto* memory = static_cast<std::uint8_t*>(transfer.Memory.TheMem);
        // Only pixel bytes are written; the padding at the end of a row keeps whatever the buffer
        // held.
        for (int y = 0; y < rows; ++y)
            for (int x = 0; x < columns; ++x)
                for (int c = 0; c < bytesPerPixel; ++c)
                    if (static_cast<TW_UINT32>(y) * row + static_cast<TW_UINT32>(x * bytesPerPixel + c)
                        < transfer.Memory.Length)
                        memory[static_cast<std::size_t>(y) * row + static_cast<std::size_t>(x * bytesPerPixel + c)]
                            = pixel(x, sent + y, c);
        transfer.BytesPerRow = row;
        transfer.Columns = static_cast<TW_UINT32>(columns);
        transfer.Rows = static_cast<TW_UINT32>(rows);
        transfer.YOffset = static_cast<TW_UINT32>(sent);
        transfer.BytesWritten = row * static_cast<TW_UINT32>(rows) + bytesWrittenBonus;
        sent += rows;
        // TWRC_XFERDONE comes together with the last rows and not after them, so the receiver has
        // to take the rows of that block too.
        return sent >= total ? TWRC_XFERDONE : TWRC_SUCCESS;
    }

    QObject* parent = nullptr;
    std::size_t cursor = 0;
    TW_UINT16 conditionCode = TWCC_SUCCESS;
    int sent = 0;
    int block = 0;

public:
    TW_UINT32 openedId = 0;
    QObject* parentObject() const { return parent; }
};
