#pragma once

#include "imaging/ScanStrip.h"

inline namespace COPIVA_PIXEL_NS {

// Receives the strips of one scan (driven by ScannerHandle::Scan).
//  - Begin is called once, right after the scan started: the strip carries the
//    image's area and resolution and no rows. False ends the scan unread.
//  - Write is called after every strip read; the sink may change the rows in
//    place. False stops the scan (the scanner is aborted if not complete).
//  - End is called once after the last strip when the scanner completed the
//    scan: every line, or fewer when its image ended early (the strip's end
//    line then falls short of the area's height).
// The strip belongs to the scanner: keep no pointer to it past the call.
class ScanSink {
public:
    virtual ~ScanSink() = default;
    virtual bool Begin(ScanStrip* strip);
    virtual bool Write(ScanStrip* strip);
    virtual void End(ScanStrip* strip);
};

inline bool ScanSink::Begin(ScanStrip*) { return true; }
inline bool ScanSink::Write(ScanStrip*) { return true; }
inline void ScanSink::End(ScanStrip*) { }

}
