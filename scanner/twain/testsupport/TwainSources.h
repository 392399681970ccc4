#pragma once

// The product name of the first TWAIN source whose name holds `part` (e.g.
// "PNM" for SANE's pnm device), or empty.

#include "scanner/TwainSession.h"

#include <string>
#include <string_view>

inline std::string TwainSourceContaining(std::string_view part)
{
    TwainSession session;
    session.LoadSourceManager();
    session.OpenSourceManager();
    TW_IDENTITY identity {};
    TW_UINT16 rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETFIRST, &identity);
    while (rc == TWRC_SUCCESS) {
        if (std::string_view(identity.ProductName).find(part) != std::string_view::npos) return identity.ProductName;
        identity = {};
        rc = session.CallManager(DG_CONTROL, DAT_IDENTITY, MSG_GETNEXT, &identity);
    }
    return {};
}
