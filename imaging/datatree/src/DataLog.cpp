/*
 * Warns of a fallback text only when it differs from the last one and is not empty.
 */
#include "imaging/DataLog.h"

Q_LOGGING_CATEGORY(lcDataTree, "copiva.data")

void FallbackNote::Tell(std::string text)
{
    if (text == text_) return;
    text_ = std::move(text);
    if (!text_.empty()) qCWarning(lcDataTree, "%s", text_.c_str());
}
