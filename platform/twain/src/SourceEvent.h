#pragma once

#include <QEvent>

#include <cstdint>

namespace twain_dsm {

// The notice a source posts to the application's parent object; the
// application hands it back through MSG_PROCESSEVENT.
class SourceEvent : public QEvent {
public:
    SourceEvent(std::uint32_t application, std::uint32_t source)
        : QEvent(Kind()), application_(application), source_(source)
    {
    }

    static QEvent::Type Kind()
    {
        static const auto kind = static_cast<QEvent::Type>(QEvent::registerEventType());
        return kind;
    }

    std::uint32_t Application() const { return application_; }
    std::uint32_t Source() const { return source_; }

private:
    std::uint32_t application_;
    std::uint32_t source_;
};

}
