#pragma once

#include "imaging/PixelOrder.h"

#include <functional>
#include <string_view>

class QWidget;

inline namespace COPIVA_PIXEL_NS {

class ScannerHandle;

inline constexpr std::string_view kDocumentPromptText = "Ponga el documento a escanear en el escáner.";
// The prompt when the scanner's document feeder ran empty at the start of a scan.
inline constexpr std::string_view kEmptyFeederPromptText
    = "El alimentador de documentos del escáner está vacío. Ponga el documento a escanear en el alimentador.";

// Asks the user to put the document on the scanner: an OK / Cancel box with
// the exclamation icon and `text`, shown on the GUI thread (a worker waits
// for the answer). True for OK.
bool AskForDocument(QWidget* owner, std::string_view text = kDocumentPromptText);

// Asks the scanner until it has a document, prompting after every "no":
// false when the user cancelled the prompt.
bool WaitForDocument(ScannerHandle& handle, QWidget* owner);

// Tests answer the prompt themselves; answers the previous hook (empty: the
// real box). The second kind of hook is also told the prompt's text.
using DocumentPromptHook = std::function<bool(QWidget* owner)>;
DocumentPromptHook SetDocumentPromptHookForTesting(DocumentPromptHook hook);
using DocumentPromptTextHook = std::function<bool(QWidget* owner, std::string_view text)>;
DocumentPromptTextHook SetDocumentPromptTextHookForTesting(DocumentPromptTextHook hook);

}
